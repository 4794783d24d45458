#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Stateless helpers shared by every layer. Never instantiated; safe on any thread.
class TCommonHelper {
public:
    TCommonHelper() = delete;

    // Splits at every occurrence of `delimiter` (which may be several characters). An empty text gives an empty
    // list; a trailing delimiter gives no trailing empty piece.
    static QStringList StrToArrays(QStringView text, QStringView delimiter);

    // Packs a dotted version "a.b.c.d" into a comparable integer; 0 when one of the first four pieces is not a
    // number.
    static qint64 VerToInt(QStringView verStr);
};

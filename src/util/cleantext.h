#pragma once

#include <QString>
#include <QStringView>

// Text as a register and a CSV line can carry it: every DEL (127) is removed, a CR LF pair, a single CR and a
// single LF each become one blank, and every other character below 32 is removed.
QString CleanText(QStringView text);
// The same; shares `text` when there is nothing to clean.
QString CleanText(const QString& text);

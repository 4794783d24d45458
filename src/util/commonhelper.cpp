#include "util/commonhelper.h"

QStringList TCommonHelper::StrToArrays(QStringView text, QStringView delimiter)
{
    QStringList pieces;
    if (delimiter.isEmpty()) {
        if (!text.isEmpty())
            pieces.append(text.toString());
        return pieces;
    }
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype found = text.indexOf(delimiter, pos);
        if (found < 0) {
            pieces.append(text.mid(pos).toString());
            break;
        }
        pieces.append(text.mid(pos, found - pos).toString());
        pos = found + delimiter.size();
    }
    return pieces;
}

qint64 TCommonHelper::VerToInt(QStringView verStr)
{
    static constexpr qint64 weights[4] = {1'000'000'000'000LL, 100'000'000LL, 10'000LL, 1LL};
    const QStringList pieces = StrToArrays(verStr, u".");
    qint64 result = 0;
    for (int i = 0; i < 4 && i < pieces.size(); ++i) {
        bool ok = false;
        const qint64 n = pieces[i].toLongLong(&ok);
        if (!ok)
            return 0;
        // Wrapping arithmetic: no range check is made on the pieces.
        result = qint64(quint64(result) + quint64(n) * quint64(weights[i]));
    }
    return result;
}

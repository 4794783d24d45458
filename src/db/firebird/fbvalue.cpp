/*
 * Converts between scaled integers, decimal text and the server's day and time counts. rescale is
 * the core: it shifts by powers of ten from pow10 and reports overflow, and scaledToText uses it
 * for scales of zero and above. fromIsc and toIsc work in opposite directions through milliseconds
 * since the TDateTime epoch.
 */
#include "db/firebird/fbvalue.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace vestrola::db::fbvalue {

qint64 pow10(int n)
{
    qint64 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

bool rescale(qint64 value, int shift, qint64& result)
{
    if (shift >= 0) {
        if (shift > 18)
            return value == 0 ? (result = 0, true) : false;
        const qint64 f = pow10(shift);
        // The limit is divided beforehand because an overflowing multiplication would be
        // undefined.
        if (value > 0 ? value > std::numeric_limits<qint64>::max() / f : value < std::numeric_limits<qint64>::min() / f)
            return false;
        result = value * f;
        return true;
    }
    if (-shift > 18) {
        result = 0;
        return true;
    }
    const qint64 f = pow10(-shift);
    qint64 q = value / f;
    const qint64 r = value % f;
    // 1250 divided by 100 leaves 50, which reaches the half, so 12 becomes 13.
    if (r >= (f + 1) / 2 && r > 0)
        ++q;
    else if (-r >= (f + 1) / 2 && r < 0)
        --q;
    result = q;
    return true;
}

QString scaledToText(qint64 value, int scale)
{
    if (scale >= 0) {
        qint64 v = 0;
        if (rescale(value, scale, v))
            return QString::number(v);
        return QString::number(double(value) * std::pow(10.0, scale));
    }
    const bool neg = value < 0;
    // Unsigned negation gives the right magnitude even for the smallest qint64.
    const quint64 mag = neg ? quint64(0) - quint64(value) : quint64(value);
    // Padding keeps a digit before the point: 5 at scale -2 becomes 005, then 0.05.
    QString digits = QString::number(mag).rightJustified(-scale + 1, u'0');
    digits.insert(digits.size() + scale, u'.');
    return neg ? u"-"_s + digits : digits;
}

TDateTime fromIsc(ISC_DATE date, ISC_TIME time)
{
    const qint64 ms = (qint64(date) - IscDateOfEpoch) * MsecsPerDay + qint64(time) / 10;
    return TDateTime::fromMsecsSinceEpoch(ms);
}

void toIsc(TDateTime value, ISC_DATE& date, ISC_TIME& time)
{
    const qint64 ms = value.toMsecsSinceEpoch();
    qint64 days = ms / MsecsPerDay;
    qint64 rest = ms % MsecsPerDay;
    // The remainder takes the sign of ms, so -1 ms becomes day -1 with 86399999 ms.
    if (rest < 0) {
        rest += MsecsPerDay;
        --days;
    }
    date = ISC_DATE(days + IscDateOfEpoch);
    time = ISC_TIME(rest * 10);
}

}  // namespace vestrola::db::fbvalue

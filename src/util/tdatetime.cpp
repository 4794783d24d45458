/*
 * Converts between the stored day count, Qt date types and a signed millisecond count. The
 * millisecond count is the hub: fromDateTime() builds one and hands it to fromMsecsSinceEpoch(),
 * while date() and time() each take toMsecsSinceEpoch() apart again. That scale runs evenly
 * through the epoch, so plain day arithmetic works on it, which the stored value does not allow
 * below zero.
 */
#include "util/tdatetime.h"

#include <cmath>

namespace {

const QDate& epochDate()
{
    static const QDate epoch(1899, 12, 30);
    return epoch;
}

}  // namespace

qint64 TDateTime::toMsecsSinceEpoch() const
{
    const double whole = std::trunc(m_value);
    const double frac = std::fabs(m_value - whole);
    qint64 days = qint64(whole);
    qint64 ms = qint64(std::llround(frac * double(MsecsPerDay)));
    if (ms >= MsecsPerDay) {  // 23:59:59.9996 rounds up into the next day
        ms -= MsecsPerDay;
        days += m_value < 0 ? -1 : 1;
    }
    // Negative values count the fraction forward from the (earlier) midnight.
    return days * MsecsPerDay + ms;
}

TDateTime TDateTime::fromMsecsSinceEpoch(qint64 msecs)
{
    // C++ division truncates towards zero, so a negative remainder must borrow a day: -64,800,000
    // gives day 0 and -64,800,000, then day -1 and 21,600,000, stored as -1.25.
    qint64 days = msecs / MsecsPerDay;
    qint64 ms = msecs % MsecsPerDay;
    if (ms < 0) {
        ms += MsecsPerDay;
        --days;
    }
    const double frac = double(ms) / double(MsecsPerDay);
    if (days >= 0)
        return TDateTime(double(days) + frac);
    // Before the epoch: whole part counts back, fraction forward.
    return TDateTime(double(days) - frac);
}

TDateTime TDateTime::fromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return {};
    return fromDateTime(dt.date(), dt.time());
}

TDateTime TDateTime::fromDate(QDate date)
{
    if (!date.isValid())
        return {};
    return TDateTime(double(epochDate().daysTo(date)));
}

TDateTime TDateTime::fromDateTime(QDate date, QTime time)
{
    if (!date.isValid())
        return {};
    const qint64 days = epochDate().daysTo(date);
    // An invalid time counts as midnight, so the date is kept.
    const qint64 ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    return fromMsecsSinceEpoch(days * MsecsPerDay + ms);
}

TDateTime TDateTime::fromUnixSeconds(qint64 seconds)
{
    return TDateTime(double(seconds) / 86400.0 + UnixEpoch);
}

QDate TDateTime::date() const
{
    if (isNull())
        return {};
    const qint64 ms = toMsecsSinceEpoch();
    qint64 days = ms / MsecsPerDay;
    if (ms % MsecsPerDay < 0)
        --days;
    return epochDate().addDays(days);
}

QTime TDateTime::time() const
{
    if (isNull())
        return {};
    qint64 ms = toMsecsSinceEpoch() % MsecsPerDay;
    if (ms < 0)
        ms += MsecsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime TDateTime::toQDateTime() const
{
    if (isNull())
        return {};
    return QDateTime(date(), time());
}

TDateTime TDateTime::datePart() const
{
    // Truncation fits the stored form: -1.25 becomes -1, the same day's midnight, where floor
    // would give -2.
    return TDateTime(std::trunc(m_value));
}

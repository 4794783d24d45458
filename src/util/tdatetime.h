#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <compare>

// The shared date-time value: days since 30 December 1899 with the time of day as the fraction (0 = not set).
// Before the epoch the whole part counts back and the fraction still counts forward from midnight:
// -1.25 is 29 December 1899, 06:00.
// Conversions to and from QDateTime are exact to the millisecond and make no time-zone conversion.
class TDateTime {
public:
    static constexpr double UnixEpoch = 25569.0;  // 1970-01-01
    static constexpr qint64 MsecsPerDay = 86'400'000;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : m_value(value) {}

    static TDateTime fromQDateTime(const QDateTime& dt);  // invalid -> 0
    static TDateTime fromDate(QDate date);                // midnight; invalid -> 0
    static TDateTime fromDateTime(QDate date, QTime time);
    // Seconds since 1970-01-01 read as local wall time (no time-zone shift).
    static TDateTime fromUnixSeconds(qint64 seconds);

    constexpr double value() const { return m_value; }
    constexpr bool isNull() const { return m_value == 0.0; }

    // Milliseconds since 1899-12-30 00:00 on a continuous scale (rounded to the nearest millisecond).
    qint64 toMsecsSinceEpoch() const;
    static TDateTime fromMsecsSinceEpoch(qint64 msecs);

    // Local wall-clock time (Qt::LocalTime) with the same calendar fields; null gives an invalid QDateTime.
    QDateTime toQDateTime() const;
    QDate date() const;  // null gives an invalid QDate
    QTime time() const;

    // Whole day part (the date at midnight).
    TDateTime datePart() const;

    friend constexpr auto operator<=>(const TDateTime&, const TDateTime&) = default;

private:
    double m_value = 0.0;
};

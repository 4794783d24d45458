#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

// Fixed-point money and quantity value: a signed 64-bit count of ten-thousandths (1.00 is held as 10000).
// No double takes part in parsing, formatting or arithmetic; conversions from double are explicit and rounded.
class Currency {
public:
    static constexpr qint64 Scale = 10'000;
    static constexpr qint64 MaxRaw = INT64_MAX;
    static constexpr qint64 MinRaw = INT64_MIN;

    constexpr Currency() = default;

    static constexpr Currency fromRaw(qint64 raw)
    {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    // Whole units (roubles, pieces). Out-of-range values are clamped.
    static Currency fromUnits(qint64 units);
    // Hundredths (kopecks).
    static Currency fromKopecks(qint64 kopecks);
    // Rounded half away from zero to four decimals; nullopt for NaN, infinity or out of range.
    static std::optional<Currency> fromDouble(double value);

    // Parses "12", "-3", "12.5", "12,5", "0.0001", " 7 " (blanks around are allowed; digits with an optional sign
    // and one decimal point "." or "," inside). More than four decimals are rounded half away from zero.
    // Letters, thousands separators, exponents, an empty text and values out of range give nullopt.
    static std::optional<Currency> parse(QStringView text);
    // Same, but the decimal point must be `decimalPoint` (after replacing every "." and "," by it, as the
    // program's number fields do); kept for callers that follow the user's locale.
    static std::optional<Currency> parse(QStringView text, QChar decimalPoint);

    constexpr qint64 raw() const { return m_raw; }
    // Whole part, truncated toward zero.
    constexpr qint64 units() const { return m_raw / Scale; }
    // Fraction in ten-thousandths with the sign of the value.
    constexpr qint64 fraction() const { return m_raw % Scale; }
    // Value in kopecks rounded half away from zero.
    qint64 toKopecksRounded() const;
    double toDouble() const { return double(m_raw) / double(Scale); }
    // Rounds to `decimals` (0..4) places, half away from zero.
    Currency rounded(int decimals) const;

    // Fixed number of decimals (0..4), "." as decimal point, no grouping: "1234.50", "-0.05".
    QString toString(int decimals = 2) const;
    // Shortest exact text: trailing zeros of the fraction dropped ("12.5", "3", "0.0001").
    QString toShortString() const;
    // As toString(), with the locale's decimal point and no grouping.
    QString toLocaleString(const QLocale& locale, int decimals = 2) const;

    constexpr bool isZero() const { return m_raw == 0; }

    friend constexpr auto operator<=>(const Currency&, const Currency&) = default;
    friend constexpr bool operator==(const Currency&, const Currency&) = default;

    // Saturating arithmetic: the result is clamped to the representable range.
    friend Currency operator+(Currency a, Currency b);
    friend Currency operator-(Currency a, Currency b);
    friend Currency operator-(Currency a);
    friend Currency operator*(Currency a, qint64 factor);
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }

private:
    qint64 m_raw = 0;
};

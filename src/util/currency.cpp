/*
 * Widens the scaled 64-bit count to 128 bits before calculating, so sums and products are exact
 * until they are brought back into range. Arithmetic and the integer constructors clamp through
 * saturate(), while parsing and conversion from double refuse with nullopt. Both parse() overloads
 * unify the separators and hand over to parseImpl(); text output goes through rounded() and
 * toString().
 */
#include "util/currency.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// 128-bit intermediate for exact scaling without overflow (a GCC/Clang extension).
__extension__ typedef __int128 Int128;

qint64 saturate(Int128 value)
{
    if (value > Int128(Currency::MaxRaw))
        return Currency::MaxRaw;
    if (value < Int128(Currency::MinRaw))
        return Currency::MinRaw;
    return qint64(value);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0xA0);
}

// Divides by 10^k rounding half away from zero.
Int128 divRounded(Int128 value, Int128 divisor)
{
    const Int128 q = value / divisor;
    const Int128 r = value % divisor;
    const Int128 twice = (r < 0 ? -r : r) * 2;
    // The divisor must be positive. The direction comes from value, not from q, which has no sign
    // when it is 0: -7 / 10 gives q 0, r -7, twice 14 and the result -1.
    if (twice >= divisor)
        return value < 0 ? q - 1 : q + 1;
    return q;
}

std::optional<Currency> parseImpl(QStringView text, QChar point)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;

    bool negative = false;
    if (text[begin] == u'-' || text[begin] == u'+') {
        negative = text[begin] == u'-';
        ++begin;
    }
    Int128 whole = 0;
    Int128 frac = 0;  // scaled to 10^fracDigits
    int fracDigits = 0;
    int digits = 0;
    bool seenPoint = false;
    // Digits beyond the fifth decimal only decide the rounding of the fifth; remember whether any is non-zero.
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c == point && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int d = c.unicode() - u'0';
        ++digits;
        if (!seenPoint) {
            whole = whole * 10 + d;
            // Tested at each digit, so input of any length stays far inside 128 bits; the spare 1
            // leaves the exact limit to the range test at the end.
            if (whole > Int128(Currency::MaxRaw) / Currency::Scale + 1)
                return std::nullopt;
        } else if (fracDigits < 5) {
            frac = frac * 10 + d;
            ++fracDigits;
        }
    }
    // Digits on both sides count, so "5." and ".5" pass while a lone sign or point does not.
    if (digits == 0)
        return std::nullopt;

    Int128 scaledFrac = frac;
    for (int i = fracDigits; i < 5; ++i)
        scaledFrac *= 10;  // now in hundred-thousandths
    // One extra decimal place is kept for the rounding: "12.34565" gives 1200000 + 34565 =
    // 1234565, which divided by 10 rounds to 123457.
    Int128 raw = whole * Currency::Scale * 10 + scaledFrac;
    raw = divRounded(raw, 10);
    if (negative)
        raw = -raw;
    // Tested after the sign is applied, because the magnitude of MinRaw is one more than MaxRaw.
    if (raw > Int128(Currency::MaxRaw) || raw < Int128(Currency::MinRaw))
        return std::nullopt;
    return Currency::fromRaw(qint64(raw));
}

}  // namespace

Currency Currency::fromUnits(qint64 units)
{
    return fromRaw(saturate(Int128(units) * Scale));
}

Currency Currency::fromKopecks(qint64 kopecks)
{
    return fromRaw(saturate(Int128(kopecks) * (Scale / 100)));
}

std::optional<Currency> Currency::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const long double scaled = std::round(static_cast<long double>(value) * Scale);
    // Has to come before the cast: converting an out-of-range floating value to an integer is
    // undefined.
    if (scaled >= 9.2233720368547758e18L || scaled < -9.2233720368547758e18L)
        return std::nullopt;
    return fromRaw(static_cast<qint64>(scaled));
}

std::optional<Currency> Currency::parse(QStringView text)
{
    // Accept either separator, but only one of them.
    QString normalized = text.toString();
    normalized.replace(u',', u'.');
    return parseImpl(normalized, u'.');
}

std::optional<Currency> Currency::parse(QStringView text, QChar decimalPoint)
{
    QString normalized = text.toString();
    normalized.replace(u'.', decimalPoint);
    normalized.replace(u',', decimalPoint);
    return parseImpl(normalized, decimalPoint);
}

qint64 Currency::toKopecksRounded() const
{
    return qint64(divRounded(m_raw, Scale / 100));
}

Currency Currency::rounded(int decimals) const
{
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    Int128 divisor = 1;
    for (int i = decimals; i < 4; ++i)
        divisor *= 10;
    // For two decimals the divisor is 100: 12345 becomes 123, then 12300. Multiplying back can
    // pass the 64-bit limit near its ends, hence the clamp.
    return fromRaw(saturate(divRounded(m_raw, divisor) * divisor));
}

QString Currency::toString(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    // Rounding first lets a carry reach the whole part and drops the sign of a value that becomes
    // zero: -0.004 prints as "0.00".
    const Currency r = rounded(decimals);
    const bool negative = r.m_raw < 0;
    // Work on the magnitude as unsigned so that the minimum value formats too.
    const quint64 magnitude = negative ? quint64(0) - quint64(r.m_raw) : quint64(r.m_raw);
    const quint64 whole = magnitude / quint64(Scale);
    quint64 frac = magnitude % quint64(Scale);
    for (int i = decimals; i < 4; ++i)
        frac /= 10;
    QString s;
    if (negative && magnitude != 0)
        s += u'-';
    s += QString::number(whole);
    if (decimals > 0) {
        s += u'.';
        // Padding restores leading zeros: 1.05 leaves frac 5, which must print as "05".
        s += QString::number(frac).rightJustified(decimals, u'0');
    }
    return s;
}

QString Currency::toShortString() const
{
    // With four decimals there is always a point to stop the stripping of zeros: "100.0000" ends
    // as "100", not "1".
    QString s = toString(4);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s;
}

QString Currency::toLocaleString(const QLocale& locale, int decimals) const
{
    QString s = toString(decimals);
    const QString point = locale.decimalPoint();
    if (point != u".")
        s.replace(u'.', point);
    const QString minus = locale.negativeSign();
    if (s.startsWith(u'-') && minus != u"-")
        s.replace(0, 1, minus);
    return s;
}

Currency operator+(Currency a, Currency b)
{
    return Currency::fromRaw(saturate(Int128(a.m_raw) + b.m_raw));
}

Currency operator-(Currency a, Currency b)
{
    return Currency::fromRaw(saturate(Int128(a.m_raw) - b.m_raw));
}

Currency operator-(Currency a)
{
    return Currency::fromRaw(saturate(-Int128(a.m_raw)));
}

Currency operator*(Currency a, qint64 factor)
{
    return Currency::fromRaw(saturate(Int128(a.m_raw) * factor));
}

/*
 * Implements the number tests, barcode check digits, rounding, scanner repair and password storage
 * as static functions over private routines in the unnamed namespace. Both integer tests share one
 * digit parser, and all barcode functions share one weighted sum. Storing a password chains
 * Windows-1251 encoding, the byte scrambler, decoding to text, UTF-8 and Base64; reading it back
 * runs the chain in reverse and needs the same key. That key is the only state that changes
 * between calls, and a mutex guards it.
 */
#include "util/commonhelper.h"

#include "util/currency.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr QChar GroupSeparator(29);

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0xA0);
}

// Optional sign and decimal digits, blanks around allowed; the value must lie in [minValue, maxValue].
bool isDecimalInteger(QStringView text, qint64 minValue, qint64 maxValue)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == u'-' || text[begin] == u'+')) {
        negative = text[begin] == u'-';
        ++begin;
    }
    // Rejects an empty text, blanks alone and a lone sign.
    if (begin == end)
        return false;
    // Magnitude limit: |min| for negative values, max for positive ones.
    const quint64 limit = negative ? quint64(0) - quint64(minValue) : quint64(maxValue);
    quint64 magnitude = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        const quint64 d = quint64(c.unicode() - u'0');
        // Testing before the multiplication keeps the magnitude within the limit, so it cannot
        // wrap. With limit 2147483647 and magnitude 214748364, digit 7 passes because (limit - 7)
        // / 10 is 214748364, while digit 8 gives 214748363 and is refused.
        if (magnitude > (limit - d) / 10)
            return false;
        magnitude = magnitude * 10 + d;
    }
    return true;
}

// GS1 check digit; `weight3First` says whether position 1 (from the left) carries weight 3.
QString gs1CheckDigit(QStringView code, qsizetype length, bool weight3First)
{
    if (code.size() != length || !TCommonHelper::StrIsOnlyDigits(code))
        return {};
    int sum = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const int digit = code[i].unicode() - u'0';
        const bool oddPosition = (i % 2) == 0;  // 1-based position i + 1 is odd
        // For "123456789012" with weight 3 on the even positions, the sum is 26 + 3 * 22 = 92,
        // which makes the check digit 8.
        sum += (oddPosition == weight3First) ? digit * 3 : digit;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    const int check = (10 - sum % 10) % 10;
    return QString(QChar(u'0' + check));
}

bool gs1Check(QStringView code, qsizetype length, bool weight3First)
{
    if (code.size() != length || !TCommonHelper::StrIsOnlyDigits(code))
        return false;
    // Positions are counted from the left, so cutting off the last digit leaves the weights of the
    // others unchanged.
    return gs1CheckDigit(code.first(length - 1), length - 1, weight3First) == code.last(1);
}

// Round to nearest, ties to even (the processor's default), into an int64; false when out of range.
bool roundToInt64(double x, qint64& result)
{
    if (!std::isfinite(x))
        return false;
    const double r = std::nearbyint(x);
    // 2^63 is exactly representable; anything at or above it (or below -2^63) does not fit.
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        return false;
    result = qint64(r);
    return true;
}

bool powerOfTen(int exponent, qint64& result)
{
    // 10^18 is the largest power of ten that fits into a qint64.
    if (exponent < 0 || exponent > 18)
        return false;
    result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return true;
}

// Integer part of (round(value * scale * 10000) / 10000).
bool scaledTruncated(double value, qint64 scale, qint64& result)
{
    qint64 r = 0;
    // Rounding with four extra decimals repairs products such as 1.005 * 100, which binary
    // arithmetic puts just below 100.5; the division afterwards then cuts at the intended digit.
    if (!roundToInt64(value * double(scale) * 10000.0, r))
        return false;
    result = r / 10000;  // truncates toward zero
    return true;
}

// Russian keyboard layout -> US layout character on the same key.
constexpr char16_t RussianLayout[] =
    u"ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ"
    u"йцукенгшщзфывапролдячсмить"
    u"ЁХЪЖЭБЮ"
    u"ёхъжэбю"
    u"/\\,."
    u"\"№;:?";
// Paired with RussianLayout by index, so a change in one table needs the same change at the same
// place in the other. The assertion below notices only a difference in length.
constexpr char16_t UsLayout[] =
    u"QWERTYUIOPASDFGHJKLZXCVBNM"
    u"qwertyuiopasdfghjklzxcvbnm"
    u"~{}:\"<>"
    u"`[];',."
    u"|\\?/"
    u"@#$^&";
static_assert(sizeof(RussianLayout) == sizeof(UsLayout));

QChar usLayoutChar(QChar c)
{
    // The -1 leaves out the terminating null of the literal.
    constexpr qsizetype count = sizeof(RussianLayout) / sizeof(char16_t) - 1;
    for (qsizetype i = 0; i < count; ++i) {
        if (RussianLayout[i] == c.unicode())
            return QChar(UsLayout[i]);
    }
    return c;
}

// The index of a character is its digit value ("A" is 0, "B" is 1, "a" is 26), so the order must
// not change.
constexpr char16_t Base80Alphabet[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    u"abcdefghijklmnopqrstuvwxyz"
    u"0123456789"
    u"!\"%&'*+-./_,:;=<>?";
static_assert(sizeof(Base80Alphabet) / sizeof(char16_t) - 1 == 80);

int base80Digit(QChar c)
{
    for (int i = 0; i < 80; ++i) {
        if (Base80Alphabet[i] == c.unicode())
            return i;
    }
    return -1;
}

const QString& sixCharGroupSeparator()
{
    static const QString text = u"\\u001d"_s;
    return text;
}

QMutex& keyMutex()
{
    static QMutex mutex;
    return mutex;
}

// Hands out a reference to shared data, so the caller must hold keyMutex() for as long as it uses
// it.
QByteArray& keyStorage()
{
    static QByteArray key(TCommonHelper::DefaultPasswordScrambleKey);
    return key;
}

constexpr QChar ScrambledMark(0x0002);

}  // namespace

QStringList TCommonHelper::StrToArrays(QStringView text, QStringView delimiter)
{
    QStringList pieces;
    if (delimiter.isEmpty()) {
        // With an empty delimiter the whole text is one piece; searching for it would match
        // without moving forward.
        if (!text.isEmpty())
            pieces.append(text.toString());
        return pieces;
    }
    qsizetype pos = 0;
    // The loop ends once the position reaches the end of the text, which is why "a." gives just
    // "a", while "a..b" gives "a", "" and "b".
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

int TCommonHelper::SubStrCount(QStringView str, QStringView subStr)
{
    if (subStr.isEmpty())
        return 0;
    // Deleting the first occurrence again and again is the same as keeping an occurrence-free prefix and
    // removing an occurrence as soon as one ends at its end: all occurrences have the same length, so the
    // first one to start is the first one to end. This keeps long texts linear in the text length.
    QString kept;
    kept.reserve(str.size());
    int count = 0;
    for (const QChar c : str) {
        kept.append(c);
        // Comparing the last character first avoids the full comparison for most characters. For
        // "aabb" and "ab", the kept text runs a, aa, aab cut to a, ab cut to nothing, and the
        // count is 2.
        if (c == subStr.back() && kept.size() >= subStr.size() && QStringView(kept).endsWith(subStr)) {
            kept.chop(subStr.size());
            // The count stops at the largest int instead of overflowing.
            if (count < std::numeric_limits<int>::max())
                ++count;
        }
    }
    return count;
}

bool TCommonHelper::IsInteger(QStringView text)
{
    return isDecimalInteger(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
}

bool TCommonHelper::IsInt64(QStringView text)
{
    return isDecimalInteger(text, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

bool TCommonHelper::IsCurrency(QStringView text)
{
    return IsCurrency(text, QLocale());
}

bool TCommonHelper::IsCurrency(QStringView text, const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    // A locale whose decimal point is not exactly one character falls back to ".".
    return IsCurrency(text, point.size() == 1 ? point.front() : QChar(u'.'));
}

bool TCommonHelper::IsCurrency(QStringView text, QChar decimalSeparator)
{
    return Currency::parse(text, decimalSeparator).has_value();
}

bool TCommonHelper::StrIsOnlyDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString TCommonHelper::TrimLeadingZeros(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'0')
        ++i;
    return text.mid(i).toString();
}

QString TCommonHelper::CreateEan13CRCSym(QStringView code)
{
    // The digit next to the check digit carries weight 3 in all three formats. Counted from the
    // left, that puts weight 1 first for 12 digits and weight 3 first for 7 or 13.
    return gs1CheckDigit(code, 12, false);
}

QString TCommonHelper::CreateEan8CRCSym(QStringView code)
{
    return gs1CheckDigit(code, 7, true);
}

QString TCommonHelper::CreateItf14CRCSym(QStringView code)
{
    return gs1CheckDigit(code, 13, true);
}

void TCommonHelper::CreateEan13CRC(QString& code)
{
    code += CreateEan13CRCSym(code);
}

bool TCommonHelper::CheckEan13CRC(QStringView code)
{
    return gs1Check(code, 13, false);
}

bool TCommonHelper::CheckEan8CRC(QStringView code)
{
    return gs1Check(code, 8, true);
}

bool TCommonHelper::CheckItf14CRC(QStringView code)
{
    return gs1Check(code, 14, true);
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

double TCommonHelper::ClassicRound(double value, int digits)
{
    qint64 a = 0;
    qint64 b = 0;
    // One digit more than requested is needed to see the first dropped one, so `digits` can be at
    // most 17. The second test catches -1, for which the first power still exists.
    if (!powerOfTen(digits + 1, a) || !powerOfTen(digits, b))
        return value;
    qint64 t1 = 0;
    qint64 t2 = 0;
    if (!scaledTruncated(value, a, t1) || !scaledTruncated(value, b, t2))
        return value;
    // The first dropped decimal digit is the last digit of t1.
    const qint64 dropped = (t1 < 0 ? -(t1 % 10) : t1 % 10);
    // For 1.005 and 2 digits, t1 is 1005 and t2 is 100; the dropped 5 raises t2 to 101, and the
    // result is 1.01.
    if (dropped >= 5)
        t2 += value >= 0 ? 1 : -1;
    return double(t2) / double(b);
}

QString TCommonHelper::CorrectMarkLayout(QStringView mark)
{
    bool cyrillic = false;
    for (const QChar c : mark) {
        // A single character from U+0402 up, such as "Й" or "№", makes the whole mark count as
        // typed in the Russian layout.
        if (c.unicode() >= 0x0402) {
            cyrillic = true;
            break;
        }
    }
    QString result;
    if (!cyrillic) {
        result = mark.toString();
        result.replace(sixCharGroupSeparator(), QString(GroupSeparator));
        result.replace(u'~', GroupSeparator);
        return result;
    }
    // Typed in the Russian layout: every character came through it, so map each one back to its key. A "~"
    // cannot be a group separator here (that key gives "Ё"), so it stays.
    result.reserve(mark.size());
    for (const QChar c : mark)
        result.append(usLayoutChar(c));
    result.replace(sixCharGroupSeparator(), QString(GroupSeparator));
    return result;
}

long double TCommonHelper::ConvertBase80toBase10(QStringView base80Value)
{
    long double result = 0;
    for (const QChar c : base80Value) {
        const int digit = base80Digit(c);
        if (digit < 0)
            return 0;
        // The leftmost digit is the most significant: "BA" gives 1 * 80 + 0 = 80.
        result = result * 80 + digit;
    }
    return result;
}

QByteArray TCommonHelper::CryptStr(const QByteArray& str, const QByteArray& password, bool decode)
{
    if (str.isEmpty() || password.isEmpty())
        return {};
    const qsizetype keyLength = password.size();
    QByteArray result(str.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < str.size(); ++i) {
        // 1-based position i + 1 takes the key byte at (i + 1) mod L (0-based).
        const unsigned key = static_cast<unsigned char>(password[(i + 1) % keyLength]);
        const unsigned byte = static_cast<unsigned char>(str[i]);
        // The cast to unsigned char keeps the result modulo 256, which makes both directions exact
        // inverses: 251 + 10 is stored as 5, and 5 - 10 gives 251 again.
        result[i] = char(static_cast<unsigned char>(decode ? byte - key : byte + key));
    }
    return result;
}

TDateTime TCommonHelper::UnixToDateTime(qint64 uSec)
{
    // TDateTime counts in days, so 129600 seconds become UnixEpoch + 1.5.
    return TDateTime(double(uSec) / 86'400.0 + TDateTime::UnixEpoch);
}

QString TCommonHelper::DecodeBase64Ex(QStringView base64, bool* ok)
{
    // Failure is preset, so every early return reports it; only the end of the function sets true.
    if (ok)
        *ok = false;
    QByteArray compact;
    compact.reserve(base64.size());
    for (const QChar c : base64) {
        if (c == u'\r' || c == u'\n' || c == u' ' || c == u'\t')
            continue;
        // Must come before the narrowing to char, which would turn U+0141 into a plain "A".
        if (c.unicode() > 0x7F)
            return {};
        compact.append(char(c.unicode()));
    }
    // Without the abort option, Qt skips invalid characters and decodes the rest, so damaged input
    // would pass as good.
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return {};
    if (ok)
        *ok = true;
    return text;
}

bool TCommonHelper::setPasswordScrambleKey(const QByteArray& key)
{
    // CryptStr() returns nothing for an empty key, so ScramblePassword() would store the mark
    // alone and lose the password.
    if (key.isEmpty())
        return false;
    QMutexLocker lock(&keyMutex());
    keyStorage() = key;
    return true;
}

QByteArray TCommonHelper::passwordScrambleKey()
{
    QMutexLocker lock(&keyMutex());
    // The copy is made while the lock is still held, so callers can use it without locking.
    return keyStorage();
}

QByteArray TCommonHelper::toWindows1251(QStringView text, bool* ok)
{
    QStringEncoder encoder("windows-1251", QStringEncoder::Flag::Stateless);
    if (!encoder.isValid()) {
        if (ok)
            *ok = false;
        return {};
    }
    QByteArray bytes = encoder.encode(text);
    // The error state can be read only after encode() has processed the text.
    const bool good = !encoder.hasError();
    if (ok)
        *ok = good;
    return good ? bytes : QByteArray();
}

QString TCommonHelper::fromWindows1251(const QByteArray& bytes)
{
    // Every byte of Windows-1251 has a character (0x98, unassigned, maps to U+0098 as on Windows), so any
    // scrambled byte string survives the way through text and back.
    QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return {};
    return decoder.decode(bytes);
}

QString TCommonHelper::ScramblePassword(QStringView clear, bool* ok)
{
    if (ok)
        *ok = true;
    if (clear.isEmpty())
        return {};
    bool encoded = false;
    const QByteArray bytes = toWindows1251(clear, &encoded);
    if (!encoded) {
        if (ok)
            *ok = false;
        return {};
    }
    // Each scrambled byte becomes one Windows-1251 character before UTF-8 is applied: 0xC0 turns
    // into "А" (U+0410) and then into the two bytes D0 90.
    const QString scrambledText = fromWindows1251(CryptStr(bytes, passwordScrambleKey(), false));
    const QByteArray base64 = scrambledText.toUtf8().toBase64();
    QString result;
    result.reserve(1 + base64.size() + base64.size() / 76 * 2);
    result.append(ScrambledMark);
    for (qsizetype pos = 0; pos < base64.size(); pos += 76) {
        // Breaks go only between lines: 100 Base64 characters give 76, CR LF and 24, with nothing
        // after the last.
        if (pos > 0)
            result.append(u"\r\n");
        result.append(QLatin1StringView(base64.mid(pos, 76)));
    }
    return result;
}

QString TCommonHelper::UnscramblePassword(QStringView stored, bool* ok)
{
    // Success is preset because an empty value and a plain password are both valid results.
    if (ok)
        *ok = true;
    if (stored.isEmpty() || stored.front() != ScrambledMark)
        return stored.toString();
    bool decoded = false;
    const QString scrambledText = DecodeBase64Ex(stored.mid(1), &decoded);
    bool encoded = false;
    // When the first step fails, `encoded` stays false and the second is skipped. Both flags are
    // tested before any unscrambling.
    const QByteArray scrambled = decoded ? toWindows1251(scrambledText, &encoded) : QByteArray();
    if (!decoded || !encoded) {
        if (ok)
            *ok = false;
        return {};
    }
    // The key itself is not verified: a key other than the one used for storing gives a different
    // text while *ok stays true.
    return fromWindows1251(CryptStr(scrambled, passwordScrambleKey(), true));
}

/*
 * Fixes what TCommonHelper's static functions return for text splitting, number checks, GS1 check
 * digits, versions, rounding, scanner input, Base80, byte scrambling, dates and stored passwords.
 * Most tests walk a local table of inputs and expected results, and SCOPED_TRACE names the row
 * that failed. The state they have to guard is the password scramble key, which is shared by the
 * process: the PasswordScrambling fixture sets a known one and puts the old one back. Random
 * strings and round trips over whole byte ranges cover what a short table would miss.
 */
#include "util/commonhelper.h"

#include "qtprint.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// The GS1 group separator, 0x1D, which the layout tests expect in place of "~".
QString gs()
{
    return QString(QChar(29));
}

}  // namespace

// A delimiter ends a piece rather than parting two, so a trailing one adds nothing: "a," gives one
// piece and "," a single empty one. Leading and doubled delimiters do give empty pieces, and empty
// text gives no pieces.
TEST(CommonHelper, StrToArraysSplitsAtEveryDelimiter)
{
    const struct {
        const char* text;
        const char* delimiter;
        QStringList pieces;
    } cases[] = {
        {"", ",", {}},
        {"a,b", ",", {u"a"_s, u"b"_s}},
        {",a", ",", {u""_s, u"a"_s}},
        {"a,,b", ",", {u"a"_s, u""_s, u"b"_s}},
        {"a,", ",", {u"a"_s}},
        {",", ",", {u""_s}},
        {"a::b::", "::", {u"a"_s, u"b"_s}},
        {"abc", ";", {u"abc"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TCommonHelper::StrToArrays(QString::fromUtf8(c.text), QString::fromUtf8(c.delimiter)), c.pieces);
    }
}

// Deleting a match can join its neighbours into a new one: "aabb" loses the inner "ab", the "ab"
// left over counts too, and the result is 2. "ababab" without "abab" leaves only "ab", so that
// count is 1.
TEST(CommonHelper, SubStrCountCountsOccurrencesFormedByDeletion)
{
    // The literal "a\x1d" ends before "b" because a hex escape swallows every hex digit after it,
    // and b is one.
    const struct {
        const char* str;
        const char* sub;
        int count;
    } cases[] = {
        {"aabb", "ab", 2},
        {"abab", "ab", 2},
        {"aaa", "aa", 1},
        {"", "a", 0},
        {"abc", "", 0},
        {"xyz", "a", 0},
        {"aaabbb", "ab", 3},
        {"ababab", "abab", 1},
        {"аабб", "аб", 2},
        {"a\x1d"
         "b",
         "\x1d", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.str);
        EXPECT_EQ(TCommonHelper::SubStrCount(QString::fromUtf8(c.str), QString::fromUtf8(c.sub)), c.count);
    }
}

TEST(CommonHelper, SubStrCountAgreesWithRepeatedDeletion)
{
    // The literal procedure: delete the first occurrence until none is left.
    const auto literal = [](QString str, const QString& sub) {
        int count = 0;
        // The search restarts at the front because a removal can form a match before the cut. An
        // empty sub would be found at 0 for ever, so the patterns below must not include one.
        for (qsizetype at = str.indexOf(sub); at >= 0; at = str.indexOf(sub)) {
            str.remove(at, sub.size());
            ++count;
        }
        return count;
    };
    // The fixed seed repeats the same strings in each run, so a failure can be reproduced. mt19937
    // yields the same sequence on every platform, and plain % keeps that, which the standard
    // distributions do not promise.
    std::mt19937 random(20240521);
    const QString patterns[] = {u"ab"_s, u"aba"_s, u"aab"_s, u"abb"_s, u"a"_s, u"aa"_s, u"abab"_s, u"baab"_s};
    for (int n = 0; n < 2000; ++n) {
        QString str;
        // Up to 15 characters from just two letters make matches, and matches formed by deletion,
        // frequent.
        const int length = int(random() % 16);
        for (int i = 0; i < length; ++i)
            str.append(random() % 2 ? u'a' : u'b');
        const QString& sub = patterns[random() % std::size(patterns)];
        SCOPED_TRACE(str.toStdString() + " / " + sub.toStdString());
        ASSERT_EQ(TCommonHelper::SubStrCount(str, sub), literal(str, sub));
    }
}

// Surrounding spaces and one sign are accepted, but the digits must be ASCII. The limits are
// exact: 2147483648 is one past the 32-bit maximum and passes only as 64-bit, while
// 9223372036854775808 passes as neither.
TEST(CommonHelper, IntegerTests)
{
    const struct {
        const char* text;
        bool int32;
        bool int64;
    } cases[] = {
        {"0", true, true},
        {"12", true, true},
        {"+5", true, true},
        {"-5", true, true},
        {" 7 ", true, true},
        {"2147483647", true, true},
        {"-2147483648", true, true},
        {"2147483648", false, true},
        {"-2147483649", false, true},
        {"9223372036854775807", false, true},
        {"-9223372036854775808", false, true},
        {"9223372036854775808", false, false},
        {"-9223372036854775809", false, false},
        {"99999999999999999999999", false, false},
        {"", false, false},
        {" ", false, false},
        {"-", false, false},
        {"+-1", false, false},
        {"12a", false, false},
        {"abc", false, false},
        {"0x10", false, false},
        {"$10", false, false},
        {"1e3", false, false},
        {"1 000", false, false},
        {"12.0", false, false},
        {"\xd9\xa1\xd9\xa2", false, false},  // Arabic-Indic digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TCommonHelper::IsInteger(QString::fromUtf8(c.text)), c.int32);
        EXPECT_EQ(TCommonHelper::IsInt64(QString::fromUtf8(c.text)), c.int64);
    }
}

// Either mark may separate the decimals, but only one may occur. Extra decimals are no error,
// whereas the range is: the value must fit a signed 64-bit count of ten-thousandths, and
// 922337203685477.5807 is the largest that does.
TEST(CommonHelper, IsCurrencyTakesPointAndCommaUnderAnyLocale)
{
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"12", true},
        {"12.5", true},
        {"12,5", true},
        {"-0,0001", true},
        {"1.23456", true},
        {" 3,50 ", true},
        {"", false},
        {"abc", false},
        {"1.2,3", false},
        {"1.2.3", false},
        {"1e5", false},
        {"1 000", false},
        {"12р", false},
        {".", false},
        {"922337203685477.5807", true},
        {"922337203685477.5808", false},
    };
    // German groups digits with a point and Russian with a space. "12.5" must still be read as a
    // decimal there and "1 000" still be refused.
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia),
                               QLocale(QLocale::German, QLocale::Germany)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        for (const QLocale& locale : locales) {
            SCOPED_TRACE(locale.name().toStdString());
            EXPECT_EQ(TCommonHelper::IsCurrency(text, locale), c.ok);
        }
        EXPECT_EQ(TCommonHelper::IsCurrency(text, QChar(u'.')), c.ok);
        EXPECT_EQ(TCommonHelper::IsCurrency(text, QChar(u',')), c.ok);
        EXPECT_EQ(TCommonHelper::IsCurrency(text), c.ok);  // system locale
    }
}

// Only ASCII 0 to 9 count as digits, and empty text does not pass. Trimming may leave nothing, so
// "000" becomes "" and not "0", and it stops at the first other character, so " 01" keeps its
// zero.
TEST(CommonHelper, DigitsAndLeadingZeros)
{
    EXPECT_FALSE(TCommonHelper::StrIsOnlyDigits(u""));
    EXPECT_TRUE(TCommonHelper::StrIsOnlyDigits(u"0123456789"));
    EXPECT_FALSE(TCommonHelper::StrIsOnlyDigits(u"12 3"));
    EXPECT_FALSE(TCommonHelper::StrIsOnlyDigits(u"-1"));
    EXPECT_FALSE(TCommonHelper::StrIsOnlyDigits(u"\u0661\u0662"));

    const struct {
        const char16_t* text;
        const char16_t* trimmed;
    } cases[] = {{u"0012", u"12"}, {u"000", u""}, {u"", u""}, {u"100", u"100"}, {u"0a0", u"a0"}, {u" 01", u" 01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(TCommonHelper::TrimLeadingZeros(QStringView(c.text)), QStringView(c.trimmed));
    }
}

// Weights 3 and 1 alternate from the right, and the check digit lifts the sum to a multiple of
// ten: 460000000001 gives 1*3 + 6*3 + 4*1 = 25, hence 5. The length selects the code: 12 digits
// for EAN-13, 7 for EAN-8, 13 for ITF-14. Anything else yields an empty string.
TEST(CommonHelper, Gs1CheckDigits)
{
    const struct {
        const char* code;  // without the check digit
        const char* ean13;
        const char* ean8;
        const char* itf14;
    } cases[] = {
        {"460000000001", "5", "", ""},  {"400638133393", "1", "", ""},   // 4006381333931
        {"9638507", "", "4", ""},                                        // 96385074
        {"7351353", "", "7", ""},                                        // 73513537
        {"0460000000001", "", "", "5"}, {"0001234567890", "", "", "5"},  // 00012345678905
        {"46000000001", "", "", ""},                                     // 11 digits
        {"46000000000a", "", "", ""},   {"+46000000001", "", "", ""},    // 12 characters, but a sign is no digit
        {" 46000000001", "", "", ""},   {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromUtf8(c.code);
        EXPECT_EQ(TCommonHelper::CreateEan13CRCSym(code), QString::fromUtf8(c.ean13));
        EXPECT_EQ(TCommonHelper::CreateEan8CRCSym(code), QString::fromUtf8(c.ean8));
        EXPECT_EQ(TCommonHelper::CreateItf14CRCSym(code), QString::fromUtf8(c.itf14));
    }
}

// With twelve digits the check digit is added to the caller's own string. Eleven digits have no
// EAN-13 check digit, so that string must stay as it was.
TEST(CommonHelper, CreateEan13CrcAppendsInPlace)
{
    QString code = u"460000000001"_s;
    TCommonHelper::CreateEan13CRC(code);
    EXPECT_EQ(code, u"4600000000015");
    QString shortCode = u"46000000001"_s;
    TCommonHelper::CreateEan13CRC(shortCode);
    EXPECT_EQ(shortCode, u"46000000001");
}

// The lengths here include the check digit: 13, 8 and 14, so a code passes at most one check. A
// leading zero adds nothing to the weighted sum, which is why 04600000000015 ends in the same
// digit as 4600000000015. The rows with "a" and "-" are 13 characters long, so the digit test has
// to refuse them, not the length.
TEST(CommonHelper, Gs1Checks)
{
    const struct {
        const char* code;
        bool ean13;
        bool ean8;
        bool itf14;
    } cases[] = {
        {"4600000000015", true, false, false},
        {"4600000000016", false, false, false},
        {"4006381333931", true, false, false},
        {"460000000001", false, false, false},
        {"46000000000150", false, false, false},
        {"96385074", false, true, false},
        {"96385075", false, false, false},
        {"04600000000015", false, false, true},
        {"00012345678905", false, false, true},
        {"00012345678904", false, false, false},
        {"460000000001a", false, false, false},
        {"-460000000001", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromUtf8(c.code);
        EXPECT_EQ(TCommonHelper::CheckEan13CRC(code), c.ean13);
        EXPECT_EQ(TCommonHelper::CheckEan8CRC(code), c.ean8);
        EXPECT_EQ(TCommonHelper::CheckItf14CRC(code), c.itf14);
    }
}

TEST(CommonHelper, VerToIntPacksAndOrdersVersions)
{
    const struct {
        const char* version;
        qint64 packed;
    } cases[] = {
        {"1.2.3.4", 1'000'200'030'004LL},
        {"1.2.3.4.5", 1'000'200'030'004LL},
        {"0.3", 300'000'000LL},
        {"0.4", 400'000'000LL},
        {"0.3.2", 300'020'000LL},
        {"0.6.1", 600'010'000LL},
        {"1.12.0.699", 1'001'200'000'699LL},
        {"3", 3'000'000'000'000LL},
        {"1.x", 0},
        {"1..2", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(TCommonHelper::VerToInt(QString::fromUtf8(c.version)), c.packed);
    }
    // Comparing neighbours is enough to prove the whole order. 0.3.9 packs to 300'090'000, still
    // below 400'000'000 for 0.4.
    const char* ordered[] = {"0.3.1", "0.3.2", "0.3.9", "0.4", "0.5.1", "0.6.0", "0.6.1"};
    for (size_t i = 1; i < std::size(ordered); ++i) {
        SCOPED_TRACE(ordered[i]);
        EXPECT_LT(TCommonHelper::VerToInt(QString::fromUtf8(ordered[i - 1])),
                  TCommonHelper::VerToInt(QString::fromUtf8(ordered[i])));
    }
}

TEST(CommonHelper, ClassicRoundRoundsHalfAwayFromZero)
{
    const struct {
        double value;
        int digits;
        double rounded;
    } cases[] = {
        {2.345, 2, 2.35},  {-2.345, 2, -2.35},     {2.344, 2, 2.34}, {0.125, 2, 0.13}, {-0.125, 2, -0.13},
        {1.005, 2, 1.01},  {2.5, 0, 3.0},          {-2.5, 0, -3.0},  {0.5, 0, 1.0},    {1.45, 1, 1.5},
        {1.44999, 1, 1.4}, {123.4567, 3, 123.457}, {0.0, 2, 0.0},    {7.0, 4, 7.0},    {1234567.895, 2, 1234567.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " / " << c.digits);
        EXPECT_DOUBLE_EQ(TCommonHelper::ClassicRound(c.value, c.digits), c.rounded);
    }
}

// Input that cannot be rounded comes back unchanged: NaN, infinity, a value too large to scale,
// and digit counts of -1 and 18. NaN needs isnan because it is not equal even to itself.
TEST(CommonHelper, ClassicRoundLeavesUnroundableValues)
{
    EXPECT_TRUE(std::isnan(TCommonHelper::ClassicRound(std::nan(""), 2)));
    EXPECT_EQ(TCommonHelper::ClassicRound(INFINITY, 2), INFINITY);
    EXPECT_EQ(TCommonHelper::ClassicRound(1e300, 2), 1e300);
    EXPECT_EQ(TCommonHelper::ClassicRound(2.345, -1), 2.345);
    EXPECT_EQ(TCommonHelper::ClassicRound(2.345, 18), 2.345);
}

// One character from U+0402 up switches the whole text to the Russian branch, where punctuation is
// mapped as well: "," becomes "?" and "." becomes "/". Without one, punctuation stays and "~"
// turns into the separator. The two steps must not be chained: in the Russian branch "Ё" becomes
// "~", and that "~" has to survive.
TEST(CommonHelper, CorrectMarkLayoutRepairsScannerInput)
{
    const QString g = gs();
    const struct {
        QString input;
        QString repaired;
    } cases[] = {
        // Latin: "~" and the six characters \u001d become the group separator.
        {u"010460000000001521ABC~93XYZ1"_s, u"010460000000001521ABC"_s + g + u"93XYZ1"_s},
        {u"21A\\u001d93B"_s, u"21A"_s + g + u"93B"_s},
        {u"~~"_s, g + g},
        {u"\\u001"_s, u"\\u001"_s},
        {u""_s, u""_s},
        {u"Ab.,/;"_s, u"Ab.,/;"_s},
        // Russian layout: every key back to its US character.
        {u"ЙЦУ"_s, u"QWE"_s},
        {u"ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ"_s, u"QWERTYUIOPASDFGHJKLZXCVBNM"_s},
        {u"йцукенгшщзфывапролдячсмить"_s, u"qwertyuiopasdfghjklzxcvbnm"_s},
        {u"ЁХЪЖЭБЮ"_s, u"~{}:\"<>"_s},
        {u"ёхъжэбю"_s, u"`[];',."_s},
        {u"Я/\\,."_s, u"Z|\\?/"_s},
        {u"Я\"№;:?"_s, u"Z@#$^&"_s},
        // Mixed: Latin letters and digits stay, Cyrillic ones are mapped.
        {u"aЙb12Ф"_s, u"aQb12A"_s},
        {u"0104600000000015 21ФЫВ"_s, u"0104600000000015 21ASD"_s},
        // In the Russian branch "~" stays, "\u001d" is still replaced.
        {u"Я~"_s, u"Z~"_s},
        {u"Я\\u001d"_s, u"Z"_s + g},
        // "Ё" alone is not taken for Russian input; any character from U+0402 up is.
        {u"Ё~"_s, u"Ё"_s + g},
        {u"Ђ,"_s, u"Ђ?"_s},
        {u"€."_s, u"€/"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(TCommonHelper::CorrectMarkLayout(c.input), c.repaired);
    }
}

// Values run from A = 0 through a = 26 and 0 = 52 to ? = 79, most significant character first:
// "ACbo" is 2*6400 + 27*80 + 40 = 15000. A character outside the alphabet makes the whole result
// 0, which cannot be told from a real zero such as "A".
TEST(CommonHelper, Base80)
{
    const struct {
        const char* text;
        long double value;
    } cases[] = {
        {"A", 0},        {"B", 1},    {"BA", 80}, {"a", 26}, {"0", 52},  {"!", 62},  {"?", 79}, {"??", 6399},
        {"ACbo", 15000}, {"AAAB", 1}, {"", 0},    {" ", 0},  {"A B", 0}, {"AB#", 0}, {"Я", 0},  {"????", 40959999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TCommonHelper::ConvertBase80toBase10(QString::fromUtf8(c.text)), c.value);
    }
    // 80^4000 is about 10^7612, past the range of even an 80-bit long double (about 10^4932), so
    // the result must end as infinity.
    EXPECT_TRUE(std::isinf(TCommonHelper::ConvertBase80toBase10(QString(4000, u'?'))));
}

// Each byte is shifted by one key byte modulo 256, added with false and subtracted with true.
// Positions count from 1 and are taken modulo the key length, so a key's first byte is not the
// first one used unless it is the only one.
TEST(CommonHelper, CryptStr)
{
    const QByteArray key("AB");
    // Position 1 takes key byte 1, position 2 key byte 0; 0xF0 + 0x42 wraps to 0x32.
    EXPECT_EQ(TCommonHelper::CryptStr(QByteArray("\xF0\x10", 2), key, false), QByteArray("\x32\x51", 2));
    // 0x10 - 0x42 and 0x10 - 0x41 wrap below zero.
    EXPECT_EQ(TCommonHelper::CryptStr(QByteArray("\x10\x10", 2), key, true), QByteArray("\xCE\xCF", 2));
    // A one-byte key is used for every position.
    EXPECT_EQ(TCommonHelper::CryptStr(QByteArray("\x01\x02\x03", 3), QByteArray("\x01", 1), false),
              QByteArray("\x02\x03\x04", 3));

    // An empty key gives an empty result in both directions, not the input unchanged.
    EXPECT_TRUE(TCommonHelper::CryptStr(QByteArray("abc"), QByteArray(), false).isEmpty());
    EXPECT_TRUE(TCommonHelper::CryptStr(QByteArray("abc"), QByteArray(), true).isEmpty());
    EXPECT_TRUE(TCommonHelper::CryptStr(QByteArray(), key, false).isEmpty());

    // All 256 byte values, twice over. Since 256 mod 3 is 1, the second half starts one position
    // later in the three-byte key, so each value meets two different key bytes.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    everyByte += everyByte;
    for (const QByteArray& k : {QByteArray("Vq7Rk2Pm"), QByteArray("\xFF\x80\x01", 3), QByteArray("z")}) {
        SCOPED_TRACE(k.toHex().toStdString());
        const QByteArray scrambled = TCommonHelper::CryptStr(everyByte, k, false);
        EXPECT_NE(scrambled, everyByte);
        EXPECT_EQ(TCommonHelper::CryptStr(scrambled, k, true), everyByte);
    }
}

// The value counts days from 30 December 1899 with the time of day as a fraction: 25569 is 1
// January 1970 and 43'200 seconds add 0.5. Times before 1970 work too: -2'209'161'600 / 86'400 is
// -25569, which gives 0.
TEST(CommonHelper, UnixToDateTime)
{
    const struct {
        qint64 seconds;
        double value;
    } cases[] = {{0, 25569.0}, {86'400, 25570.0}, {43'200, 25569.5}, {-86'400, 25568.0}, {-2'209'161'600, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_DOUBLE_EQ(TCommonHelper::UnixToDateTime(c.seconds).value(), c.value);
    }
    // This is the UTC clock time of that second, so no local offset may be added.
    EXPECT_EQ(TCommonHelper::UnixToDateTime(1'700'000'000).toQDateTime(),
              QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20)));
}

// Line breaks inside the Base64 are skipped, but other foreign characters fail the whole text.
// Empty input succeeds with an empty result, so only the flag separates it from a failure.
TEST(CommonHelper, DecodeBase64Ex)
{
    const struct {
        QString base64;
        bool ok;
        QString text;
    } cases[] = {
        {u"0J/RgNC40LLQtdGCLCDQvNC40YA="_s, true, u"Привет, мир"_s},
        {u"0J/RgNC40LLQtdGC\r\nLCDQvNC40YA="_s, true, u"Привет, мир"_s},
        {u""_s, true, u""_s},
        {u"@@@@"_s, false, u""_s},
        {u"0J/R\u0416gNC4"_s, false, u""_s},
        {u"//4="_s, false, u""_s},  // bytes FF FE are no UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base64.toStdString());
        // Starts as the opposite of the expected flag, so a call that leaves it unset fails the
        // row.
        bool ok = !c.ok;
        EXPECT_EQ(TCommonHelper::DecodeBase64Ex(c.base64, &ok), c.text);
        EXPECT_EQ(ok, c.ok);
    }
}

// Runs each test under one known key, so that stored forms can be written out in the tables.
class PasswordScrambling : public testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the new key goes in. GoogleTest calls TearDown even after a failed
        // assertion, so later tests get their key back either way.
        m_savedKey = TCommonHelper::passwordScrambleKey();
        ASSERT_TRUE(TCommonHelper::setPasswordScrambleKey("Vq7Rk2Pm"));
    }
    void TearDown() override { TCommonHelper::setPasswordScrambleKey(m_savedKey); }

private:
    QByteArray m_savedKey;
};

// Fixed stored forms catch a change made to both directions alike, which a round trip would pass
// although values stored earlier could no longer be read.
TEST_F(PasswordScrambling, KnownStoredForms)
{
    // Worked by hand with the key "Vq7Rk2Pm" (V=56 q=71 7=37 R=52 ...), byte i (from 1) + key[i mod 8]:
    //  "Ab1" = 41 62 31 -> 41+71, 62+37, 31+52 = B2 99 83 -> Windows-1251 "І™ѓ" (U+0406 U+2122 U+0453)
    //        -> UTF-8 D0 86 E2 84 A2 D1 93 -> Base64 "0Ibi" "hKLR" "kw==".
    //  "Я"   = DF -> DF+71 = 150 -> 50 "P" -> UTF-8 50 -> Base64 "UA==".
    //  "'"   = 27 -> 27+71 = 98, the unassigned byte of Windows-1251, kept as U+0098 -> UTF-8 C2 98 -> "wpg=".
    const struct {
        QString clear;
        QString stored;
    } cases[] = {
        {u"Ab1"_s,
         u"\u0002"
         "0IbihKLRkw=="_s},
        {u"Я"_s, u"\u0002UA=="_s},
        {u"'"_s, u"\u0002wpg="_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clear.toStdString());
        bool ok = false;
        EXPECT_EQ(TCommonHelper::ScramblePassword(c.clear, &ok), c.stored);
        EXPECT_TRUE(ok);
        // Reset so that the second call has to report its own success.
        ok = false;
        EXPECT_EQ(TCommonHelper::UnscramblePassword(c.stored, &ok), c.clear);
        EXPECT_TRUE(ok);
    }
}

TEST_F(PasswordScrambling, RoundTrips)
{
    // Starts at 1, leaving out the zero byte. 0x98 is included although the code page assigns it
    // no character, so U+0098 has to survive the round trip.
    QString every1251;  // every character of the code page, in the clear
    for (int b = 1; b < 256; ++b)
        every1251 += TCommonHelper::fromWindows1251(QByteArray(1, char(b)));
    const QString passwords[] = {u"secret"_s, u"Пароль-2024!"_s, u"ёЁ№ €"_s, u"x"_s, every1251, QString(200, u'ж')};
    for (const QString& clear : passwords) {
        SCOPED_TRACE(clear.toStdString());
        bool ok = false;
        const QString stored = TCommonHelper::ScramblePassword(clear, &ok);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(stored.front(), QChar(0x0002));
        EXPECT_FALSE(stored.contains(clear));
        // Lines of 76 characters, CR LF between them.
        const QStringList lines = stored.mid(1).split(u"\r\n"_s);
        // Both sides must agree: every line but the last is exactly 76 long, and the last is not.
        // Passwords added above must therefore not fill their last line exactly.
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].size() == 76, i + 1 < lines.size()) << i;
        EXPECT_EQ(TCommonHelper::UnscramblePassword(stored, &ok), clear);
        EXPECT_TRUE(ok);
    }
}

// Text without the leading U+0002 is returned as it stands. With it, the rest must be Base64 of
// valid UTF-8, and the marker alone means an empty password. Damaged values give empty text with
// the flag false.
TEST_F(PasswordScrambling, ReadsLegacyAndDamagedValues)
{
    const struct {
        QString stored;
        QString clear;
        bool ok;
    } cases[] = {
        {u"plain-old"_s, u"plain-old"_s, true},  // written before scrambling
        {u""_s, u""_s, true},
        {u"\u0002"_s, u""_s, true},
        {u"\u0002@@@@"_s, u""_s, false},  // not Base64
        {u"\u0002//4="_s, u""_s, false},  // not UTF-8
        {u"\u0002\u00e4"_s, u""_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        bool ok = !c.ok;
        EXPECT_EQ(TCommonHelper::UnscramblePassword(c.stored, &ok), c.clear);
        EXPECT_EQ(ok, c.ok);
    }
}

// Scrambling works on Windows-1251 bytes, so one character without a byte there, even a lone
// surrogate, fails the whole password instead of being replaced and lost.
TEST_F(PasswordScrambling, RefusesCharactersOutsideTheCodePage)
{
    for (const QString& clear : {u"pass😀"_s, u"é"_s, u"日本"_s, QString(QChar(0xD800))}) {
        SCOPED_TRACE(clear.toStdString());
        bool ok = true;
        EXPECT_TRUE(TCommonHelper::ScramblePassword(clear, &ok).isEmpty());
        EXPECT_FALSE(ok);
    }
    // An empty password also gives an empty result, yet counts as success.
    bool ok = false;
    EXPECT_TRUE(TCommonHelper::ScramblePassword(u"", &ok).isEmpty());
    EXPECT_TRUE(ok);
}

// An empty key is refused and the current one stays in force. A stored value does not come back
// under a different key, so changing the key cuts off whatever was stored under the old one.
TEST_F(PasswordScrambling, KeyIsSharedAndMatters)
{
    const QString stored = TCommonHelper::ScramblePassword(u"Ab1");
    EXPECT_FALSE(TCommonHelper::setPasswordScrambleKey(QByteArray()));
    EXPECT_EQ(TCommonHelper::passwordScrambleKey(), QByteArray("Vq7Rk2Pm"));
    ASSERT_TRUE(TCommonHelper::setPasswordScrambleKey("Other123"));
    EXPECT_NE(TCommonHelper::ScramblePassword(u"Ab1"), stored);
    EXPECT_NE(TCommonHelper::UnscramblePassword(stored), u"Ab1");
}

// Looks at the constant, not at the key in force, so it needs no fixture. The ranges are spelled
// out, which keeps the test independent of the locale.
TEST(CommonHelperDefaults, DefaultScrambleKeyIsEightLettersAndDigits)
{
    const QByteArray key(TCommonHelper::DefaultPasswordScrambleKey);
    EXPECT_EQ(key.size(), 8);
    for (const char c : key)
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << c;
}

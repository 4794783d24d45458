/*
 * Checks a money type that holds a signed 64-bit count of ten-thousandths, from parsing and
 * formatting to conversion and arithmetic. Most tests compare the raw count, so 12.5 appears as
 * 125'000 and display rounding can hide nothing. Halves round away from zero, parsing and
 * fromDouble return an empty optional on failure, and arithmetic stops at the limits.
 */
#include "util/currency.h"

#include <gtest/gtest.h>

#include <limits>

// Decimals past the fourth are rounded: "1,23456" gives 12'346, the half in "-1,23455" goes to
// -12'346, and "1.00004" falls back to 10'000.
TEST(Currency, ParsesUserInput)
{
    const struct {
        const char* text;
        bool ok;
        qint64 raw;
    } cases[] = {
        {"12,5", true, 125'000},
        {"12.5", true, 125'000},
        {"0.0001", true, 1},
        {"-3", true, -30'000},
        {"+7", true, 70'000},
        {" 7 ", true, 70'000},
        {"1,23456", true, 12'346},
        {"-1,23455", true, -12'346},
        {"1.00004", true, 10'000},
        {"12.", true, 120'000},
        {",5", true, 5'000},
        {"922337203685477.5807", true, std::numeric_limits<qint64>::max()},
        {"-922337203685477.5808", true, std::numeric_limits<qint64>::min()},
        {"922337203685477.5808", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {".", false, 0},
        {"12 руб", false, 0},
        {"1 000", false, 0},
        {"1.2.3", false, 0},
        {"1,2.3", false, 0},
        {"1e5", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto m = Currency::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(m.has_value(), c.ok);
        EXPECT_EQ(m ? m->raw() : 0, c.raw);
    }
}

// Each call passes the separator the text does not use.
TEST(Currency, ParseWithLocalePointTakesBothSeparators)
{
    EXPECT_EQ(Currency::parse(u"3.25", u',')->raw(), 32'500);
    EXPECT_EQ(Currency::parse(u"3,25", u'.')->raw(), 32'500);
}

// -49 is -0.0049, which rounds to zero and must drop its minus sign. The minimum has no positive
// counterpart in 64 bits, so it cannot simply be negated for printing.
TEST(Currency, FormatsExactly)
{
    const struct {
        qint64 raw;
        int decimals;
        const char* text;
    } cases[] = {
        {12'345'000, 2, "1234.50"},
        {-500, 2, "-0.05"},
        {-49, 2, "0.00"},
        {5, 3, "0.001"},
        {15'000, 0, "2"},
        {-15'000, 0, "-2"},
        {1, 4, "0.0001"},
        {0, 2, "0.00"},
        {std::numeric_limits<qint64>::min(), 4, "-922337203685477.5808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Currency::fromRaw(c.raw).toString(c.decimals), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(Currency::fromRaw(125'000).toShortString(), u"12.5");
    EXPECT_EQ(Currency::fromRaw(30'000).toShortString(), u"3");
    EXPECT_EQ(Currency::fromRaw(12'345).toLocaleString(QLocale(QLocale::Russian), 2), u"1,23");
    EXPECT_EQ(Currency::fromRaw(12'345).toLocaleString(QLocale::c(), 2), u"1.23");
}

// A kopeck is 100 raw units, so 1'234'550 is 12345.5 kopecks and rounds to 12'346. -1.03125 is
// exact in binary, a true half at -10312.5.
TEST(Currency, KopecksAndDoubles)
{
    EXPECT_EQ(Currency::fromKopecks(12'345).raw(), 1'234'500);
    EXPECT_EQ(Currency::fromRaw(1'234'550).toKopecksRounded(), 12'346);
    EXPECT_EQ(Currency::fromRaw(-1'234'550).toKopecksRounded(), -12'346);
    EXPECT_EQ(Currency::fromRaw(1'234'549).toKopecksRounded(), 12'345);
    EXPECT_EQ(Currency::fromDouble(0.1)->raw(), 1'000);
    EXPECT_EQ(Currency::fromDouble(-1.03125)->raw(), -10'313);
    EXPECT_FALSE(Currency::fromDouble(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(Currency::fromDouble(1e300).has_value());
}

// Negating the minimum would overflow, so it yields the maximum. rounded(2) keeps the raw scale:
// 1.235 becomes 1.24, raw 12'400.
TEST(Currency, ArithmeticSaturates)
{
    const Currency max = Currency::fromRaw(std::numeric_limits<qint64>::max());
    EXPECT_EQ((max + Currency::fromRaw(1)).raw(), std::numeric_limits<qint64>::max());
    EXPECT_EQ((-Currency::fromRaw(std::numeric_limits<qint64>::min())).raw(), std::numeric_limits<qint64>::max());
    EXPECT_EQ((Currency::fromUnits(3) * 4).raw(), 120'000);
    EXPECT_EQ(Currency::fromRaw(12'350).rounded(2).raw(), 12'400);
    EXPECT_EQ(Currency::fromRaw(-12'350).rounded(2).raw(), -12'400);
    EXPECT_LT(Currency::fromUnits(-1), Currency());
}

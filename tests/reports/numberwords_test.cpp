/*
 * Tests the Russian wording of whole numbers and money amounts. IntToWord is checked first, group
 * by group up to the limits of qint64; the money tests then add rounding to kopecks, the sign and
 * the agreement of the rouble and kopeck words. Expected texts include the closing blank, which
 * IntToWord leaves after words other than a lone zero and AllMoneyToWord leaves too, while
 * MoneyToWord ends without one.
 */
#include "reports/numberwords.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Takes the amount as text because a value such as 0.135 has no exact double, and the rounding
// tests depend on exact ties. A text that doesn't parse is reported and replaced by a default
// Currency, so the remaining rows still run.
Currency money(const char* text)
{
    const std::optional<Currency> value = Currency::parse(QString::fromLatin1(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Currency());
}

struct IntCase {
    // 64 bits wide, as the tables go far beyond the range of int.
    qint64 value;
    const char* words;
};

// Covers the units, the irregular teens, tens and hundreds. Zero is the one result without a
// closing blank, so code that joins words to it must add its own.
TEST(IntToWord, NumbersInWords)
{
    const IntCase cases[] = {
        {0, "ноль"},
        {1, "один "},
        {2, "два "},
        {3, "три "},
        {4, "четыре "},
        {5, "пять "},
        {9, "девять "},
        {10, "десять "},
        {11, "одиннадцать "},
        {12, "двенадцать "},
        {19, "девятнадцать "},
        {20, "двадцать "},
        {21, "двадцать один "},
        {40, "сорок "},
        {99, "девяносто девять "},
        {100, "сто "},
        {101, "сто один "},
        {111, "сто одиннадцать "},
        {200, "двести "},
        {999, "девятьсот девяносто девять "},
        {1001, "одна тысяча один "},
        {111111, "сто одиннадцать тысяч сто одиннадцать "},
        {2000005, "два миллиона пять "},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IntToWord(c.value), u8(c.words));
    }
}

// The last two digits of a group choose the form of its word: 21000 ends in 1 and takes "тысяча",
// 22000 takes "тысячи", but 11000 and 14000 take "тысяч" like 5000. Thousands alone are feminine,
// hence "одна" and "две" there and "один" and "два" before the larger groups.
TEST(IntToWord, GroupWordsInEveryForm)
{
    const IntCase cases[] = {
        // thousands: feminine
        {1000, "одна тысяча "},
        {2000, "две тысячи "},
        {3000, "три тысячи "},
        {4000, "четыре тысячи "},
        {5000, "пять тысяч "},
        {10000, "десять тысяч "},
        {11000, "одиннадцать тысяч "},
        {14000, "четырнадцать тысяч "},
        {21000, "двадцать одна тысяча "},
        {22000, "двадцать две тысячи "},
        {100000, "сто тысяч "},
        // millions
        {1000000, "один миллион "},
        {2000000, "два миллиона "},
        {4000000, "четыре миллиона "},
        {5000000, "пять миллионов "},
        {11000000, "одиннадцать миллионов "},
        {21000000, "двадцать один миллион "},
        {112000000, "сто двенадцать миллионов "},
        // milliards
        {1000000000, "один миллиард "},
        {2000000000, "два миллиарда "},
        {3000000000, "три миллиарда "},
        {5000000000, "пять миллиардов "},
        {12000000000, "двенадцать миллиардов "},
        {22000000000, "двадцать два миллиарда "},
        // trillions
        {1000000000000, "один триллион "},
        {2000000000000, "два триллиона "},
        {4000000000000, "четыре триллиона "},
        {5000000000000, "пять триллионов "},
        {13000000000000, "тринадцать триллионов "},
        {101000000000000, "сто один триллион "},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IntToWord(c.value), u8(c.words));
    }
}

// A group of three zeros adds neither a number nor its group word. 5000020000000 splits into 5,
// 000, 020, 000 and 000, so only the trillions and the millions are spoken.
TEST(IntToWord, ZeroGroupsInTheMiddleSayNothing)
{
    const IntCase cases[] = {
        {1000001, "один миллион один "},
        {1000000001, "один миллиард один "},
        {1001001001, "один миллиард один миллион одна тысяча один "},
        {1000000000000, "один триллион "},
        {1000000001000, "один триллион одна тысяча "},
        {5000020000000, "пять триллионов двадцать миллионов "},
        {1000100, "один миллион сто "},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IntToWord(c.value), u8(c.words));
    }
}

// The largest qint64 has seven groups of three digits, so quintillions are the highest group word
// that can be needed.
TEST(IntToWord, BeyondTrillionsTheGroupsAreQuadrillionsAndQuintillions)
{
    const IntCase cases[] = {
        {999999999999999,
         "девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов девятьсот девяносто девять "
         "миллионов девятьсот девяносто девять тысяч девятьсот девяносто девять "},
        {1000000000000000, "один квадриллион "},
        {2000000000000000, "два квадриллиона "},
        {5000000000000001, "пять квадриллионов один "},
        {1000000000000000000, "один квинтиллион "},
        {2000000000000000000, "два квинтиллиона "},
        {std::numeric_limits<qint64>::max(),
         "девять квинтиллионов двести двадцать три квадриллиона триста семьдесят два триллиона тридцать шесть "
         "миллиардов восемьсот пятьдесят четыре миллиона семьсот семьдесят пять тысяч восемьсот семь "},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IntToWord(c.value), u8(c.words));
    }
}

// The smallest qint64 has no positive counterpart in the type, so negating it as a signed value
// would overflow. Its words must end in "восемь", one more than those of the largest value.
TEST(IntToWord, NegativeValuesAreTheWordsOfTheAbsoluteValueAfterMinus)
{
    const IntCase cases[] = {
        {-1, "минус один "},
        {-11, "минус одиннадцать "},
        {-21000, "минус двадцать одна тысяча "},
        {std::numeric_limits<qint64>::min(),
         "минус девять квинтиллионов двести двадцать три квадриллиона триста семьдесят два триллиона тридцать шесть "
         "миллиардов восемьсот пятьдесят четыре миллиона семьсот семьдесят пять тысяч восемьсот восемь "},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IntToWord(c.value), u8(c.words));
    }
}

TEST(IntToWord, EveryWordIsFollowedByExactlyOneBlank)
{
    for (qint64 v = 1; v <= 25000; v += 7) {
        // The product is v millions plus 3 * v, so several groups are filled with changing digits:
        // v = 8 gives 8000024, and the last step, v = 24998, gives 24998074994. Zero never occurs,
        // so the closing blank is expected each time.
        const QString words = IntToWord(v * 1000003);
        SCOPED_TRACE(words.toStdString());
        EXPECT_TRUE(words.endsWith(u' '));
        EXPECT_FALSE(words.startsWith(u' '));
        // A double blank would appear if an empty group or digit still added its separator.
        EXPECT_FALSE(words.contains(QStringLiteral("  ")));
    }
}

TEST(IntToWord, ElevenMillionAndMilliardAreSpelledCorrectly)
{
    // The parts are joined without a separator, so the final comparison also depends on the
    // closing blank of each one.
    const QString text = IntToWord(11) + IntToWord(2000000) + IntToWord(3000000000) + AllMoneyToWord(money("11.11"));
    // The three wrong spellings are looked for separately, so a failure names the word at fault
    // before the whole text is compared.
    EXPECT_FALSE(text.contains(u8("одинадцать")));
    EXPECT_FALSE(text.contains(u8("милииона")));
    EXPECT_FALSE(text.contains(u8("милииарда")));
    EXPECT_EQ(text, u8("одиннадцать два миллиона три миллиарда одиннадцать рублей одиннадцать копеек "));
}

struct MoneyCase {
    // Kept as text and turned into Currency by money().
    const char* value;
    const char* words;
};

// Roubles are spoken even when there are none, and kopecks have two digits, so 0.05 gives "ноль
// рублей 05 копеек". Each currency word agrees with its own number: 21.01 has "рубль" and
// "копейка", while 11.11 has "рублей" and "копеек".
TEST(MoneyToWord, RoublesInWordsKopecksInDigits)
{
    const MoneyCase cases[] = {
        {"0.05", "ноль рублей 05 копеек"},
        {"2.21", "два рубля 21 копейка"},
        {"5.12", "пять рублей 12 копеек"},
        {"1000000", "один миллион рублей 00 копеек"},
        {"1234.56", "одна тысяча двести тридцать четыре рубля 56 копеек"},
        {"0", "ноль рублей 00 копеек"},
        {"1", "один рубль 00 копеек"},
        {"2.5", "два рубля 50 копеек"},
        {"1000", "одна тысяча рублей 00 копеек"},
        {"11.11", "одиннадцать рублей 11 копеек"},
        {"21.01", "двадцать один рубль 01 копейка"},
        {"3.03", "три рубля 03 копейки"},
        {"2000000", "два миллиона рублей 00 копеек"},
        {"3000000000", "три миллиарда рублей 00 копеек"},
        {"1000000000000", "один триллион рублей 00 копеек"},
    };
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MoneyToWord(money(c.value)), u8(c.words));
    }
}

// The kopecks are written in digits, but their word still follows the spoken number: 11, 12 and 14
// take "копеек" although 1, 2 and 4 don't, and 21, 22 and 24 follow the last digit again.
TEST(MoneyToWord, KopeckWordFollowsTheLastDigits)
{
    const struct {
        int kopecks;
        const char* text;
    } cases[] = {
        {0, "00 копеек"},   {1, "01 копейка"},  {2, "02 копейки"},  {4, "04 копейки"},  {5, "05 копеек"},
        {10, "10 копеек"},  {11, "11 копеек"},  {12, "12 копеек"},  {14, "14 копеек"},  {19, "19 копеек"},
        {20, "20 копеек"},  {21, "21 копейка"}, {22, "22 копейки"}, {24, "24 копейки"}, {25, "25 копеек"},
        {31, "31 копейка"}, {43, "43 копейки"}, {91, "91 копейка"}, {99, "99 копеек"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kopecks);
        // The amounts are all below one rouble, so the rouble part is the same in each row.
        EXPECT_EQ(MoneyToWord(Currency::fromKopecks(c.kopecks)), u8("ноль рублей ") + u8(c.text));
    }
}

// The whole amount is rounded to kopecks before it is split. 0.995 is 99.5 kopecks, goes to the
// even 100 and becomes one rouble; rounding the kopecks after the split would give "100 копеек".
// Only an exact half goes to the even neighbour: 12.5 becomes 12, but 12.51 becomes 13.
TEST(MoneyToWord, KopecksRoundHalfToEvenAndCarryIntoRoubles)
{
    const MoneyCase cases[] = {
        {"0.125", "ноль рублей 12 копеек"},   // 12.5 -> 12
        {"0.135", "ноль рублей 14 копеек"},   // 13.5 -> 14
        {"0.1251", "ноль рублей 13 копеек"},  // above the tie
        {"0.1349", "ноль рублей 13 копеек"},  // below the tie
        {"0.005", "ноль рублей 00 копеек"},   // 0.5 -> 0
        {"0.015", "ноль рублей 02 копейки"},  // 1.5 -> 2
        {"0.985", "ноль рублей 98 копеек"},   // 98.5 -> 98
        {"0.995", "один рубль 00 копеек"},    // 99.5 -> 100: a whole rouble
        {"0.9999", "один рубль 00 копеек"},  {"1.9951", "два рубля 00 копеек"},
    };
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MoneyToWord(money(c.value)), u8(c.words));
    }
}

// The sign is decided after rounding: -0.004 becomes zero and loses its minus, while -0.05 keeps
// it although its rouble part is zero.
TEST(MoneyToWord, NegativeAmountsAndTheLimitsOfTheMoneyType)
{
    const MoneyCase cases[] = {
        {"-1.5", "минус один рубль 50 копеек"},   {"-0.05", "минус ноль рублей 05 копеек"},
        {"-2.21", "минус два рубля 21 копейка"},  {"-0.004", "ноль рублей 00 копеек"},  // rounds to nothing: no minus
        {"-0.995", "минус один рубль 00 копеек"},
    };
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MoneyToWord(money(c.value)), u8(c.words));
    }
    // One text serves both limits: they differ by a single ten-thousandth, and .5807 and .5808
    // both round to 58 kopecks.
    const char* largest =
        "девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три миллиона шестьсот восемьдесят "
        "пять тысяч четыреста семьдесят семь рублей 58 копеек";
    // 922337203685477.5807 and -922337203685477.5808
    EXPECT_EQ(MoneyToWord(Currency::fromRaw(std::numeric_limits<qint64>::max())), u8(largest));
    // The raw value can't be negated within qint64, so this row fails if the sign is removed by
    // plain negation.
    EXPECT_EQ(MoneyToWord(Currency::fromRaw(std::numeric_limits<qint64>::min())), u8("минус ") + u8(largest));
}

// Kopecks are feminine and roubles masculine, so 2.02 needs "два" and "две" in one text. Zero
// kopecks are spoken as "ноль копеек", and a tenth of a rouble is ten kopecks. Rounding matches
// MoneyToWord: 0.125 gives twelve kopecks, and 0.9999 carries into one rouble.
TEST(AllMoneyToWord, RoublesAndKopecksInWords)
{
    const MoneyCase cases[] = {
        {"1.01", "один рубль одна копейка "},
        {"2.02", "два рубля две копейки "},
        {"0", "ноль рублей ноль копеек "},
        {"0.00", "ноль рублей ноль копеек "},
        {"1234.56", "одна тысяча двести тридцать четыре рубля пятьдесят шесть копеек "},
        {"5.05", "пять рублей пять копеек "},
        {"0.11", "ноль рублей одиннадцать копеек "},
        {"21.21", "двадцать один рубль двадцать одна копейка "},
        {"22.22", "двадцать два рубля двадцать две копейки "},
        {"1000.1", "одна тысяча рублей десять копеек "},
        {"0.125", "ноль рублей двенадцать копеек "},
        {"0.9999", "один рубль ноль копеек "},
        {"-1.5", "минус один рубль пятьдесят копеек "},
        {"-2.02", "минус два рубля две копейки "},
    };
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AllMoneyToWord(money(c.value)), u8(c.words));
    }
}

}  // namespace

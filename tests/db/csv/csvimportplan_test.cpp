/*
 * Checks the planning step of an import, which needs no database. planImport takes decoded lines,
 * the rules and an index of the codes and barcodes already in the base, and gives the products to
 * store along with the messages. The index also hands out free codes, so it is tested first
 * against a slow but simple walk over the sorted codes. The other tests fill an index with the
 * stored keys, plan a few lines and compare codes, barcodes and messages in order.
 */
#include "db/csv/csvimportplan.h"
#include "db/store/productkeyindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// The free-code walk over the base's codes in ascending order, step by step.
int walkFreeCode(std::vector<int> codes)
{
    // The list came by value, so sorting it leaves the caller's order alone.
    std::sort(codes.begin(), codes.end());
    // Starts as if code 0 were in use, so an empty base gives 1. The wide type keeps the
    // difference between far-apart codes from overflowing.
    qint64 c = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const qint64 k = codes[i];
        // A step of more than one is a gap. For 1, 2, 3, 5 the walk stands at 3 when it meets 5,
        // and 5 - 3 = 2 gives code 4. Equal codes differ by 0 and are passed over.
        if (k - c > 1)
            return int(c + 1 == 0 ? 1 : c + 1);
        c = k;
    }
    // No gap was found, so the code after the last one is free. For -2, -1 that would be 0, which
    // means "no code" in a row, so 1 is given instead.
    return int(c + 1 == 0 ? 1 : c + 1);
}

// Builds lines as the decoder would give them for clean input; a test that wants undecodable bytes
// sets the flag itself.
std::vector<csv::TextLine> textLines(std::initializer_list<const char*> lines)
{
    std::vector<csv::TextLine> out;
    for (const char* l : lines)
        out.push_back({QString::fromUtf8(l), false});
    return out;
}

const QStringList layout{u"PROD_CODE"_s, u"PROD_BARCODE"_s, u"PROD_NAME"_s};

// The common base for the tests: plain values separated by semicolons. Tests change single fields
// of the result when they need quotes, a code page or another layout.
csv::ImportRules rules(bool skip, bool uniqueBarcode = true, int firstLine = 1)
{
    csv::ImportRules r;
    r.fieldList = layout;
    r.separator = u";"_s;
    r.quoted = false;
    r.skipRecords = skip;
    r.uniqueBarcode = uniqueBarcode;
    r.firstLine = firstLine;
    return r;
}

// Keeps the order of the plan, so comparing the codes also checks the order of the rows.
std::vector<int> codesOf(const csv::ImportPlan& plan)
{
    std::vector<int> codes;
    for (const TProduct& p : plan.products)
        codes.push_back(p.Code);
    return codes;
}

}  // namespace

TEST(ProductKeyIndex, FreeCodeFollowsTheWalk)
{
    // The last case shows that gaps below zero count too: between -2 and 0 the free code is -1.
    const struct {
        std::vector<int> codes;
        int expected;
    } cases[] = {
        {{}, 1},        {{1, 2, 3, 5}, 4}, {{1, 2, 3}, 4}, {{5, 6}, 1},          {{2, 3}, 1},
        {{1, 1, 2}, 3}, {{0, 1, 3}, 2},    {{-2, -1}, 1},  {{-3, -2, 0, 1}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.codes));
        ProductKeyIndex index;
        for (int code : c.codes)
            index.add(code, {});
        EXPECT_EQ(index.freeCode(), c.expected);
        // Checks the walk against the same numbers written by hand, since the random test below
        // trusts it as the reference.
        EXPECT_EQ(walkFreeCode(c.codes), c.expected);
    }
}

// Adds codes one at a time and compares after each, because an import asks for free codes while
// the index is still growing.
TEST(ProductKeyIndex, MatchesTheWalkWhileCodesArrive)
{
    // The fixed seed lets a failure be repeated with the same library.
    std::mt19937 rng(20261215);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ProductKeyIndex index;
        std::vector<int> codes;
        // Few possible values for many steps, so repeats, zeros and negative codes are bound to
        // mix with codes that fill gaps.
        std::uniform_int_distribution<int> pick(-2, 40);
        for (int step = 0; step < 60; ++step) {
            // Half of the new codes are the free code itself, as an import gives them.
            const int code = step % 2 ? index.freeCode() : pick(rng);
            index.add(code, {});
            codes.push_back(code);
            ASSERT_EQ(index.freeCode(), walkFreeCode(codes)) << "after adding " << code;
        }
    }
}

// Code 0 in the file asks for a free code, whereas a bad or repeated code never gets one: its row
// is skipped, or kept with code 0. In the first case 4 fills the gap, then 5 is taken, so 6 and 7
// follow.
TEST(CsvImportPlan, CodesAndRepeats)
{
    const struct {
        const char* name;
        std::vector<csv::TextLine> lines;
        csv::ImportRules rules;
        // Codes already in the base before the import.
        std::vector<int> baseCodes;
        std::vector<int> codes;
        QStringList errors;
    } cases[] = {
        {"free codes fill the gap, then follow the run",
         textLines({"0;;А", "0;;Б", "0;;В"}),
         rules(true),
         {1, 2, 3, 5},
         {4, 6, 7},
         {}},
        {"code 0000012 is 12", textLines({"0000012;;А"}), rules(true), {}, {12}, {}},
        {"repeat inside the file, skipped",
         textLines({"5;;А", "5;;Б", "0;;В"}),
         rules(true),
         {},
         {5, 1},
         {u"Код товара не уникален: 5 Б"_s}},
        {"repeat of a stored code kept with code 0",
         textLines({"2;;А"}),
         rules(false),
         {1, 2},
         {0},
         {u"Код товара не уникален: 2 А"_s}},
        {"repeat inside the file kept with code 0, a row without code still gets a free one",
         textLines({"5;;А", "5;;Б", "0;;В"}),
         rules(false),
         {},
         {5, 0, 1},
         {u"Код товара не уникален: 5 Б"_s}},
        {"invalid codes kept with code 0",
         textLines({"1;;А", "1000000;;Б", ";;В"}),
         rules(false),
         {},
         {1, 0, 0},
         {u"Строка 2. Некорректное значение кода товара."_s, u"Строка 3. Некорректное значение кода товара."_s}},
        {"invalid code skipped",
         textLines({"1;;А", "x;;Б"}),
         rules(true),
         {},
         {1},
         {u"Строка 2. Некорректное значение кода товара."_s}},
        {"heading line and line numbers",
         textLines({"Код;Штрих-код;Имя", "7;;А", "y;;Б"}),
         rules(true, true, 2),
         {},
         {7},
         {u"Строка 3. Некорректное значение кода товара."_s}},
        {"blank lines are no rows", textLines({"", "3;;А", "  \t", "0;;Б", ""}), rules(true), {}, {3, 1}, {}},
        {"value errors come before repeats",
         textLines({"4;;А", "4;;Б", "z;;В"}),
         rules(true),
         {},
         {4},
         {u"Строка 3. Некорректное значение кода товара."_s, u"Код товара не уникален: 4 Б"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with its own index, so codes used by one are not taken in the next.
        ProductKeyIndex keys;
        for (int code : c.baseCodes)
            keys.add(code, {});
        const csv::ImportPlan plan = csv::planImport(c.lines, c.rules, 9, keys);
        EXPECT_EQ(codesOf(plan), c.codes);
        EXPECT_EQ(plan.errors, c.errors);
        // Planned products carry the target base but no ID, as they are not stored yet.
        for (const TProduct& p : plan.products) {
            EXPECT_EQ(p.BaseID, 9);
            EXPECT_EQ(p.ID, 0);
        }
    }
}

// Rows without a code column are treated like code 0: with 2 already taken they get 1, 3 and 4.
TEST(CsvImportPlan, LayoutWithoutCodeGivesConsecutiveCodes)
{
    csv::ImportRules r = rules(true);
    r.fieldList = {u"PROD_NAME"_s};
    ProductKeyIndex keys;
    keys.add(2, {});
    const csv::ImportPlan plan = csv::planImport(textLines({"А", "Б", "В"}), r, 1, keys);
    EXPECT_EQ(codesOf(plan), (std::vector<int>{1, 3, 4}));
}

// The same four lines run under three rules. Leading zeros go before comparing, so "А" and "Б"
// share a barcode, and "Г" repeats the stored 77. The empty barcode of "В" is never a repeat. With
// skipping off, the repeated rows stay but lose their barcode.
TEST(CsvImportPlan, Barcodes)
{
    const struct {
        const char* name;
        csv::ImportRules rules;
        QStringList barcodes;
        QStringList errors;
    } cases[] = {
        {"repeat skipped",
         rules(true),
         {u"4600000000012"_s, u""_s},
         {u"Штрих-код товара не уникален: 4600000000012 Б"_s, u"Штрих-код товара не уникален: 77 Г"_s}},
        {"repeat cleared",
         rules(false),
         {u"4600000000012"_s, u""_s, u""_s, u""_s},
         {u"Штрих-код товара не уникален: 4600000000012 Б"_s, u"Штрих-код товара не уникален: 77 Г"_s}},
        {"check off", rules(true, false), {u"4600000000012"_s, u"4600000000012"_s, u""_s, u"77"_s}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProductKeyIndex keys;
        keys.add(1, u"77"_s);  // stored product
        const csv::ImportPlan plan = csv::planImport(
            textLines({"0;004600000000012;А", "0;4600000000012;Б", "0;;В", "0;77;Г"}), c.rules, 1, keys);
        QStringList barcodes;
        for (const TProduct& p : plan.products)
            barcodes.append(p.Barcode);
        EXPECT_EQ(barcodes, c.barcodes);
        EXPECT_EQ(plan.errors, c.errors);
    }
}

TEST(CsvImportPlan, UndecodableLineIsAnError)
{
    std::vector<csv::TextLine> lines = textLines({"1;;А", "2;;Б"});
    // Set by hand, as the plan only reads the mark and does no decoding. The code page in the
    // rules supplies the name in the message.
    lines[1].badBytes = true;
    csv::ImportRules r = rules(true);
    r.codePage = csv::CodePageUtf8;
    ProductKeyIndex keys;
    const csv::ImportPlan plan = csv::planImport(lines, r, 1, keys);
    EXPECT_EQ(codesOf(plan), std::vector<int>{1});
    EXPECT_EQ(plan.errors, QStringList{u"Строка 2. Недопустимые символы для кодировки UTF-8."_s});
}

// Here the skip setting makes no difference: with a broken quote the borders of the values are
// unknown, so the row is dropped even when bad rows are to be kept.
TEST(CsvImportPlan, LineWithAnOpenQuoteIsNeverStored)
{
    for (bool skip : {true, false}) {
        SCOPED_TRACE(skip);
        csv::ImportRules r = rules(skip);
        r.quoted = true;
        r.fieldList = {u"PROD_NAME"_s, u"PROD_PRICE"_s};
        ProductKeyIndex keys;
        const csv::ImportPlan plan =
            csv::planImport(textLines({"\"A;1.00", "\"Б\";\"2.00\"", "В\";\"3.00\"", "\""}), r, 1, keys);
        // Only the second line is well formed. The first lacks the closing quote, the third the
        // opening one, and the last is a single quote that cannot serve as both.
        ASSERT_EQ(plan.products.size(), 1u);
        EXPECT_EQ(plan.products[0].Name, u"Б"_s);
        EXPECT_EQ(plan.errors,
                  (QStringList{u"Строка 1. Незакрытая кавычка в строке."_s, u"Строка 3. Незакрытая кавычка в строке."_s,
                               u"Строка 4. Незакрытая кавычка в строке."_s}));
    }
}

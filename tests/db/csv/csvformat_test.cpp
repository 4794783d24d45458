/*
 * Checks the CSV text layer without a database. On the way in, decodeLines turns bytes into lines
 * and LineParser turns a line into a product; on the way out, LineFormatter builds the line and
 * encodeText gives the bytes. The tests take these steps one at a time, largely from tables whose
 * current entry is named by SCOPED_TRACE, and one test joins formatter and parser to show that a
 * product survives both. Only the test of the error file touches the disk.
 */
#include "db/csv/csvformat.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "resultcheck.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace {

// The tables hold narrow literals, and this reads them as UTF-8 so that Cyrillic text compares
// correctly.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Shared by the quoted and the plain parser in the test of line shapes; the position in the list
// decides which value goes to which field.
const QStringList codeBarcodeNamePrice{u"PROD_CODE"_s, u"PROD_BARCODE"_s, u"PROD_NAME"_s, u"PROD_PRICE"_s};

}  // namespace

// A CR LF pair becomes one blank, and so does a lone CR or LF. Blanks are not merged, so two line
// breaks in a row leave two. Other control characters, the tab among them, vanish without a blank.
TEST(CsvText, CleansControlCharacters)
{
    // Two inputs are split into adjacent literals because a hex escape takes in every hex digit
    // that follows: "\x7fb" would be read as one longer escape and not as \x7f and the letter b.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"a\r\nb", "a b"},
        {"a\rb\nc", "a b c"},
        {"a\r\n\r\nb", "a  b"},
        {"a\x7f"
         "b",
         "ab"},
        {"a\tb\x01"
         "c",
         "abc"},
        {"Молоко 1л", "Молоко 1л"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(csv::cleanText(q(c.in)), q(c.out));
    }
}

// Empty pieces at the start and in the middle are kept, but a separator at the very end adds none:
// "a,b," gives two values and "a,,c" three. An empty line gives no values at all.
TEST(CsvText, SplitsAtEverySeparator)
{
    // A separator may be longer than one character and counts only when it matches in full, so
    // "a||b|c" is cut once. The form with quotes around the semicolon is how neighbouring quoted
    // values are divided.
    const struct {
        const char* line;
        const char* sep;
        QStringList values;
    } cases[] = {
        {"a,b,c", ",", {u"a"_s, u"b"_s, u"c"_s}},
        {"a,,c", ",", {u"a"_s, u""_s, u"c"_s}},
        {"a,b,", ",", {u"a"_s, u"b"_s}},
        {",a", ",", {u""_s, u"a"_s}},
        {"", ",", {}},
        {"a\";\"b", "\";\"", {u"a"_s, u"b"_s}},
        {"a||b|c", "||", {u"a"_s, u"b|c"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The pieces are views into the line: keep the line and separator alive while reading them.
        const QString line = q(c.line);
        const QString sep = q(c.sep);
        QStringList got;
        for (QStringView v : csv::splitLine(line, sep))
            got.append(v.toString());
        EXPECT_EQ(got, c.values);
    }
}

TEST(CsvLayout, StoredLayoutFallsBackToDefaultAndNotUsed)
{
    EXPECT_EQ(csv::defaultFieldList().size(), 21);
    EXPECT_EQ(csv::layoutFromStored({}), csv::defaultFieldList());
    // Keys that a layout may not use are replaced and not removed. Removing them would shift the
    // later columns onto the wrong fields.
    EXPECT_EQ(csv::layoutFromStored({u"PROD_NAME"_s, u"PROD_ID"_s, u"PROD_TAX_VALUE"_s, u"rubbish"_s}),
              (QStringList{u"PROD_NAME"_s, u"NOT_USED"_s, u"NOT_USED"_s, u"NOT_USED"_s}));
    EXPECT_EQ(csv::fieldDisplayName(u"PROD_CODE"), u"Код"_s);
    EXPECT_EQ(csv::fieldDisplayName(u"NOT_USED"), u"Не используется"_s);
    // The import window lists the mark after the part price, the export window after the marking flag.
    const QStringList& imp = csv::importFieldChoices();
    const QStringList& exp = csv::exportFieldChoices();
    // If both keys were missing, indexOf would give -1 on each side and the check would compare -1
    // with 0, so it fails then too.
    EXPECT_EQ(imp.indexOf(u"PROD_MARKED"_s), imp.indexOf(u"PROD_PART_PRICE"_s) + 1);
    EXPECT_EQ(exp.indexOf(u"PROD_MARKED"_s), exp.indexOf(u"PROD_MARKING"_s) + 1);
    EXPECT_EQ(imp.size(), 22);
}

// A code is a whole number from 0 to 999999; leading zeros and blanks around it are allowed. An
// empty value is an error, unlike an empty barcode.
TEST(CsvParse, CodeValues)
{
    const struct {
        const char* value;
        int code;
        bool invalid;
    } cases[] = {
        {"0", 0, false},  {"0000012", 12, false},      {" 7 ", 7, false}, {"999999", 999999, false},
        {"", 0, true},    {"1000000", 0, true},        {"-1", 0, true},   {"12a", 0, true},
        {"1.5", 0, true}, {"99999999999999", 0, true},
    };
    // One parser serves all cases, so a failed line must leave nothing behind for the next one.
    csv::LineParser parser({u"PROD_CODE"_s, u"PROD_NAME"_s}, u","_s, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const csv::ParsedLine r = parser.parse(q(c.value) + u",Хлеб"_s);
        EXPECT_EQ(r.product.Code, c.code);
        // Code is 0 both for a plain "0" and for a bad value; only this flag tells them apart.
        EXPECT_EQ(r.codeInvalid, c.invalid);
        EXPECT_EQ(r.error, c.invalid ? u"Некорректное значение кода товара"_s : QString());
        // The name is still read after the code has failed, because messages about the row and
        // rows kept in spite of errors need it.
        EXPECT_EQ(r.product.Name, u"Хлеб"_s);
    }
}

// Each case parses a single value with a one-column layout. The semicolon as separator lets "1,5"
// arrive whole, so the decimal comma can be tested.
TEST(CsvParse, FieldRules)
{
    const char* badBarcode = "Некорректное значение штрих-кода товара";
    const char* badPrice = "Некорректное значение цены товара";
    // Many cases sit on a limit: section 16 passes and 17 fails. Barcodes lose their leading zeros
    // before the length is checked, so 18 digits pass, while "0001234567890123456789" still has 19
    // and fails. Prices are rounded to four decimals: 0.00005 is half of the smallest step and
    // becomes raw 1.
    const struct {
        const char* key;
        const char* value;
        const char* error;  // nullptr: no error
        // Looks at the field after parsing. A rejected value leaves the default, which is not
        // always zero: section 1, tax code 6, tax system -1. Flags are true only for "1"; other
        // text such as "yes" or "2" reads as false and is no error.
        std::function<bool(const TProduct&)> check;
    } cases[] = {
        {"PROD_BARCODE", "0004600000000012", nullptr, [](const TProduct& p) { return p.Barcode == u"4600000000012"; }},
        {"PROD_BARCODE", "123456789012345678", nullptr, [](const TProduct& p) { return p.Barcode.size() == 18; }},
        {"PROD_BARCODE", "0001234567890123456789", badBarcode, [](const TProduct& p) { return p.Barcode.isEmpty(); }},
        {"PROD_BARCODE", "46000A", badBarcode, [](const TProduct& p) { return p.Barcode.isEmpty(); }},
        {"PROD_BARCODE", "", nullptr, [](const TProduct& p) { return p.Barcode.isEmpty(); }},
        {"PROD_PRICE", "1,5", nullptr, [](const TProduct& p) { return p.Price == Currency::fromRaw(15000); }},
        {"PROD_PRICE", "1.5", nullptr, [](const TProduct& p) { return p.Price == Currency::fromRaw(15000); }},
        {"PROD_PRICE", "0.00005", nullptr, [](const TProduct& p) { return p.Price == Currency::fromRaw(1); }},
        {"PROD_PRICE", "999999999", nullptr,
         [](const TProduct& p) { return p.Price == Currency::fromUnits(999999999); }},
        {"PROD_PRICE", "1000000000", badPrice, [](const TProduct& p) { return p.Price.isZero(); }},
        {"PROD_PRICE", "-1", badPrice, [](const TProduct& p) { return p.Price.isZero(); }},
        {"PROD_PRICE", "1 000", badPrice, [](const TProduct& p) { return p.Price.isZero(); }},
        {"PROD_SECTION", "0", nullptr, [](const TProduct& p) { return p.Section == 0; }},
        {"PROD_SECTION", "16", nullptr, [](const TProduct& p) { return p.Section == 16; }},
        {"PROD_SECTION", "17", "Некорректное значение номера отдела", [](const TProduct& p) { return p.Section == 1; }},
        {"PROD_TYPE_CODE", "33", nullptr, [](const TProduct& p) { return p.TypeCode == 33; }},
        {"PROD_TYPE_CODE", "28", "Некорректное значение кода ППР", [](const TProduct& p) { return p.TypeCode == 1; }},
        {"PROD_TAX_SYSTEM", "-1", nullptr, [](const TProduct& p) { return p.TaxSystem == -1; }},
        {"PROD_TAX_SYSTEM", "6", "Некорректное значение кода СНО", [](const TProduct& p) { return p.TaxSystem == -1; }},
        {"PROD_TAX_CODE", "12", nullptr, [](const TProduct& p) { return p.TaxCode == 12; }},
        {"PROD_TAX_CODE", "13", "Некорректное значение кода налоговой ставки",
         [](const TProduct& p) { return p.TaxCode == 6; }},
        {"PROD_AGENT", "21", "Некорректное значение номера агента", [](const TProduct& p) { return p.Agent == 0; }},
        {"PROD_UNIT_OF_MEASURE", "255", nullptr, [](const TProduct& p) { return p.UnitOfMeasure == 255; }},
        {"PROD_UNIT_OF_MEASURE", "13", "Некорректное значение кода меры количества",
         [](const TProduct& p) { return p.UnitOfMeasure == 0; }},
        {"PROD_PARTS_COUNT", "x", "Некорректное значение параметра \"Количество частей\"",
         [](const TProduct& p) { return p.PartsCount == 0; }},
        {"PROD_PART_PRICE", "2,25", nullptr, [](const TProduct& p) { return p.PartPrice == Currency::fromRaw(22500); }},
        {"PROD_PART_PRICE", "1000000000", "Некорректное значение параметра \"Цена одной части\"",
         [](const TProduct& p) { return p.PartPrice.isZero(); }},
        {"PROD_EXCIZE_VALUE", "abc", "Некорректное значение акциза",
         [](const TProduct& p) { return p.ExcizeValue.isZero(); }},
        {"PROD_UNIT_KZ", "8751", nullptr, [](const TProduct& p) { return p.ProdUnitKZ == 8751; }},
        {"PROD_UNIT_KZ", "1", "Некорректное значение кода единицы измерения",
         [](const TProduct& p) { return p.ProdUnitKZ == 796; }},
        {"PROD_UNIT_UZ", "93", "Некорректное значение идентификатора единицы измерения",
         [](const TProduct& p) { return p.ProdUnitUZ == 1; }},
        {"PROD_PACK_CODE_UZ", "9000000000", nullptr,
         [](const TProduct& p) { return p.ProdPackCodeUZ == 9000000000LL; }},
        {"PROD_MARKED", "1", nullptr, [](const TProduct& p) { return p.Marked; }},
        {"PROD_UNDIVIDED", "0", nullptr, [](const TProduct& p) { return !p.Undivided; }},
        {"PROD_UNDIVIDED", "yes", nullptr, [](const TProduct& p) { return !p.Undivided; }},
        {"PROD_BLOCKED", "2", nullptr, [](const TProduct& p) { return !p.Blocked; }},
        {"PROD_COUNTRY_OF_ORIGIN", "  643\t", nullptr, [](const TProduct& p) { return p.CountryOfOrigin == u"643"; }},
        {"NOT_USED", "anything at all", nullptr, [](const TProduct& p) { return p == TProduct(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // The layout is fixed when the parser is made, so each key needs a new one.
        csv::LineParser parser({q(c.key)}, u";"_s, false);
        const csv::ParsedLine r = parser.parse(q(c.value));
        EXPECT_EQ(r.error, c.error ? q(c.error) : QString());
        EXPECT_TRUE(c.check(r.product));
    }
}

// Covers whole lines: quotes, too many or too few values, several errors in one line and names
// that are too long.
TEST(CsvParse, LineShapes)
{
    csv::LineParser quoted(codeBarcodeNamePrice, u";"_s, true);
    csv::ParsedLine r = quoted.parse(u"\"5\";\"\";\"Сыр; твёрдый\";\"10.50\""_s);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.product.Code, 5);
    EXPECT_EQ(r.product.Name, u"Сыр; твёрдый"_s);  // a plain separator inside quotes stays in the value
    EXPECT_EQ(r.product.Price, Currency::fromRaw(105000));

    csv::LineParser plain(codeBarcodeNamePrice, u","_s, false);
    // More values than keys: the rest is ignored; fewer: the fields keep their defaults.
    r = plain.parse(u"1,,Чай,3,extra,more"_s);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.product.Price, Currency::fromUnits(3));
    // The comma is the separator here, so this is code 2 and barcode 460, not one decimal number.
    r = plain.parse(u"2,460"_s);
    EXPECT_EQ(r.product.Code, 2);
    EXPECT_EQ(r.product.Barcode, u"460"_s);
    EXPECT_TRUE(r.product.Name.isEmpty());
    EXPECT_EQ(r.product.Section, 1);

    // The last failure of a line is the one reported.
    r = plain.parse(u"x,12a,Чай,abc"_s);
    // Three values fail in this line and the price message replaces the one about the code. The
    // flag still holds, so a caller must test it and not rely on the text of the error.
    EXPECT_TRUE(r.codeInvalid);
    EXPECT_EQ(r.error, u"Некорректное значение цены товара"_s);

    // A name is cut to 250 characters before it is cleaned: the cut leaves a lone CR, which becomes a blank.
    const QString longName = QString(249, u'Я') + u"\r\nхвост"_s;
    r = plain.parse(u"1,,"_s + longName);
    EXPECT_EQ(r.product.Name, QString(249, u'Я') + u' ');
    // Only the first 250 of the 300 letters remain.
    r = plain.parse(u"1,,"_s + QString(300, u'Ж'));
    EXPECT_EQ(r.product.Name.size(), 250);
}

TEST(CsvFormat, QuotedLineWithSemicolon)
{
    TProduct p;
    p.Code = 17;
    p.Barcode = u"4600000000012"_s;
    p.Name = u"Молоко\r\n3,2%"_s;
    p.Price = Currency::fromRaw(125000);
    p.Marked = true;
    csv::LineFormatter f(
        {u"PROD_CODE"_s, u"PROD_NAME"_s, u"PROD_PRICE"_s, u"PROD_MARKED"_s, u"NOT_USED"_s, u"PROD_UNDIVIDED"_s}, u";"_s,
        true);
    // The unused key still takes up a column, written as an empty pair of quotes, so the columns
    // after it stay in place. The barcode is set but not in the layout, so it does not appear, and
    // PROD_UNDIVIDED shows its default of 1.
    EXPECT_EQ(f.format(p), u"\"17\";\"Молоко 3,2%\";\"12.5\";\"1\";\"\";\"1\""_s);

    csv::LineFormatter plain({u"PROD_CODE"_s, u"PROD_EXCIZE_VALUE"_s, u"PROD_TAX_VALUE"_s}, u","_s, false);
    // Zero amounts are written as 0 and the untouched tax value as -1; neither becomes an empty
    // column.
    EXPECT_EQ(plain.format(p), u"17,0,-1"_s);
    csv::LineFormatter lastEmpty({u"PROD_CODE"_s, u"NOT_USED"_s}, u","_s, false);
    EXPECT_EQ(lastEmpty.format(p), u"17,"_s);  // only the appended separator goes
    csv::LineFormatter longSep({u"PROD_CODE"_s, u"PROD_SECTION"_s}, u"||"_s, false);
    // A separator of two characters stays whole at the end of the line. By the rule of splitLine
    // it adds no value there, so the line still splits into two.
    EXPECT_EQ(longSep.format(p), u"17||1||"_s);
    csv::LineFormatter none({}, u","_s, true);
    // Without columns there is nothing to quote, so not even a lone quote may appear.
    EXPECT_EQ(none.format(p), QString());
}

// Formats a product and parses the line again with the same layout, separator and quoting; the
// three settings must agree on both sides.
TEST(CsvFormat, ExportedLineReadsBack)
{
    // The values are chosen to differ from the defaults, for instance section 3 instead of 1 and
    // Undivided false instead of true. A column that got lost or swapped would otherwise go
    // unnoticed.
    TProduct p;
    p.Code = 4321;
    p.Barcode = u"2000000000015"_s;
    // The quotes inside the name must survive both ways of writing. It holds no semicolon, since
    // the round without quotes would split the name there.
    p.Name = u"Колбаса \"Докторская\" в/с"_s;
    p.Price = Currency::fromRaw(3'999'900);
    p.Section = 3;
    p.TypeCode = 33;
    p.Undivided = false;
    p.TaxSystem = 2;
    p.TaxCode = 11;
    p.Agent = 4;
    p.Marking = true;
    p.ExcizeValue = Currency::fromRaw(5'000);
    p.CustomsDeclaration = u"10702070/010120/0000001"_s;
    p.CountryOfOrigin = u"643"_s;
    p.Marked = true;
    p.UnitOfMeasure = 11;
    p.PartsCount = 4;
    p.PartPrice = Currency::fromRaw(10'000);
    p.Blocked = true;
    p.ProdAlc = true;
    p.DMDK = true;
    for (bool quoted : {true, false}) {
        SCOPED_TRACE(quoted);
        const QString line = csv::LineFormatter(csv::defaultFieldList(), u";"_s, quoted).format(p);
        const csv::ParsedLine r = csv::LineParser(csv::defaultFieldList(), u";"_s, quoted).parse(line);
        EXPECT_EQ(r.error, QString());
        // Compares whole products, so a field outside the layout has to be at its default on both
        // sides.
        EXPECT_EQ(r.product, p);
    }
}

// A byte order mark decides the encoding, and the code page counts only when there is none. The
// cases with a mark therefore pass Windows-1251, which would garble the text if it were used.
TEST(CsvEncoding, DecodesByByteOrderMarkOrCodePage)
{
    // Mixes CR LF, LF and CR, each of which must end a line.
    const QString text = u"1,Молоко\r\n2,Хлеб\n3,Чай\r4,Сок\r\n"_s;
    const struct {
        const char* name;
        // For UTF-16 the string's own memory is copied, two bytes for each unit; this fits the
        // mark in front of it on little-endian machines.
        QByteArray bytes;
        int codePage;
    } cases[] = {
        {"utf-8 bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), csv::CodePageWindows1251},
        {"utf-8 by setting", text.toUtf8(), csv::CodePageUtf8},
        {"1251", QByteArray("1,\xCC\xEE\xEB\xEE\xEA\xEE\r\n2,\xD5\xEB\xE5\xE1\n3,\xD7\xE0\xE9\r4,\xD1\xEE\xEA\r\n"),
         csv::CodePageWindows1251},
        {"866", QByteArray("1,\x8C\xAE\xAB\xAE\xAA\xAE\r\n2,\x95\xAB\xA5\xA1\n3,\x97\xA0\xA9\r4,\x91\xAE\xAA\r\n"),
         csv::CodePageCp866},
        {"utf-16le bom",
         QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2),
         csv::CodePageWindows1251},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<std::vector<csv::TextLine>> decoded = csv::decodeLines(c.bytes, c.codePage);
        ASSERT_TRUE(succeeded(decoded));
        const std::vector<csv::TextLine>& lines = *decoded;
        // Four and not five: the line end after the last row starts no further line. The check
        // must stop the test, because the entries are read by index below.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].text, u"1,Молоко"_s);
        EXPECT_EQ(lines[1].text, u"2,Хлеб"_s);
        EXPECT_EQ(lines[2].text, u"3,Чай"_s);
        EXPECT_EQ(lines[3].text, u"4,Сок"_s);
        for (const csv::TextLine& l : lines)
            EXPECT_FALSE(l.badBytes);
    }
}

TEST(CsvEncoding, BadBytesAndEmptyInput)
{
    // Undecodable bytes do not fail the call. They mark only their own line, so its neighbours can
    // still be imported.
    Result<std::vector<csv::TextLine>> lines =
        csv::decodeLines(QByteArray("ok\n\xC0\x80\xFF bad\nok"), csv::CodePageUtf8);
    ASSERT_TRUE(succeeded(lines));
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_FALSE((*lines)[0].badBytes);
    EXPECT_TRUE((*lines)[1].badBytes);
    EXPECT_FALSE((*lines)[2].badBytes);

    lines = csv::decodeLines(QByteArray(), csv::CodePageWindows1251);
    ASSERT_TRUE(succeeded(lines));
    EXPECT_TRUE(lines->empty());
    // The mark itself is not text, so a file that holds nothing else has no lines, just like an
    // empty one.
    lines = csv::decodeLines(QByteArray("\xEF\xBB\xBF"), csv::CodePageWindows1251);
    ASSERT_TRUE(succeeded(lines));
    EXPECT_TRUE(lines->empty());
    lines = csv::decodeLines(QByteArray("a\n\nb\n"), csv::CodePageWindows1251);
    ASSERT_TRUE(succeeded(lines));
    EXPECT_EQ(lines->size(), 3u);  // the empty line in the middle stays, the final line end adds none

    // Every byte value decodes to something in the single-byte code pages.
    QByteArray all;
    // The range includes 0x98, which Windows-1251 leaves unassigned. Only the success of the call
    // is required, not a certain text.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    ASSERT_TRUE(succeeded(csv::decodeLines(all, csv::CodePageCp866)));
    ASSERT_TRUE(succeeded(csv::decodeLines(all, csv::CodePageWindows1251)));
}

TEST(CsvEncoding, EncodesEachCodePage)
{
    // Picked for the differences: the euro sign exists in Windows-1251 but not in CP866, and the
    // emoji in neither. A missing character gives a question mark, and only one for the emoji,
    // although it takes two UTF-16 units.
    const QString text = u"Ёж € ok 😀"_s;
    EXPECT_EQ(csv::encodeText(text, csv::CodePageWindows1251), QByteArray("\xA8\xE6 \x88 ok ?"));
    EXPECT_EQ(csv::encodeText(text, csv::CodePageCp866), QByteArray("\xF0\xA6 ? ok ?"));
    // UTF-8 output always starts with the byte order mark, while the single-byte pages have none.
    EXPECT_EQ(csv::encodeText(text, csv::CodePageUtf8), QByteArray("\xEF\xBB\xBF") + text.toUtf8());
}

TEST(CsvErrors, LineTextAndFile)
{
    // Both the line number in front and the full stop at the end are added here, so the parser's
    // messages carry neither.
    EXPECT_EQ(csv::lineErrorText(7, u"Некорректное значение кода товара"_s),
              u"Строка 7. Некорректное значение кода товара."_s);
    const QString path = vestrola::test::testRootDir() + u"/"_s + QString::fromUtf16(csv::importErrorsFileName);
    ASSERT_TRUE(succeeded(csv::saveImportErrors({u"Строка 1. А."_s, u"Б"_s}, path)));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Entries are written as given, each followed by CR LF: "Б" gets no full stop.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + u"Строка 1. А.\r\nБ\r\n"_s.toUtf8());
    // Missing folders are not created; the call fails and must give a reason.
    const Result<> unwritten = csv::saveImportErrors({u"x"_s}, vestrola::test::testRootDir() + u"/no/such/dir/e.txt"_s);
    EXPECT_FALSE(unwritten);
    EXPECT_FALSE(unwritten.error().isEmpty());
}

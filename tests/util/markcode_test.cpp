/*
 * Checks how product marking codes are recognised and split into fields, from the identifier table
 * up to whole scanned texts. The first tests pin the table of application identifiers and the
 * element parser that cuts a GS1 string; the later ones run ParseMarkCode on complete codes and
 * compare the fields it returns. Where cases sit in a table, the loop sets a trace so that a
 * failure names its row. Classification rows go through expectParams, where a field left unset is
 * itself an expectation. The last two tests pass the text through CorrectMarkLayout before
 * parsing.
 */
#include "util/markcode.h"

#include "qtprint.h"
#include "util/commonhelper.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;

// Cases name only the fields they expect set; the others keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Character 29 is the ASCII group separator, which ends a variable-length GS1 value when another
// element follows it.
const QString GS = QString(QChar(29));

// Expected fields of a parse; fields left out are expected empty / zero.
struct Expected {
    // Zero is the type of an unrecognised text, so a row with empty braces expects rejection.
    int type = 0;
    int subType = 0;
    QString markCode;  // empty: the input itself
    QString gtin;
    QString serial;
    QString price;
    QString control;
    QString ai01, ai17, ai21, ai91, ai92, ai93, ai240, ai7003, ai8005;
    // The raw unit is a hundredth of a kopeck, so 15000 kopecks are 1'500'000. It stays 0 when the
    // price text cannot be read as a number, although that text is still kept in price.
    qint64 mrcRaw = 0;
    QString identCode;  // empty: the input itself
    // For a GS1 element string this is true only when character 29 occurs in the text. The other
    // recognised kinds expect true although they hold no separator, and rejected texts expect
    // false even if they contain one.
    bool separator = false;
};

// Uses EXPECT throughout, so one wrong field does not hide the others. A rejected text must come
// back unchanged in both MarkCode and IdentCode. Because empty stands for the input, a row cannot
// ask for an empty value of these two fields from a non-empty text.
void expectParams(const QString& text, const Expected& e)
{
    const TMarkParams p = ParseMarkCode(text);
    EXPECT_EQ(p.MarkType, e.type);
    EXPECT_EQ(p.MarkSubType, e.subType);
    EXPECT_EQ(p.MarkCode, e.markCode.isEmpty() ? text : e.markCode);
    EXPECT_EQ(p.GTIN, e.gtin);
    EXPECT_EQ(p.SerialNumber, e.serial);
    EXPECT_EQ(p.PricePerUnit, e.price);
    EXPECT_EQ(p.ControlCode, e.control);
    EXPECT_EQ(p.AI01, e.ai01);
    EXPECT_EQ(p.AI17, e.ai17);
    EXPECT_EQ(p.AI21, e.ai21);
    EXPECT_EQ(p.AI91, e.ai91);
    EXPECT_EQ(p.AI92, e.ai92);
    EXPECT_EQ(p.AI93, e.ai93);
    EXPECT_EQ(p.AI240, e.ai240);
    EXPECT_EQ(p.AI7003, e.ai7003);
    EXPECT_EQ(p.AI8005, e.ai8005);
    EXPECT_EQ(p.MRC.raw(), e.mrcRaw);
    EXPECT_EQ(p.IdentCode, e.identCode.isEmpty() ? text : e.identCode);
    EXPECT_EQ(p.AISeparatorIsPresent, e.separator);
}

}  // namespace

// Positions are checked as well as contents, because the order is not numeric: 37 stands at index
// 75, ahead of 292 at 78 and 402 at 82. A search that relies on sorted codes would not work on
// this table.
TEST(AppIdentTable, HoldsTheKnownIdentifiersInOrder)
{
    const auto& table = AppIdentTable();
    // Fatal on mismatch, since the rows below index the table up to 135.
    ASSERT_EQ(table.size(), 136u);
    const struct {
        size_t index;
        const char16_t* code;
        // Number of characters after the code, or 0 for a value that runs to a separator or the
        // end of the text. For 310 it is 7, because the fourth digit of the identifier is counted
        // together with the six-digit value.
        int fixLen;
    } positions[] = {
        {0, u"00", 18},    {1, u"01", 14},     {2, u"02", 14},     {3, u"10", 0},     {8, u"17", 6},
        {9, u"20", 2},     {10, u"21", 0},     {12, u"240", 0},    {21, u"30", 0},    {22, u"310", 7},
        {28, u"316", 7},   {29, u"320", 7},    {46, u"337", 7},    {47, u"340", 7},   {65, u"360", 7},
        {74, u"369", 7},   {75, u"37", 0},     {78, u"292", 0},    {79, u"293", 0},   {82, u"402", 17},
        {84, u"410", 13},  {89, u"415", 13},   {92, u"422", 3},    {93, u"423", 0},   {97, u"427", 0},
        {98, u"7001", 13}, {100, u"7003", 10}, {102, u"703s", 0},  {106, u"nnn", 0},  {107, u"8001", 14},
        {111, u"8005", 6}, {112, u"8006", 18}, {117, u"8017", 18}, {121, u"8100", 6}, {122, u"8101", 10},
        {123, u"8102", 2}, {124, u"8110", 0},  {125, u"8200", 0},  {126, u"90", 0},   {135, u"99", 0},
    };
    for (const auto& p : positions) {
        SCOPED_TRACE(p.index);
        EXPECT_EQ(table[p.index].Code, QStringView(p.code));
        EXPECT_EQ(table[p.index].FixLen, p.fixLen);
    }
    // A duplicated code would leave this set smaller than the table.
    std::set<QString> codes;
    // The groups listed below add up to 83 fixed-length entries out of 136. Adding a fixed-length
    // identifier means changing this sum as well as both size checks.
    int fixed = 0;
    for (const TAppIdentInfo& info : table) {
        codes.insert(info.Code.toString());
        if (info.FixLen > 0)
            ++fixed;
    }
    EXPECT_EQ(codes.size(), 136u);
    // 00 01 02 11 12 13 15 17 20, 310-316 320-337 340-357 360-369, 402, 410-415, 422 424 425 426,
    // 7001 7003 8001 8005 8006 8017 8018 8100 8101 8102.
    EXPECT_EQ(fixed, 9 + 53 + 1 + 6 + 4 + 10);
}

// Elements are cut from left to right: a fixed-length identifier takes its count of characters, a
// variable one reads up to the separator. In the first row 01 takes 14 characters, 21 reads ABC up
// to character 29, and 93 takes the rest. Leading symbology identifiers and function codes are
// skipped, as are surplus separators. One unreadable part drops the whole result, so
// 0104600000000015XY gives no elements although its 01 is complete.
TEST(Gs1, ParsesElements)
{
    const struct {
        QString text;
        QList<TGS1AppIdent> elements;
    } cases[] = {
        {u"0104600000000015"_s + u"21ABC"_s + GS + u"93XYZ1"_s,
         {{u"01"_s, u"04600000000015"_s}, {u"21"_s, u"ABC"_s}, {u"93"_s, u"XYZ1"_s}}},
        {u"]C1"_s + u"0104600000000015"_s + u"21ABC"_s, {{u"01"_s, u"04600000000015"_s}, {u"21"_s, u"ABC"_s}}},
        {QChar(26) + u"0104600000000015"_s, {{u"01"_s, u"04600000000015"_s}}},
        {u"\\000026"_s + u"0104600000000015"_s, {{u"01"_s, u"04600000000015"_s}}},
        {u"и"_s + u"0104600000000015"_s, {{u"01"_s, u"04600000000015"_s}}},
        {u"\\000232"_s + u"0104600000000015"_s, {{u"01"_s, u"04600000000015"_s}}},
        {u"]d2"_s + QChar(26) + u"0104600000000015"_s, {{u"01"_s, u"04600000000015"_s}}},
        {GS + GS + u"10AB"_s + GS + GS + u"17261231"_s, {{u"10"_s, u"AB"_s}, {u"17"_s, u"261231"_s}}},
        {u"21"_s + GS, {{u"21"_s, u""_s}}},
        {u"3103000500"_s + u"8005015000"_s, {{u"310"_s, u"3000500"_s}, {u"8005"_s, u"015000"_s}}},
        // Not readable as elements: no elements at all.
        {u"0104600000"_s, {}},          // AI 01 short of 14 characters
        {u"0104600000000015XY"_s, {}},  // "XY" is no identifier
        {u"7030123"_s, {}},             // "703s" matches no digit
        {u"]C1"_s, {}},
        {u""_s, {}},
        {u"и"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TGS1 gs1(c.text);
        // The raw text keeps the prefix and the separators that parsing skips.
        EXPECT_EQ(gs1.RawData(), c.text);
        EXPECT_EQ(gs1.AIs().items(), c.elements);
    }
}

// With 21 present twice, the lookup must give A, the earlier value. An absent or empty code gives
// a null pointer, so callers have to check it before reading Value.
TEST(Gs1, AiFindsTheFirstElementWithTheCode)
{
    const TGS1 gs1(u"21A"_s + GS + u"21B"_s + GS + u"10C"_s);
    ASSERT_EQ(gs1.AIs().Count(), 3);
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(gs1.AI(u"21"), nullptr);
    EXPECT_EQ(gs1.AI(u"21")->Value, u"A");
    EXPECT_EQ(gs1.AI(u"10")->Value, u"C");
    EXPECT_EQ(gs1.AI(u"01"), nullptr);
    EXPECT_EQ(gs1.AI(u""), nullptr);
}

TEST(Gs1AppIdentCollection, AddItemsSetItemCount)
{
    TGS1AppIdentCollection list;
    EXPECT_EQ(list.Count(), 0);
    // Add returns a reference to the stored element, so assigning through it turns x into y inside
    // the list.
    list.Add({u"01"_s, u"x"_s}).Value = u"y"_s;
    list.Add({u"21"_s, u"z"_s});
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).Value, u"y");
    list.setItem(1, {u"93"_s, u"w"_s});
    EXPECT_EQ(list.Items(1), (TGS1AppIdent{u"93"_s, u"w"_s}));
}

// Accepted codes stand next to near misses that differ in one property, such as the check digit,
// the length or a letter among digits, so the rows fix where a rule stops applying.
TEST(ParseMarkCode, ClassifiesCodes)
{
    // The serial has no fixed length, so the separator before 93 is what ends it. A later row
    // leaves the separator out, and the serial becomes ABC93XYZ1.
    const QString gs1Text = u"0104600000000015"_s + u"21ABC"_s + GS + u"93XYZ1"_s;
    // Separators follow only the variable-length values of 21, 91, 92 and 240. The values of 7003,
    // 17 and 8005 have fixed lengths and run straight into the next identifier.
    const QString fullGs1 = u"0104600000000015"_s + u"2112345"_s + GS + u"91EE06"_s + GS + u"92abc=="_s + GS +
                            u"240ART1"_s + GS + u"7003"_s + u"2512310930"_s + u"17261231"_s + u"8005015000"_s +
                            u"93XYZ1"_s;
    // The layout goes by position: 14 characters of GTIN, 7 of serial, 4 of price and 4 of control
    // code, 29 in all. The price is a base 80 number with A as 0, C as 2, b as 27 and o as 40, so
    // ACbo is 0*512000 + 2*6400 + 27*80 + 40 = 15000.
    const QString tobacco = u"04600000000015"_s + u"ABC1234"_s + u"ACbo"_s + u"-mq8"_s;  // price 15000 kopecks
    // The letters matter here: a text of the same length made of digits alone is rejected below.
    const QString code68 = QString(67, u'A') + u'1';
    // For 4600000000015 the weighted digit sum is 4 + 6*3 + 1*3 = 25, so check digit 5 completes
    // it to 30 and 6 is refused. In GS1 rows IdentCode is rebuilt as 01, GTIN, 21 and serial,
    // which leaves out an 8005 element lying between them. MarkCode loses a leading ]C1, but a
    // leading function code or separator stays in it.
    const struct {
        // Shown in the trace instead of the text, as some texts hold control characters or
        // unpaired surrogates.
        const char* name;
        // The short-code rows want two word characters, six digits and ten word characters joined
        // by hyphens, with at most one extra character, and the serial is then the whole text.
        // Nine letters and a surrogate make 20 characters too, but the tenth is no word character,
        // so that row is rejected.
        QString text;
        Expected e;
    } cases[] = {
        {"ean13", u"4600000000015"_s, {.type = 2, .gtin = u"4600000000015"_s, .separator = true}},
        {"ean13 bad check digit", u"4600000000016"_s, {}},
        {"ean8", u"96385074"_s, {.type = 1, .gtin = u"96385074"_s, .separator = true}},
        {"ean8 bad check digit", u"96385075"_s, {}},
        {"itf14", u"00012345678905"_s, {.type = 3, .gtin = u"00012345678905"_s, .separator = true}},
        {"ean13 length with letter", u"460000000001X"_s, {}},
        {"tobacco pack",
         tobacco,
         {.type = 4,
          .subType = 1,
          .gtin = u"04600000000015"_s,
          .serial = u"ABC1234"_s,
          .price = u"ACbo"_s,
          .control = u"-mq8"_s,
          .mrcRaw = 1'500'000,
          .identCode = u"04600000000015ABC1234"_s,
          .separator = true}},
        {"tobacco pack, price outside base 80",
         u"04600000000015"_s + u"ABC1234"_s + u"AC#o"_s + u"-mq8"_s,
         {.type = 4,
          .subType = 1,
          .gtin = u"04600000000015"_s,
          .serial = u"ABC1234"_s,
          .price = u"AC#o"_s,
          .control = u"-mq8"_s,
          .identCode = u"04600000000015ABC1234"_s,
          .separator = true}},
        {"29 characters, letter in the GTIN part", u"0460000000001X"_s + QString(15, u'A'), {}},
        {"gs1 with separator",
         gs1Text,
         {.type = 4,
          .gtin = u"04600000000015"_s,
          .serial = u"ABC"_s,
          .control = u"XYZ1"_s,
          .ai01 = u"04600000000015"_s,
          .ai21 = u"ABC"_s,
          .ai93 = u"XYZ1"_s,
          .identCode = u"010460000000001521ABC"_s,
          .separator = true}},
        {"gs1 with symbology identifier",
         u"]C1"_s + gs1Text,
         {.type = 4,
          .markCode = gs1Text,
          .gtin = u"04600000000015"_s,
          .serial = u"ABC"_s,
          .control = u"XYZ1"_s,
          .ai01 = u"04600000000015"_s,
          .ai21 = u"ABC"_s,
          .ai93 = u"XYZ1"_s,
          .identCode = u"010460000000001521ABC"_s,
          .separator = true}},
        {"gs1 without separator: serial runs to the end",
         u"0104600000000015"_s + u"21ABC93XYZ1"_s,
         {.type = 4,
          .gtin = u"04600000000015"_s,
          .serial = u"ABC93XYZ1"_s,
          .ai01 = u"04600000000015"_s,
          .ai21 = u"ABC93XYZ1"_s,
          .identCode = u"010460000000001521ABC93XYZ1"_s}},
        {"gs1 with every field",
         fullGs1,
         {.type = 4,
          .gtin = u"04600000000015"_s,
          .serial = u"12345"_s,
          .price = u"015000"_s,
          .control = u"XYZ1"_s,
          .ai01 = u"04600000000015"_s,
          .ai17 = u"261231"_s,
          .ai21 = u"12345"_s,
          .ai91 = u"EE06"_s,
          .ai92 = u"abc=="_s,
          .ai93 = u"XYZ1"_s,
          .ai240 = u"ART1"_s,
          .ai7003 = u"2512310930"_s,
          .ai8005 = u"015000"_s,
          .mrcRaw = 1'500'000,
          .identCode = u"010460000000001521"_s + u"12345"_s,
          .separator = true}},
        {"gs1 price not digits",
         u"0104600000000015"_s + u"8005"_s + u"01a500"_s + u"21SN"_s,
         {.type = 4,
          .gtin = u"04600000000015"_s,
          .serial = u"SN"_s,
          .price = u"01a500"_s,
          .ai01 = u"04600000000015"_s,
          .ai21 = u"SN"_s,
          .ai8005 = u"01a500"_s,
          .identCode = u"0104600000000015"_s + u"21SN"_s}},
        {"gs1 after function code",
         QChar(26) + u"0104600000000015"_s + u"21A"_s,
         {.type = 4,
          .gtin = u"04600000000015"_s,
          .serial = u"A"_s,
          .ai01 = u"04600000000015"_s,
          .ai21 = u"A"_s,
          .identCode = u"0104600000000015"_s + u"21A"_s}},
        {"gs1 leading separator",
         GS + u"0104600000000015"_s + u"21A"_s,
         {.type = 4,
          .gtin = u"04600000000015"_s,
          .serial = u"A"_s,
          .ai01 = u"04600000000015"_s,
          .ai21 = u"A"_s,
          .identCode = u"0104600000000015"_s + u"21A"_s,
          .separator = true}},
        // The fixed-length rule comes first: a 29-character element string that starts with 14 digits is read
        // as a tobacco-pack code.
        {"29-character element string",
         u"0104600000000015"_s + u"21ABCDEFGHIJK"_s,
         {.type = 4,
          .subType = 1,
          .gtin = u"01046000000000"_s,
          .serial = u"1521ABC"_s,
          .price = u"DEFG"_s,
          .control = u"HIJK"_s,
          .mrcRaw = (3 * 512000 + 4 * 6400 + 5 * 80 + 6) * 100,
          .identCode = u"010460000000001521ABC"_s,
          .separator = true}},
        {"gs1 without AI 21", u"0104600000000015"_s + u"10ABC"_s, {}},
        {"gs1 AI 01 too short", u"0104600A"_s, {}},
        {"gs1 with unreadable rest", u"0104600000000015"_s + u"21A"_s + GS + u"XX"_s, {}},
        {"digits only are never gs1", u"0104600000000015211234"_s, {}},
        {"short code 20",
         u"AB-123456-ABCDEFGHIJ"_s,
         {.type = 5, .serial = u"AB-123456-ABCDEFGHIJ"_s, .separator = true}},
        {"short code 21",
         u"a_-123456-0123456789K"_s,
         {.type = 5, .serial = u"a_-123456-0123456789K"_s, .separator = true}},
        {"short code inside 21",
         u"xAB-123456-ABCDEFGHIJ"_s,
         {.type = 5, .serial = u"xAB-123456-ABCDEFGHIJ"_s, .separator = true}},
        {"short code, Cyrillic letters are no word characters", u"АБ-123456-ABCDEFGHIJ"_s, {}},
        {"short code, 22 characters", u"AB-123456-ABCDEFGHIJKL"_s, {}},
        {"short code, five digits", u"AB-12345-ABCDEFGHIJKL"_s, {}},
        {"short code after lone surrogate",
         QChar(0xD800) + u"AB-123456-ABCDEFGHIJ"_s,
         {.type = 5, .serial = QChar(0xD800) + u"AB-123456-ABCDEFGHIJ"_s, .separator = true}},
        {"short code cut by lone surrogate", u"AB-123456-ABCDEFGHI"_s + QChar(0xDC00), {}},
        {"68 characters", code68, {.type = 6, .separator = true}},
        {"68 digits", QString(68, u'7'), {}},
        {"67 characters", QString(67, u'A'), {}},
        {"150 characters", QString(150, u'x'), {.type = 7, .separator = true}},
        {"150 digits", QString(150, u'1'), {}},
        {"empty", u""_s, {}},
        {"symbology identifier only", u"]C1"_s, {}},
        {"control characters", u"\u0001\u0002\u001d\u001a\t\n"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectParams(c.text, c.e);
    }
}

TEST(ParseMarkCode, RepairedScannerInputGivesTheGtin)
{
    // As a scanner types it in the Russian layout with "~" written for the group separator in the Latin one.
    const struct {
        QString typed;
        QString gtin;
        QString serial;
    } cases[] = {
        {u"010460000000001521ABC~93XYZ1"_s, u"04600000000015"_s, u"ABC"_s},
        {u"010460000000001521ФИС\\u001d93ЧНЯ1"_s, u"04600000000015"_s, u"ABC"_s},
        {u"0104600000000015215Ш.Ц1\\u001d93ЙЙЙЙ"_s, u"04600000000015"_s, u"5I/W1"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Correction has to come first, since parsing ends the serial at character 29.
        const TMarkParams p = ParseMarkCode(TCommonHelper::CorrectMarkLayout(c.typed));
        EXPECT_EQ(p.MarkType, mtMarkWithGtin);
        EXPECT_EQ(p.GTIN, c.gtin);
        EXPECT_EQ(p.SerialNumber, c.serial);
        EXPECT_TRUE(p.AISeparatorIsPresent);
    }
}

// Very long, malformed or unprintable text must still come back with a type. That type is 0 except
// for the row of many elements, which is a well-formed element string.
TEST(ParseMarkCode, SurvivesHostileInput)
{
    // One GTIN followed by 20'000 serial elements, 80'016 characters in all. Repeating an
    // identifier does not make the text invalid, so type 4 is expected.
    QString manyElements = u"0104600000000015"_s;
    for (int i = 0; i < 20'000; ++i)
        manyElements += u"21A"_s + GS;
    // Codes 0 to 31 include the function code 26 and the separator 29, here without any readable
    // element.
    QString controls;
    for (char16_t c = 0; c < 32; ++c)
        controls += QChar(c);
    // The step 37 shares no factor with 0x800, so the 1000 values are all different and cover both
    // the high and the low half of the surrogate range.
    QString surrogates;
    for (int i = 0; i < 1000; ++i)
        surrogates += QChar(char16_t(0xD800 + (i * 37) % 0x800));
    const struct {
        const char* name;
        QString text;
        int type;
    } cases[] = {
        {"100 kB letters", QString(100'000, u'A'), 0},
        {"100 kB digits", QString(100'000, u'9'), 0},
        {"100 kB separators", QString(100'000, QChar(29)), 0},
        {"100 kB tildes", QString(100'000, u'~'), 0},
        {"100 kB Cyrillic", QString(100'000, u'Ж'), 0},
        {"many elements", manyElements, 4},
        {"control characters", controls, 0},
        {"lone surrogates", surrogates, 0},
        {"bracket", u"]"_s, 0},
        {"brackets", u"]]"_s, 0},
        {"function code text only", u"\\000026"_s, 0},
        {"function code only", QString(QChar(26)), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The correction runs on the same input, so both functions have to cope with it.
        const TMarkParams p = ParseMarkCode(TCommonHelper::CorrectMarkLayout(c.text));
        EXPECT_EQ(p.MarkType, c.type);
    }
}

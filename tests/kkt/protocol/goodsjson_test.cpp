// The goods-base JSON: key sets and limits of every base version, money and barcode conversion, text cleaning,
// exact 64-bit integers, and the goods-base commands against a scripted peer.

#include "kkt/protocol/offlineprotocol.h"
#include "kkt/scriptedpeer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// The target object starts empty, so whatever a test finds in it was written by this one call to
// ProductsToJson.
QJsonObject toJson(const TQuarProductCollection& products, const QString& baseVer)
{
    QJsonObject json;
    TPQQuarionOfflineProtocol::ProductsToJson(products, baseVer, json);
    return json;
}

// The product is wrapped in a list of one and taken back out of "base", so a test can look at
// single fields without unpacking the envelope. If "base" is missing, Qt's JSON accessors fall
// through to an empty object instead of failing, and the test sees a product without keys.
QJsonObject oneProduct(const TQuarProduct& p, const QString& baseVer)
{
    TQuarProductCollection list;
    list.Add(p);
    return toJson(list, baseVer).value(u"base"_s).toArray().at(0).toObject();
}

// A product whose every exchanged field is set and within every version's limits.
TQuarProduct fullProduct()
{
    TQuarProduct p;
    p.Code = 5;
    p.Barcode = u"4601234567890"_s;
    p.Name = u"Хлеб"_s;
    // Currency counts in ten-thousandths, so 4550 kopecks (45.50) have the raw value 455000, which
    // the reading test compares with.
    p.Price = Currency::fromKopecks(4550);
    p.Section = 2;
    p.TypeCode = 1;
    // A product read without this key gets true, so false here makes a key that was lost on the
    // way visible in the round trip.
    p.Undivided = false;
    // Zero is a valid tax system and is written. The value that stands for "not given" is -1, so
    // the two must not be mixed up.
    p.TaxSystem = 0;
    p.TaxCode = 1;
    p.Agent = 1;
    p.Marking = true;
    p.ExcizeValue = Currency::fromKopecks(100);
    p.CustomsDeclaration = u"10702070/010120/0000001"_s;
    p.CountryOfOrigin = u"643"_s;
    p.UnitOfMeasure = 11;
    p.PartsCount = 4;
    p.PartPrice = Currency::fromKopecks(1200);
    p.Blocked = true;
    p.ProdAlc = true;
    p.DMDK = true;
    return p;
}

// Comparing sets ignores the order of the keys and fails on a surplus key as well as on a missing
// one.
std::set<QString> keysOf(const QJsonObject& o)
{
    const QStringList keys = o.keys();
    return {keys.begin(), keys.end()};
}

std::set<QString> keySet(std::initializer_list<const char*> keys)
{
    std::set<QString> out;
    for (const char* k : keys)
        out.insert(QString::fromLatin1(k));
    return out;
}

// Text that does not parse yields an empty object and therefore an empty list, without any error.
// Check Count before using Items, or a typo in the test's JSON looks like a reading failure.
TQuarProductCollection fromJsonText(const QByteArray& text, const QString& baseVer)
{
    TQuarProductCollection out;
    TPQQuarionOfflineProtocol::ProductsFromJson(QJsonDocument::fromJson(text).object(), baseVer, out);
    return out;
}

}  // namespace

TEST(GoodsJson, EveryBaseVersionWritesItsOwnKeySet)
{
    const auto v01 = keySet(
        {"code", "barcode", "name", "price", "section", "typeCode", "undivided", "taxSystem", "taxCode", "agentNum"});
    auto v02 = v01;
    v02.insert(u"marked"_s);
    auto v03 = v02;
    for (const char* k : {"exciseAmount", "customsDeclaration", "countryOfOrigin"})
        v03.insert(QString::fromLatin1(k));
    // 0.4 starts again from the 0.1 set, not from 0.3, because "marked" is gone from 0.4 onwards.
    // Deriving it from v03 would bring that key back into this set and into the two built on it.
    auto v04 = v01;
    for (const char* k :
         {"exciseAmount", "customsDeclaration", "countryOfOrigin", "measureUnit", "partsCount", "partPrice", "blocked"})
        v04.insert(QString::fromLatin1(k));
    auto v05 = v04;
    v05.insert(u"alcohol"_s);
    auto v06 = v05;
    v06.insert(u"jewelry"_s);

    // The rows hold references to the sets above, so the sets must outlive the table. Patch
    // versions share the key set of their base version; where they differ is in value limits,
    // which OutOfRangeValuesAreLeftOut covers.
    const struct {
        const char* version;
        const std::set<QString>& keys;
    } cases[] = {
        {"0.1", v01}, {"0.2", v02},   {"0.3", v03}, {"0.3.1", v03}, {"0.3.2", v03}, {"0.4", v04},
        {"0.5", v05}, {"0.5.1", v05}, {"0.6", v06}, {"0.6.0", v06}, {"0.6.1", v06},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const QString version = QString::fromLatin1(c.version);
        const QJsonObject o = oneProduct(fullProduct(), version);
        // fullProduct is within the limits of each listed version, so a missing key here means a
        // wrong key set and not a value that was left out.
        EXPECT_EQ(keysOf(o), c.keys);
        // Reading the same object back gives every field the version carries.
        TQuarProductCollection back;
        // The version is passed separately for writing and for reading. Both sides must use the
        // same one, since each picks its keys by the argument.
        TPQQuarionOfflineProtocol::ProductsFromJson(toJson(TQuarProductCollection({fullProduct()}), version), version,
                                                    back);
        ASSERT_EQ(back.Count(), 1);
        const TQuarProduct& p = back.Items(0);
        EXPECT_EQ(p.Barcode, u"4601234567890");
        // 45.50 travels as 4550 kopecks and comes back as 4550 * 100 = 455000 ten-thousandths.
        EXPECT_EQ(p.Price.raw(), 455000);
        // The product was written with Marking set, so false after reading means the version has
        // no such key. The same reasoning holds for DMDK below.
        EXPECT_EQ(p.Marking, c.keys.count(u"marked"_s) == 1);
        // 12.00 is 1200 kopecks on the wire and 120000 raw. Versions without the key leave the new
        // product's zero.
        EXPECT_EQ(p.PartPrice.raw(), c.keys.count(u"partPrice"_s) ? 120000 : 0);
        EXPECT_EQ(p.DMDK, c.keys.count(u"jewelry"_s) == 1);
    }
}

TEST(GoodsJson, UnknownVersionWritesOnlyTheVersionAndReadsNothing)
{
    const QJsonObject json = toJson(TQuarProductCollection({fullProduct()}), u"0.7"_s);
    // The whole object is compared, so even an empty "base" array would fail here.
    EXPECT_EQ(json, QJsonObject({{u"baseVer"_s, u"0.7"_s}}));
    const QByteArray text = R"({"base":[{"code":1},{"code":2}]})";
    // The version argument decides what is read. The text itself is fine, as the last check shows
    // by reading two products from it under 0.6.1.
    EXPECT_EQ(fromJsonText(text, u"0.7"_s).Count(), 0);
    EXPECT_EQ(fromJsonText(text, u""_s).Count(), 0);
    EXPECT_EQ(fromJsonText(R"({"baseVer":"0.6.1"})", u"0.6.1"_s).Count(), 0);
    EXPECT_EQ(fromJsonText(text, u"0.6.1"_s).Count(), 2);
}

TEST(GoodsJson, EmptyListWritesAnEmptyArray)
{
    const QJsonObject json = toJson({}, u"0.6.1"_s);
    // toArray also returns an empty array for a missing key, so this check is what tells "present
    // but empty" from "absent".
    ASSERT_TRUE(json.value(u"base"_s).isArray());
    EXPECT_TRUE(json.value(u"base"_s).toArray().isEmpty());
    EXPECT_EQ(json.value(u"baseVer"_s).toString(), u"0.6.1");
}

TEST(GoodsJson, OutOfRangeValuesAreLeftOut)
{
    // Each row changes one field of a product that is otherwise valid, so the presence of the key
    // depends on that field alone. The rows sit on both sides of a limit: section 16 is written,
    // 17 is not. Limits do not simply grow with the version: tax code 12 passes in 0.3, 11 is
    // refused in 0.4 and 0.5.1, and 12 passes again in 0.6.1. A zero price or excise is left out,
    // while a zero part price is written.
    const struct {
        const char* name;
        const char* version;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*set)(TQuarProduct&);
        const char* key;
        bool present;
    } cases[] = {
        {"section 0", "0.6.1", [](TQuarProduct& p) { p.Section = 0; }, "section", false},
        {"section 17", "0.6.1", [](TQuarProduct& p) { p.Section = 17; }, "section", false},
        {"section 16", "0.1", [](TQuarProduct& p) { p.Section = 16; }, "section", true},
        {"agent 0", "0.6.1", [](TQuarProduct& p) { p.Agent = 0; }, "agentNum", false},
        {"agent 21", "0.6.1", [](TQuarProduct& p) { p.Agent = 21; }, "agentNum", false},
        {"agent 20", "0.6.1", [](TQuarProduct& p) { p.Agent = 20; }, "agentNum", true},
        {"tax system -1", "0.6.1", [](TQuarProduct& p) { p.TaxSystem = -1; }, "taxSystem", false},
        {"tax system 6", "0.6.1", [](TQuarProduct& p) { p.TaxSystem = 6; }, "taxSystem", false},
        {"tax system 5", "0.6.1", [](TQuarProduct& p) { p.TaxSystem = 5; }, "taxSystem", true},
        {"type 19 in 0.3.2", "0.3.2", [](TQuarProduct& p) { p.TypeCode = 19; }, "typeCode", true},
        {"type 20 in 0.3.2", "0.3.2", [](TQuarProduct& p) { p.TypeCode = 20; }, "typeCode", false},
        {"type 33 in 0.4", "0.4", [](TQuarProduct& p) { p.TypeCode = 33; }, "typeCode", true},
        {"type 34 in 0.6.1", "0.6.1", [](TQuarProduct& p) { p.TypeCode = 34; }, "typeCode", false},
        {"type 0", "0.6.1", [](TQuarProduct& p) { p.TypeCode = 0; }, "typeCode", false},
        {"tax 10 in 0.1", "0.1", [](TQuarProduct& p) { p.TaxCode = 10; }, "taxCode", true},
        {"tax 11 in 0.5.1", "0.5.1", [](TQuarProduct& p) { p.TaxCode = 11; }, "taxCode", false},
        {"tax 11 in 0.4", "0.4", [](TQuarProduct& p) { p.TaxCode = 11; }, "taxCode", false},
        {"tax 12 in 0.3", "0.3", [](TQuarProduct& p) { p.TaxCode = 12; }, "taxCode", true},
        {"tax 12 in 0.6.1", "0.6.1", [](TQuarProduct& p) { p.TaxCode = 12; }, "taxCode", true},
        {"tax 13 in 0.6", "0.6", [](TQuarProduct& p) { p.TaxCode = 13; }, "taxCode", false},
        {"tax 0", "0.6", [](TQuarProduct& p) { p.TaxCode = 0; }, "taxCode", false},
        {"price 0", "0.6.1", [](TQuarProduct& p) { p.Price = {}; }, "price", false},
        {"excise 0", "0.6.1", [](TQuarProduct& p) { p.ExcizeValue = {}; }, "exciseAmount", false},
        {"part price 0 is written", "0.6.1", [](TQuarProduct& p) { p.PartPrice = {}; }, "partPrice", true},
        {"empty name", "0.6.1", [](TQuarProduct& p) { p.Name.clear(); }, "name", false},
        {"empty customs", "0.6.1", [](TQuarProduct& p) { p.CustomsDeclaration.clear(); }, "customsDeclaration", false},
        {"empty country", "0.6.1", [](TQuarProduct& p) { p.CountryOfOrigin.clear(); }, "countryOfOrigin", false},
        {"marked product in 0.4", "0.4", [](TQuarProduct& p) { p.Marking = true; }, "marked", false},
        {"unmarked product in 0.2", "0.2", [](TQuarProduct& p) { p.Marking = false; }, "marked", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh product per row keeps one row's change from leaking into the next.
        TQuarProduct p = fullProduct();
        c.set(p);
        EXPECT_EQ(oneProduct(p, QString::fromLatin1(c.version)).contains(QString::fromLatin1(c.key)), c.present);
    }
}

TEST(GoodsJson, MoneyGoesOutAsKopecksTruncatedTowardZero)
{
    // The raw value is divided by 100 and the remainder dropped: 123450 gives 1234 and loses 50.
    // For negative amounts this rounds up, so -150 gives -1 where rounding down would give -2. The
    // two extremes show that no intermediate step overflows.
    const struct {
        qint64 raw;
        qint64 kopecks;
    } cases[] = {
        {123'450, 1234},  // 12.345
        {-150, -1},       // -0.015
        {99, 0},          // 0.0099 -> no kopeck, but still sent as the value is not 0
        {10'000, 100},    // 1.00
        {std::numeric_limits<qint64>::max(), 92'233'720'368'547'758},
        {std::numeric_limits<qint64>::min(), -92'233'720'368'547'758},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        TQuarProduct p = fullProduct();
        p.Price = Currency::fromRaw(c.raw);
        p.PartPrice = Currency::fromRaw(c.raw);
        const QJsonObject o = oneProduct(p, u"0.6.1"_s);
        EXPECT_EQ(o.value(u"price"_s).toInteger(), c.kopecks);
        // Exact on the wire too, also beyond 2^53.
        const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
        // The trailing comma pins the end of the number; without it 1234 would also match 12345.
        // It relies on QJsonObject writing its keys in sorted order, where "partsCount" follows
        // "partPrice".
        EXPECT_TRUE(text.contains("\"partPrice\":" + QByteArray::number(c.kopecks) + ','));
    }
}

TEST(GoodsJson, KopecksAreReadAsHundredths)
{
    // Reading multiplies by 100. The largest amount that still fits is 92233720368547758 kopecks,
    // which lands 7 below the qint64 maximum; anything larger must stop at the maximum instead of
    // wrapping to a negative price. A number given as text is accepted too.
    const struct {
        const char* json;
        qint64 raw;
    } cases[] = {
        {"1234", 123'400},
        {"0", 0},
        {"-1", -100},
        {"92233720368547758", 9'223'372'036'854'775'800},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},  // beyond the money range: saturates
        {"\"250\"", 25'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The text is glued together by hand so that the digits reach the parser exactly as the
        // table has them.
        const QByteArray text =
            "{\"base\":[{\"code\":1,\"price\":" + QByteArray(c.json) + ",\"partPrice\":" + QByteArray(c.json) + "}]}";
        const TQuarProductCollection list = fromJsonText(text, u"0.6.1"_s);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Items(0).Price.raw(), c.raw);
        EXPECT_EQ(list.Items(0).PartPrice.raw(), c.raw);
    }
}

TEST(GoodsJson, BarcodeOfDigitsGoesOutAsAnExactNumber)
{
    // A barcode is sent when it consists of ASCII digits and fits into qint64; otherwise the key
    // is left out and the product still goes out. The 18-digit rows lie beyond 2^53, where a
    // double would change digits: 123456789012345678 would become 123456789012345680. The last
    // accepted value is the qint64 maximum, and the row after it is one more.
    const struct {
        const char* barcode;
        bool sent;
        const char* wire;
    } cases[] = {
        {"4601234567890", true, "4601234567890"},
        {"0460123", true, "460123"},  // the leading zero is lost
        {"999999999999999999", true, "999999999999999999"},
        {"123456789012345678", true, "123456789012345678"},
        {"9223372036854775807", true, "9223372036854775807"},
        {"9223372036854775808", false, ""},
        {"46-0123", false, ""},
        {"46012A", false, ""},
        {"", false, ""},
        {" 4601", false, ""},
        {"-5", false, ""},
        {"٤٦٠", false, ""},  // Arabic-Indic digits are no barcode digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barcode);
        TQuarProduct p = fullProduct();
        p.Barcode = QString::fromUtf8(c.barcode);
        const QJsonObject o = oneProduct(p, u"0.1"_s);
        ASSERT_EQ(o.contains(u"barcode"_s), c.sent);
        if (!c.sent)
            continue;
        const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
        // As with the part price, the comma marks the end of the number; in sorted order "code"
        // comes after "barcode".
        EXPECT_TRUE(text.contains("\"barcode\":" + QByteArray(c.wire) + ',')) << text.constData();
        // And read back digit for digit.
        const TQuarProductCollection back = fromJsonText("{\"base\":[" + text + "]}", u"0.1"_s);
        // The comparison uses the wire column, not the original barcode, because "0460123" comes
        // back as "460123".
        EXPECT_EQ(back.Items(0).Barcode, QString::fromLatin1(c.wire));
    }
}

TEST(GoodsJson, BarcodeIsReadAsText)
{
    // A barcode sent as text keeps its leading zero, one sent as a number becomes its digits, and
    // a missing one stays empty.
    const TQuarProductCollection list = fromJsonText(
        R"({"base":[{"barcode":"0460123"},{"barcode":4601234567890},{"barcode":999999999999999999},{"code":3}]})",
        u"0.1"_s);
    // The entry without a barcode still counts: an absent key does not drop the product.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(0).Barcode, u"0460123");
    EXPECT_EQ(list.Items(1).Barcode, u"4601234567890");
    EXPECT_EQ(list.Items(2).Barcode, u"999999999999999999");
    EXPECT_TRUE(list.Items(3).Barcode.isEmpty());
}

TEST(GoodsJson, TextsAreCutPerVersionThenCleaned)
{
    // 200 letters exceed both limits, which are 56 up to 0.4 and 128 from 0.5. Each letter takes
    // two bytes in UTF-8, so the results also show that characters are counted and not bytes.
    const QString longName(200, u'Я');
    TQuarProduct p = fullProduct();
    p.Name = longName;
    EXPECT_EQ(oneProduct(p, u"0.4"_s).value(u"name"_s).toString(), QString(56, u'Я'));
    EXPECT_EQ(oneProduct(p, u"0.5"_s).value(u"name"_s).toString(), QString(128, u'Я'));
    EXPECT_EQ(oneProduct(p, u"0.6.1"_s).value(u"name"_s).toString(), QString(128, u'Я'));

    // Cut first, then cleaned: the 56th character is the CR of a line break and becomes a blank.
    p.Name = QString(55, u'a') + u"\r\nhidden"_s;
    // The cut separates the CR from its LF. CleanText turns a lone CR into one blank, so the name
    // keeps its full 56 characters.
    EXPECT_EQ(oneProduct(p, u"0.1"_s).value(u"name"_s).toString(), QString(55, u'a') + u' ');
    // A character outside the basic plane is never split in half.
    p.Name = QString(55, u'a') + QString::fromUtf8("😀") + u"tail"_s;
    // The emoji takes two UTF-16 units, the 56th and the 57th. A plain cut at 56 would leave half
    // of it, so the name ends one unit earlier, at 55.
    EXPECT_EQ(oneProduct(p, u"0.1"_s).value(u"name"_s).toString(), QString(55, u'a'));

    // The customs declaration is limited to 32 characters and the country to 3, so both inputs are
    // cut and not left out.
    p.CustomsDeclaration = QString(40, u'1');
    p.CountryOfOrigin = u"6431"_s;
    const QJsonObject o = oneProduct(p, u"0.3"_s);
    EXPECT_EQ(o.value(u"customsDeclaration"_s).toString(), QString(32, u'1'));
    EXPECT_EQ(o.value(u"countryOfOrigin"_s).toString(), u"643");
}

TEST(GoodsJson, CleanTextReplacesLineBreaksAndDropsControlCharacters)
{
    // CR LF counts as one line break and gives one blank, while LF CR is two breaks and gives two.
    // Tab, 0x7f and 0x01 vanish without a blank. The literal of that row is split because a hex
    // escape takes all hex digits that follow, so "\x7fc" would be read as a single escape.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Молоко\r\n2,5%", "Молоко 2,5%"},
        {"a\rb", "a b"},
        {"a\nb", "a b"},
        {"a\n\rb", "a  b"},
        {"a\r\n\r\nb", "a  b"},
        {"a\tb\x7f"
         "c\x01",
         "abc"},
        {"", ""},
        {"plain «text»", "plain «text»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TPQQuarionOfflineProtocol::CleanText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

TEST(GoodsJson, ReadingLeavesNewValuesForAbsentKeysAndIgnoresOtherVersionsKeys)
{
    // Inside the raw string the \r\n is a JSON escape that the parser turns into a real line
    // break, so the name shows that cleaning also happens on reading. Section 99 and tax code -4
    // show that the limits for writing are not applied here.
    const TQuarProductCollection list = fromJsonText(
        R"({"base":[{"code":7,"name":"Сыр\r\nтвёрдый","marked":true,"alcohol":true,"jewelry":true,
                     "measureUnit":11,"section":99,"taxCode":-4}]})",
        u"0.4"_s);
    ASSERT_EQ(list.Count(), 1);
    const TQuarProduct& p = list.Items(0);
    EXPECT_EQ(p.Code, 7);
    EXPECT_EQ(p.Name, u"Сыр твёрдый");
    EXPECT_TRUE(p.Barcode.isEmpty());
    EXPECT_EQ(p.TypeCode, 1);
    EXPECT_TRUE(p.Undivided);
    EXPECT_FALSE(p.Marking);  // not a key of 0.4
    EXPECT_FALSE(p.ProdAlc);  // not a key of 0.4
    EXPECT_FALSE(p.DMDK);
    EXPECT_EQ(p.UnitOfMeasure, 11);
    EXPECT_EQ(p.Section, 99);  // taken as it comes
    EXPECT_EQ(p.TaxCode, -4);
    // No version's key set has this value or the two unit fields below, so they show what a new
    // product starts with.
    EXPECT_EQ(p.TaxValue, Currency::fromUnits(-1));
    EXPECT_EQ(p.ProdUnitKZ, 796);
    EXPECT_EQ(p.ProdUnitUZ, 0);
    EXPECT_EQ(p.TaxSystem, -1);
}

TEST(GoodsJson, ReadingAppendsToTheGivenList)
{
    // A caller that wants only the products from the JSON must pass an empty list, because earlier
    // entries stay in front.
    TQuarProductCollection list;
    list.Add(fullProduct());
    TPQQuarionOfflineProtocol::ProductsFromJson(QJsonDocument::fromJson(R"({"base":[{"code":9}]})").object(), u"0.1"_s,
                                                list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).Code, 5);
    EXPECT_EQ(list.Items(1).Code, 9);
}

TEST(GoodsJson, TextRoundTripKeepsEveryExchangedField)
{
    // Whole products are compared at the end, so each field must either be carried by 0.6.1 or
    // hold the value a new product has. Setting a field that 0.6.1 does not carry would make the
    // comparison fail.
    TQuarProductCollection products;
    TQuarProduct p = fullProduct();
    p.Marking = false;  // 0.6.1 does not carry it
    p.Barcode = u"999999999999999999"_s;
    // This is the largest whole number of kopecks that fits into Currency; as a double it would
    // lose its last digits.
    p.Price = Currency::fromKopecks(92'233'720'368'547'758);
    products.Add(p);
    p.Code = 6;
    p.Name = u"Ёжик «в тумане» – 100 г"_s;
    p.Price = Currency::fromKopecks(-1);
    products.Add(p);
    const QByteArray text = QJsonDocument(toJson(products, u"0.6.1"_s)).toJson(QJsonDocument::Indented);
    // Non-ASCII text must stand in the JSON as plain UTF-8, not as escapes.
    EXPECT_TRUE(text.contains("Ёжик «в тумане» – 100 г"));
    const TQuarProductCollection back = fromJsonText(text, u"0.6.1"_s);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0), products.Items(0));
    EXPECT_EQ(back.Items(1), products.Items(1));
}

// ---------------------------------------------------------------------------------------------------------------
// Goods-base commands

namespace {

QJsonObject ok(QJsonObject extra = {})
{
    // insert replaces an existing key, so a "result" passed in extra would be overwritten with 0.
    extra.insert(u"result"_s, 0);
    return extra;
}

}  // namespace

TEST(GoodsCommands, WriteProductsSendsTheRegistersBaseVersionWithTheSessionKey)
{
    using Peer = ScriptedPeer;
    // The replies are used up in order, one per command: OpenSession, GetBaseVer, WriteProducts.
    // Connecting takes none of them.
    Peer peer({Peer::reply(ok({{u"sessionKey"_s, u"K"_s}})),
               Peer::reply(ok({{u"kktBaseVer"_s, u"0.5.1"_s}, {u"driverBaseVer"_s, u"0.6.1"_s}})), Peer::reply(ok())});
    TPQQuarionOfflineProtocol client;
    ASSERT_TRUE(client.Connect(u"127.0.0.1"_s, peer.port(), 2000, 2000, 1000));
    ASSERT_TRUE(client.OpenSession(0, {}, 0, 1, u"ttyUSB"_s, 115200));
    // This must come before WriteProducts, which takes the base version from this answer. The
    // register's 0.5.1 counts, not the driver's 0.6.1, although both arrive together.
    ASSERT_TRUE(client.GetBaseVer());
    EXPECT_EQ(client.DriverBaseVer(), u"0.6.1");
    ASSERT_TRUE(client.WriteProducts(TQuarProductCollection({fullProduct()})));
    const QJsonObject request = peer.lastRequest();
    EXPECT_EQ(request.value(u"command"_s).toString(), u"writeGoodsBase");
    EXPECT_EQ(request.value(u"sessionKey"_s).toString(), u"K");
    EXPECT_EQ(request.value(u"baseVer"_s).toString(), u"0.5.1");
    // The product has DMDK set, yet its "jewelry" key must be missing, since 0.5.1 does not know
    // it. Comparing with oneProduct checks that the command uses the same conversion.
    EXPECT_EQ(request.value(u"base"_s).toArray().at(0).toObject(), oneProduct(fullProduct(), u"0.5.1"_s));
}

TEST(GoodsCommands, ResultListsExistWheneverTheAnswerCarriesAResult)
{
    using Peer = ScriptedPeer;
    // One answer per call below, in the same order. Adding or moving a call means moving its
    // answer too.
    Peer peer({
        Peer::replyText(R"({"result":0,"baseVer":"0.2","base":[{"code":1,"marked":true}]})"),
        Peer::replyText(R"({"result":-12,"description":"Неверный формат","baseVer":"0.2","base":[{"code":2}]})"),
        Peer::replyText(R"({"description":"no result"})"),
        Peer::replyText(R"({"result":0,"base":"AAEC"})"),
        Peer::replyText(R"({"result":3})"),
    });
    TPQQuarionOfflineProtocol client;
    ASSERT_TRUE(client.Connect(u"127.0.0.1"_s, peer.port(), 2000, 2000, 1000));

    QString baseVer;
    // The optional separates "no list was handed out" from "the list is empty".
    std::optional<TQuarProductCollection> products;
    ASSERT_TRUE(client.ConvertBaseFromBin(u"AAEC"_s, baseVer, products));
    EXPECT_EQ(baseVer, u"0.2");
    ASSERT_TRUE(products);
    ASSERT_EQ(products->Count(), 1);
    EXPECT_TRUE(products->Items(0).Marking);
    // No session was opened in this test: converting a base needs none and must not send a key.
    EXPECT_FALSE(peer.lastRequest().contains(u"sessionKey"_s));
    EXPECT_EQ(peer.lastRequest().value(u"base"_s).toString(), u"AAEC");

    // The error code comes from the driver's "result" and the text from its "description", while
    // the list in the same answer is still read.
    const auto outcome = client.ConvertBaseFromBin(u"AAEC"_s, baseVer, products);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(client.ErrorCode(), -12);
    EXPECT_EQ(outcome.error(), u"Неверный формат");
    ASSERT_TRUE(products);  // set although the driver refused
    EXPECT_EQ(products->Count(), 1);

    // products still holds the previous answer's list here, so the call has to clear it; otherwise
    // a caller could take old goods for new ones.
    EXPECT_FALSE(client.GetProducts(products));
    EXPECT_EQ(client.ErrorCode(), -1);
    EXPECT_FALSE(products);  // no "result": nothing handed out

    QString base64;
    ASSERT_TRUE(client.ConvertBaseToBin(TQuarProductCollection({fullProduct()}), u"0.6.1"_s, base64));
    EXPECT_EQ(base64, u"AAEC");
    EXPECT_FALSE(peer.lastRequest().contains(u"sessionKey"_s));
    EXPECT_EQ(peer.lastRequest().value(u"baseVer"_s).toString(), u"0.6.1");

    // A bare result without a description must still fail with the driver's own code.
    EXPECT_FALSE(client.ReadProducts());
    EXPECT_EQ(client.ErrorCode(), 3);
    EXPECT_EQ(peer.lastRequest().value(u"command"_s).toString(), u"readGoodsBase");
}

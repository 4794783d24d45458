// The goods-base JSON of every base version and the goods-base commands.

#include "kkt/protocol/driveramounts.h"
#include "kkt/protocol/goodskeys.h"
#include "kkt/protocol/jsonvalue.h"
#include "kkt/protocol/offlineprotocol.h"

#include <QJsonArray>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// What a goods-base version carries beyond the keys every version has.
struct BaseVersionRules {
    // Compared as exact text, which is why "0.6" and "0.6.0" have rows of their own.
    QStringView version;
    int nameLength;   // characters of "name"
    int typeCodeMax;  // "typeCode" 1..typeCodeMax
    int taxCodeMax;   // "taxCode" 1..taxCodeMax
    bool marked;      // "marked"
    bool customs;     // "exciseAmount", "customsDeclaration", "countryOfOrigin"
    bool parts;       // "measureUnit", "partsCount", "partPrice", "blocked"
    bool alcohol;     // "alcohol"
    bool jewelry;     // "jewelry"
};

// The rules do not simply grow with the version: "marked" exists from 0.2 to 0.3.2 only, and
// taxCodeMax falls from 12 back to 10 at 0.4. Each version therefore needs a full row, and the
// array size must be raised with it.
constexpr std::array<BaseVersionRules, 11> kBaseVersions = {{
    {u"0.1", 56, 19, 10, false, false, false, false, false},
    {u"0.2", 56, 19, 10, true, false, false, false, false},
    {u"0.3", 56, 19, 12, true, true, false, false, false},
    {u"0.3.1", 56, 19, 12, true, true, false, false, false},
    {u"0.3.2", 56, 19, 12, true, true, false, false, false},
    {u"0.4", 56, 33, 10, false, true, true, false, false},
    {u"0.5", 128, 33, 10, false, true, true, true, false},
    {u"0.5.1", 128, 33, 10, false, true, true, true, false},
    {u"0.6", 128, 33, 12, false, true, true, true, true},
    {u"0.6.0", 128, 33, 12, false, true, true, true, true},
    {u"0.6.1", 128, 33, 12, false, true, true, true, true},
}};

// Returns a pointer into the constant table, valid for the whole run, or null for an unknown
// version; callers must test it.
const BaseVersionRules* rulesOf(QStringView baseVer)
{
    for (const BaseVersionRules& rules : kBaseVersions) {
        if (rules.version == baseVer)
            return &rules;
    }
    return nullptr;
}

// The first `length` characters, never splitting a surrogate pair.
QStringView firstChars(QStringView text, int length)
{
    if (text.size() <= length)
        return text;
    // With a limit of 3, the text "ab" followed by an emoji has 4 units, and unit 2 is the first
    // half of the emoji. The cut moves back to 2 and gives "ab" instead of a broken character.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// The limit counts the characters of the text before CleanText, as the cut comes first.
QString cutAndClean(const QString& text, int length)
{
    if (text.size() <= length)
        return TPQQuarionOfflineProtocol::CleanText(text);
    return TPQQuarionOfflineProtocol::CleanText(firstChars(text, length));
}

// A barcode goes out as a number: digits only, within the 64-bit range.
std::optional<qint64> barcodeNumber(const QString& barcode)
{
    // The largest 64-bit value, 9223372036854775807, has 19 digits, so a longer text is refused at
    // once.
    if (barcode.isEmpty() || barcode.size() > 19)
        return std::nullopt;
    for (const QChar c : barcode) {
        // Signs and spaces are ruled out here because toLongLong would accept them.
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = barcode.toLongLong(&ok);
    // Nineteen digits can still overflow: 9999999999999999999 passes the checks above but leaves
    // `ok` false.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// Builds one item of the "base" array. A value that is empty, zero or out of range mostly has its
// key left out, and the product is still sent; the flags of the version decide which further
// groups of keys are added.
QJsonObject productToJson(const TQuarProduct& p, const BaseVersionRules& rules)
{
    using kkt::json::currencyToKopecks;
    QJsonObject o;
    o.insert(u"code"_s, p.Code);
    // A barcode with letters costs the product only this key.
    if (const auto barcode = barcodeNumber(p.Barcode))
        o.insert(u"barcode"_s, *barcode);
    if (!p.Name.isEmpty())
        o.insert(u"name"_s, cutAndClean(p.Name, rules.nameLength));
    if (!p.Price.isZero())
        o.insert(u"price"_s, currencyToKopecks(p.Price));
    if (inRange(p.Section, 1, 16))
        o.insert(u"section"_s, p.Section);
    // Type code 25 is written for 0.4 and later, where the maximum is 33, but left out for 0.3.2
    // and earlier, where it is 19.
    if (inRange(p.TypeCode, 1, rules.typeCodeMax))
        o.insert(u"typeCode"_s, p.TypeCode);
    o.insert(u"undivided"_s, p.Undivided);
    // Unlike the neighbouring codes, zero is a valid tax system and is written; a negative value
    // leaves the key out.
    if (inRange(p.TaxSystem, 0, 5))
        o.insert(u"taxSystem"_s, p.TaxSystem);
    if (inRange(p.TaxCode, 1, rules.taxCodeMax))
        o.insert(u"taxCode"_s, p.TaxCode);
    if (inRange(p.Agent, 1, 20))
        o.insert(u"agentNum"_s, p.Agent);
    if (rules.marked)
        o.insert(u"marked"_s, p.Marking);
    if (rules.customs) {
        if (!p.ExcizeValue.isZero())
            o.insert(u"exciseAmount"_s, currencyToKopecks(p.ExcizeValue));
        if (!p.CustomsDeclaration.isEmpty())
            o.insert(u"customsDeclaration"_s, cutAndClean(p.CustomsDeclaration, 32));
        if (!p.CountryOfOrigin.isEmpty())
            o.insert(u"countryOfOrigin"_s, cutAndClean(p.CountryOfOrigin, 3));
    }
    // These keys are written even when their values are zero, unlike the price and the excise
    // amount.
    if (rules.parts) {
        o.insert(u"measureUnit"_s, p.UnitOfMeasure);
        o.insert(u"partsCount"_s, p.PartsCount);
        o.insert(u"partPrice"_s, currencyToKopecks(p.PartPrice));
        o.insert(u"blocked"_s, p.Blocked);
    }
    if (rules.alcohol)
        o.insert(u"alcohol"_s, p.ProdAlc);
    if (rules.jewelry)
        o.insert(u"jewelry"_s, p.DMDK);
    return o;
}

// Maps a key group to the same flags that productToJson tests, so reading and writing agree on the
// keys of a version. The two must be changed together.
bool carries(const BaseVersionRules& rules, kkt::GoodsKeyGroup group)
{
    switch (group) {
        case kkt::GoodsKeyGroup::Always:
            return true;
        case kkt::GoodsKeyGroup::Marked:
            return rules.marked;
        case kkt::GoodsKeyGroup::Customs:
            return rules.customs;
        case kkt::GoodsKeyGroup::Parts:
            return rules.parts;
        case kkt::GoodsKeyGroup::Alcohol:
            return rules.alcohol;
        case kkt::GoodsKeyGroup::Jewelry:
            return rules.jewelry;
    }
    // Reached only by a group that has no case above; its keys would be ignored on reading.
    return false;
}

// One pass over the object's members: each key of the version's set sets its field, other keys are ignored.
TQuarProduct productFromJson(const QJsonObject& o, const BaseVersionRules& rules)
{
    using namespace kkt::json;
    // A field whose key is absent keeps the value of a new TQuarProduct. The length and range
    // limits of the version are not applied on reading.
    TQuarProduct p;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const kkt::GoodsKey* key = kkt::findGoodsKey(it.key());
        if (!key || !carries(rules, key->group))
            continue;
        const QJsonValue v = it.value();
        // The key table holds a pointer to a member, and the type of that member picks the reader:
        // int, bool, money in kopecks or text. Texts go through CleanText, except the barcode,
        // which is kept as received.
        if (const auto m = std::get_if<int TQuarProduct::*>(&key->member))
            p.** m = toInt(v);
        else if (const auto m = std::get_if<bool TQuarProduct::*>(&key->member))
            p.** m = toBool(v);
        else if (const auto m = std::get_if<Currency TQuarProduct::*>(&key->member))
            p.** m = kopecksToCurrency(v);
        else if (const auto m = std::get_if<QString TQuarProduct::*>(&key->member))
            p.** m =
                key->kind == kkt::GoodsValueKind::Barcode ? toText(v) : TPQQuarionOfflineProtocol::CleanText(toText(v));
    }
    return p;
}

}  // namespace

void TPQQuarionOfflineProtocol::ProductsToJson(const TQuarProductCollection& products, const QString& baseVer,
                                               QJsonObject& json)
{
    json.insert(u"baseVer"_s, baseVer);
    const BaseVersionRules* rules = rulesOf(baseVer);
    // For an unknown version the object is left with "baseVer" and no "base" key, whereas an empty
    // collection of a known version gives an empty array.
    if (!rules)
        return;
    QJsonArray base;
    for (const TQuarProduct& p : products)
        base.append(productToJson(p, *rules));
    json.insert(u"base"_s, base);
}

void TPQQuarionOfflineProtocol::ProductsFromJson(const QJsonObject& json, const QString& baseVer,
                                                 TQuarProductCollection& products)
{
    const BaseVersionRules* rules = rulesOf(baseVer);
    const auto base = json.constFind(u"base");
    // Nothing is added for an unknown version or a missing array, and no error is raised; the
    // caller sees only that the collection has not grown.
    if (!rules || base == json.constEnd() || !base->isArray())
        return;
    const QJsonArray items = base->toArray();
    products.reserve(std::size_t(products.Count() + items.size()));
    // Products are appended to what the collection already holds. An item that is not an object
    // becomes a product with default values, so the count still matches the array.
    for (const QJsonValue& item : items)
        products.Add(productFromJson(item.toObject(), *rules));
}

Result<> TPQQuarionOfflineProtocol::WriteProducts(const TQuarProductCollection& products)
{
    QJsonObject request;
    ProductsToJson(products, m_kktBaseVer, request);
    // The returned response is not needed here: outcome() reports how the command ended.
    runCommand(u"writeGoodsBase"_s, request, SessionKey::Send);
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::ConvertBaseToBin(const TQuarProductCollection& products, const QString& baseVer,
                                                 QString& base64Data)
{
    // Cleared before the command, so that after a failure the caller does not find old data in it.
    base64Data.clear();
    QJsonObject request;
    ProductsToJson(products, baseVer, request);
    // The conversion sends no session key and takes the version from the caller instead of
    // m_kktBaseVer, so it can serve a base file with no register session open.
    const auto response = runCommand(u"ConvertBaseToBin"_s, request, SessionKey::Omit);
    if (!response)
        return outcome();
    base64Data = kkt::json::toText(response->value(u"base"_s));
    return outcome();
}

// Hands back only the outcome of the command; the products themselves are fetched by GetProducts.
Result<> TPQQuarionOfflineProtocol::ReadProducts()
{
    runCommand(u"readGoodsBase"_s, {}, SessionKey::Send);
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::GetProducts(std::optional<TQuarProductCollection>& products)
{
    // An unset `products` means that there was no response or that an amount was refused. An
    // answer with an error code still sets the collection, so callers must look at the Result and
    // not only at this value.
    products.reset();
    const auto response = runCommand(u"getGoodsBase"_s, {}, SessionKey::Send);
    if (!response)
        return outcome();
    // An answer that already carries an error skips the amount check, so the driver's own error is
    // the one reported.
    if (m_errorCode == 0) {
        if (const QString misfit = kkt::goodsAmountMisfit(*response); !misfit.isEmpty()) {
            fail("Amount", misfit);
            return outcome();
        }
    }
    products.emplace();
    ProductsFromJson(*response, m_kktBaseVer, *products);
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::ConvertBaseFromBin(const QString& base64Data, QString& baseVer,
                                                   std::optional<TQuarProductCollection>& products)
{
    // Both outputs are reset first; no response or a refused amount leaves the version empty and
    // the products unset.
    baseVer.clear();
    products.reset();
    QJsonObject request;
    request.insert(u"base"_s, base64Data);
    const auto response = runCommand(u"ConvertBaseFromBin"_s, request, SessionKey::Omit);
    if (!response)
        return outcome();
    if (m_errorCode == 0) {
        if (const QString misfit = kkt::goodsAmountMisfit(*response); !misfit.isEmpty()) {
            fail("Amount", misfit);
            return outcome();
        }
    }
    // The version named in the answer, not that of the connected register, selects the rules for
    // reading the products. If the table lacks it, the caller gets the version text and an empty
    // collection.
    baseVer = kkt::json::toText(response->value(u"baseVer"_s));
    products.emplace();
    ProductsFromJson(*response, baseVer, *products);
    return outcome();
}

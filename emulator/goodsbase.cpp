/*
 * Holds the rules of the goods-base versions and applies them to a whole base, both as JSON and as
 * cfg bytes. One table gives the allowed keys and limits per version, and a second gives the name
 * and type of each key at the position that is also its bit number. Checking, encoding and
 * decoding all work from these two tables. encodeCfg writes the keys the version allows and closes
 * with a checksum; decodeCfg reads in the same order and passes the result through
 * validateGoodsBase before handing it out. What stays in memory between calls is constant tables,
 * built on first use.
 */
#include "emulator/goodsbase.h"

#include "emulator/binio.h"

#include <QJsonObject>
#include <QSet>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace emu {

namespace {

// The array also holds the closing zero byte, so the encoder and the decoder pass an explicit
// length of 6 to leave it out.
constexpr char kCfgMagic[] = "KVXCFG";
constexpr quint16 kCfgFormat = 1;

// Each value is both the index into goodsKeys() and the bit number in the masks, so the two lists
// must keep the same order. The masks are stored in cfg files: moving a key would make existing
// files decode into other fields, so a new key belongs just before kKeyCount.
enum Key : int {
    kCode,
    kBarcode,
    kName,
    kPrice,
    kSection,
    kTypeCode,
    kUndivided,
    kTaxSystem,
    kTaxCode,
    kAgentNum,
    kMarked,
    kExciseAmount,
    kCustomsDeclaration,
    kCountryOfOrigin,
    kMeasureUnit,
    kPartsCount,
    kPartPrice,
    kBlocked,
    kAlcohol,
    kJewelry,
    kKeyCount
};

constexpr quint32 bit(int k)
{
    return quint32(1) << k;
}

// These ten keys are bits 0 to 9, so the mask is 0x3FF. The later sets are built by adding bits to
// an earlier one.
constexpr quint32 kBase01 = bit(kCode) | bit(kBarcode) | bit(kName) | bit(kPrice) | bit(kSection) | bit(kTypeCode) |
                            bit(kUndivided) | bit(kTaxSystem) | bit(kTaxCode) | bit(kAgentNum);
constexpr quint32 kBase02 = kBase01 | bit(kMarked);
constexpr quint32 kBase03 = kBase02 | bit(kExciseAmount) | bit(kCustomsDeclaration) | bit(kCountryOfOrigin);
// Starts again from kBase01, not from kBase03, so "marked" (bit 10) is absent from 0.4 and from
// the sets built on it. A base that carries "marked" is accepted for 0.2 and 0.3 but refused for
// 0.4 and later.
constexpr quint32 kBase04 = kBase01 | bit(kExciseAmount) | bit(kCustomsDeclaration) | bit(kCountryOfOrigin) |
                            bit(kMeasureUnit) | bit(kPartsCount) | bit(kPartPrice) | bit(kBlocked);
constexpr quint32 kBase05 = kBase04 | bit(kAlcohol);
constexpr quint32 kBase06 = kBase05 | bit(kJewelry);

// The columns follow BaseVersionRules: version, key mask, longest name, highest typeCode, highest
// taxCode. Row order matters, because knownBaseVersions() returns the rows as they stand and
// promises the oldest first. The limits don't simply grow: taxCode goes up to 12 in 0.3, back to
// 10 in 0.4 and to 12 again in 0.6.
const QList<BaseVersionRules>& rulesTable()
{
    static const QList<BaseVersionRules> table = {
        {u"0.1"_s, kBase01, 56, 19, 10},    {u"0.2"_s, kBase02, 56, 19, 10},    {u"0.3"_s, kBase03, 56, 19, 12},
        {u"0.3.1"_s, kBase03, 56, 19, 12},  {u"0.3.2"_s, kBase03, 56, 19, 12},  {u"0.4"_s, kBase04, 56, 33, 10},
        {u"0.5"_s, kBase05, 128, 33, 10},   {u"0.5.1"_s, kBase05, 128, 33, 10}, {u"0.6"_s, kBase06, 128, 33, 12},
        {u"0.6.0"_s, kBase06, 128, 33, 12}, {u"0.6.1"_s, kBase06, 128, 33, 12},
    };
    return table;
}

// Integral JSON number that fits the given range.
bool integralValue(const QJsonValue& v, qint64& out)
{
    if (!v.isDouble())
        return false;
    // A number held as an integer is taken from the variant without passing through double. That
    // keeps large barcodes exact, since a double cannot represent every integer above 2^53.
    const QVariant var = v.toVariant();
    if (var.typeId() == QMetaType::LongLong || var.typeId() == QMetaType::Int) {
        out = var.toLongLong();
        return true;
    }
    // Other numbers must be finite, whole and no larger than 2^53 in magnitude, so 12.5 is refused
    // because its floor is 12. On refusal `out` keeps its old value, which is why callers set it
    // to 0 first.
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9007199254740992.0)
        return false;
    out = static_cast<qint64>(d);
    return true;
}

// Covers codes 0 to 31 and 127, so a tab or a line break inside a name is refused as well.
bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    }
    return false;
}

struct Range {
    qint64 min;
    qint64 max;
};

// Both bounds are inclusive. Each numeric key has its own case here; a new one without a case
// would fall to the default and accept nothing but 0.
Range rangeOf(int key, const BaseVersionRules& rules)
{
    switch (key) {
        case kCode:
            return {1, 999999};
        // The upper bound is the whole positive qint64 range, so for a barcode the test in effect
        // refuses zero and negative numbers.
        case kBarcode:
            return {1, std::numeric_limits<qint64>::max()};
        case kPrice:
        case kExciseAmount:
        case kPartPrice:
            return {0, 9'999'999'999'99LL};
        case kSection:
            return {1, 16};
        case kTypeCode:
            return {1, rules.typeCodeMax};
        case kTaxSystem:
            return {0, 5};
        case kTaxCode:
            return {1, rules.taxCodeMax};
        case kAgentNum:
            return {1, 20};
        case kMeasureUnit:
            return {0, 255};
        case kPartsCount:
            return {0, 999999};
        default:
            return {0, 0};
    }
}

// Lengths count UTF-16 units, as QString::size() does, so a character outside the basic plane
// takes two. A text key without a case here could only be empty.
int textMax(int key, const BaseVersionRules& rules)
{
    switch (key) {
        case kName:
            return rules.nameMax;
        case kCustomsDeclaration:
            return 32;
        case kCountryOfOrigin:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

// The shorter version is padded with zeros, so "0.6" and "0.6.0" compare equal. For "0.3.2" and
// "0.4" the first parts tie, then 3 < 4 gives -1 and the third part is not looked at.
int compareVersions(const QString& a, const QString& b)
{
    const QStringList pa = a.split(u'.');
    const QStringList pb = b.split(u'.');
    const qsizetype n = std::max(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        bool okA = false;
        bool okB = false;
        const qint64 va = i < pa.size() ? pa.at(i).trimmed().toLongLong(&okA) : 0;
        const qint64 vb = i < pb.size() ? pb.at(i).trimmed().toLongLong(&okB) : 0;
        const qint64 x = okA ? va : 0;
        const qint64 y = okB ? vb : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QStringList knownBaseVersions()
{
    QStringList list;
    for (const auto& r : rulesTable())
        list << r.version;
    return list;
}

// The match is by exact text, unlike compareVersions: "0.6" and "0.6.0" are found only because
// each has its own row. An unknown version gives nullopt, which callers must test before using the
// limits.
std::optional<BaseVersionRules> baseVersionRules(const QString& version)
{
    for (const auto& r : rulesTable()) {
        if (r.version == version)
            return r;
    }
    return std::nullopt;
}

const QList<GoodsKey>& goodsKeys()
{
    static const QList<GoodsKey> keys = {
        {"code", KeyType::Int},
        {"barcode", KeyType::Int64},
        {"name", KeyType::Text},
        {"price", KeyType::Money},
        {"section", KeyType::Int},
        {"typeCode", KeyType::Int},
        {"undivided", KeyType::Bool},
        {"taxSystem", KeyType::Int},
        {"taxCode", KeyType::Int},
        {"agentNum", KeyType::Int},
        {"marked", KeyType::Bool},
        {"exciseAmount", KeyType::Money},
        {"customsDeclaration", KeyType::Text},
        {"countryOfOrigin", KeyType::Text},
        {"measureUnit", KeyType::Int},
        {"partsCount", KeyType::Int},
        {"partPrice", KeyType::Money},
        {"blocked", KeyType::Bool},
        {"alcohol", KeyType::Bool},
        {"jewelry", KeyType::Bool},
    };
    return keys;
}

// Stops at the first problem and names the product by its position counted from 1. Keys may be
// left out, apart from "code", but a key that is present must belong to the version and have the
// right type and range. An empty base is valid.
QString validateGoodsBase(const QString& baseVer, const QJsonArray& base, int maxGoods)
{
    const auto rules = baseVersionRules(baseVer);
    if (!rules)
        return u"Неподдерживаемая версия базы товаров \"%1\""_s.arg(baseVer);
    if (base.size() > maxGoods)
        return u"Превышено максимальное количество товаров в базе ККТ (%1 из %2)"_s.arg(base.size()).arg(maxGoods);
    const auto& keys = goodsKeys();
    QSet<qint64> codes;
    for (qsizetype i = 0; i < base.size(); ++i) {
        const QString where = u"Товар %1"_s.arg(i + 1);
        if (!base.at(i).isObject())
            return where + u": ожидается объект"_s;
        const QJsonObject product = base.at(i).toObject();
        for (auto it = product.begin(); it != product.end(); ++it) {
            int index = -1;
            for (int k = 0; k < keys.size(); ++k) {
                if (it.key() == QLatin1StringView(keys.at(k).name))
                    index = k;
            }
            // The test for -1 has to come first, because bit() must not be given a negative shift.
            // An unknown key and a key of another version get the same message.
            if (index < 0 || !(rules->keyMask & bit(index)))
                return where + u": поле \"%1\" не поддерживается версией базы %2"_s.arg(it.key(), baseVer);
            const QJsonValue value = it.value();
            const QString field = u": поле \"%1\""_s.arg(it.key());
            switch (keys.at(index).type) {
                case KeyType::Bool:
                    if (!value.isBool())
                        return where + field + u" должно быть логическим"_s;
                    break;
                case KeyType::Text: {
                    if (!value.isString())
                        return where + field + u" должно быть строкой"_s;
                    const QString text = value.toString();
                    if (text.size() > textMax(index, *rules))
                        return where + field + u" длиннее %1 символов"_s.arg(textMax(index, *rules));
                    if (hasControlCharacters(text))
                        return where + field + u" содержит управляющие символы"_s;
                    break;
                }
                case KeyType::Int:
                case KeyType::Int64:
                case KeyType::Money: {
                    qint64 number = 0;
                    if (!integralValue(value, number))
                        return where + field + u" должно быть целым числом"_s;
                    const Range range = rangeOf(index, *rules);
                    if (number < range.min || number > range.max)
                        return where + field +
                               u": значение %1 вне диапазона %2..%3"_s.arg(number).arg(range.min).arg(range.max);
                    break;
                }
            }
        }
        if (!product.contains(u"code"_s))
            return where + u": не указан код товара"_s;
        // The loop above has already accepted "code" as a whole number from 1 to 999999, so this
        // conversion cannot fail and its result needs no test.
        qint64 code = 0;
        integralValue(product.value(u"code"_s), code);
        if (codes.contains(code))
            return u"Код товара %1 повторяется в базе (товар %2)"_s.arg(code).arg(i + 1);
        codes.insert(code);
    }
    return {};
}

// Works one byte at a time through a table built once, on the first call. Each entry is the result
// of eight single-bit steps: for 128, seven shifts leave 1, and the eighth step turns that into
// 0xEDB88320. Empty input gives 0, because the starting value and the final inversion cancel out.
quint32 crc32(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data)
        crc = table[(crc ^ static_cast<quint8>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Layout: magic, format, version, product count, records, checksum. A record is its mask followed
// by the values of the set bits in key order, without names. A product with just "code" and
// "price" gets mask 9 (bits 0 and 3), then a 32-bit code and a 64-bit price. The version must be a
// known one, since without rules each mask would be 0 and no fields would be written.
QByteArray encodeCfg(const QString& baseVer, const QJsonArray& base)
{
    const auto rules = baseVersionRules(baseVer);
    const auto& keys = goodsKeys();
    BinWriter w;
    w.raw(QByteArray(kCfgMagic, 6));
    w.u16(kCfgFormat);
    w.shortText(baseVer);
    w.u32(static_cast<quint32>(base.size()));
    for (const QJsonValue& item : base) {
        const QJsonObject product = item.toObject();
        quint32 mask = 0;
        for (int k = 0; k < keys.size(); ++k) {
            if (product.contains(QLatin1StringView(keys.at(k).name)) && rules && (rules->keyMask & bit(k)))
                mask |= bit(k);
        }
        w.u32(mask);
        for (int k = 0; k < keys.size(); ++k) {
            if (!(mask & bit(k)))
                continue;
            const QJsonValue value = product.value(QLatin1StringView(keys.at(k).name));
            qint64 number = 0;
            switch (keys.at(k).type) {
                case KeyType::Int:
                    integralValue(value, number);
                    // Narrowing loses nothing for a validated base: the largest upper bound among
                    // the Int keys is 999999.
                    w.i32(static_cast<qint32>(number));
                    break;
                case KeyType::Int64:
                case KeyType::Money:
                    integralValue(value, number);
                    w.i64(number);
                    break;
                case KeyType::Bool:
                    w.u8(value.toBool() ? 1 : 0);
                    break;
                case KeyType::Text:
                    w.shortText(value.toString());
                    break;
            }
        }
    }
    // The checksum is computed before its own four bytes are appended, so it covers everything in
    // front of them. decodeCfg cuts off the same four bytes before comparing.
    w.u32(crc32(w.data()));
    return w.data();
}

// Both outputs are cleared at the start and filled only after the last check, so a failed call
// leaves them empty and never half read.
bool decodeCfg(const QByteArray& data, QString& baseVer, QJsonArray& base, QString& error, int maxGoods)
{
    base = QJsonArray();
    baseVer.clear();
    if (data.size() < 6 + 2 + 1 + 4 + 4 || !data.startsWith(QByteArray(kCfgMagic, 6))) {
        error = u"Файл не является файлом базы товаров ККТ"_s;
        return false;
    }
    const QByteArray body = data.left(data.size() - 4);
    BinReader trailer(data.right(4));
    if (trailer.u32() != crc32(body)) {
        error = u"Файл базы товаров поврежден (контрольная сумма не совпадает)"_s;
        return false;
    }
    BinReader r(body);
    r.skip(6);
    const quint16 format = r.u16();
    if (format != kCfgFormat) {
        error = u"Неподдерживаемый формат файла базы товаров (%1)"_s.arg(format);
        return false;
    }
    const QString version = r.shortText();
    const auto rules = baseVersionRules(version);
    if (!r.ok() || !rules) {
        error = u"Неподдерживаемая версия базы товаров в файле \"%1\""_s.arg(version);
        return false;
    }
    const quint32 count = r.u32();
    // Each record has at least its 4-byte mask, so 40 remaining bytes can hold no more than 10
    // products. Checking this first keeps a false count from driving the loop.
    if (!r.ok() || count > static_cast<quint32>(maxGoods) || count > static_cast<quint32>(r.remaining() / 4)) {
        error = u"Файл базы товаров поврежден (неверное количество товаров)"_s;
        return false;
    }
    const auto& keys = goodsKeys();
    QJsonArray out;
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        const quint32 mask = r.u32();
        // A bit outside the version's mask, including one that stands for no key, would leave the
        // following values without a known meaning, so reading stops here.
        if ((mask & ~rules->keyMask) != 0) {
            error = u"Файл базы товаров поврежден (товар %1: поля другой версии базы)"_s.arg(i + 1);
            return false;
        }
        QJsonObject product;
        for (int k = 0; k < keys.size() && r.ok(); ++k) {
            if (!(mask & bit(k)))
                continue;
            const QString name = QString::fromLatin1(keys.at(k).name);
            switch (keys.at(k).type) {
                case KeyType::Int:
                    product.insert(name, qint64(r.i32()));
                    break;
                case KeyType::Int64:
                case KeyType::Money:
                    product.insert(name, r.i64());
                    break;
                case KeyType::Bool: {
                    const quint8 flag = r.u8();
                    if (flag > 1) {  // only 0 and 1 are written
                        error = u"Файл базы товаров поврежден (товар %1: поле \"%2\")"_s.arg(i + 1).arg(name);
                        return false;
                    }
                    product.insert(name, flag == 1);
                    break;
                }
                case KeyType::Text:
                    product.insert(name, r.shortText());
                    break;
            }
        }
        out.append(product);
    }
    // A short read ends the loops above and is reported here. Leftover bytes are refused too;
    // otherwise an accepted file would not encode back to the same bytes.
    if (!r.ok() || r.remaining() != 0) {
        error = u"Файл базы товаров поврежден (неверная длина записей)"_s;
        return false;
    }
    // A matching checksum says nothing about the content, so the decoded base must still pass the
    // rules for ranges, text lengths and repeated codes.
    const QString invalid = validateGoodsBase(version, out, maxGoods);
    if (!invalid.isEmpty()) {
        error = u"Файл базы товаров содержит недопустимые данные: "_s + invalid;
        return false;
    }
    baseVer = version;
    base = out;
    return true;
}

}  // namespace emu

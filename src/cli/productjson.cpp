/*
 * Turns products into JSON text and JSON objects back into product values. The writers all end in
 * one appendProduct(), which walks productColumns() and builds the UTF-8 by hand, so a single
 * product and a product within an array look the same. In the other direction
 * productFieldsFromJson() checks every key and value, and productFromJson() puts the result into a
 * new product. A new column is picked up from the column table, provided its member type is one
 * that appendProduct() can write.
 */
#include "cli/productjson.h"

#include "db/csv/csvformat.h"
#include "db/store/tdbhelper.h"
#include "model/productfields.h"
#include "services/products/productrules.h"
#include "services/settings/localsettings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>
#include <variant>

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Appends text as a JSON string in UTF-8: quotes, backslashes and control characters escaped, everything else
// literal. Written straight from UTF-16 (a text with surrogates goes through QString::toUtf8(), which decides
// what an unpaired one becomes).
void appendJsonString(std::string& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    // Takes single bytes, both ASCII characters and the bytes of finished UTF-8 from the surrogate
    // branch.
    const auto escapedByte = [&out](char c) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    };
    out += '"';
    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = begin + text.size();
    // The position just after the opening quote, to which the surrogate branch returns.
    const std::size_t start = out.size();
    for (const char16_t* u = begin; u != end; ++u) {
        const char16_t c = *u;
        if (c < 0x80) {
            escapedByte(char(c));
        } else if (c < 0x800) {
            // Two bytes: U+0416 gives 0xC0 | 0x10 = 0xD0 and 0x80 | 0x16 = 0x96.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Drops what was written so far and converts the whole text again; without the cut the
            // part before the surrogate would appear twice. The break then leaves the loop, as
            // nothing remains to be done.
            out.resize(start);
            for (const char b : text.toUtf8())
                escapedByte(b);
            break;
        } else {
            // Three bytes for the rest of the 16-bit range: U+2116 gives E2 84 96.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    out += '"';
}

template <typename T>
void appendNumber(std::string& out, T value)
{
    // A 64-bit integer takes at most 20 characters with its sign, so the buffer always suffices
    // and ec needs no check. to_chars() writes no terminator, hence the append by range.
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// Money with two decimals, as Currency::toString(2) writes it.
void appendMoney(std::string& out, const Currency& value)
{
    // Rounding comes first, so the remainder below is a whole number of cents. With a Scale of
    // 10000, raw -123400 gives the sign, 123400 / 10000 = 12 and 3400 / 100 = 34, that is -12.34.
    // The division by 100 yields cents only for that Scale.
    const qint64 raw = value.rounded(2).raw();
    // Negated as unsigned, because the smallest qint64 has no positive counterpart and would
    // overflow.
    const quint64 magnitude = raw < 0 ? quint64(0) - quint64(raw) : quint64(raw);
    // The sign is written by itself: for -0.50 the whole part is 0 and could not carry it.
    if (raw < 0)
        out += '-';
    appendNumber(out, magnitude / quint64(Currency::Scale));
    const unsigned cents = unsigned(magnitude % quint64(Currency::Scale) / 100);
    out += '.';
    out += char('0' + cents / 10);
    out += char('0' + cents % 10);
}

// The key of each field with its separator: {"BaseID": for the first, ,"ID": and so on.
const std::array<std::string, productColumnCount>& fieldKeys()
{
    static const std::array<std::string, productColumnCount> keys = [] {
        std::array<std::string, productColumnCount> k;
        for (const ProductColumnInfo& info : productColumns()) {
            std::string& key = k[std::size_t(info.column)];
            // The opening brace belongs to the key of column 0, so that column must stay first in
            // productColumns(); otherwise the object would begin with a comma.
            key = info.column == ProductColumn(0) ? "{\"" : ",\"";
            // Each UTF-16 unit is cut to one byte and not escaped, which is right only for plain
            // ASCII field names.
            for (const char16_t* c = info.field; *c; ++c)
                key += char(*c);
            key += "\":";
        }
        return k;
    }();
    return keys;
}

// Every field in the record's order, under its field name: numbers and flags as JSON values, money with two
// decimals, the check date as ISO text (empty when unset).
void appendProduct(std::string& out, const TProduct& p)
{
    const std::array<std::string, productColumnCount>& keys = fieldKeys();
    for (const ProductColumnInfo& info : productColumns()) {
        out += keys[std::size_t(info.column)];
        // The type of the member pointer picks the format at compile time. The last branch takes
        // whatever type is left, which must offer value() and toQDateTime().
        std::visit(
            [&](auto member) {
                const auto& v = p.*member;
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) {
                    out += v ? "true" : "false";
                } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, qint64>) {
                    appendNumber(out, v);
                } else if constexpr (std::is_same_v<T, Currency>) {
                    appendMoney(out, v);
                } else if constexpr (std::is_same_v<T, QString>) {
                    appendJsonString(out, v);
                } else {
                    // A stored value of 0 means no date; it and an invalid date are both written
                    // as an empty text.
                    const QDateTime at = v.value() != 0 ? v.toQDateTime() : QDateTime();
                    appendJsonString(out, at.isValid() ? at.toString(Qt::ISODate) : QString());
                }
            },
            info.member);
    }
    out += '}';
}

void appendProduct(QByteArray& out, const TProduct& p)
{
    // One product is made in a buffer kept between calls and appended whole.
    thread_local std::string buffer;
    // clear() normally keeps the memory, so the later products of a list seldom allocate.
    buffer.clear();
    appendProduct(buffer, p);
    out.append(buffer.data(), qsizetype(buffer.size()));
}

}  // namespace

void appendProductJson(QByteArray& out, const TProduct& product)
{
    appendProduct(out, product);
}

QString productToJson(const TProduct& product)
{
    QByteArray out;
    appendProduct(out, product);
    return QString::fromUtf8(out);
}

QByteArray productsToJsonUtf8(const TProductCollection& products)
{
    QByteArray out;
    // About 600 bytes a product; one allocation for most lists.
    out.reserve(qsizetype(products.Count()) * 640 + 2);
    out += '[';
    for (int i = 0; i < products.Count(); ++i) {
        if (i)
            out += ',';
        appendProduct(out, products[i]);
    }
    out += ']';
    return out;
}

Result<QList<services::ProductFieldValue>> productFieldsFromJson(const QJsonObject& object)
{
    QList<services::ProductFieldValue> fields;
    // QJsonObject iterates sorted by key, so the error reported first is the first by name.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<ProductColumn> column = productColumnFromField(it.key());
        if (!column)
            return Failure(u"Неизвестное поле товара: "_s + it.key());
        const ProductColumnInfo& info = productColumnInfo(*column);
        const QJsonValue v = it.value();
        const Failure wrong(u"Некорректное значение поля \""_s + it.key() + u'"');
        QVariant value;
        if (v.isString()) {
            // Texts and dates go to productColumnValue() as they are; for other kinds the text
            // must first pass the rules for a typed table cell, whose own message is returned on
            // refusal.
            if (info.kind == ProductColumnKind::Text || info.kind == ProductColumnKind::DateTime) {
                value = v.toString();
            } else {
                const services::TypedValue typed =
                    services::acceptTypedText(*column, v.toString(), services::ProductForm::Table);
                if (!typed.value)
                    return Failure(typed.message);
                value = *typed.value;
            }
        } else if (v.isBool()) {
            if (info.kind != ProductColumnKind::Boolean)
                return wrong;
            value = v.toBool();
        } else if (v.isDouble()) {
            const double d = v.toDouble();
            if (info.kind == ProductColumnKind::Money) {
                value = d;
            } else if (info.kind == ProductColumnKind::Integer || info.kind == ProductColumnKind::Int64 ||
                       info.kind == ProductColumnKind::Boolean) {
                // The limit lies just below 2^53 (about 9.007e15), up to which a double holds
                // every integer exactly, so the cast loses nothing and cannot overflow. 5.5 is
                // refused and not cut to 5.
                if (d != std::floor(d) || std::abs(d) > 9.0e15)
                    return wrong;
                value = qint64(d);
            } else {
                return wrong;
            }
        } else {
            // Null, arrays and objects end here; a null is an error and not the same as an absent
            // field.
            return wrong;
        }
        // The last check, which every kind of value passes through: it converts to the type of the
        // column or refuses.
        const std::optional<QVariant> typed = productColumnValue(*column, value);
        if (!typed)
            return wrong;
        fields.append({*column, *typed});
    }
    return fields;
}

std::optional<TProduct> productFromJson(const QJsonObject& object, QString& message)
{
    // A new product's base and identity are not the object's to give: whatever it holds there is passed over.
    QJsonObject given = object;
    // Removed before the fields are read, so even an ID of the wrong type cannot make the object
    // fail.
    given.remove(productFieldName(ProductColumn::BaseId));
    given.remove(productFieldName(ProductColumn::Id));
    const Result<QList<services::ProductFieldValue>> fields = productFieldsFromJson(given);
    if (!fields) {
        message = fields.error();
        return std::nullopt;
    }
    TProduct p = newProduct();
    for (const services::ProductFieldValue& f : *fields)
        setProductValue(p, f.column, f.value);
    return p;
}

QString productsToJson(const TProductCollection& products)
{
    return QString::fromUtf8(productsToJsonUtf8(products));
}

}  // namespace cli

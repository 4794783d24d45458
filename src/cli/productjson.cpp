#include "cli/productjson.h"

#include "db/csv/csvformat.h"
#include "db/store/tdbhelper.h"
#include "model/productfields.h"
#include "services/products/productrules.h"
#include "services/settings/localsettings.h"

#include <cmath>
#include <type_traits>
#include <variant>

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Appends text as a JSON string in UTF-8: quotes, backslashes and control characters escaped, everything else
// literal.
void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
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
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Every field in the record's order, under its field name: numbers and flags as JSON values, money with two
// decimals, the check date as ISO text (empty when unset).
void appendProduct(QByteArray& out, const TProduct& p)
{
    char separator = '{';
    for (const ProductColumnInfo& info : productColumns()) {
        out += separator;
        separator = ',';
        out += '"';
        for (const char16_t* c = info.field; *c; ++c)
            out += char(*c);
        out += "\":";
        std::visit(
            [&](auto member) {
                const auto& v = p.*member;
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) {
                    out += v ? "true" : "false";
                } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, qint64>) {
                    out += QByteArray::number(v);
                } else if constexpr (std::is_same_v<T, Currency>) {
                    out += v.toString(2).toLatin1();
                } else if constexpr (std::is_same_v<T, QString>) {
                    appendJsonString(out, v);
                } else {
                    const QDateTime at = v.value() != 0 ? v.toQDateTime() : QDateTime();
                    appendJsonString(out, at.isValid() ? at.toString(Qt::ISODate) : QString());
                }
            },
            info.member);
    }
    out += '}';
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

std::optional<TProduct> productFromJson(const QJsonObject& object, QString& message)
{
    TProduct p = newProduct();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<ProductColumn> column = productColumnFromField(it.key());
        if (!column) {
            message = u"Неизвестное поле товара: "_s + it.key();
            return std::nullopt;
        }
        if (*column == ProductColumn::BaseId || *column == ProductColumn::Id)
            continue;
        const ProductColumnInfo& info = productColumnInfo(*column);
        const QJsonValue v = it.value();
        const QString wrong = u"Некорректное значение поля \""_s + it.key() + u'"';
        QVariant value;
        if (v.isString()) {
            if (info.kind == ProductColumnKind::Text || info.kind == ProductColumnKind::DateTime) {
                value = v.toString();
            } else {
                const services::TypedValue typed =
                    services::acceptTypedText(*column, v.toString(), services::ProductForm::Table);
                if (!typed.value) {
                    message = typed.message;
                    return std::nullopt;
                }
                value = *typed.value;
            }
        } else if (v.isBool()) {
            if (info.kind != ProductColumnKind::Boolean) {
                message = wrong;
                return std::nullopt;
            }
            value = v.toBool();
        } else if (v.isDouble()) {
            const double d = v.toDouble();
            if (info.kind == ProductColumnKind::Money) {
                value = d;
            } else if (info.kind == ProductColumnKind::Integer || info.kind == ProductColumnKind::Int64 ||
                       info.kind == ProductColumnKind::Boolean) {
                if (d != std::floor(d) || std::abs(d) > 9.0e15) {
                    message = wrong;
                    return std::nullopt;
                }
                value = qint64(d);
            } else {
                message = wrong;
                return std::nullopt;
            }
        } else {
            message = wrong;
            return std::nullopt;
        }
        if (!setProductValue(p, *column, value)) {
            message = wrong;
            return std::nullopt;
        }
    }
    return p;
}

QString productsToJson(const TProductCollection& products)
{
    return QString::fromUtf8(productsToJsonUtf8(products));
}

}  // namespace cli

#include "kkt/files/goodsfilecheck.h"

#include "kkt/protocol/goodskeys.h"
#include "kkt/protocol/jsonvalue.h"
#include "util/currency.h"

#include <QJsonObject>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace kkt {

namespace {

using Kind = GoodsValueKind;

bool fitsInt(const QJsonValue& v)
{
    const auto i = json::exactInteger(v);
    return i && *i >= std::numeric_limits<int>::min() && *i <= std::numeric_limits<int>::max();
}

bool fitsMoney(const QJsonValue& v)
{
    const auto i = json::exactInteger(v);
    constexpr qint64 limit = Currency::MaxRaw / (Currency::Scale / 100);
    return i && *i >= -limit && *i <= limit;
}

bool isBarcode(const QJsonValue& v)
{
    if (v.isString()) {
        const QString s = v.toString();
        return !s.isEmpty() && s.size() <= 19 &&
               std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    }
    const auto i = json::exactInteger(v);
    return i && *i >= 0;
}

// What the key must hold, when the value does not.
QString valueError(Kind kind, const QJsonValue& v)
{
    switch (kind) {
        case Kind::Int:
            return fitsInt(v) ? QString() : u"должно быть целым числом"_s;
        case Kind::Money:
            return fitsMoney(v) ? QString() : u"должно быть целым числом копеек в допустимых пределах"_s;
        case Kind::Text:
            return v.isString() ? QString() : u"должно быть строкой"_s;
        case Kind::Flag:
            return v.isBool() ? QString() : u"должно быть логическим значением (true или false)"_s;
        case Kind::Barcode:
            return isBarcode(v) ? QString() : u"должно быть числом из цифр штрих-кода"_s;
    }
    return {};
}

}  // namespace

QString goodsFileItemsError(const QJsonArray& items)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString item = u"Товар "_s + QString::number(i + 1) + u": "_s;
        if (!items.at(i).isObject())
            return item + u"ожидается объект"_s;
        const QJsonObject o = items.at(i).toObject();
        if (!o.contains(u"code"_s))
            return item + u"нет значения \"code\""_s;
        for (const GoodsKey& key : goodsKeys()) {
            const auto it = o.constFind(key.key);
            if (it == o.constEnd())
                continue;
            const QString error = valueError(key.kind, it.value());
            if (!error.isEmpty())
                return item + u"значение \""_s + key.key + u"\" "_s + error;
        }
    }
    return {};
}

}  // namespace kkt

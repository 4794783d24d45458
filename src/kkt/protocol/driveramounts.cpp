/*
 * Searches the driver's parsed answers for amounts too large for Currency and words the message
 * that refuses them. amountFits judges one JSON value, and firstMisfit applies it to a list of
 * keys in one object. The two public searches walk the goods base or the sales journal down to
 * such objects and stop at the first misfit, adding the product code or the check and shift
 * numbers. An empty string means that nothing was found, so the callers test for emptiness.
 */
#include "kkt/protocol/driveramounts.h"

#include "kkt/protocol/jsonvalue.h"
#include "util/currency.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kkt {

namespace {

// NaN and infinity are refused explicitly, and the limit itself still fits.
bool fitsLimit(double value, double limit)
{
    return std::isfinite(value) && std::fabs(value) <= limit;
}

// One amount to check: its JSON key, the label shown to the user, and whether it is counted in
// ten-thousandths instead of kopecks.
struct AmountKey {
    QLatin1StringView key;
    const char16_t* label;
    bool tenThousandths;
};

// The first key of `keys` present in `o` whose amount does not fit, as "label (value)".
QString firstMisfit(const QJsonObject& o, std::initializer_list<AmountKey> keys, const QString& unit)
{
    // The order of the list decides which misfit is reported when there are several. A key that
    // the object lacks is passed over.
    for (const AmountKey& k : keys) {
        const auto it = o.constFind(k.key);
        // The unit follows kopeck amounts only; a value in ten-thousandths is shown bare.
        if (it != o.constEnd() && !amountFits(*it, k.tenThousandths))
            return QString::fromUtf16(k.label) + u" ("_s + json::toText(*it) + (k.tenThousandths ? QString() : unit) +
                   u")"_s;
    }
    return {};
}

QString outOfRange(const QString& what)
{
    return what + u" выходит за пределы допустимого диапазона"_s;
}

}  // namespace

bool amountFits(const QJsonValue& value, bool tenThousandths)
{
    // Currency counts in ten-thousandths, so a kopeck is 100 raw units and the kopeck limit is a
    // hundredth of MaxRaw. The division rounds down, so a kopeck value at the limit still fits
    // after it is multiplied by 100.
    const qint64 limit = tenThousandths ? Currency::MaxRaw : Currency::MaxRaw / (Currency::Scale / 100);
    switch (value.type()) {
        case QJsonValue::Double: {
            // Whole numbers are compared as integers, because a double cannot tell apart all
            // neighbouring values near the 64-bit limit.
            if (const auto i = json::exactInteger(value))
                return *i >= -limit && *i <= limit;
            return fitsLimit(value.toDouble(), double(limit));
        }
        case QJsonValue::String: {
            const QString text = value.toString().trimmed();
            bool ok = false;
            // A whole number is tried first for the same exactness. "99999999999999999999"
            // overflows here, is then read as the double 1e20 and is refused by the limit; "12.5"
            // also takes the second path.
            const qint64 i = text.toLongLong(&ok);
            if (ok)
                return i >= -limit && i <= limit;
            const double d = text.toDouble(&ok);
            return !ok || fitsLimit(d, double(limit));
        }
        default:
            return true;
    }
}

QString goodsAmountMisfit(const QJsonObject& answer)
{
    // A missing "base", or one that is not an array, reads as an empty array and gives no misfit.
    const QJsonArray base = answer.value(u"base"_s).toArray();
    for (const QJsonValue& item : base) {
        const QJsonObject product = item.toObject();
        const QString misfit = firstMisfit(product,
                                           {{QLatin1StringView("price"), u"цена", false},
                                            {QLatin1StringView("exciseAmount"), u"сумма акциза", false},
                                            {QLatin1StringView("partPrice"), u"цена доли", false}},
                                           u" коп."_s);
        if (!misfit.isEmpty())
            return outOfRange(u"Драйвер ККТ передал товар с кодом "_s + json::toText(product.value(u"code"_s)) +
                              u": "_s + misfit);
    }
    return {};
}

QString salesAmountMisfit(const QJsonObject& answer)
{
    const QJsonArray shifts = answer.value(u"shifts"_s).toArray();
    for (const QJsonValue& shiftValue : shifts) {
        const QJsonObject shift = shiftValue.toObject();
        const QJsonArray checks = shift.value(u"checks"_s).toArray();
        for (const QJsonValue& checkValue : checks) {
            const QJsonObject check = checkValue.toObject();
            // The total is checked first, then the payments, then the goods; a misfit found
            // earlier keeps the later checks from replacing it.
            QString misfit = firstMisfit(check, {{QLatin1StringView("total"), u"итог чека", false}}, u" коп."_s);
            if (misfit.isEmpty())
                misfit = firstMisfit(check.value(u"payment"_s).toObject(),
                                     {{QLatin1StringView("cash"), u"оплата наличными", false},
                                      {QLatin1StringView("ecash"), u"оплата безналичными", false},
                                      {QLatin1StringView("prepayment"), u"предоплата", false},
                                      {QLatin1StringView("credit"), u"постоплата", false},
                                      {QLatin1StringView("consideration"), u"встречное предоставление", false}},
                                     u" коп."_s);
            const QJsonArray goods = check.value(u"goods"_s).toArray();
            // The test of `misfit` in the condition ends the loop at the first bad item and skips
            // the goods entirely when the total or a payment has failed. The quantity is the one
            // amount here in ten-thousandths.
            for (qsizetype i = 0; misfit.isEmpty() && i < goods.size(); ++i)
                misfit = firstMisfit(goods.at(i).toObject(),
                                     {{QLatin1StringView("qty"), u"количество товара", true},
                                      {QLatin1StringView("price"), u"цена товара", false},
                                      {QLatin1StringView("sum"), u"сумма по товару", false},
                                      {QLatin1StringView("taxSum"), u"сумма налога", false},
                                      {QLatin1StringView("exciseAmount"), u"сумма акциза", false}},
                                     u" коп."_s);
            if (!misfit.isEmpty())
                return outOfRange(u"Драйвер ККТ передал чек № "_s + json::toText(check.value(u"num"_s)) +
                                  u" смены № "_s + json::toText(shift.value(u"num"_s)) + u": "_s + misfit);
        }
    }
    return {};
}

}  // namespace kkt

/*
 * Sorts tax codes into rate groups and decides from the goods-base version and the date whether a
 * chosen rate may be used. taxCodeRefusal() finds the group, asks that group's rule and returns
 * its message, or an empty text. After a refusal taxCodeAfterRefusal() gives the code to put back.
 */
#include "model/taxrules.h"

#include "util/commonhelper.h"

using namespace Qt::StringLiterals;

namespace {

qint64 ver(QStringView v)
{
    return TCommonHelper::VerToInt(v);
}

// The upper limit is excluded, so "0.3.9" itself is outside a line that ends there.
bool inLine(QStringView baseVer, QStringView from, QStringView below)
{
    const qint64 v = ver(baseVer);
    return v >= ver(from) && v < ver(below);
}

}  // namespace

TaxRateGroup taxRateGroup(int taxCode)
{
    switch (taxCode) {
        case 1:
        case 3:
            return TaxRateGroup::Vat20;
        case 7:
        case 8:
        case 9:
        case 10:
            return TaxRateGroup::Vat5And7;
        case 11:
        case 12:
            return TaxRateGroup::Vat22;
        default:
            return TaxRateGroup::Other;
    }
}

QDate vat22StartDate()
{
    return QDate(2026, 1, 1);
}

bool baseVerAllowsVat5And7(QStringView baseVer)
{
    // Two separate ranges: "0.3.2" passes by the second, while "0.4" and "0.5" lie between them
    // and are refused.
    return ver(baseVer) >= ver(u"0.5.1") || inLine(baseVer, u"0.3.1", u"0.3.9");
}

bool baseVerAllowsVat22(QStringView baseVer)
{
    return ver(baseVer) >= ver(u"0.6.1") || inLine(baseVer, u"0.3.2", u"0.3.9");
}

bool vat20Closed(QStringView baseVer, const QDate& today)
{
    // Both conditions must hold: on 1 January 2026 the 20 % rates are closed for "0.6.1" but still
    // open for "0.6.0".
    return today >= vat22StartDate() && baseVerAllowsVat22(baseVer);
}

QString vat5And7NotSupportedText(QStringView baseVer)
{
    return u"Значения НДС 5%,7% не поддерживаются в версии базы товаров \""_s + baseVer.toString() + u"\""_s;
}

QString vat22NotSupportedText(QStringView baseVer)
{
    return u"НДС 22% не поддерживается в версии базы товаров \""_s + baseVer.toString() + u"\""_s;
}

QString vat20ClosedText(QStringView baseVer)
{
    return u"НДС 20% нельзя выбрать начиная с 01.01.2026 года для версии базы товаров \""_s + baseVer.toString() +
           u"\""_s;
}

QString taxCodeRefusal(int chosenCode, QStringView baseVer, const QDate& today)
{
    switch (taxRateGroup(chosenCode)) {
        case TaxRateGroup::Vat5And7:
            return baseVerAllowsVat5And7(baseVer) ? QString() : vat5And7NotSupportedText(baseVer);
        case TaxRateGroup::Vat22:
            return baseVerAllowsVat22(baseVer) ? QString() : vat22NotSupportedText(baseVer);
        case TaxRateGroup::Vat20:
            return vat20Closed(baseVer, today) ? vat20ClosedText(baseVer) : QString();
        case TaxRateGroup::Other:
            break;
    }
    return {};
}

int taxCodeAfterRefusal(int chosenCode, int storedCode)
{
    // Groups are compared, not codes: stored 3 with chosen 1 gives 6, stored 7 with chosen 11
    // keeps 7.
    return taxRateGroup(storedCode) == taxRateGroup(chosenCode) ? 6 : storedCode;
}

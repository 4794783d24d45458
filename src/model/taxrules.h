#pragma once

// Which VAT rates a goods-base version carries, and the rule applied when a rate is chosen for a product (the
// product table, the product card and group handling share it; base file export and register writing use the
// same version rules).

#include <QDate>
#include <QString>
#include <QStringView>

#include <algorithm>

enum class TaxRateGroup {
    Other,     // always accepted
    Vat20,     // 1 "НДС 20%", 3 "НДС 20/120"
    Vat5And7,  // 7 to 10
    Vat22,     // 11, 12
};

TaxRateGroup taxRateGroup(int taxCode);

// Whether any of `products` (records with a TaxCode: the database's or the driver's) has a rate of `group`.
template <typename Products>
bool anyTaxRateOf(const Products& products, TaxRateGroup group)
{
    return std::any_of(products.begin(), products.end(),
                       [group](const auto& p) { return taxRateGroup(p.TaxCode) == group; });
}

// The day VAT 22 % comes into use and the 20 % rates close: 1 January 2026.
QDate vat22StartDate();

// VAT 5 % and 7 %: from "0.5.1" on, and in the line "0.3.1" ≤ V < "0.3.9".
bool baseVerAllowsVat5And7(QStringView baseVer);
// VAT 22 %: from "0.6.1" on, and in the line "0.3.2" ≤ V < "0.3.9".
bool baseVerAllowsVat22(QStringView baseVer);
// The 20 % rates are closed from vat22StartDate() for the versions that carry 22 %.
bool vat20Closed(QStringView baseVer, const QDate& today);

// Refusal texts of the rate rules.
QString vat5And7NotSupportedText(QStringView baseVer);
QString vat22NotSupportedText(QStringView baseVer);
QString vat20ClosedText(QStringView baseVer);

// The rule for a chosen tax code: empty when accepted, else the message to show.
QString taxCodeRefusal(int chosenCode, QStringView baseVer, const QDate& today);

// The code a refused choice falls back to: the stored code, or 6 ("Без НДС") when the stored code belongs to the
// refused code's group itself.
int taxCodeAfterRefusal(int chosenCode, int storedCode);

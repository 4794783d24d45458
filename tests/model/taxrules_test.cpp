/*
 * Tests the choice of a tax code against the version of the product database and the current date.
 * The first test covers the refusal text, the second the code that takes the place of a refused
 * one, and the third the search of a product list for a rate group together with the day the 20 %
 * rates close.
 */
#include "model/taxrules.h"

#include "model/records.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The last day before the change of rates and the first day after it, so rows that differ only in
// the date show the exact switch.
const QDate before2026(2025, 12, 31);
const QDate from2026(2026, 1, 1);

TEST(TaxRules, ChosenCodeByVersionAndDate)
{
    const QString vat57 = u"Значения НДС 5%,7% не поддерживаются в версии базы товаров \"%1\""_s;
    const QString vat22 = u"НДС 22% не поддерживается в версии базы товаров \"%1\""_s;
    const QString vat20 = u"НДС 20% нельзя выбрать начиная с 01.01.2026 года для версии базы товаров \"%1\""_s;
    const struct {
        int code;
        const char16_t* ver;
        QDate today;
        // An empty text means that the code is accepted.
        QString expected;  // %1 = the version
    } cases[] = {
        // 5 % and 7 %: from 0.5.1, and in the 0.3.1 … 0.3.9 line.
        {7, u"0.3", before2026, vat57},
        {8, u"0.3.1", before2026, {}},
        {9, u"0.3.2", before2026, {}},
        {10, u"0.4", before2026, vat57},
        {7, u"0.5", before2026, vat57},
        {7, u"0.5.1", before2026, {}},
        {10, u"0.6.1", from2026, {}},
        // 22 %: from 0.6.1, and in the 0.3.2 … 0.3.9 line.
        {11, u"0.3.1", before2026, vat22},
        {12, u"0.3.2", before2026, {}},
        {11, u"0.5", before2026, vat22},
        {11, u"0.5.1", from2026, vat22},
        {12, u"0.6.0", from2026, vat22},
        {11, u"0.6.1", before2026, {}},
        // 20 % closes on 1 January 2026 where 22 % is carried.
        {1, u"0.6.1", before2026, {}},
        {1, u"0.6.1", from2026, vat20},
        {3, u"0.3.2", from2026, vat20},
        {3, u"0.6.0", from2026, {}},
        {1, u"0.3.1", from2026, {}},
        // Other rates always pass.
        {2, u"0.1", from2026, {}},
        {6, u"0.1", from2026, {}},
        {4, u"", from2026, {}},
    };
    for (const auto& c : cases) {
        const QString ver = QString::fromUtf16(c.ver);
        SCOPED_TRACE(QString(u"code %1, version %2, %3"_s).arg(c.code).arg(ver, c.today.toString()).toStdString());
        // Accepted rows bypass arg(), which would warn about a text without a place marker.
        EXPECT_EQ(taxCodeRefusal(c.code, ver, c.today), c.expected.isEmpty() ? QString() : c.expected.arg(ver));
    }
}

// The first argument is the refused code, the second the stored one. The stored code survives only
// if it lies outside the refused group: for 11 the stored 1 stays, but 12 belongs to the same
// group and gives way to 6.
TEST(TaxRules, RefusedCodeFallsBackToStoredOrNoVat)
{
    EXPECT_EQ(taxCodeAfterRefusal(11, 1), 1);   // stored code of another group stays
    EXPECT_EQ(taxCodeAfterRefusal(11, 12), 6);  // stored code is itself 22 %
    EXPECT_EQ(taxCodeAfterRefusal(7, 9), 6);
    EXPECT_EQ(taxCodeAfterRefusal(1, 3), 6);
    EXPECT_EQ(taxCodeAfterRefusal(8, 6), 6);
}

TEST(TaxRules, ProductsAreScannedForARateGroup)
{
    TProductCollection products;
    EXPECT_FALSE(anyTaxRateOf(products, TaxRateGroup::Vat22));
    // Only 10 belongs to a group asked about below, so a single match among other codes must be
    // enough.
    for (int code : {6, 2, 10}) {
        TProduct p;
        p.TaxCode = code;
        products.Add(p);
    }
    EXPECT_TRUE(anyTaxRateOf(products, TaxRateGroup::Vat5And7));  // 10
    EXPECT_FALSE(anyTaxRateOf(products, TaxRateGroup::Vat22));
    EXPECT_FALSE(anyTaxRateOf(products, TaxRateGroup::Vat20));
    TProduct vat22;
    vat22.TaxCode = 12;
    products.Add(vat22);
    EXPECT_TRUE(anyTaxRateOf(products, TaxRateGroup::Vat22));
    // The 20 % rates close on the day the 22 % rate opens.
    EXPECT_FALSE(vat20Closed(u"0.6.1", vat22StartDate().addDays(-1)));
    EXPECT_TRUE(vat20Closed(u"0.6.1", vat22StartDate()));
}

}  // namespace

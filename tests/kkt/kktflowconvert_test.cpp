// Conversions between the database's product record and the record exchanged with the driver.
#include "kkt/kktflowconvert.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sets the identity, the exchanged fields and the fields that are not exchanged, so a field lost
// or wrongly copied shows up in a comparison of whole records. A field added to TProduct needs a
// value here too; otherwise the tests compare nothing but its initial value.
TProduct everyFieldSet()
{
    TProduct p;
    p.BaseID = 4;
    p.ID = 17;
    p.Marked = true;
    p.Code = 123;
    p.Barcode = u"4600000000012"_s;
    p.Name = u"Молоко"_s;
    p.Price = Currency::fromUnits(55);
    p.Section = 3;
    p.TypeCode = 33;
    p.Undivided = false;
    p.TaxSystem = 2;
    p.TaxCode = 1;
    p.Agent = 5;
    p.Marking = true;
    p.TaxValue = Currency::fromUnits(9);
    p.ExcizeValue = Currency::fromUnits(2);
    p.CustomsDeclaration = u"10000000/010101/0000001"_s;
    p.CountryOfOrigin = u"643"_s;
    p.ProdUnitUZ = 7;
    p.ComitterInnUZ = u"123456789"_s;
    p.UnitOfMeasure = 11;
    p.PartsCount = 4;
    p.PartPrice = Currency::fromUnits(14);
    p.ProdUnitKZ = 166;
    p.ProdIcpuUZ = u"10101001001000000"_s;
    p.ProdPackCodeUZ = 1234567890123;
    p.ProdPackNameUZ = u"коробка"_s;
    p.ProdCheckDateTimeUZ = TDateTime(45000.5);
    p.Blocked = true;
    p.ProdAlc = true;
    p.DMDK = true;
    return p;
}

}  // namespace

TEST(KktFlowConvert, TheRegisterReceivesTheExchangedFieldsOnly)
{
    const TProduct p = everyFieldSet();
    const TQuarProduct q = kkt::flow::toQuarProduct(p);
    // Starts from a fresh record, so whatever is not assigned below must still hold its initial
    // value in q. A tax value of 9 or a ProdUnitUZ of 7 leaking through the conversion would fail
    // the comparison.
    TQuarProduct expected;
    expected.Code = 123;
    expected.Barcode = p.Barcode;
    expected.Name = p.Name;
    expected.Price = p.Price;
    expected.Section = 3;
    expected.TypeCode = 33;
    expected.Undivided = false;
    expected.TaxSystem = 2;
    expected.TaxCode = 1;
    expected.Agent = 5;
    expected.Marking = true;
    expected.ExcizeValue = p.ExcizeValue;
    expected.CustomsDeclaration = p.CustomsDeclaration;
    expected.CountryOfOrigin = p.CountryOfOrigin;
    expected.UnitOfMeasure = 11;
    expected.PartsCount = 4;
    expected.PartPrice = p.PartPrice;
    expected.ProdUnitKZ = 166;
    expected.Blocked = true;
    expected.ProdAlc = true;
    expected.DMDK = true;
    EXPECT_EQ(q, expected);  // tax value and the UZ fields keep their new values
}

TEST(KktFlowConvert, AProductReadBackCarriesEveryFieldOfTheSameName)
{
    TProduct p = everyFieldSet();
    TQuarProduct q = kkt::flow::toQuarProduct(p);
    // toQuarProduct leaves these seven fields out. They are filled by hand so that toProduct is
    // checked for them as well.
    q.TaxValue = p.TaxValue;
    q.ProdUnitUZ = p.ProdUnitUZ;
    q.ComitterInnUZ = p.ComitterInnUZ;
    q.ProdIcpuUZ = p.ProdIcpuUZ;
    q.ProdPackCodeUZ = p.ProdPackCodeUZ;
    q.ProdPackNameUZ = p.ProdPackNameUZ;
    q.ProdCheckDateTimeUZ = p.ProdCheckDateTimeUZ;
    const TProduct back = kkt::flow::toProduct(q);
    // The database identity and the mark do not come back: 4, 17 and true are expected as 0, 0 and
    // false.
    p.BaseID = 0;
    p.ID = 0;
    p.Marked = false;
    EXPECT_EQ(back, p);

    // A record as the driver sends it: the fields it does not exchange arrive with their new values.
    const TProduct plain = kkt::flow::toProduct(TQuarProduct{});
    // Initial values are not uniformly zero, so a record that was merely zeroed would fail here.
    EXPECT_EQ(plain.TaxValue, Currency::fromUnits(-1));
    EXPECT_EQ(plain.ProdUnitUZ, 0);
    EXPECT_EQ(plain.ProdUnitKZ, 796);
}

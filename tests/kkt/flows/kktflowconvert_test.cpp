// Conversions between the database's product record and the record exchanged with the driver.
#include "kkt/flows/kktflowconvert.h"
#include "model/sampleproduct.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(KktFlowConvert, TheRegisterReceivesTheExchangedFieldsOnly)
{
    const TProduct p = sampleProduct();
    const TQuarProduct q = kkt::flow::toQuarProduct(p);
    TQuarProduct expected;
    expected.Code = p.Code;
    expected.Barcode = p.Barcode;
    expected.Name = p.Name;
    expected.Price = p.Price;
    expected.Section = p.Section;
    expected.TypeCode = p.TypeCode;
    expected.Undivided = p.Undivided;
    expected.TaxSystem = p.TaxSystem;
    expected.TaxCode = p.TaxCode;
    expected.Agent = p.Agent;
    expected.Marking = p.Marking;
    expected.ExcizeValue = p.ExcizeValue;
    expected.CustomsDeclaration = p.CustomsDeclaration;
    expected.CountryOfOrigin = p.CountryOfOrigin;
    expected.UnitOfMeasure = p.UnitOfMeasure;
    expected.PartsCount = p.PartsCount;
    expected.PartPrice = p.PartPrice;
    expected.ProdUnitKZ = p.ProdUnitKZ;
    expected.Blocked = p.Blocked;
    expected.ProdAlc = p.ProdAlc;
    expected.DMDK = p.DMDK;
    EXPECT_EQ(q, expected);  // tax value and the UZ fields keep their new values
}

TEST(KktFlowConvert, AProductReadBackCarriesEveryFieldOfTheSameName)
{
    TProduct p = sampleProduct();
    TQuarProduct q = kkt::flow::toQuarProduct(p);
    q.TaxValue = p.TaxValue;
    q.ProdUnitUZ = p.ProdUnitUZ;
    q.ComitterInnUZ = p.ComitterInnUZ;
    q.ProdIcpuUZ = p.ProdIcpuUZ;
    q.ProdPackCodeUZ = p.ProdPackCodeUZ;
    q.ProdPackNameUZ = p.ProdPackNameUZ;
    q.ProdCheckDateTimeUZ = p.ProdCheckDateTimeUZ;
    const TProduct back = kkt::flow::toProduct(q);
    p.BaseID = 0;
    p.ID = 0;
    p.Marked = false;
    EXPECT_EQ(back, p);

    // A record as the driver sends it: the fields it does not exchange arrive with their new values.
    const TProduct plain = kkt::flow::toProduct(TQuarProduct{});
    EXPECT_EQ(plain.TaxValue, Currency::fromUnits(-1));
    EXPECT_EQ(plain.ProdUnitUZ, 0);
    EXPECT_EQ(plain.ProdUnitKZ, 796);
}

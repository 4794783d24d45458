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

TEST(KktFlowConvert, AProductReadBackIsANewProductWithTheExchangedFields)
{
    const TProduct p = sampleProduct();
    const TProduct back = kkt::flow::toProduct(kkt::flow::toQuarProduct(p));
    TProduct expected = p;
    const TProduct fresh = newProduct();
    expected.BaseID = 0;
    expected.ID = 0;
    expected.Marked = false;
    expected.TaxValue = fresh.TaxValue;
    expected.ProdUnitUZ = fresh.ProdUnitUZ;
    expected.ComitterInnUZ = fresh.ComitterInnUZ;
    expected.ProdIcpuUZ = fresh.ProdIcpuUZ;
    expected.ProdPackCodeUZ = fresh.ProdPackCodeUZ;
    expected.ProdPackNameUZ = fresh.ProdPackNameUZ;
    expected.ProdCheckDateTimeUZ = fresh.ProdCheckDateTimeUZ;
    EXPECT_EQ(back, expected);

    // A record as the driver sends it: what it does not carry has the values of a product made anywhere else.
    EXPECT_EQ(kkt::flow::toProduct(TQuarProduct{}).ProdUnitUZ, newProduct().ProdUnitUZ);
    EXPECT_EQ(kkt::flow::toProduct(TQuarProduct{}).TaxValue, Currency::fromUnits(-1));
}

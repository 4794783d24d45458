/*
 * Gives tests one fully filled TProduct, built afresh at each call and returned by value, so a
 * test may change its copy freely.
 */
#pragma once

// A product with every field set to a value other than a new product's, for tests of copies and conversions.

#include "model/records.h"

using namespace Qt::StringLiterals;

inline TProduct sampleProduct()
{
    TProduct p;
    p.BaseID = 7;
    p.ID = 42;
    p.Marked = true;
    p.Code = 123;
    p.Barcode = u"4600000000008"_s;
    p.Name = u"Хлеб"_s;
    // 4550 kopecks is 45.50, so a conversion that keeps whole units only is noticed.
    p.Price = Currency::fromKopecks(4550);
    p.Section = 3;
    p.TypeCode = 33;
    p.Undivided = false;
    p.TaxSystem = 2;
    p.TaxCode = 1;
    p.Agent = 5;
    p.Marking = true;
    p.TaxValue = Currency::fromUnits(20);
    p.ExcizeValue = Currency::fromKopecks(101);
    p.CustomsDeclaration = u"10702070/010120/0000001"_s;
    p.CountryOfOrigin = u"643"_s;
    p.ProdUnitUZ = 5;
    p.ComitterInnUZ = u"123456789"_s;
    p.UnitOfMeasure = 11;
    p.PartsCount = 4;
    p.PartPrice = Currency::fromKopecks(1200);
    p.ProdUnitKZ = 166;
    p.ProdIcpuUZ = u"10999001001000000"_s;
    // Too large for 32 bits, so a narrowing copy changes it.
    p.ProdPackCodeUZ = 1234567890123LL;
    p.ProdPackNameUZ = u"коробка"_s;
    // The fraction .5 is half a day, which exposes a lost time part.
    p.ProdCheckDateTimeUZ = TDateTime(45000.5);
    p.Blocked = true;
    p.ProdAlc = true;
    p.DMDK = true;
    return p;
}

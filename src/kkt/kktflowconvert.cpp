/*
 * Copies products field by field between the database form, TProduct, and the driver form,
 * TQuarProduct. The copies are written out by hand, so a field added to both types is lost in
 * silence until it is added here in each direction it must travel.
 */
#include "kkt/kktflowconvert.h"

namespace kkt::flow {

// ProdUnitKZ is copied in this direction only; after a round trip through toProduct it has the
// value of a new product.
TQuarProduct toQuarProduct(const TProduct& p)
{
    TQuarProduct q;
    q.Code = p.Code;
    q.Barcode = p.Barcode;
    q.Name = p.Name;
    q.Price = p.Price;
    q.Section = p.Section;
    q.TypeCode = p.TypeCode;
    q.Undivided = p.Undivided;
    q.TaxSystem = p.TaxSystem;
    q.TaxCode = p.TaxCode;
    q.Agent = p.Agent;
    q.Marking = p.Marking;
    q.ExcizeValue = p.ExcizeValue;
    q.CustomsDeclaration = p.CustomsDeclaration;
    q.CountryOfOrigin = p.CountryOfOrigin;
    q.UnitOfMeasure = p.UnitOfMeasure;
    q.PartsCount = p.PartsCount;
    q.PartPrice = p.PartPrice;
    q.ProdUnitKZ = p.ProdUnitKZ;
    q.Blocked = p.Blocked;
    q.ProdAlc = p.ProdAlc;
    q.DMDK = p.DMDK;
    return q;
}

TProduct toProduct(const TQuarProduct& q)
{
    // The fields the driver does not exchange keep the values of a new product.
    TProduct p;
    p.Code = q.Code;
    p.Barcode = q.Barcode;
    p.Name = q.Name;
    p.Price = q.Price;
    p.Section = q.Section;
    p.TypeCode = q.TypeCode;
    p.Undivided = q.Undivided;
    p.TaxSystem = q.TaxSystem;
    p.TaxCode = q.TaxCode;
    p.Agent = q.Agent;
    p.Marking = q.Marking;
    p.ExcizeValue = q.ExcizeValue;
    p.CustomsDeclaration = q.CustomsDeclaration;
    p.CountryOfOrigin = q.CountryOfOrigin;
    p.UnitOfMeasure = q.UnitOfMeasure;
    p.PartsCount = q.PartsCount;
    p.PartPrice = q.PartPrice;
    p.Blocked = q.Blocked;
    p.ProdAlc = q.ProdAlc;
    p.DMDK = q.DMDK;
    return p;
}

TProductCollection toProducts(const TQuarProductCollection& products)
{
    TProductCollection result;
    // The size is known beforehand, so the collection need not grow while it is filled. The order
    // of the products is kept.
    result.reserve(std::size_t(products.Count()));
    for (const TQuarProduct& q : products)
        result.Add(toProduct(q));
    return result;
}

}  // namespace kkt::flow

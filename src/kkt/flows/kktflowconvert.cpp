/*
 * Copies products between the database record and the driver record, in both directions, from one
 * shared table of member-pointer pairs. Each conversion hands that table a lambda that assigns one
 * field, so the two directions cannot drift apart. The collection version converts element by
 * element and keeps the order.
 */
#include "kkt/flows/kktflowconvert.h"

namespace kkt::flow {

namespace {

// The fields the driver exchanges, in record order. The others (tax value, the UZ fields but the KZ unit) never
// reach the driver and come back with the values of a new product.
template <typename F>
void forEachExchangedField(F&& f)
{
    // A pair listed here is copied both ways, so its two members must be assignable to each other;
    // a field left out is dropped silently in both directions.
    f(&TProduct::Code, &TQuarProduct::Code);
    f(&TProduct::Barcode, &TQuarProduct::Barcode);
    f(&TProduct::Name, &TQuarProduct::Name);
    f(&TProduct::Price, &TQuarProduct::Price);
    f(&TProduct::Section, &TQuarProduct::Section);
    f(&TProduct::TypeCode, &TQuarProduct::TypeCode);
    f(&TProduct::Undivided, &TQuarProduct::Undivided);
    f(&TProduct::TaxSystem, &TQuarProduct::TaxSystem);
    f(&TProduct::TaxCode, &TQuarProduct::TaxCode);
    f(&TProduct::Agent, &TQuarProduct::Agent);
    f(&TProduct::Marking, &TQuarProduct::Marking);
    f(&TProduct::ExcizeValue, &TQuarProduct::ExcizeValue);
    f(&TProduct::CustomsDeclaration, &TQuarProduct::CustomsDeclaration);
    f(&TProduct::CountryOfOrigin, &TQuarProduct::CountryOfOrigin);
    f(&TProduct::UnitOfMeasure, &TQuarProduct::UnitOfMeasure);
    f(&TProduct::PartsCount, &TQuarProduct::PartsCount);
    f(&TProduct::PartPrice, &TQuarProduct::PartPrice);
    f(&TProduct::ProdUnitKZ, &TQuarProduct::ProdUnitKZ);
    f(&TProduct::Blocked, &TQuarProduct::Blocked);
    f(&TProduct::ProdAlc, &TQuarProduct::ProdAlc);
    f(&TProduct::DMDK, &TQuarProduct::DMDK);
}

}  // namespace

TQuarProduct toQuarProduct(const TProduct& p)
{
    TQuarProduct q;
    // The lambda is generic because the member pointers differ in type from pair to pair.
    forEachExchangedField([&](auto productField, auto quarField) { q.*quarField = p.*productField; });
    return q;
}

TProduct toProduct(const TQuarProduct& q)
{
    // Starting from newProduct() gives the fields outside the table their values; the copy then
    // overwrites only the listed ones.
    TProduct p = newProduct();
    forEachExchangedField([&](auto productField, auto quarField) { p.*productField = q.*quarField; });
    return p;
}

TProductCollection toProducts(const TQuarProductCollection& products)
{
    TProductCollection result;
    result.reserve(std::size_t(products.Count()));
    for (const TQuarProduct& q : products)
        result.Add(toProduct(q));
    return result;
}

}  // namespace kkt::flow

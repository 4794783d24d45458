#include "kkt/flows/kktflowconvert.h"

namespace kkt::flow {

namespace {

enum class Exchange { Sent, CarriedAlong };

// The fields the two records share, in record order; Sent: the driver receives it, CarriedAlong: only a product
// read back from the driver carries it (with the driver record's new value).
template <typename F>
void forEachSharedField(F&& f)
{
    f(&TProduct::Code, &TQuarProduct::Code, Exchange::Sent);
    f(&TProduct::Barcode, &TQuarProduct::Barcode, Exchange::Sent);
    f(&TProduct::Name, &TQuarProduct::Name, Exchange::Sent);
    f(&TProduct::Price, &TQuarProduct::Price, Exchange::Sent);
    f(&TProduct::Section, &TQuarProduct::Section, Exchange::Sent);
    f(&TProduct::TypeCode, &TQuarProduct::TypeCode, Exchange::Sent);
    f(&TProduct::Undivided, &TQuarProduct::Undivided, Exchange::Sent);
    f(&TProduct::TaxSystem, &TQuarProduct::TaxSystem, Exchange::Sent);
    f(&TProduct::TaxCode, &TQuarProduct::TaxCode, Exchange::Sent);
    f(&TProduct::Agent, &TQuarProduct::Agent, Exchange::Sent);
    f(&TProduct::Marking, &TQuarProduct::Marking, Exchange::Sent);
    f(&TProduct::TaxValue, &TQuarProduct::TaxValue, Exchange::CarriedAlong);
    f(&TProduct::ExcizeValue, &TQuarProduct::ExcizeValue, Exchange::Sent);
    f(&TProduct::CustomsDeclaration, &TQuarProduct::CustomsDeclaration, Exchange::Sent);
    f(&TProduct::CountryOfOrigin, &TQuarProduct::CountryOfOrigin, Exchange::Sent);
    f(&TProduct::ProdUnitUZ, &TQuarProduct::ProdUnitUZ, Exchange::CarriedAlong);
    f(&TProduct::ComitterInnUZ, &TQuarProduct::ComitterInnUZ, Exchange::CarriedAlong);
    f(&TProduct::UnitOfMeasure, &TQuarProduct::UnitOfMeasure, Exchange::Sent);
    f(&TProduct::PartsCount, &TQuarProduct::PartsCount, Exchange::Sent);
    f(&TProduct::PartPrice, &TQuarProduct::PartPrice, Exchange::Sent);
    f(&TProduct::ProdUnitKZ, &TQuarProduct::ProdUnitKZ, Exchange::Sent);
    f(&TProduct::ProdIcpuUZ, &TQuarProduct::ProdIcpuUZ, Exchange::CarriedAlong);
    f(&TProduct::ProdPackCodeUZ, &TQuarProduct::ProdPackCodeUZ, Exchange::CarriedAlong);
    f(&TProduct::ProdPackNameUZ, &TQuarProduct::ProdPackNameUZ, Exchange::CarriedAlong);
    f(&TProduct::ProdCheckDateTimeUZ, &TQuarProduct::ProdCheckDateTimeUZ, Exchange::CarriedAlong);
    f(&TProduct::Blocked, &TQuarProduct::Blocked, Exchange::Sent);
    f(&TProduct::ProdAlc, &TQuarProduct::ProdAlc, Exchange::Sent);
    f(&TProduct::DMDK, &TQuarProduct::DMDK, Exchange::Sent);
}

}  // namespace

TQuarProduct toQuarProduct(const TProduct& p)
{
    TQuarProduct q;
    forEachSharedField([&](auto productField, auto quarField, Exchange exchange) {
        if (exchange == Exchange::Sent)
            q.*quarField = p.*productField;
    });
    return q;
}

TProduct toProduct(const TQuarProduct& q)
{
    TProduct p;
    forEachSharedField([&](auto productField, auto quarField, Exchange) { p.*productField = q.*quarField; });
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

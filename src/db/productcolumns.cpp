/*
 * Keeps one fixed table that ties each product column to its database name, its kind and a number
 * that is nonzero just for text columns, and finds a column in it by name.
 */
#include "db/productcolumns.h"

const std::array<ProductColumnInfo, productColumnCount>& productColumns() {
    using K = ProductColumnKind;
    using C = ProductColumn;
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The rows must match productColumnCount: one too many does not compile, but one
    // too few leaves an empty entry at the end without an error.
    static const std::array<ProductColumnInfo, productColumnCount> columns{{
        {C::BaseId, u"PROD_BASE_ID", K::Integer, 0},
        {C::Id, u"PROD_ID", K::Integer, 0},
        {C::Marked, u"PROD_MARKED", K::Boolean, 0},
        {C::Code, u"PROD_CODE", K::Integer, 0},
        {C::Barcode, u"PROD_BARCODE", K::Text, 250},
        {C::Name, u"PROD_NAME", K::Text, 250},
        {C::Price, u"PROD_PRICE", K::Money, 0},
        {C::Section, u"PROD_SECTION", K::Integer, 0},
        {C::TypeCode, u"PROD_TYPE_CODE", K::Integer, 0},
        {C::Undivided, u"PROD_UNDIVIDED", K::Boolean, 0},
        {C::TaxSystem, u"PROD_TAX_SYSTEM", K::Integer, 0},
        {C::TaxCode, u"PROD_TAX_CODE", K::Integer, 0},
        {C::Agent, u"PROD_AGENT", K::Integer, 0},
        {C::Marking, u"PROD_MARKING", K::Boolean, 0},
        {C::TaxValue, u"PROD_TAX_VALUE", K::Money, 0},
        {C::ExcizeValue, u"PROD_EXCIZE_VALUE", K::Money, 0},
        {C::CustomsDeclaration, u"PROD_CUSTOMS_DECLARATION", K::Text, 80},
        {C::CountryOfOrigin, u"PROD_COUNTRY_OF_ORIGIN", K::Text, 25},
        {C::UnitUz, u"PROD_UNIT_UZ", K::Integer, 0},
        {C::CmtrInnUz, u"PROD_CMTR_INN_UZ", K::Text, 25},
        {C::UnitOfMeasure, u"PROD_UNIT_OF_MEASURE", K::Integer, 0},
        {C::PartsCount, u"PROD_PARTS_COUNT", K::Integer, 0},
        {C::PartPrice, u"PROD_PART_PRICE", K::Money, 0},
        {C::UnitKz, u"PROD_UNIT_KZ", K::Integer, 0},
        {C::IcpuUz, u"PROD_ICPU_UZ", K::Text, 25},
        {C::PackCodeUz, u"PROD_PACK_CODE_UZ", K::Int64, 0},
        {C::PackNameUz, u"PROD_PACK_NAME_UZ", K::Text, 80},
        {C::CheckDtUz, u"PROD_CHECK_DT_UZ", K::DateTime, 0},
        {C::Blocked, u"PROD_BLOCKED", K::Boolean, 0},
        {C::Alc, u"PROD_ALC", K::Boolean, 0},
        {C::Dmdk, u"PROD_DMDK", K::Boolean, 0},
    }};
    return columns;
}

// The match is exact and case-sensitive: "PROD_ID" gives C::Id, "prod_id" gives nullopt. An
// unknown name is not an error here, so the caller has to test the result.
std::optional<ProductColumn> productColumnFromName(QStringView name) {
    for (const ProductColumnInfo& info : productColumns()) {
        if (name == QStringView(info.name))
            return info.column;
    }
    return std::nullopt;
}

#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The columns of table PRODUCTS in their physical order. Their names are the only texts that ever enter product
// SQL as identifiers: sort fields and field names chosen by the program are matched against this list first.
enum class ProductColumn {
    BaseId,
    Id,
    Marked,
    Code,
    Barcode,
    Name,
    Price,
    Section,
    TypeCode,
    Undivided,
    TaxSystem,
    TaxCode,
    Agent,
    Marking,
    TaxValue,
    ExcizeValue,
    CustomsDeclaration,
    CountryOfOrigin,
    UnitUz,
    CmtrInnUz,
    UnitOfMeasure,
    PartsCount,
    PartPrice,
    UnitKz,
    IcpuUz,
    PackCodeUz,
    PackNameUz,
    CheckDtUz,
    Blocked,
    Alc,
    Dmdk,
};

inline constexpr int productColumnCount = int(ProductColumn::Dmdk) + 1;

// How a column's value is written and read as text.
enum class ProductColumnKind { Integer, Int64, Boolean, Money, Text, DateTime };

struct ProductColumnInfo {
    ProductColumn column;
    const char16_t* name;  // PROD_...
    ProductColumnKind kind;
    int width;  // characters for text columns, 0 otherwise
};

const std::array<ProductColumnInfo, productColumnCount>& productColumns();

inline const ProductColumnInfo& productColumnInfo(ProductColumn column) {
    return productColumns()[std::size_t(column)];
}

inline QString productColumnName(ProductColumn column) {
    return QString::fromUtf16(productColumnInfo(column).name);
}

// The column whose name is `name` exactly (upper case, as in the schema); nullopt for any other text.
std::optional<ProductColumn> productColumnFromName(QStringView name);

#pragma once

// Per-column access to TProduct: one table of the product's fields (column name of table PRODUCTS, field name
// of the record, kind, column width and the member itself). The database layer, the files and the command line
// read and write products through it instead of spelling the fields out one by one.

#include "model/records.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <array>
#include <optional>
#include <variant>

// The columns of table PRODUCTS in their physical order.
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

// How a column's value is held: the QVariant types are int, qint64, bool, Currency, QString and TDateTime.
enum class ProductColumnKind { Integer, Int64, Boolean, Money, Text, DateTime };

// The member of TProduct behind a column.
using ProductMember = std::variant<int TProduct::*, qint64 TProduct::*, bool TProduct::*, Currency TProduct::*,
                                   QString TProduct::*, TDateTime TProduct::*>;

struct ProductColumnInfo {
    ProductColumn column;
    const char16_t* name;  // PROD_...
    ProductColumnKind kind;
    int width;              // characters for text columns, 0 otherwise
    const char16_t* field;  // the TProduct field: "Code", "ProdCheckDateTimeUZ", …
    ProductMember member;
};

const std::array<ProductColumnInfo, productColumnCount>& productColumns();

inline const ProductColumnInfo& productColumnInfo(ProductColumn column)
{
    return productColumns()[std::size_t(column)];
}

inline QString productColumnName(ProductColumn column)
{
    return QString::fromUtf16(productColumnInfo(column).name);
}

inline QString productFieldName(ProductColumn column)
{
    return QString::fromUtf16(productColumnInfo(column).field);
}

// The most characters an operator's text of the column may have (the card, the table, group handling): the
// register's own limits where they are narrower than the column (barcode 18 digits, customs declaration 32,
// country code 3), the column width otherwise; 0 for a column that is not text.
int productTextLimit(ProductColumn column);

// The product codes a register accepts.
inline constexpr int productCodeMin = 1;
inline constexpr int productCodeMax = 999'999;

// The column whose name is `name` exactly (upper case, as in the schema); nullopt for any other text.
std::optional<ProductColumn> productColumnFromName(QStringView name);
// The column of the TProduct field `field` ("Code", "Barcode", …); nullopt for any other text.
std::optional<ProductColumn> productColumnFromField(QStringView field);

// The value of a column in its kind's type (money as Currency, the check date as TDateTime).
QVariant productValue(const TProduct& product, ProductColumn column);

// A value given for a column (by the program, from a file or typed on a command line) in the column's type;
// nullopt when it does not fit. Texts are read strictly: integers as an optional sign and digits, money with
// "." or ",", flags as 1/0/true/false, dates as ISO text; nothing is ever read as 0 or empty by default.
std::optional<QVariant> productColumnValue(ProductColumn column, const QVariant& value);

// Sets a column from a value that productColumnValue() accepts; false (product untouched) otherwise.
bool setProductValue(TProduct& product, ProductColumn column, const QVariant& value);

// Typed access: the member when its type is T, nullptr otherwise.
template <typename T>
T* productField(TProduct& product, ProductColumn column)
{
    if (const auto* m = std::get_if<T TProduct::*>(&productColumnInfo(column).member))
        return &(product.*(*m));
    return nullptr;
}

template <typename T>
const T* productField(const TProduct& product, ProductColumn column)
{
    if (const auto* m = std::get_if<T TProduct::*>(&productColumnInfo(column).member))
        return &(product.*(*m));
    return nullptr;
}

/*
 * Maps each product column to a TProduct member through one static table, and reads, converts and
 * writes values by way of it. Text names from the schema or the record are turned into a
 * ProductColumn by scanning the table; from then on the column's number indexes the row directly.
 * Reading wraps the member in a QVariant of its own type. Writing first runs productColumnValue(),
 * which picks its rules by the row's kind, and stores only a value that passed. Nothing here keeps
 * state beyond the constant table.
 */
#include "model/productfields.h"

#include "util/textnumbers.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

// productColumnInfo() indexes this array by the enumerator's number, so the rows must stand in the
// order of ProductColumn; a swapped pair would silently read and write the wrong members. Built on
// the first call and shared afterwards, so references to its rows stay valid.
const std::array<ProductColumnInfo, productColumnCount>& productColumns()
{
    using K = ProductColumnKind;
    using C = ProductColumn;
    using P = TProduct;
    // In each row the kind has to agree with the member's type (Integer with int, Int64 with
    // qint64 and so on), because setProductValue() extracts the converted value as the member's
    // type. A row left out at the end would still compile and leave an empty entry.
    static const std::array<ProductColumnInfo, productColumnCount> columns{{
        {C::BaseId, u"PROD_BASE_ID", K::Integer, 0, u"BaseID", &P::BaseID},
        {C::Id, u"PROD_ID", K::Integer, 0, u"ID", &P::ID},
        {C::Marked, u"PROD_MARKED", K::Boolean, 0, u"Marked", &P::Marked},
        {C::Code, u"PROD_CODE", K::Integer, 0, u"Code", &P::Code},
        {C::Barcode, u"PROD_BARCODE", K::Text, 250, u"Barcode", &P::Barcode},
        {C::Name, u"PROD_NAME", K::Text, 250, u"Name", &P::Name},
        {C::Price, u"PROD_PRICE", K::Money, 0, u"Price", &P::Price},
        {C::Section, u"PROD_SECTION", K::Integer, 0, u"Section", &P::Section},
        {C::TypeCode, u"PROD_TYPE_CODE", K::Integer, 0, u"TypeCode", &P::TypeCode},
        {C::Undivided, u"PROD_UNDIVIDED", K::Boolean, 0, u"Undivided", &P::Undivided},
        {C::TaxSystem, u"PROD_TAX_SYSTEM", K::Integer, 0, u"TaxSystem", &P::TaxSystem},
        {C::TaxCode, u"PROD_TAX_CODE", K::Integer, 0, u"TaxCode", &P::TaxCode},
        {C::Agent, u"PROD_AGENT", K::Integer, 0, u"Agent", &P::Agent},
        {C::Marking, u"PROD_MARKING", K::Boolean, 0, u"Marking", &P::Marking},
        {C::TaxValue, u"PROD_TAX_VALUE", K::Money, 0, u"TaxValue", &P::TaxValue},
        {C::ExcizeValue, u"PROD_EXCIZE_VALUE", K::Money, 0, u"ExcizeValue", &P::ExcizeValue},
        {C::CustomsDeclaration, u"PROD_CUSTOMS_DECLARATION", K::Text, 80, u"CustomsDeclaration",
         &P::CustomsDeclaration},
        {C::CountryOfOrigin, u"PROD_COUNTRY_OF_ORIGIN", K::Text, 25, u"CountryOfOrigin", &P::CountryOfOrigin},
        {C::UnitUz, u"PROD_UNIT_UZ", K::Integer, 0, u"ProdUnitUZ", &P::ProdUnitUZ},
        {C::CmtrInnUz, u"PROD_CMTR_INN_UZ", K::Text, 25, u"ComitterInnUZ", &P::ComitterInnUZ},
        {C::UnitOfMeasure, u"PROD_UNIT_OF_MEASURE", K::Integer, 0, u"UnitOfMeasure", &P::UnitOfMeasure},
        {C::PartsCount, u"PROD_PARTS_COUNT", K::Integer, 0, u"PartsCount", &P::PartsCount},
        {C::PartPrice, u"PROD_PART_PRICE", K::Money, 0, u"PartPrice", &P::PartPrice},
        {C::UnitKz, u"PROD_UNIT_KZ", K::Integer, 0, u"ProdUnitKZ", &P::ProdUnitKZ},
        {C::IcpuUz, u"PROD_ICPU_UZ", K::Text, 25, u"ProdIcpuUZ", &P::ProdIcpuUZ},
        {C::PackCodeUz, u"PROD_PACK_CODE_UZ", K::Int64, 0, u"ProdPackCodeUZ", &P::ProdPackCodeUZ},
        {C::PackNameUz, u"PROD_PACK_NAME_UZ", K::Text, 80, u"ProdPackNameUZ", &P::ProdPackNameUZ},
        {C::CheckDtUz, u"PROD_CHECK_DT_UZ", K::DateTime, 0, u"ProdCheckDateTimeUZ", &P::ProdCheckDateTimeUZ},
        {C::Blocked, u"PROD_BLOCKED", K::Boolean, 0, u"Blocked", &P::Blocked},
        {C::Alc, u"PROD_ALC", K::Boolean, 0, u"ProdAlc", &P::ProdAlc},
        {C::Dmdk, u"PROD_DMDK", K::Boolean, 0, u"DMDK", &P::DMDK},
    }};
    return columns;
}

// Barcode gives 18 although its column holds 250, while Name has no case of its own and gives its
// width, 250. Price also reaches the default and gives 0.
int productTextLimit(ProductColumn column)
{
    switch (column) {
        case ProductColumn::Barcode:
            return 18;
        case ProductColumn::CustomsDeclaration:
            return 32;
        case ProductColumn::CountryOfOrigin:
            return 3;
        default:
            return productColumnInfo(column).width;
    }
}

// The comparison is case-sensitive: "PROD_CODE" finds Code, "prod_code" finds nothing.
std::optional<ProductColumn> productColumnFromName(QStringView name)
{
    for (const ProductColumnInfo& info : productColumns()) {
        if (name == QStringView(info.name))
            return info.column;
    }
    return std::nullopt;
}

// Matches the record's spelling, which can differ from the enumerator: "ProdUnitUZ" finds UnitUz,
// but "UnitUz" finds nothing.
std::optional<ProductColumn> productColumnFromField(QStringView field)
{
    for (const ProductColumnInfo& info : productColumns()) {
        if (field == QStringView(info.field))
            return info.column;
    }
    return std::nullopt;
}

// The visitor is instantiated for each member type, so the variant carries exactly int, qint64,
// bool, Currency, QString or TDateTime. setProductValue() accepts such a value for the same
// column, which lets a field be copied between products.
QVariant productValue(const TProduct& product, ProductColumn column)
{
    return std::visit([&product](auto member) { return QVariant::fromValue(product.*member); },
                      productColumnInfo(column).member);
}

// An invalid QVariant matches no branch of any kind and gives nullopt.
std::optional<QVariant> productColumnValue(ProductColumn column, const QVariant& value)
{
    const ProductColumnInfo& info = productColumnInfo(column);
    const int type = value.metaType().id();
    const bool isText = type == QMetaType::QString;
    // Surrounding blanks are dropped for parsing, so " 12 " reaches the number parser as "12".
    const QString text = isText ? value.toString().trimmed() : QString();
    // Bool and Double are left out on purpose of the branches below: a double is refused for
    // integer and flag columns, even 3.0, and a bool needs its own test.
    const bool isNumber = type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong ||
                          type == QMetaType::ULongLong || type == QMetaType::Short || type == QMetaType::Long;
    switch (info.kind) {
        case ProductColumnKind::Integer:
            if (isText) {
                if (const auto n = textnumbers::parseInt32(text))
                    return QVariant(*n);
                return std::nullopt;
            }
            if (type == QMetaType::Bool)
                return QVariant(value.toBool() ? 1 : 0);
            if (isNumber) {
                bool ok = false;
                const qlonglong n = value.toLongLong(&ok);
                // The range test comes before the narrowing cast: 3000000000 exceeds 2147483647
                // and is refused instead of wrapping.
                if (ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                    return QVariant(int(n));
            }
            return std::nullopt;
        case ProductColumnKind::Int64:
            if (isText) {
                if (const auto n = textnumbers::parseInt64(text))
                    return QVariant::fromValue(*n);
                return std::nullopt;
            }
            // No bool branch here, unlike Integer: true becomes 1 for an int column but is refused
            // for a 64-bit one.
            if (isNumber) {
                bool ok = false;
                const qlonglong n = value.toLongLong(&ok);
                if (ok)
                    return QVariant::fromValue(qint64(n));
            }
            return std::nullopt;
        case ProductColumnKind::Boolean:
            if (type == QMetaType::Bool)
                return value;
            if (isText) {
                if (text == u"1" || text.compare(u"true"_s, Qt::CaseInsensitive) == 0)
                    return QVariant(true);
                if (text == u"0" || text.compare(u"false"_s, Qt::CaseInsensitive) == 0)
                    return QVariant(false);
                return std::nullopt;
            }
            // Numbers are looser than texts: the number 2 counts as true, the text "2" is refused
            // above.
            if (isNumber)
                return QVariant(value.toLongLong() != 0);
            return std::nullopt;
        case ProductColumnKind::Money:
            if (value.metaType() == QMetaType::fromType<Currency>())
                return value;
            if (isText) {
                if (const auto m = Currency::parse(text))
                    return QVariant::fromValue(*m);
                return std::nullopt;
            }
            // Doubles and integers take different Currency conversions, and only the one from
            // double can refuse the value.
            if (type == QMetaType::Double) {
                if (const auto m = Currency::fromDouble(value.toDouble()))
                    return QVariant::fromValue(*m);
                return std::nullopt;
            }
            if (isNumber)
                return QVariant::fromValue(Currency::fromUnits(value.toLongLong()));
            return std::nullopt;
        case ProductColumnKind::Text:
            if (isText)
                return QVariant(value.toString());  // texts keep their blanks
            // Other types pass if Qt can turn them into text, so the number 15 becomes "15"; a
            // null value is refused rather than stored as an empty text. Length plays no part
            // here; productTextLimit() gives the limit.
            if (value.canConvert<QString>() && !value.isNull())
                return QVariant(value.toString());
            return std::nullopt;
        case ProductColumnKind::DateTime:
            if (value.metaType() == QMetaType::fromType<TDateTime>())
                return value;
            if (type == QMetaType::QDateTime)
                return QVariant::fromValue(TDateTime::fromQDateTime(value.toDateTime()));
            if (isText) {
                // A blank text yields a default TDateTime, so a date can be reset from text; any
                // other text must parse as ISO or is refused.
                if (text.isEmpty())
                    return QVariant::fromValue(TDateTime());
                const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
                if (dt.isValid())
                    return QVariant::fromValue(TDateTime::fromQDateTime(dt));
            }
            return std::nullopt;
    }
    // Each case returns by itself; this is reached only by a kind outside the enumeration.
    return std::nullopt;
}

bool setProductValue(TProduct& product, ProductColumn column, const QVariant& value)
{
    // Conversion finishes before the product is touched, so a refused value leaves the old one in
    // place.
    const std::optional<QVariant> typed = productColumnValue(column, value);
    if (!typed)
        return false;
    // decltype of product.*member is a reference type, hence the reference is stripped before T is
    // used to take the value out of the variant.
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(product.*member)>;
            product.*member = typed->template value<T>();
        },
        productColumnInfo(column).member);
    return true;
}

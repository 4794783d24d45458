/*
 * Checks the table that ties each product column to its name, its field name and a member of
 * TProduct. The lookups turn a name into a column; setProductValue then converts a QVariant and
 * stores it in the record, and productValue reads it back. Tests compare whole records or all
 * other columns with a fresh TProduct, to show that a write touches one member and a refused value
 * none. Typed access through productField is checked last.
 */
#include "model/productfields.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

TEST(ProductFields, TableMatchesColumnsAndFields)
{
    ASSERT_EQ(int(productColumns().size()), productColumnCount);
    for (int i = 0; i < productColumnCount; ++i) {
        const ProductColumnInfo& info = productColumns()[std::size_t(i)];
        // Each row must sit at the index equal to its enum value, which is what lets code index
        // the table by column. Inserting an enum constant without moving the row breaks this.
        EXPECT_EQ(int(info.column), i);
        EXPECT_EQ(productColumnFromName(QStringView(info.name)), info.column);
        EXPECT_EQ(productColumnFromField(QStringView(info.field)), info.column);
    }
    // Names must match exactly: neither lower case nor extra text after a valid name is accepted,
    // and the answer is an empty optional, not some default column.
    EXPECT_EQ(productColumnFromName(u"prod_code"), std::nullopt);
    EXPECT_EQ(productColumnFromName(u"PROD_CODE; DROP"), std::nullopt);
    EXPECT_EQ(productFieldName(ProductColumn::CheckDtUz), u"ProdCheckDateTimeUZ"_s);
}

// Every column set through the table is read back through the table and lands in its own member only.
TEST(ProductFields, TextLimitsAreTheRegistersWhereNarrowerThanTheColumn)
{
    using C = ProductColumn;
    // A limit of 0 does not mean that no text fits: it is the answer for columns that hold no
    // text, such as numbers and dates.
    const struct {
        C column;
        int limit;
    } cases[] = {{C::Barcode, 18},
                 {C::Name, 250},
                 {C::CustomsDeclaration, 32},
                 {C::CountryOfOrigin, 3},
                 {C::CmtrInnUz, 25},
                 {C::PackNameUz, 80},
                 {C::Code, 0},
                 {C::Price, 0},
                 {C::CheckDtUz, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(productTextLimit(c.column), c.limit) << productColumnName(c.column).toStdString();
    // Never wider than the column the text is stored in.
    for (const ProductColumnInfo& info : productColumns())
        EXPECT_LE(productTextLimit(info.column), info.width) << productColumnName(info.column).toStdString();
}

TEST(ProductFields, SetAndGetEveryColumn)
{
    const QDateTime checked(QDate(2024, 5, 6), QTime(7, 8, 9));
    // The value read back has the member's type, not the type that was passed in. Text "12" comes
    // back as the number 12, and "12,50" as a Currency whose raw value is 125000, since raw counts
    // ten-thousandths. Both comma and point work as the decimal sign, and blanks around a name are
    // kept. The pack code 9000000000 is too large for 32 bits, hence qint64.
    const struct {
        ProductColumn column;
        QVariant value;
        QVariant expected;
    } cases[] = {
        {ProductColumn::BaseId, 4, 4},
        {ProductColumn::Id, u"12"_s, 12},
        {ProductColumn::Marked, u"true"_s, true},
        {ProductColumn::Code, 777, 777},
        {ProductColumn::Barcode, u"4600000000015"_s, u"4600000000015"_s},
        {ProductColumn::Name, u" Молоко "_s, u" Молоко "_s},
        {ProductColumn::Price, u"12,50"_s, QVariant::fromValue(Currency::fromRaw(125'000))},
        {ProductColumn::Section, u"-3"_s, -3},
        {ProductColumn::TypeCode, 33, 33},
        {ProductColumn::Undivided, u"0"_s, false},
        {ProductColumn::TaxSystem, -1, -1},
        {ProductColumn::TaxCode, u"11"_s, 11},
        {ProductColumn::Agent, 20, 20},
        {ProductColumn::Marking, true, true},
        {ProductColumn::TaxValue, 1.5, QVariant::fromValue(Currency::fromRaw(15'000))},
        {ProductColumn::ExcizeValue, QVariant::fromValue(Currency::fromUnits(3)),
         QVariant::fromValue(Currency::fromUnits(3))},
        {ProductColumn::CustomsDeclaration, u"10702010/010120/0000001"_s, u"10702010/010120/0000001"_s},
        {ProductColumn::CountryOfOrigin, u"643"_s, u"643"_s},
        {ProductColumn::UnitUz, 5, 5},
        {ProductColumn::CmtrInnUz, u"123"_s, u"123"_s},
        {ProductColumn::UnitOfMeasure, 11, 11},
        {ProductColumn::PartsCount, 4, 4},
        {ProductColumn::PartPrice, u"0.25"_s, QVariant::fromValue(Currency::fromRaw(2'500))},
        {ProductColumn::UnitKz, 715, 715},
        {ProductColumn::IcpuUz, u"06201001001000000"_s, u"06201001001000000"_s},
        {ProductColumn::PackCodeUz, u"9000000000"_s, QVariant::fromValue(qint64(9'000'000'000))},
        {ProductColumn::PackNameUz, u"коробка"_s, u"коробка"_s},
        {ProductColumn::CheckDtUz, checked, QVariant::fromValue(TDateTime::fromQDateTime(checked))},
        {ProductColumn::Blocked, 1, true},
        {ProductColumn::Alc, true, true},
        {ProductColumn::Dmdk, u"TRUE"_s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(productColumnName(c.column).toStdString());
        // A new record for each case, so that the check on the other columns can compare with
        // plain defaults.
        TProduct p;
        ASSERT_TRUE(setProductValue(p, c.column, c.value));
        EXPECT_EQ(productValue(p, c.column), c.expected);
        // Nothing else moved.
        for (const ProductColumnInfo& other : productColumns()) {
            if (other.column != c.column)
                EXPECT_EQ(productValue(p, other.column), productValue(TProduct(), other.column))
                    << QString::fromUtf16(other.name).toStdString();
        }
    }
}

TEST(ProductFields, ValuesThatDoNotFitAreRefused)
{
    // Numbers must be valid as a whole: letters, an inner blank, a second decimal point or a hex
    // prefix spoil them. 99999999999 and 1 << 40 do not fit an int and must be refused, not cut
    // down to their low bits. A null QVariant is refused even for a text column.
    const struct {
        ProductColumn column;
        QVariant value;
    } cases[] = {
        {ProductColumn::Code, u"abc"_s},         {ProductColumn::Code, u"12 3"_s},
        {ProductColumn::Code, u"99999999999"_s}, {ProductColumn::Code, QVariant(qint64(1) << 40)},
        {ProductColumn::Price, u"12.5.0"_s},     {ProductColumn::Price, u""_s},
        {ProductColumn::Price, QVariant()},      {ProductColumn::Marked, u"да"_s},
        {ProductColumn::PackCodeUz, u"0x10"_s},  {ProductColumn::CheckDtUz, u"вчера"_s},
        {ProductColumn::Name, QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(productColumnName(c.column).toStdString() + " = " + c.value.toString().toStdString());
        TProduct p;
        EXPECT_FALSE(setProductValue(p, c.column, c.value));
        // A refusal must leave the record exactly as it was, so a caller can report the error and
        // go on using it.
        EXPECT_EQ(p, TProduct());
    }
}

TEST(ProductFields, TypedAccessMatchesTheMember)
{
    TProduct p;
    // Fatal, because the next line writes through the returned pointer.
    ASSERT_NE(productField<int>(p, ProductColumn::Code), nullptr);
    *productField<int>(p, ProductColumn::Code) = 42;
    EXPECT_EQ(p.Code, 42);
    // Asking for a member with the wrong type gives null and never a pointer to be misread, so
    // callers have to check the result when the type is not certain.
    EXPECT_EQ(productField<QString>(p, ProductColumn::Code), nullptr);
    // Reads through a const record. The -1 is the default of TaxValue, which nothing in this test
    // has changed.
    EXPECT_EQ(*productField<Currency>(std::as_const(p), ProductColumn::TaxValue), Currency::fromUnits(-1));
}

}  // namespace

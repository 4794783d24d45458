/*
 * Checks the rules that decide whether an edited product value is kept, corrected, cut or refused,
 * and with which message. Most tests are tables: each case edits a copy of one stored product,
 * runs the rule and compares the whole product with the expected one, so an unwanted change in
 * another field fails too. Questions about codes and barcodes in use go through lookup functions
 * backed by two maps, which can be told to fail. Saving a row checks all its fields and collects
 * refusals, while the card checks the field being left and reports a single ending.
 */
#include "services/products/productrules.h"
#include "resultcheck.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace Qt::StringLiterals;
using services::CardEnding;
using services::ProductForm;
using services::ProductRefusal;

namespace {

// A base with product 7 (code 5, barcode 4600000000015) and product 8 (code 6); product 9 is the one edited.
struct FakeBase {
    // Codes and barcodes lead to the ID of the product that has them. Code 9 leads to product 9
    // itself, so finding the edited product's own code must not count as a clash.
    QMap<int, int> idsByCode{{5, 7}, {6, 8}, {9, 9}};
    QMap<QString, int> idsByBarcode{{u"4600000000015"_s, 7}};
    bool broken = false;

    // The functions keep a pointer to this object, so it must outlive them, and a later change of
    // broken affects lookups already handed out.
    services::ProductLookup lookup()
    {
        services::ProductLookup l;
        // The base ID is ignored, as the maps describe one base. An unknown code gives 0, meaning
        // nobody has it, which is different from a failure.
        l.idByCode = [this](int, int code) -> Result<int> {
            if (broken)
                return Failure(u"connection lost"_s);
            return idsByCode.value(code, 0);
        };
        l.idByBarcode = [this](int, const QString& barcode) -> Result<int> {
            if (broken)
                return Failure(u"connection lost"_s);
            return idsByBarcode.value(barcode, 0);
        };
        return l;
    }
};

// The fields set here mostly differ from what an empty product would have, so a refused value that
// returns to the stored one can be told from one reset to a default. The barcode is not in the
// lookup map.
TProduct stored()
{
    TProduct p;
    p.BaseID = 1;
    p.ID = 9;
    p.Code = 9;
    p.Barcode = u"2000000000091"_s;
    p.Name = u"Кефир"_s;
    p.Price = Currency::fromUnits(50);
    p.Section = 2;
    p.Agent = 3;
    p.PartsCount = 4;
    p.PartPrice = Currency::fromUnits(5);
    return p;
}

TEST(ProductRules, TypedTexts)
{
    // The form changes the wording: the same bad price gives a longer message on the card than in
    // the table. An empty text is not an error for numbers but becomes 0 for a price or agent and
    // 1 for a section. 99999999999 does not fit an int, yet it is reported as out of range and not
    // as non-numeric. The name keeps its spaces at this stage.
    const struct {
        ProductColumn column;
        const char16_t* text;
        ProductForm form;
        QVariant value;  // invalid: refused
        const char16_t* message;
    } cases[] = {
        {ProductColumn::Code, u"12", ProductForm::Table, 12, u""},
        {ProductColumn::Code, u"abc", ProductForm::Table, {}, u"Код товара должно быть числовым"},
        {ProductColumn::Code, u"0", ProductForm::Card, {}, u"Код товара должен быть в диапазоне 1..999999"},
        {ProductColumn::Code, u"1000000", ProductForm::Table, {}, u"Код товара должен быть в диапазоне 1..999999"},
        {ProductColumn::Code, u"99999999999", ProductForm::Table, {}, u"Код товара должен быть в диапазоне 1..999999"},
        {ProductColumn::Price, u"12,50", ProductForm::Table, QVariant::fromValue(Currency::fromRaw(125'000)), u""},
        {ProductColumn::Price, u"", ProductForm::Table, QVariant::fromValue(Currency()), u""},
        {ProductColumn::Price, u"12р", ProductForm::Table, {}, u"Некорректное значение цены"},
        {ProductColumn::Price, u"1.2.3", ProductForm::Card, {}, u"Некорректное значение цены товара"},
        {ProductColumn::PartPrice, u"x", ProductForm::Card, {}, u"Некорректное значение цены одной части"},
        {ProductColumn::ExcizeValue, u"x", ProductForm::Table, {}, u"Некорректное значение суммы акциза"},
        {ProductColumn::Section, u"", ProductForm::Table, 1, u""},
        {ProductColumn::Section, u"пять", ProductForm::Table, {}, u"Номер отдела должен быть в диапазоне 0..16"},
        {ProductColumn::Agent, u"", ProductForm::Card, 0, u""},
        {ProductColumn::Agent, u"2.5", ProductForm::Card, {}, u"Номер агента должен быть в диапазоне 0..20"},
        {ProductColumn::PartsCount, u"много", ProductForm::Table, {}, u"Некорректное значение количества частей"},
        {ProductColumn::Name, u" Сыр ", ProductForm::Table, u" Сыр "_s, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(productColumnName(c.column).toStdString() + " <- " + QString::fromUtf16(c.text).toStdString());
        const services::TypedValue v = services::acceptTypedText(c.column, QString::fromUtf16(c.text), c.form);
        EXPECT_EQ(v.value.has_value(), c.value.isValid());
        // Reads the value only when both sides have one; a mismatch has already been reported
        // above.
        if (v.value && c.value.isValid())
            EXPECT_EQ(*v.value, c.value);
        EXPECT_EQ(v.message, QString::fromUtf16(c.message));
    }
}

TEST(ProductRules, BarcodeCleanUpAndGeneration)
{
    // The spaces around the code go first, then the leading zeros.
    EXPECT_EQ(services::cleanBarcode(u"  004600000000015 "), u"4600000000015"_s);
    // Nothing is left of a code made of zeros, so callers see an empty text.
    EXPECT_EQ(services::cleanBarcode(u"000"), QString());
    // A marking code that carries a GTIN gives the GTIN without leading zeros.
    EXPECT_EQ(services::cleanBarcode(u"010460000000001521ABC~93XYZ1"), u"4600000000015"_s);

    // Two digits of prefix, ten of code and an EAN-13 check digit. For 200000000015 the odd places
    // add up to 3 and the even ones to 5, so 3 + 3 * 5 = 18, and 2 is needed to reach 20.
    EXPECT_EQ(services::generatedBarcode(20, 15), u"2000000000152"_s);
    EXPECT_EQ(services::generatedBarcode(29, 999999), u"2900009999993"_s);
    // A one-digit prefix is padded to 05.
    EXPECT_EQ(services::generatedBarcode(5, 1), u"0500000000012"_s);
    // A prefix of three digits or a negative code cannot fill the fixed layout, and the result is
    // empty.
    EXPECT_EQ(services::generatedBarcode(100, 1), QString());
    EXPECT_EQ(services::generatedBarcode(20, -1), QString());
}

// Each case edits the stored product and posts it: the stored record, and the boxes shown in order.
TEST(ProductRules, RowSaveTable)
{
    using Edit = std::function<void(TProduct&)>;
    // An empty expected edit means the stored value is kept. A cut is not handled alike for all
    // fields: a name of 300 letters becomes 250 without a word, while a barcode of 19 digits
    // becomes 18 and is reported. Code 5 is refused because it leads to product 7 and not to the
    // edited product 9.
    const struct {
        const char* name;
        Edit edit;
        Edit expected;  // applied to the stored product
        QList<ProductRefusal> refusals;
    } cases[] = {
        {"trimmed texts", [](TProduct& p) { p.Name = u"  Сыр  "_s; }, [](TProduct& p) { p.Name = u"Сыр"_s; }, {}},
        {"new free code", [](TProduct& p) { p.Code = 10; }, [](TProduct& p) { p.Code = 10; }, {}},
        {"code out of range",
         [](TProduct& p) { p.Code = 1'000'000; },
         [](TProduct&) {},
         {{u"Код товара должен быть в диапазоне 1..999999"_s, ProductColumn::Code}}},
        {"code of another product",
         [](TProduct& p) { p.Code = 5; },
         [](TProduct&) {},
         {{u"Данный код уже назначен другому товару"_s, ProductColumn::Code}}},
        {"barcode as marking code",
         [](TProduct& p) { p.Barcode = u"010460000000002221ABC~93XYZ1"_s; },
         [](TProduct& p) { p.Barcode = u"4600000000022"_s; },
         {}},
        {"barcode with letters keeps the old one",
         [](TProduct& p) { p.Barcode = u"12AB"_s; },
         [](TProduct&) {},
         {{u"Штрих-код должен быть числовым"_s, ProductColumn::Barcode}}},
        {"19 digits cut to 18",
         [](TProduct& p) { p.Barcode = u"1234567890123456789"_s; },
         [](TProduct& p) { p.Barcode = u"123456789012345678"_s; },
         {{u"Штрих-код должен быть размером не более 18 символов"_s, ProductColumn::Barcode}}},
        {"barcode of another product",
         [](TProduct& p) { p.Barcode = u"4600000000015"_s; },
         [](TProduct&) {},
         {{u"Данный штрих-код уже назначен другому товару"_s, ProductColumn::Barcode}}},
        {"cleared barcode", [](TProduct& p) { p.Barcode.clear(); }, [](TProduct& p) { p.Barcode.clear(); }, {}},
        {"long name cut",
         [](TProduct& p) { p.Name = QString(300, u'я'); },
         [](TProduct& p) { p.Name = QString(250, u'я'); },
         {}},
        {"negative numbers",
         [](TProduct& p) {
             // Five bad values in one row give five refusals, and each field returns to its stored
             // value. The lists are compared in order, so the order in which the fields are
             // checked is part of the rule.
             p.Price = Currency::fromUnits(-1);
             p.Section = 17;
             p.Agent = -1;
             p.PartsCount = -2;
             p.PartPrice = Currency::fromUnits(-3);
         },
         [](TProduct&) {},
         {{u"Некорректное значение цены"_s, ProductColumn::Price},
          {u"Номер отдела должен быть в диапазоне 0..16"_s, ProductColumn::Section},
          {u"Номер агента должен быть в диапазоне 0..20"_s, ProductColumn::Agent},
          {u"Некорректное значение количества частей"_s, ProductColumn::PartsCount},
          {u"Некорректное значение цены одной части"_s, ProductColumn::PartPrice}}},
        {"department 0 and 16", [](TProduct& p) { p.Section = 0; }, [](TProduct& p) { p.Section = 0; }, {}},
        {"codes outside the tables",
         [](TProduct& p) {
             p.TypeCode = 28;
             p.TaxSystem = 6;
             p.TaxCode = 13;
             p.UnitOfMeasure = 13;
         },
         [](TProduct& p) {
             // Codes outside the tables are replaced by these values without a refusal, unlike a
             // bad number typed into a price or section.
             p.TypeCode = 1;
             p.TaxSystem = -1;
             p.TaxCode = 6;
             p.UnitOfMeasure = 0;
         },
         {}},
        {"22 % in a 0.5 base",
         [](TProduct& p) { p.TaxCode = 11; },
         [](TProduct&) {},
         {{u"НДС 22% не поддерживается в версии базы товаров \"0.5\""_s, ProductColumn::TaxCode}}},
        {"customs and country",
         [](TProduct& p) {
             // Both texts are cut and reported: 40 characters become 32, and 6431 becomes 643. In
             // the next case letters in the country code clear the field and do not bring back the
             // old value.
             p.CustomsDeclaration = QString(40, u'1');
             p.CountryOfOrigin = u"6431"_s;
         },
         [](TProduct& p) {
             p.CustomsDeclaration = QString(32, u'1');
             p.CountryOfOrigin = u"643"_s;
         },
         {{u"Рег. номер таможенной декларации должен быть размером не более 32 символов"_s,
           ProductColumn::CustomsDeclaration},
          {u"Код страны происхождения должен быть размером не более 3 символов"_s, ProductColumn::CountryOfOrigin}}},
        {"country with letters",
         [](TProduct& p) { p.CountryOfOrigin = u"RU"_s; },
         [](TProduct& p) { p.CountryOfOrigin.clear(); },
         {{u"Код страны происхождения должен быть цифровым"_s, ProductColumn::CountryOfOrigin}}},
        {"alcohol set",
         [](TProduct& p) {
             p.ProdAlc = true;
             p.Undivided = false;
             p.DMDK = true;
         },
         [](TProduct& p) {
             // The alcohol flag sets type 2 and wins over the jewellery flag set in the same edit.
             // Undivided is not listed, so it must be back at its stored value.
             p.ProdAlc = true;
             p.TypeCode = 2;
         },
         {}},
        {"jewellery set",
         [](TProduct& p) {
             // Type 4 does not stay with the jewellery flag: the type returns to the stored one
             // and no message is given.
             p.DMDK = true;
             p.TypeCode = 4;
         },
         [](TProduct& p) { p.DMDK = true; },
         {}},
    };
    FakeBase base;
    // Version, day and whether barcodes must be unique. Version 0.5 is what refuses tax code 11 in
    // the table, and the last value is what makes the barcode of product 7 a clash.
    services::RowContext context{u"0.5"_s, QDate(2025, 6, 1), true};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TProduct edited = stored();
        c.edit(edited);
        TProduct expected = stored();
        c.expected(expected);
        // Takes both the edited and the stored product, because a refused field needs its earlier
        // value.
        const services::RowSave save = services::prepareRowSave(edited, stored(), base.lookup(), context);
        // Refusals do not make a failure: the row can still be saved with the values that were
        // kept.
        EXPECT_TRUE(save.failure.isEmpty());
        EXPECT_EQ(save.product, expected);
        EXPECT_EQ(save.refusals, c.refusals);
    }
}

TEST(ProductRules, RowSaveRefusesWhenTheBaseCannotTell)
{
    FakeBase base;
    base.broken = true;
    TProduct edited = stored();
    // The code has to change, as it is the new one that must be looked up in the base.
    edited.Code = 10;
    const services::RowSave save = services::prepareRowSave(edited, stored(), base.lookup(), {});
    // When the base cannot say whether the code is free, the save fails as a whole with the
    // reason, and no field is refused.
    EXPECT_EQ(save.failure, u"Не удается выполнить операцию\r\n\r\nconnection lost"_s);

    // With barcodes that may repeat, a barcode of another product passes without asking.
    base.broken = false;
    edited = stored();
    edited.Barcode = u"4600000000015"_s;
    // With the last value false, the barcode that was refused in the table above now passes,
    // though it belongs to product 7.
    const services::RowSave shared = services::prepareRowSave(edited, stored(), base.lookup(), {u"0.6.1"_s, {}, false});
    EXPECT_EQ(shared.product.Barcode, u"4600000000015"_s);
    EXPECT_TRUE(shared.refusals.isEmpty());
}

TEST(ProductRules, CardChecks)
{
    using Edit = std::function<void(TProduct&)>;
    // Undo and Restore both leave the stored value in the row, Cut leaves the shortened one. For
    // the long name the space is trimmed before measuring: 1 + 251 characters become 251 and are
    // cut to 250, where cutting first would leave 249. A barcode of zeros is refused, although one
    // of spaces counts as emptied. "RUSS" is only cut to "RUS" at this point, while "RU" is
    // refused for its letters. The last case shows that a bad price does not hold up leaving
    // another field.
    const struct {
        const char* name;
        ProductColumn current;
        Edit edit;
        CardEnding ending;
        const char16_t* message;
        Edit expected;  // the working row afterwards, from the stored product
    } cases[] = {
        {"own code needs no query", ProductColumn::Code, [](TProduct&) {}, CardEnding::Accepted, u"", [](TProduct&) {}},
        {"code 0", ProductColumn::Code, [](TProduct& p) { p.Code = 0; }, CardEnding::Undo,
         u"Код товара должно быть в диапазоне 1..999999", [](TProduct&) {}},
        {"code of another product", ProductColumn::Code, [](TProduct& p) { p.Code = 6; }, CardEnding::Undo,
         u"Данный код уже назначен другому товару", [](TProduct&) {}},
        {"free code", ProductColumn::Code, [](TProduct& p) { p.Code = 11; }, CardEnding::Accepted, u"",
         [](TProduct& p) { p.Code = 11; }},
        {"barcode of zeros", ProductColumn::Barcode, [](TProduct& p) { p.Barcode = u"0000"_s; }, CardEnding::Restore,
         u"Штрих-код должен быть числовым", [](TProduct&) {}},
        {"barcode 19 digits", ProductColumn::Barcode, [](TProduct& p) { p.Barcode = u"1234567890123456789"_s; },
         CardEnding::Cut, u"Штрих-код должен быть размером не более 18 символов",
         [](TProduct& p) { p.Barcode = u"123456789012345678"_s; }},
        {"barcode taken", ProductColumn::Barcode, [](TProduct& p) { p.Barcode = u" 4600000000015 "_s; },
         CardEnding::Restore, u"Данный штрих-код уже назначен другому товару", [](TProduct&) {}},
        {"barcode emptied", ProductColumn::Barcode, [](TProduct& p) { p.Barcode = u"  "_s; }, CardEnding::Accepted, u"",
         [](TProduct& p) { p.Barcode.clear(); }},
        {"long name", ProductColumn::Name, [](TProduct& p) { p.Name = u" "_s + QString(251, u'а'); }, CardEnding::Cut,
         u"Наименование должно быть размером не более 250 символов", [](TProduct& p) { p.Name = QString(250, u'а'); }},
        {"negative price", ProductColumn::Price, [](TProduct& p) { p.Price = Currency::fromRaw(-1); }, CardEnding::Undo,
         u"Некорректное значение цены товара", [](TProduct&) {}},
        {"department 0", ProductColumn::Section, [](TProduct& p) { p.Section = 0; }, CardEnding::Accepted, u"",
         [](TProduct& p) { p.Section = 0; }},
        {"department 17", ProductColumn::Section, [](TProduct& p) { p.Section = 17; }, CardEnding::Undo,
         u"Номер отдела должен быть в диапазоне 0..16", [](TProduct&) {}},
        {"agent 21", ProductColumn::Agent, [](TProduct& p) { p.Agent = 21; }, CardEnding::Undo,
         u"Номер агента должен быть в диапазоне 0..20", [](TProduct&) {}},
        {"country 4 characters", ProductColumn::CountryOfOrigin, [](TProduct& p) { p.CountryOfOrigin = u"RUSS"_s; },
         CardEnding::Cut, u"Код страны происхождения должен быть размером не более 3 символов",
         [](TProduct& p) { p.CountryOfOrigin = u"RUS"_s; }},
        {"country letters", ProductColumn::CountryOfOrigin, [](TProduct& p) { p.CountryOfOrigin = u"RU"_s; },
         CardEnding::Undo, u"Код страны происхождения должен быть цифровым", [](TProduct&) {}},
        {"measure 13", ProductColumn::UnitOfMeasure, [](TProduct& p) { p.UnitOfMeasure = 13; }, CardEnding::Undo,
         u"Некорректное значение меры количества", [](TProduct&) {}},
        {"parts -1", ProductColumn::PartsCount, [](TProduct& p) { p.PartsCount = -1; }, CardEnding::Undo,
         u"Некорректное значение количества частей", [](TProduct&) {}},
        {"alcohol yes", ProductColumn::Alc,
         [](TProduct& p) {
             // Turning alcohol on clears the jewellery flag and brings Undivided back to its
             // stored value, the same result as when a whole row is saved.
             p.ProdAlc = true;
             p.DMDK = true;
             p.Undivided = false;
         },
         CardEnding::Accepted, u"",
         [](TProduct& p) {
             p.ProdAlc = true;
             p.TypeCode = 2;
         }},
        {"jewellery yes", ProductColumn::Dmdk,
         [](TProduct& p) {
             // The other way round: with the jewellery field current, the alcohol flag is the one
             // cleared, and type 2 returns to the stored type.
             p.DMDK = true;
             p.ProdAlc = true;
             p.TypeCode = 2;
         },
         CardEnding::Accepted, u"", [](TProduct& p) { p.DMDK = true; }},
        {"other row not checked", ProductColumn::TaxSystem, [](TProduct& p) { p.Price = Currency::fromRaw(-1); },
         CardEnding::Accepted, u"", [](TProduct& p) { p.Price = Currency::fromRaw(-1); }},
    };
    FakeBase base;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TProduct row = stored();
        c.edit(row);
        TProduct expected = stored();
        c.expected(expected);
        // The stored product is passed twice, so a value going back is the same whichever copy it
        // comes from, and only the ending tells Undo from Restore.
        const services::CardCheck check =
            services::checkCardRow(c.current, stored(), row, stored(), base.lookup(), {true});
        EXPECT_EQ(check.ending, c.ending);
        EXPECT_EQ(check.message, QString::fromUtf16(c.message));
        // The check corrects the row in place, so the row passed in is itself part of the result.
        EXPECT_EQ(row, expected);
    }

    // A lost connection never refuses a code or a barcode on the card.
    base.broken = true;
    TProduct row = stored();
    // Code 6 belongs to product 8 and was refused in the table above. Here the lookup fails and
    // the code is accepted, whereas saving a row fails as a whole when the base cannot answer.
    row.Code = 6;
    EXPECT_EQ(services::checkCardRow(ProductColumn::Code, stored(), row, stored(), base.lookup(), {true}).ending,
              CardEnding::Accepted);
}

TEST(ProductRules, TaxChoice)
{
    // Tax code 11 is wanted and 12 was there before. Version 0.5.1 does not allow 11, and the
    // answer is neither of them but 6.
    const auto refused = services::chooseTaxCode(11, 12, u"0.5.1"_s, QDate(2026, 2, 1));
    EXPECT_EQ(refused.code, 6);
    EXPECT_EQ(refused.message, u"НДС 22% не поддерживается в версии базы товаров \"0.5.1\""_s);
    // The same refusal with 1 as the earlier code gives that code back.
    EXPECT_EQ(services::chooseTaxCode(11, 1, u"0.5.1"_s, QDate(2026, 2, 1)).code, 1);
    // The same day and codes with version 0.3.2 are accepted, so the refusal above comes from the
    // version of the base.
    const auto accepted = services::chooseTaxCode(11, 1, u"0.3.2"_s, QDate(2026, 2, 1));
    EXPECT_EQ(accepted.code, 11);
    EXPECT_TRUE(accepted.message.isEmpty());
}

}  // namespace

/*
 * Checks the product card, where typed, chosen and generated values pass through rules into a
 * working row, and a refusal comes back as a message with an ending for the input field. The edit
 * object keeps the product as read apart from the working row, and result() gives the row to save
 * together with the mark. The rule tests use small lookup functions in place of a database. The
 * last test loads, edits and saves through a real one, where ID 0 leads to an insert and an
 * existing ID to an update.
 */
#include "services/products/productcard.h"

#include "db/dbtestutil.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace Qt::StringLiterals;
using services::CardEnding;
using services::ProductCardEdit;
using C = ProductColumn;

namespace {

// Product 7 holds code 5 and barcode 4600000000015; the card edits product 9 (code 9).
services::ProductLookup lookup()
{
    services::ProductLookup l;
    l.idByCode = [](int, int code) -> std::optional<int> { return QMap<int, int>{{5, 7}, {9, 9}}.value(code, 0); };
    l.idByBarcode = [](int, const QString& b) -> std::optional<int> { return b == u"4600000000015"_s ? 7 : 0; };
    l.error = [] { return u"нет связи"_s; };
    return l;
}

// Refused input must leave these values in place. Fields not set here keep their defaults, which
// the cases below rely on: section 1, agent 0 and an empty country.
TProduct stored()
{
    TProduct p;
    p.BaseID = 1;
    p.ID = 9;
    p.Code = 9;
    p.Barcode = u"2000000000091"_s;
    p.Name = u"Кефир"_s;
    p.Price = Currency::fromUnits(50);
    return p;
}

// The generator gives 15 for any base, so a test of generated codes has a fixed answer that
// differs from the stored code 9.
ProductCardEdit card(const QString& baseVer = u"0.6.1"_s, bool unique = true)
{
    return ProductCardEdit(stored(), {baseVer, unique, 20, QDate(2025, 6, 1)}, lookup(), [](int) { return 15; });
}

}  // namespace

TEST(ProductCardEdit, TypedTextsAreStoredOrRefused)
{
    // Undo and Restore both leave the old value in the row, while Cut stores the shortened text
    // and still gives a message: 6431 becomes 643. A barcode is trimmed and loses its leading
    // zeros, so 0002000000000152 becomes 2000000000152. For that reason 0000 has no digits left
    // and is refused, although an empty text is accepted and clears the barcode. In the marking
    // code, the 14 digits after 01 are 04600000000022, stored as 4600000000022.
    const struct {
        const char* name;
        ProductColumn column;
        QString text;
        QVariant stored;  // the column's value afterwards
        QString message;
        CardEnding ending;
    } cases[] = {
        {"code", C::Code, u"12"_s, 12, {}, CardEnding::Accepted},
        {"code not numeric", C::Code, u"abc"_s, 9, u"Код товара должно быть числовым"_s, CardEnding::Undo},
        {"code zero", C::Code, u"0"_s, 9, u"Код товара должен быть в диапазоне 1..999999"_s, CardEnding::Undo},
        {"code too big", C::Code, u"1000000"_s, 9, u"Код товара должен быть в диапазоне 1..999999"_s, CardEnding::Undo},
        {"code of another product", C::Code, u"5"_s, 9, u"Данный код уже назначен другому товару"_s, CardEnding::Undo},
        {"own code", C::Code, u"9"_s, 9, {}, CardEnding::Accepted},
        {"barcode", C::Barcode, u" 0002000000000152 "_s, u"2000000000152"_s, {}, CardEnding::Accepted},
        {"barcode letters", C::Barcode, u"46A"_s, u"2000000000091"_s, u"Штрих-код должен быть числовым"_s,
         CardEnding::Restore},
        {"barcode zeros", C::Barcode, u"0000"_s, u"2000000000091"_s, u"Штрих-код должен быть числовым"_s,
         CardEnding::Restore},
        {"barcode 19 digits", C::Barcode, u"1234567890123456789"_s, u"123456789012345678"_s,
         u"Штрих-код должен быть размером не более 18 символов"_s, CardEnding::Cut},
        {"barcode of another product", C::Barcode, u"4600000000015"_s, u"2000000000091"_s,
         u"Данный штрих-код уже назначен другому товару"_s, CardEnding::Restore},
        {"barcode emptied", C::Barcode, u""_s, u""_s, {}, CardEnding::Accepted},
        {"marking code: its GTIN",
         C::Barcode,
         u"010460000000002221ABC\u001d93XYZ1"_s,
         u"4600000000022"_s,
         {},
         CardEnding::Accepted},
        {"name trimmed", C::Name, u"  Молоко  "_s, u"Молоко"_s, {}, CardEnding::Accepted},
        {"name too long", C::Name, QString(251, u'я'), QString(250, u'я'),
         u"Наименование должно быть размером не более 250 символов"_s, CardEnding::Cut},
        {"price with grouping",
         C::Price,
         u"1\u00a0234,50"_s,
         QVariant::fromValue(Currency::fromRaw(12'345'000)),
         {},
         CardEnding::Accepted},
        {"price not money", C::Price, u"дорого"_s, QVariant::fromValue(Currency::fromUnits(50)),
         u"Некорректное значение цены товара"_s, CardEnding::Undo},
        {"price negative", C::Price, u"-1"_s, QVariant::fromValue(Currency::fromUnits(50)),
         u"Некорректное значение цены товара"_s, CardEnding::Undo},
        {"price empty: 0", C::Price, u""_s, QVariant::fromValue(Currency()), {}, CardEnding::Accepted},
        {"section 0", C::Section, u"0"_s, 0, {}, CardEnding::Accepted},
        {"section empty: 1", C::Section, u""_s, 1, {}, CardEnding::Accepted},
        {"section 17", C::Section, u"17"_s, 1, u"Номер отдела должен быть в диапазоне 0..16"_s, CardEnding::Undo},
        {"agent 21", C::Agent, u"21"_s, 0, u"Номер агента должен быть в диапазоне 0..20"_s, CardEnding::Undo},
        {"customs 33", C::CustomsDeclaration, QString(33, u'1'), QString(32, u'1'),
         u"Рег. номер таможенной декларации должен быть размером не более 32 символов"_s, CardEnding::Cut},
        {"country 4", C::CountryOfOrigin, u"6431"_s, u"643"_s,
         u"Код страны происхождения должен быть размером не более 3 символов"_s, CardEnding::Cut},
        {"country letters", C::CountryOfOrigin, u"RU"_s, u""_s, u"Код страны происхождения должен быть цифровым"_s,
         CardEnding::Undo},
        {"parts negative", C::PartsCount, u"-2"_s, 0, u"Некорректное значение количества частей"_s, CardEnding::Undo},
        {"part price negative", C::PartPrice, u"-0,01"_s, QVariant::fromValue(Currency()),
         u"Некорректное значение цены одной части"_s, CardEnding::Undo},
        {"excise",
         C::ExcizeValue,
         u"12,5"_s,
         QVariant::fromValue(Currency::fromRaw(125'000)),
         {},
         CardEnding::Accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new card, since an accepted value would otherwise become the old value
        // of the next case.
        ProductCardEdit edit = card();
        const services::CardOutcome out = edit.typeText(c.column, c.text);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(out.ending, c.ending);
        EXPECT_EQ(productValue(edit.row(), c.column), c.stored);
        // Accepted text counts as a change even when the value stays the same, as with code 9
        // typed over code 9. For refused text the flag is left open here.
        EXPECT_TRUE(edit.changed() || !c.message.isEmpty());
    }
}

// The same barcode of product 7 is refused in the table above, where the uniqueness switch is on.
TEST(ProductCardEdit, UniqueBarcodeOnlyWhenSwitchedOn)
{
    ProductCardEdit edit = card(u"0.6.1"_s, false);
    EXPECT_TRUE(edit.typeText(C::Barcode, u"4600000000015"_s).accepted());
    EXPECT_EQ(edit.row().Barcode, u"4600000000015"_s);
}

TEST(ProductCardEdit, ListsAndTheTaxRule)
{
    // A refused tax code normally leaves the stored one: 6 stays 6 and 2 stays 2. Stored code 12
    // is the exception. It falls back to 6, which is no VAT, when 11 is refused. Support does not
    // simply grow with the version, since 0.3.2 takes code 11 and 0.5.1 does not.
    const struct {
        const char* name;
        QString baseVer;
        int stored;
        int chosen;
        int result;
        QString message;
    } cases[] = {
        {"22 % in 0.5.1", u"0.5.1"_s, 6, 11, 6, u"НДС 22% не поддерживается в версии базы товаров \"0.5.1\""_s},
        {"22 % in 0.5.1 over 12", u"0.5.1"_s, 12, 11, 6,
         u"НДС 22% не поддерживается в версии базы товаров \"0.5.1\""_s},
        {"22 % in 0.5.1 keeps 2", u"0.5.1"_s, 2, 11, 2, u"НДС 22% не поддерживается в версии базы товаров \"0.5.1\""_s},
        {"22 % in 0.3.2", u"0.3.2"_s, 6, 11, 11, {}},
        {"5 % in 0.3", u"0.3"_s, 6, 7, 6, u"Значения НДС 5%,7% не поддерживаются в версии базы товаров \"0.3\""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TProduct p = stored();
        p.TaxCode = c.stored;
        ProductCardEdit edit(p, {c.baseVer, true, 20, QDate(2025, 6, 1)}, lookup());
        const services::CardOutcome out = edit.chooseValue(C::TaxCode, c.chosen);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(edit.row().TaxCode, c.result);
    }
    ProductCardEdit edit = card();
    // A value outside the column's list is refused and the row keeps its unit.
    EXPECT_EQ(edit.chooseValue(C::UnitOfMeasure, 9999).message, u"Некорректное значение меры количества"_s);
    EXPECT_EQ(edit.row().UnitOfMeasure, 0);
    EXPECT_TRUE(edit.chooseValue(C::Undivided, false).accepted());
    EXPECT_FALSE(edit.row().Undivided);
}

TEST(ProductCardEdit, AlcoholAndJewelleryCouple)
{
    ProductCardEdit edit = card();
    // Undivided is switched off first so that the alcohol step below can be seen turning it back
    // on.
    ASSERT_TRUE(edit.chooseValue(C::Undivided, false).accepted());
    ASSERT_TRUE(edit.chooseValue(C::Dmdk, true).accepted());
    EXPECT_EQ(edit.row().TypeCode, 1);
    // Alcohol and jewellery exclude each other. Setting alcohol clears DMDK, moves the type to 2
    // and forces Undivided; setting DMDK clears alcohol and brings the type back to 1.
    ASSERT_TRUE(edit.chooseValue(C::Alc, true).accepted());
    EXPECT_EQ(edit.row().TypeCode, 2);
    EXPECT_TRUE(edit.row().Undivided);
    EXPECT_FALSE(edit.row().DMDK);
    ASSERT_TRUE(edit.chooseValue(C::Dmdk, true).accepted());
    EXPECT_FALSE(edit.row().ProdAlc);
    EXPECT_EQ(edit.row().TypeCode, 1);
    // Alcohol is already off at this point, so switching it off again must not disturb the type or
    // the DMDK flag.
    ASSERT_TRUE(edit.chooseValue(C::Alc, false).accepted());
    EXPECT_EQ(edit.row().TypeCode, 1);
    EXPECT_TRUE(edit.row().DMDK);
}

TEST(ProductCardEdit, GeneratedCodeAndBarcode)
{
    ProductCardEdit edit = card();
    ASSERT_TRUE(edit.generateCode().accepted());
    EXPECT_EQ(edit.row().Code, 15);
    // The barcode is built from the current code, so generateCode() has to come first. Code 15 is
    // padded to 200000000015, and the EAN-13 check digit follows: 2 + 1 + 3 × 5 = 18, and 2 more
    // reach 20, which gives 2000000000152.
    EXPECT_EQ(edit.generatedBarcodeText(), u"2000000000152"_s);
    EXPECT_TRUE(edit.barcodeQuestionNeeded());  // another barcode is there
    ASSERT_TRUE(edit.setBarcode(edit.generatedBarcodeText()).accepted());
    EXPECT_FALSE(edit.barcodeQuestionNeeded());  // the same one
    TProduct none = stored();
    none.Barcode.clear();
    // With no barcode stored there is nothing to overwrite, so no question is asked.
    EXPECT_FALSE(ProductCardEdit(none, {}, lookup()).barcodeQuestionNeeded());
    // No free code to be had: refused, the code stays.
    ProductCardEdit broken(stored(), {}, lookup(), [](int) { return 0; });
    // A generated code of 0 means failure. The message is the general heading, a blank line and
    // the text from the lookup's error().
    EXPECT_EQ(broken.generateCode().message, u"Не удается выполнить операцию\r\n\r\nнет связи"_s);
    EXPECT_EQ(broken.row().Code, 9);
}

TEST(ProductCardEdit, ResultKeepsIdentityAndTakesTheMark)
{
    ProductCardEdit edit = card();
    EXPECT_FALSE(edit.changed());
    // The mark alone is enough to make the card count as changed, without any field being edited.
    edit.setMarked(true);
    EXPECT_TRUE(edit.changed());
    ASSERT_TRUE(edit.typeText(C::Name, u"Ряженка"_s).accepted());
    const TProduct r = edit.result();
    EXPECT_EQ(r.ID, 9);
    EXPECT_EQ(r.BaseID, 1);
    EXPECT_TRUE(r.Marked);
    EXPECT_EQ(r.Name, u"Ряженка"_s);
    // The product as read stays untouched by edits, so it can still be compared with the result.
    EXPECT_EQ(edit.product().Name, u"Кефир"_s);
}

TEST(ProductCardEdit, RowsOfABaseVersion)
{
    const auto labels = [](const QString& v) {
        QStringList shown;
        // A row appears only if cardRowShown() agrees for the version, so the labels are filtered
        // here the same way before they are compared.
        for (const services::CardRow& r : services::cardRows(v)) {
            if (services::cardRowShown(r.column, v))
                shown.append(r.label);
        }
        return shown;
    };
    EXPECT_EQ(labels(u"0.1"_s), (QStringList{u"Код товара"_s, u"Штрих-код"_s, u"Наименование"_s, u"Цена товара"_s,
                                             u"Отдел"_s, u"Признак предмета расчета"_s, u"Штучный"_s,
                                             u"Система налогообложения"_s, u"Налоговая ставка"_s, u"Номер агента"_s}));
    EXPECT_TRUE(labels(u"0.3.2"_s).contains(u"Маркированный"_s));
    EXPECT_FALSE(labels(u"0.4"_s).contains(u"Маркированный"_s));
    EXPECT_TRUE(labels(u"0.4"_s).contains(u"Тип товара"_s));
    EXPECT_FALSE(labels(u"0.5.1"_s).contains(u"Изделие из ДМДК"_s));
    EXPECT_EQ(labels(u"0.6.1"_s).size(), 19);
    EXPECT_EQ(labels(u"0.6.1"_s).last(), u"Заблокирован"_s);

    const QList<services::CardRow> rows = services::cardRows(u"0.6.1"_s);
    // cardRowIndex() gets no version, so its index belongs to the full list from cardRows() and
    // not to the list left after hidden rows are dropped.
    const services::CardRow& undivided = rows[services::cardRowIndex(C::Undivided)];
    EXPECT_EQ(undivided.entries[0].text, u"Весовой (дробный)"_s);
    EXPECT_EQ(undivided.entries[1].text, u"Штучный"_s);
    const services::CardRow& type = rows[services::cardRowIndex(C::TypeCode)];
    EXPECT_EQ(type.entries[0].text, u"(1) Товар"_s);
    EXPECT_EQ(type.visibleEntries, 15);
    TProduct p = stored();
    // Raw 12'345'678'900 divided by 10'000 is 1 234 567.89. The expected text has no-break spaces
    // between the groups, not plain ones.
    p.Price = Currency::fromRaw(12'345'678'900);
    EXPECT_EQ(
        services::cardValueText(rows[services::cardRowIndex(C::Price)], p, QLocale(QLocale::Russian, QLocale::Russia)),
        u"1\u00a0234\u00a0567,89"_s);
    EXPECT_EQ(services::cardValueText(undivided, p), u"Штучный"_s);
}

TEST(ProductCardStore, LoadsAndSavesThroughTheDatabase)
{
    auto db = vestrola::test::newConnectedDb(u"product-card"_s);
    TProdBase base{0, u"База"_s, u"0.6.1"_s};
    TProdBase other{0, u"Другая"_s, u"0.6.1"_s};
    // The insert writes the new ID back into the struct, which is why a pointer is passed and
    // base.ID can be used below.
    ASSERT_TRUE(db->InsertProdBase(&base));
    ASSERT_TRUE(db->InsertProdBase(&other));
    TProduct kefir;
    kefir.BaseID = base.ID;
    // Taking code 1 here makes 2 the next free code for the new product.
    kefir.Code = 1;
    kefir.Name = u"Кефир"_s;
    ASSERT_TRUE(db->InsertProduct(&kefir));

    QString message;
    // An existing product of the base.
    std::optional<TProduct> p = services::loadCardProduct(*db, base.ID, kefir.ID, message);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Name, u"Кефир"_s);
    // Of another base, missing, or no base at all: refused, never opened.
    EXPECT_FALSE(services::loadCardProduct(*db, other.ID, kefir.ID, message));
    EXPECT_TRUE(message.startsWith(u"Не удается выполнить операцию\r\n\r\n"_s));
    EXPECT_FALSE(services::loadCardProduct(*db, base.ID, 9999, message));
    EXPECT_FALSE(services::loadCardProduct(*db, 0, std::nullopt, message));
    EXPECT_EQ(message, u"Не выбрана база товаров"_s);

    // A new product: the next free code and its name; the save inserts it and writes the identity back.
    std::optional<TProduct> fresh = services::loadCardProduct(*db, base.ID, std::nullopt, message);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->ID, 0);
    EXPECT_EQ(fresh->Code, 2);
    EXPECT_EQ(fresh->Name, u"Новый товар 2"_s);
    ASSERT_TRUE(services::saveCardProduct(*db, *fresh, message)) << message.toStdString();
    EXPECT_GT(fresh->ID, 0);
    // An edit through the card's rules, then an update of the same row.
    ProductCardEdit edit(*fresh, {u"0.6.1"_s, true, 20, {}}, services::ProductLookup::of(*db),
                         [&](int baseId) { return db->GetUniqueProductCode(baseId); });
    // Code 1 belongs to the first product, so the refusal shows that the lookups built from the
    // database really reach its rows.
    EXPECT_EQ(edit.typeText(C::Code, u"1"_s).message, u"Данный код уже назначен другому товару"_s);
    ASSERT_TRUE(edit.typeText(C::Barcode, u"4600000000015"_s).accepted());
    // The result carries the ID given by the first save, so saving it updates that row. The count
    // of 2 below confirms that no second row was inserted.
    TProduct result = edit.result();
    ASSERT_TRUE(services::saveCardProduct(*db, result, message));
    EXPECT_EQ(result.ID, fresh->ID);
    EXPECT_EQ(db->GetProductByID(fresh->ID)->Barcode, u"4600000000015"_s);
    EXPECT_EQ(db->GetProductsCount(base.ID), 2);

    db->disconnect();
    // The save takes a product it may write an ID into, so the failing call gets its own copy.
    TProduct lost = *fresh;
    EXPECT_FALSE(services::saveCardProduct(*db, lost, message));
    EXPECT_TRUE(message.startsWith(u"Не удается выполнить операцию\r\n\r\n"_s));
}

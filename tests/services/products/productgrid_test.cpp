// The product table's rules: columns shown for a base, filter text and highlights, money texts, the search through
// shown cells and one edited cell written at once (a table of typed values and what is stored or said).

#include "services/products/productgrid.h"
#include "db/productstore_fixture.h"
#include "resultcheck.h"
#include "services/settings/localsettings.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using services::FilterState;
using services::GridCell;

namespace {

TEST(ProductGrid, ColumnsShownByVersionAndSetting)
{
    // An empty directory means no stored choices, so the first checks see the built-in defaults.
    QTemporaryDir dir;
    services::LocalSettings ini(dir.path() + u'/');
    // Shown at first: name yes, tax code no.
    EXPECT_TRUE(services::productGridColumnShown(ini, ProductColumn::Name, u"0.6.1"_s));
    EXPECT_FALSE(services::productGridColumnShown(ini, ProductColumn::TaxCode, u"0.6.1"_s));
    ini.setProductColumnVisible(u"PROD_TAX_CODE"_s, true);
    EXPECT_TRUE(services::productGridColumnShown(ini, ProductColumn::TaxCode, u"0.6.1"_s));
    // Marking only for "0.2".."0.3.2"; an unknown version shows every used column.
    EXPECT_TRUE(services::productGridColumnShown(ini, ProductColumn::Marking, u"0.3.2"_s));
    EXPECT_FALSE(services::productGridColumnShown(ini, ProductColumn::Marking, u"0.4"_s));
    // The column is switched on in the settings, so only the version can hide it in the next
    // check. A stored choice does not override what the version carries.
    ini.setProductColumnVisible(u"PROD_DMDK"_s, true);
    EXPECT_FALSE(services::productGridColumnShown(ini, ProductColumn::Dmdk, u"0.5.1"_s));
    EXPECT_TRUE(services::productGridColumnShown(ini, ProductColumn::Dmdk, u""_s));
    // Never a column that is not used.
    EXPECT_FALSE(services::productGridColumnShown(ini, ProductColumn::TaxValue, u""_s));
    // This is the opposite direction: a column shown by default and carried by the version is
    // hidden by the stored choice.
    ini.setProductColumnVisible(u"PROD_NAME"_s, false);
    EXPECT_FALSE(services::productGridColumnShown(ini, ProductColumn::Name, u"0.6.1"_s));
}

TEST(ProductGrid, GridSetupListsTheColumnsOfTheVersion)
{
    QTemporaryDir dir;
    services::LocalSettings ini(dir.path() + u'/');
    // Hiding a column must not remove it from the setup list, or the user could never switch it on
    // again. It stays listed with `visible` false.
    ini.setProductColumnVisible(u"PROD_NAME"_s, false);
    const QList<services::GridSetupEntry> old = services::productGridSetup(ini, u"0.3.2"_s);
    const QList<services::GridSetupEntry> recent = services::productGridSetup(ini, u"0.6.1"_s);
    // An empty optional stands for a field that is not listed, which keeps it apart from a field
    // that is listed but hidden.
    const auto entry = [](const QList<services::GridSetupEntry>& list, const QString& field) {
        for (const services::GridSetupEntry& e : list) {
            if (e.field == field)
                return std::optional<services::GridSetupEntry>(e);
        }
        return std::optional<services::GridSetupEntry>();
    };
    ASSERT_TRUE(entry(recent, u"PROD_MARKED"_s));
    EXPECT_EQ(entry(recent, u"PROD_MARKED"_s)->title, u"Отметка"_s);
    EXPECT_FALSE(entry(recent, u"PROD_NAME"_s)->visible);      // as stored
    EXPECT_TRUE(entry(recent, u"PROD_CODE"_s)->visible);       // shown at first
    EXPECT_FALSE(entry(recent, u"PROD_TAX_CODE"_s)->visible);  // hidden at first
    EXPECT_TRUE(entry(old, u"PROD_MARKING"_s).has_value());    // carried by "0.3.2" only
    EXPECT_FALSE(entry(recent, u"PROD_MARKING"_s).has_value());
    EXPECT_FALSE(entry(recent, u"PROD_TAX_VALUE"_s).has_value());  // not used by this edition
    // In column order.
    int last = -1;
    for (const services::GridSetupEntry& e : recent) {
        // The name is looked up and dereferenced directly, so each listed field has to be a known
        // product column.
        const int column = services::productGridColumnOf(*productColumnFromName(e.field));
        // The comparison is strict, so a column listed twice would fail just like one out of
        // order.
        EXPECT_GT(column, last) << e.field.toStdString();
        last = column;
    }
}

TEST(ProductGrid, ColumnTableAndUndividedForm)
{
    const auto& cols = services::productGridColumns();
    ASSERT_EQ(cols.size(), 22);
    EXPECT_EQ(cols[0].title, u"№"_s);
    // The row number column has no product field behind it, so code that goes through the columns
    // must check `field` before using it.
    EXPECT_FALSE(cols[0].field.has_value());
    EXPECT_EQ(cols[1].title, u".."_s);
    EXPECT_EQ(cols.last().field, ProductColumn::Blocked);
    // The index counts the columns without a field too, so it is a place in the whole grid and not
    // in the list of product fields.
    EXPECT_EQ(services::productGridColumnOf(ProductColumn::Name), 4);
    // Up to 0.3.2 the column is a plain flag with a hint; from 0.4 on it has a drop-down list and,
    // as checked for 0.6.1, the title of a product type.
    EXPECT_FALSE(services::undividedForm(u"0.3.2"_s).dropDown);
    EXPECT_EQ(services::undividedForm(u"0.3.2"_s).hint, u"Штучный"_s);
    EXPECT_TRUE(services::undividedForm(u"0.4"_s).dropDown);
    EXPECT_EQ(services::undividedForm(u"0.6.1"_s).title, u"Тип товара"_s);
    const auto list = services::productGridList(ProductColumn::TypeCode);
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first().text, u"(1) Товар"_s);
    EXPECT_EQ(services::productGridList(ProductColumn::Undivided).first().text, u"Весовой (дробный)"_s);
}

TEST(ProductGrid, CellTexts)
{
    TProduct p;
    // A code of 0 is shown as an empty cell, not as the digit 0.
    p.Code = 0;
    p.Price = Currency::fromRaw(12345678900);  // 1 234 567.89
    // The same raw amount is used for both money columns to show the difference: the price is
    // grouped with no-break spaces, the excise is not.
    p.ExcizeValue = Currency::fromRaw(12345678900);
    EXPECT_EQ(services::productGridText(p, ProductColumn::Code), QString());
    EXPECT_EQ(services::productGridText(p, ProductColumn::Price), u"1\u00a0234\u00a0567,89"_s);
    EXPECT_EQ(services::productGridText(p, ProductColumn::ExcizeValue), u"1234567,89"_s);
    EXPECT_EQ(services::productGridText(p, ProductColumn::TaxCode), u"Без НДС"_s);
    // The cell text of this column is the bare flag value, not the wording from its list.
    EXPECT_EQ(services::productGridText(p, ProductColumn::Undivided), u"1"_s);
    // A minus sign must not count as a digit when groups are formed: -123,45 gets no separator
    // after the sign, while -1 234 500,00 gets two. Exactly three digits, as in 100,00, stay
    // ungrouped as well.
    EXPECT_EQ(services::gridMoneyText(Currency::fromRaw(-1234500), true), u"-123,45"_s);
    EXPECT_EQ(services::gridMoneyText(Currency::fromRaw(-12345000000), true), u"-1\u00a0234\u00a0500,00"_s);
    EXPECT_EQ(services::gridMoneyText(Currency::fromRaw(1000000), true), u"100,00"_s);
}

TEST(ProductGrid, FilterTextAndState)
{
    // Character 29 is the group separator that ends a variable-length field in a marking code.
    const QString gs(QChar(29));
    // A scanned marking code is reduced to its barcode so that it finds the product. After 01 come
    // the 14 digits 04600000000015, and without the leading zero they give 4600000000015. The
    // separator may arrive as the real character or spelled out as a backslash, u001d. Text that
    // is not a marking code passes unchanged.
    struct Case {
        const char* name;
        QString typed;
        QString filter;
    } cases[] = {
        {"plain text stays", u"молоко"_s, u"молоко"_s},
        {"empty", {}, {}},
        {"GS form", u"0104600000000015"_s + u"21ABC"_s + gs + u"93XYZ1"_s, u"4600000000015"_s},
        {"six-character form", u"0104600000000015"_s + u"21ABC\\u001d93XYZ1"_s, u"4600000000015"_s},
        {"plain barcode", u"4600000000015"_s, u"4600000000015"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(services::productFilterText(c.typed), c.filter) << c.name;
    // An empty filter decides the state before the row count is looked at, so five rows still give
    // Empty.
    EXPECT_EQ(services::productFilterState({}, 5), FilterState::Empty);
    EXPECT_EQ(services::productFilterState(u"x"_s, 0), FilterState::NoRows);
    EXPECT_EQ(services::productFilterState(u"x"_s, 1), FilterState::Rows);
}

TEST(ProductGrid, Highlights)
{
    // 12,5 is an amount but not a whole number, so it yields a price to look for and no code. The
    // price is completed to 12,50 to match the text of the cell.
    const auto h = services::productFilterHighlight(u"12,5"_s);
    EXPECT_TRUE(h.code.isEmpty());
    EXPECT_EQ(h.price, u"12,50"_s);
    using R = QList<std::pair<int, int>>;
    // A range is a start and a length. The price cell is marked over all five characters, while
    // the name is marked only where the typed 12,5 stands, four characters from position 4.
    EXPECT_EQ(services::highlightRanges(h, ProductColumn::Price, u"12,50"_s), R({{0, 5}}));
    EXPECT_EQ(services::highlightRanges(h, ProductColumn::Name, u"Сок 12,5 л"_s), R({{4, 4}}));
    const auto words = services::productFilterHighlight(u"мол 1"_s);
    // Each word of the filter is marked on its own and without regard to case: "мол" at 0 for
    // three characters, "1" at 7 for one.
    EXPECT_EQ(services::highlightRanges(words, ProductColumn::Name, u"МОЛОКО 1Л"_s), R({{0, 3}, {7, 1}}));
    EXPECT_TRUE(services::highlightRanges(words, ProductColumn::Section, u"1"_s).isEmpty());
    const auto code = services::productFilterHighlight(u"15"_s);
    EXPECT_EQ(services::highlightRanges(code, ProductColumn::Code, u"15"_s), R({{0, 2}}));
    // A code is marked only when it equals the filter. 15 inside 150 gets no mark.
    EXPECT_TRUE(services::highlightRanges(code, ProductColumn::Code, u"150"_s).isEmpty());
    EXPECT_TRUE(services::productFilterHighlight({}).isEmpty());
}

TEST(ProductGrid, SearchGoesOnFromStartAndEndsAtTheEnd)
{
    // The flat list stands for three rows of two cells, so row 2, position 0 is element 4, "молоко
    // 2".
    const QStringList cells = {u"Хлеб"_s, u"1"_s, u"Молоко"_s, u"2"_s, u"молоко 2"_s, u"3"_s};
    auto text = [&](int row, int pos) { return cells[row * 2 + pos]; };
    // The two flags are case sensitivity and whole-cell match.
    services::GridSearch s{u"молоко"_s, false, false};
    EXPECT_EQ(services::findInGrid(3, 2, {0, 0}, s, text), (GridCell{1, 0}));
    // The search runs along the row and then into the next one. From {2, 1}, the last cell, it
    // does not wrap round to the matches above.
    EXPECT_EQ(services::findInGrid(3, 2, {1, 1}, s, text), (GridCell{2, 0}));
    EXPECT_EQ(services::findInGrid(3, 2, {2, 1}, s, text), std::nullopt);
    s.caseSensitive = true;
    EXPECT_EQ(services::findInGrid(3, 2, {0, 0}, s, text), (GridCell{2, 0}));
    s = {u"Молоко"_s, false, true};
    EXPECT_EQ(services::findInGrid(3, 2, {0, 0}, s, text), (GridCell{1, 0}));
    // With whole-cell matching, "молоко 2" no longer counts, so nothing is found after row 1.
    EXPECT_EQ(services::findInGrid(3, 2, {1, 1}, s, text), std::nullopt);
    EXPECT_EQ(services::notFoundText(u"abc"_s), u"abc - не найдено"_s);
}

class ProductGridDbTest : public ProductStoreTest {};

TEST_F(ProductGridDbTest, EditedCellIsStoredOrRefused)
{
    // This row exists to be collided with: the cases below try to take its code 5 and its barcode.
    TProduct other = product(5, u"Другой"_s, u"4600000000015"_s);
    ASSERT_TRUE(m_db->InsertProduct(&other));
    // The insert fills in the ID, and the finished row is then kept constant as the starting point
    // of all cases.
    const TProduct base = [&] {
        TProduct p = product(9, u"Товар"_s, u"111"_s, 10000);
        p.TaxCode = 6;
        EXPECT_TRUE(m_db->InsertProduct(&p));
        return p;
    }();
    services::RowContext ctx{u"0.5"_s, QDate(2025, 6, 1), true};
    // `stored` is the return value, and true does not mean that the typed value was taken. Code 5
    // of another product returns true with a message, and the row keeps code 9. Text that is no
    // number at all, such as 12a for a code, returns false. A barcode is cut to 18 digits, and one
    // with letters leaves the old 111 in place. The marking code here uses ~ as its separator and
    // still gives 4600000000022.
    struct Case {
        const char* name;
        ProductColumn column;
        QVariant input;
        bool stored;
        QStringList messages;
        // Left empty when the row must come out exactly as it was.
        std::function<void(TProduct&)> expect;  // what the stored row holds beyond the untouched fields
    } cases[] = {
        {"code", ProductColumn::Code, u"12"_s, true, {}, [](TProduct& p) { p.Code = 12; }},
        {"code not a number", ProductColumn::Code, u"12a"_s, false, {u"Код товара должно быть числовым"_s}, {}},
        {"code out of range",
         ProductColumn::Code,
         u"1000000"_s,
         false,
         {u"Код товара должен быть в диапазоне 1..999999"_s},
         {}},
        {"code of another product",
         ProductColumn::Code,
         u"5"_s,
         true,
         {u"Данный код уже назначен другому товару"_s},
         {}},
        {"price with comma",
         ProductColumn::Price,
         u"12,5"_s,
         true,
         {},
         [](TProduct& p) { p.Price = Currency::fromRaw(125000); }},
        {"price not money", ProductColumn::Price, u"abc"_s, false, {u"Некорректное значение цены"_s}, {}},
        {"price below 0", ProductColumn::Price, u"-1"_s, true, {u"Некорректное значение цены"_s}, {}},
        {"section out of range",
         ProductColumn::Section,
         u"17"_s,
         true,
         {u"Номер отдела должен быть в диапазоне 0..16"_s},
         {}},
        {"section not a number",
         ProductColumn::Section,
         u"x"_s,
         false,
         {u"Номер отдела должен быть в диапазоне 0..16"_s},
         {}},
        {"barcode from a marking code",
         ProductColumn::Barcode,
         u"010460000000002221ABC~93XYZ1"_s,
         true,
         {},
         [](TProduct& p) { p.Barcode = u"4600000000022"_s; }},
        {"barcode with letters kept",
         ProductColumn::Barcode,
         u"12AB"_s,
         true,
         {u"Штрих-код должен быть числовым"_s},
         {}},
        {"barcode of 19 digits cut",
         ProductColumn::Barcode,
         u"1234567890123456789"_s,
         true,
         {u"Штрих-код должен быть размером не более 18 символов"_s},
         [](TProduct& p) { p.Barcode = u"123456789012345678"_s; }},
        {"barcode of another product",
         ProductColumn::Barcode,
         u"4600000000015"_s,
         true,
         {u"Данный штрих-код уже назначен другому товару"_s},
         {}},
        {"VAT 22 % refused in 0.5",
         ProductColumn::TaxCode,
         11,
         true,
         {u"НДС 22% не поддерживается в версии базы товаров \"0.5\""_s},
         {}},
        {"VAT 10 % accepted", ProductColumn::TaxCode, 2, true, {}, [](TProduct& p) { p.TaxCode = 2; }},
        {"alcohol",
         ProductColumn::Alc,
         true,
         true,
         {},
         [](TProduct& p) {
             p.ProdAlc = true;
             // The type follows the alcohol flag, as it does in the card, so one edited cell
             // changes two fields.
             p.TypeCode = 2;
         }},
        {"name trimmed", ProductColumn::Name, u"  Хлеб  "_s, true, {}, [](TProduct& p) { p.Name = u"Хлеб"_s; }},
        {"country not digits",
         ProductColumn::CountryOfOrigin,
         u"RU"_s,
         true,
         {u"Код страны происхождения должен быть цифровым"_s},
         {}},
    };
    for (const Case& c : cases) {
        TProduct row = base;
        // Writes the starting row back over whatever the previous case stored, so the cases do not
        // depend on their order. It also makes `row` match the database, which the edit requires.
        ASSERT_TRUE(m_db->UpdateProduct(&row)) << c.name;
        services::CellEdit edit;
        EXPECT_EQ(services::editProductCell(*m_db, row, c.column, c.input, ctx, edit), c.stored) << c.name;
        EXPECT_EQ(edit.messages, c.messages) << c.name;
        // `failure` is for trouble with the write itself; refusals by rule go to `messages`.
        EXPECT_TRUE(edit.failure.isEmpty()) << c.name;
        TProduct expected = base;
        if (c.expect)
            c.expect(expected);
        // Whole products are compared, both the returned one and the one read back, so a change to
        // a field that was not edited fails the case too.
        EXPECT_EQ(edit.product, expected) << c.name;
        // A failed read is turned into an empty optional, which then fails the comparison instead
        // of being dereferenced.
        EXPECT_EQ(m_db->GetProductByID(base.ID).value_or(std::nullopt), std::optional<TProduct>(expected)) << c.name;
    }
}

TEST_F(ProductGridDbTest, RefusedTaxFallsBackToNoVatWhenStoredIsOfTheSameGroup)
{
    TProduct p = product(3, u"Товар"_s);
    // Code 12 cannot simply be kept when 11 is refused in 0.5, so the row ends with 6. A stored
    // code such as 2 would stay.
    p.TaxCode = 12;
    ASSERT_TRUE(m_db->InsertProduct(&p));
    services::CellEdit edit;
    ASSERT_TRUE(services::editProductCell(*m_db, p, ProductColumn::TaxCode, 11, {u"0.5"_s, {}, true}, edit));
    EXPECT_EQ(edit.product.TaxCode, 6);
    // The next edit has to start from this row: an edit is refused when the row passed in no
    // longer matches the one stored.
    p = edit.product;  // the row as stored now
    ASSERT_TRUE(services::editProductCell(*m_db, p, ProductColumn::TaxCode, 11, {u"0.3.2"_s, {}, true}, edit));
    EXPECT_EQ(edit.product.TaxCode, 11);
    // The same `edit` object held the refusal of the first call, so this also shows that each call
    // starts with a clear message list.
    EXPECT_TRUE(edit.messages.isEmpty());
}

TEST_F(ProductGridDbTest, FailedWriteStoresNothing)
{
    TProduct p = product(3, u"Товар"_s);
    ASSERT_TRUE(m_db->InsertProduct(&p));
    m_db->disconnect();
    services::CellEdit edit;
    EXPECT_FALSE(services::editProductCell(*m_db, p, ProductColumn::Code, u"4"_s, {}, edit));
    EXPECT_TRUE(edit.failure.startsWith(u"Не удается выполнить операцию\r\n\r\n"_s));
    // The returned product is still the row as it was, with code 3, so a table can keep showing it
    // after the failure.
    EXPECT_EQ(edit.product, p);
}

TEST_F(ProductGridDbTest, NewProductAndMarkToggle)
{
    TProduct a = product(1, u"A"_s);
    ASSERT_TRUE(m_db->InsertProduct(&a));
    const Result<TProduct> made = services::newTableProduct(*m_db, baseId);
    ASSERT_TRUE(succeeded(made));
    const TProduct& p = *made;
    // Code 1 is taken by the row above, so the next free code is 2, and the name is formed from
    // it.
    EXPECT_EQ(p.Code, 2);
    EXPECT_EQ(p.Name, u"Новый товар 2"_s);
    EXPECT_EQ(p, newProduct(baseId, 2));  // the card's new product: a piece item, UZ unit 1 ("штука")
    // The toggle changes both the stored row and the object passed in, so the caller needs no
    // second read.
    ASSERT_TRUE(succeeded(services::toggleProductMark(*m_db, a)));
    EXPECT_TRUE(a.Marked);
    EXPECT_TRUE((*m_db->GetProductByID(a.ID))->Marked);
    m_db->disconnect();
    EXPECT_FALSE(services::toggleProductMark(*m_db, a));
    // The object changes only if the write succeeds. Flipping it earlier would leave the table
    // showing a mark that the database does not have.
    EXPECT_TRUE(a.Marked);
    EXPECT_FALSE(services::newTableProduct(*m_db, baseId));
}

}  // namespace

// Another operator's change is never overwritten by an edit of the row as it was read: the edit says so and gives
// the row as it is now.
TEST_F(ProductGridDbTest, EditOfARowAnotherOperatorChangedIsRefused)
{
    TProduct read = product(3, u"Хлеб"_s);
    ASSERT_TRUE(m_db->InsertProduct(&read));
    // A second connection to the same database file plays the other operator.
    TDBHelper other;
    ASSERT_TRUE(succeeded(other.DBConnect(m_db->databasePath())));
    // The change is made on a copy, so that `read` stays the outdated row the edit starts from.
    TProduct changed = read;
    changed.Name = u"Хлеб ржаной"_s;
    ASSERT_TRUE(other.UpdateProduct(&changed));

    services::CellEdit edit;
    // The other operator changed the name and this edit is for the price, yet it is refused: a
    // change in a different field counts as well.
    EXPECT_FALSE(services::editProductCell(*m_db, read, ProductColumn::Price, u"55,00"_s, {}, edit));
    EXPECT_TRUE(edit.changedElsewhere);
    EXPECT_FALSE(edit.removedElsewhere);
    EXPECT_TRUE(edit.failure.startsWith(u"Товар изменён или удалён другим оператором"_s)) << edit.failure.toStdString();
    // The current row comes back with the refusal, so the caller can show it and try again without
    // another read.
    EXPECT_EQ(edit.product.Name, u"Хлеб ржаной"_s);
    EXPECT_EQ((*m_db->GetProductByID(read.ID))->Price, changed.Price);  // nothing written

    // The row as it is now edits normally; a row another operator deleted is said to be gone.
    services::CellEdit again;
    EXPECT_TRUE(services::editProductCell(*m_db, edit.product, ProductColumn::Price, u"55,00"_s, {}, again))
        << again.failure.toStdString();
    ASSERT_TRUE(other.DeleteProduct(read.ID));
    services::CellEdit gone;
    // A deleted row sets both flags, so a caller that tells the two situations apart has to look
    // at `removedElsewhere` and not only at `changedElsewhere`.
    EXPECT_FALSE(services::editProductCell(*m_db, again.product, ProductColumn::Name, u"Батон"_s, {}, gone));
    EXPECT_TRUE(gone.changedElsewhere);
    EXPECT_TRUE(gone.removedElsewhere);
}

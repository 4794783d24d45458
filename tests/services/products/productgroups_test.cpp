// Products of a base handled many at a time: paste, group change and deletion by scope, the test base, saving a
// row and adding one product, the counts that must tell a failure from an empty base.

#include "db/store/productgroups.h"
#include "db/productstore_fixture.h"
#include "resultcheck.h"
#include "services/products/grouphandling.h"
#include "services/products/productrules.h"

using namespace Qt::StringLiterals;
using services::GroupScope;

namespace {

// Reads a base back as plain lists for comparison. The two readers differ in order: codes come by
// identity, so in the order the rows were added, while sections come by product code, so position
// i belongs to the i-th code.
class ProductGroupsTest : public ProductStoreTest {
protected:
    QList<int> codes(int id)
    {
        TProductCollection list;
        // An ASSERT does not compile in a function that returns a value, so a failed read is only
        // recorded here and the caller goes on with the list as it stands.
        EXPECT_TRUE(m_db->GetProdList(id, list, {}, false, u"PROD_ID"_s, false));
        QList<int> out;
        for (const TProduct& p : list)
            out.append(p.Code);
        return out;
    }

    QList<int> sections(int id)
    {
        TProductCollection list;
        EXPECT_TRUE(m_db->GetProdList(id, list, {}, false, u"PROD_CODE"_s, false));
        QList<int> out;
        for (const TProduct& p : list)
            out.append(p.Section);
        return out;
    }
};

// The base holds 1, 2 and 4. In clipboard order 1 is taken and becomes 3, the first 3 becomes 5,
// the second 3 becomes 6, 7 stays 7, and the unusable 0 and 2'000'000 become 8 and 9. A code given
// out earlier in the same paste therefore counts as taken.
TEST_F(ProductGroupsTest, PasteTakesFreeCodesFromOneReadOfTheBase)
{
    add(product(1, u"a"_s));
    add(product(2, u"b"_s));
    add(product(4, u"d"_s));
    TProductCollection clipboard;
    for (int code : {1, 3, 3, 7, 0, 2'000'000})
        clipboard.Add(product(code, u"p%1"_s.arg(code)));
    clipboard[0].BaseID = otherBaseId;  // a copy from another base lands in this one all the same
    // A stale identity must not survive: the lookups by p.ID after the paste find the right rows
    // only if the new identities were written back into the clipboard.
    clipboard[0].ID = 99;

    ASSERT_TRUE(succeeded(productgroups::InsertPastedProducts(*m_db, baseId, clipboard)));
    EXPECT_EQ(codes(baseId), (QList<int>{1, 2, 4, 3, 5, 3 + 3, 7, 8, 9}));
    for (const TProduct& p : clipboard) {
        EXPECT_EQ(p.BaseID, baseId);
        EXPECT_EQ((*m_db->GetProductByID(p.ID))->Code, p.Code);
    }
    // Pasting the same clipboard again inserts it again, with new codes and identities.
    TProductCollection again = clipboard;
    // The copy still carries the identities of the first paste, so the insert has to make new rows
    // and not touch those: 3 + 6 + 6 gives 15.
    ASSERT_TRUE(productgroups::InsertPastedProducts(*m_db, baseId, again));
    EXPECT_EQ(m_db->GetProductsCount(baseId), 15);
    EXPECT_NE(again[0].ID, clipboard[0].ID);
    EXPECT_EQ(m_db->GetProductsCount(otherBaseId), 0);
}

TEST_F(ProductGroupsTest, PasteIsAllOrNothing)
{
    add(product(1, u"a"_s));
    // The refused row comes second, so the good one may already be written when the failure
    // happens. Finding just "a" in the base afterwards shows that nothing of the paste was kept.
    refuseRowsNamed(u"PRODUCTS"_s, u"PROD_NAME"_s, u"bad"_s);
    TProductCollection clipboard;
    clipboard.Add(product(5, u"good"_s));
    clipboard.Add(product(6, u"bad"_s));
    const Result<> pasted = productgroups::InsertPastedProducts(*m_db, baseId, clipboard);
    EXPECT_FALSE(pasted);
    EXPECT_FALSE(pasted.error().isEmpty());
    EXPECT_EQ(baseNames(baseId), QStringList{u"a"_s});
    EXPECT_EQ(clipboard[0].ID, 0);  // the caller's list is untouched
}

TEST_F(ProductGroupsTest, GroupChangeScopes)
{
    const int a = add(product(1, u"a"_s));
    const int b = add(product(2, u"b"_s));
    const int c = add(product(3, u"c"_s));
    TProduct foreign = product(1, u"x"_s);
    foreign.BaseID = otherBaseId;
    // The same code 1, but in another base. Its identity x is later offered as a selection for
    // this base and must be passed over.
    const int x = add(foreign);
    ASSERT_TRUE(m_db->UpdateFieldValue(baseId, u"PROD_MARKED"_s, true, b, false));

    // The cases run in order on the same three products, so each expected list starts from the one
    // before. The identities 0 and -1 change nothing; {c, 999'999, x, c} counts c once and gives
    // {5, 1, 7}; the marked scope reaches b alone and gives {5, 8, 7}; the whole base ignores the
    // listed a and changes all three.
    const struct {
        const char* name;
        GroupScope scope;
        QList<int> ids;
        int section;
        int changed;
        QList<int> expected;
    } cases[] = {
        {"selected", GroupScope::Selected, {a, c}, 5, 2, {5, 1, 5}},
        {"identity 0 is not the whole base", GroupScope::Selected, {0, -1}, 6, 0, {5, 1, 5}},
        {"stale and foreign identities", GroupScope::Selected, {c, 999'999, x, c}, 7, 1, {5, 1, 7}},
        {"marked", GroupScope::Marked, {}, 8, 1, {5, 8, 7}},
        {"all", GroupScope::All, {a}, 9, 3, {9, 9, 9}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        services::GroupFieldChange change;
        change.baseId = baseId;
        change.baseVer = u"0.6.1"_s;
        change.field = u"PROD_SECTION"_s;
        change.value = t.section;
        change.scope = t.scope;
        change.ids = t.ids;
        const Result<int> changed = services::applyGroupFieldChange(*m_db, change);
        // Stops here on a failure, because the next check reads the value out of the result.
        ASSERT_TRUE(succeeded(changed));
        EXPECT_EQ(*changed, t.changed);
        EXPECT_EQ(sections(baseId), t.expected);
        EXPECT_EQ(sections(otherBaseId), QList<int>{1});
    }
}

TEST_F(ProductGroupsTest, GroupChangeChecks)
{
    add(product(1, u"a"_s));
    // An empty message means the change is accepted. Accepted cases write to the one product, so
    // their order matters for the checks after the loop. With uniqueness on, a filled barcode is
    // refused even though this base holds a single product, while clearing it passes.
    const struct {
        const char* name;
        const char16_t* ver;
        const char16_t* field;
        QVariant value;
        bool uniqueBarCode;
        QString message;
    } cases[] = {
        {"no parameter", u"0.6.1", u"", 1, true, u"Не выбран параметр"_s},
        {"barcode with letters", u"0.6.1", u"PROD_BARCODE", u"12a"_s, false, u"Штрих-код должен быть числовым"_s},
        {"one barcode for many while unique", u"0.6.1", u"PROD_BARCODE", u"4600000000015"_s, true,
         u"Не удается выполнить операцию\r\n\r\nВ настройке программы включена\r\nуникальность штрих-кода"_s},
        {"clearing barcodes while unique", u"0.6.1", u"PROD_BARCODE", u""_s, true, {}},
        {"one barcode for many", u"0.6.1", u"PROD_BARCODE", u"4600000000015"_s, false, {}},
        {"22 % in 0.5", u"0.5", u"PROD_TAX_CODE", 11, true,
         u"НДС 22% не поддерживается в версии базы товаров \"0.5\""_s},
        {"marking flag in 0.4", u"0.4", u"PROD_MARKING", true, true,
         u"Параметр PROD_MARKING не используется в версии базы товаров \"0.4\""_s},
        {"alcohol from 0.5", u"0.5", u"PROD_ALC", u"1"_s, true, {}},
        {"price not money", u"0.6.1", u"PROD_PRICE", u"дорого"_s, true, u"Некорректное значение цены"_s},
        {"identity", u"0.6.1", u"PROD_ID", 5, true,
         u"Параметр PROD_ID не используется в версии базы товаров \"0.6.1\""_s},
        {"code", u"0.6.1", u"PROD_CODE", 5, true, u"Параметр PROD_CODE нельзя установить групповой обработкой"_s},
        {"mark", u"0.1", u"PROD_MARKED", true, true, u"Параметр PROD_MARKED нельзя установить групповой обработкой"_s},
        {"unit of measure code", u"0.6.1", u"PROD_UNIT_OF_MEASURE", 9999, true,
         u"Некорректное значение меры количества"_s},
        {"section 17", u"0.6.1", u"PROD_SECTION", 17, true, u"Номер отдела должен быть в диапазоне 1..16"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services::GroupFieldChange change;
        change.baseId = baseId;
        change.baseVer = QString::fromUtf16(c.ver);
        change.field = QString::fromUtf16(c.field);
        change.value = c.value;
        change.uniqueBarCode = c.uniqueBarCode;
        // A fixed day, so that no rule looking at the date can depend on when the test runs.
        change.today = QDate(2026, 3, 1);
        const Result<int> changed = services::applyGroupFieldChange(*m_db, change);
        // An accepted change has an empty error text, so both checks can use the same message
        // column.
        EXPECT_EQ(bool(changed), c.message.isEmpty());
        EXPECT_EQ(changed.error(), c.message);
    }
    // The barcode was first cleared and then set by the case with uniqueness off. The text "1" has
    // become a true alcohol flag, and the tax code is still 6 because 11 was refused for version
    // 0.5.
    EXPECT_EQ((*m_db->GetProductByCode(baseId, 1))->Barcode, u"4600000000015"_s);
    EXPECT_TRUE((*m_db->GetProductByCode(baseId, 1))->ProdAlc);
    EXPECT_EQ((*m_db->GetProductByCode(baseId, 1))->TaxCode, 6);
}

// Long runs of consecutive identities and scattered ones together: exactly the chosen products of the base change,
// a product of another base inside a run included.
TEST_F(ProductGroupsTest, GroupChangeOverRunsAndScatteredIdentities)
{
    QList<int> ids;
    for (int code = 1; code <= 300; ++code)
        ids.append(add(product(code, u"p%1"_s.arg(code))));
    TProduct foreign = product(1, u"x"_s);
    foreign.BaseID = otherBaseId;
    // Added between codes 300 and 301, so its identity falls between theirs. It is not put into
    // ids, which keeps ids[300] at code 301.
    const int x = add(foreign);
    for (int code = 301; code <= 400; ++code)
        ids.append(add(product(code, u"p%1"_s.arg(code))));

    // Codes 1..150 (one run), every third of 151..300 (scattered), 301..400 (a run behind the foreign product).
    QList<int> chosen = ids.mid(0, 150);
    // i runs 150, 153 and so on up to 297: 50 products with two unchosen ones after each, so
    // covering them with one range would change their neighbours.
    for (int i = 150; i < 300; i += 3)
        chosen.append(ids[i]);
    chosen += ids.mid(300);
    // With x listed, the chosen identities pass from the foreign product straight into code 301,
    // so a condition on a range of identities needs the condition on the base as well.
    chosen.append(x);
    const Result<int> changed = productgroups::UpdateFieldValueForIds(*m_db, baseId, ProductColumn::Section, 9, chosen);
    ASSERT_TRUE(succeeded(changed));
    EXPECT_EQ(*changed, 150 + 50 + 100);
    const QList<int> after = sections(baseId);
    for (int i = 0; i < 400; ++i) {
        // Sections come ordered by code, so after[i] is code i + 1. Position 153 was chosen and
        // must be 9; position 151 was not and must still be 1.
        const bool wanted = i < 150 || i >= 300 || (i - 150) % 3 == 0;
        // ASSERT ends the test at the first wrong row, where EXPECT could report hundreds of them.
        ASSERT_EQ(after[i], wanted ? 9 : 1) << "code " << i + 1;
    }
    EXPECT_EQ(sections(otherBaseId), QList<int>{1});

    // The same list removes the same 300 rows, again without counting x, and leaves the 100 that
    // were skipped.
    EXPECT_EQ(productgroups::DeleteProductsByIds(*m_db, baseId, chosen), 300);
    EXPECT_EQ(m_db->GetProductsCount(baseId), 100);
    EXPECT_EQ(baseNames(otherBaseId), QStringList{u"x"_s});
}

TEST_F(ProductGroupsTest, GroupDeleteScopes)
{
    const int a = add(product(1, u"a"_s));
    const int b = add(product(2, u"b"_s));
    add(product(3, u"c"_s));
    add(product(4, u"d"_s));
    TProduct foreign = product(1, u"x"_s);
    foreign.BaseID = otherBaseId;
    const int x = add(foreign);
    ASSERT_TRUE(m_db->UpdateFieldValue(baseId, u"PROD_MARKED"_s, true, b, false));

    // None of these identities is a product of this base, and a selection that matches nothing
    // must not widen to the whole base.
    EXPECT_EQ(services::applyGroupDelete(*m_db, baseId, GroupScope::Selected, {0, -5, x, 12345}), 0);
    EXPECT_EQ(m_db->GetProductsCount(baseId), 4);
    // A repeated identity counts as one deleted row.
    EXPECT_EQ(services::applyGroupDelete(*m_db, baseId, GroupScope::Selected, {a, a}), 1);
    EXPECT_EQ(services::applyGroupDelete(*m_db, baseId, GroupScope::Marked, {}), 1);
    EXPECT_EQ(baseNames(baseId), (QStringList{u"c"_s, u"d"_s}));
    EXPECT_EQ(services::applyGroupDelete(*m_db, baseId, GroupScope::All, {}), 2);
    EXPECT_EQ(baseNames(otherBaseId), QStringList{u"x"_s});

    // A selection wins over marks, and marks win over the whole base, which is what remains when
    // both counts are 0.
    EXPECT_EQ(services::preselectedGroupScope(3, 2), GroupScope::Selected);
    EXPECT_EQ(services::preselectedGroupScope(0, 2), GroupScope::Marked);
    EXPECT_EQ(services::preselectedGroupScope(0, 0), GroupScope::All);
    EXPECT_EQ(services::groupScopeFromInt(7), GroupScope::All);
}

TEST_F(ProductGroupsTest, TestBaseBoundsAndNonEmptyBase)
{
    // Both sides of the range: 0 and -1 lie below it, 100'000 is one past its top.
    for (int count : {0, -1, 100'000}) {
        SCOPED_TRACE(count);
        const Result<> created = productgroups::CreateTestBase(*m_db, baseId, count, false);
        EXPECT_FALSE(created);
        EXPECT_EQ(created.error(), u"Кол-во товаров должно быть в диапазоне 1..99999"_s);
    }
    // An empty count stands for refused text. Spaces around the number are accepted; a fraction, a
    // word, an empty text and numbers outside 1..99999 are not.
    const struct {
        const char16_t* text;
        std::optional<int> count;
    } typed[] = {{u"3", 3},   {u" 99999 ", 99'999}, {u"0", {}}, {u"100000", {}},
                 {u"-2", {}}, {u"2.5", {}},         {u"", {}},  {u"пять", {}}};
    for (const auto& t : typed)
        EXPECT_EQ(productgroups::testBaseCountFromText(QString::fromUtf16(t.text)), t.count);

    ASSERT_TRUE(succeeded(productgroups::CreateTestBase(*m_db, baseId, 3, false)));
    // A failed read is turned into an empty optional, so the one ASSERT below covers both a
    // failure and a missing product.
    const auto third = m_db->GetProductByCode(baseId, 3).value_or(std::nullopt);
    ASSERT_TRUE(third);
    // The values are derived from the code: the barcode is 29 followed by the zero-padded code,
    // the name pads it to five digits, and the price is the code in whole units.
    EXPECT_EQ(third->Barcode, u"29000000003"_s);
    EXPECT_EQ(third->Name, u"Товар 00003"_s);
    EXPECT_EQ(third->Price, Currency::fromUnits(3));
    EXPECT_EQ(third->TaxCode, 6);
    EXPECT_EQ(third->ProdUnitKZ, 796);

    // A base that holds products is never cleared unless the caller says so.
    const Result<> refused = productgroups::CreateTestBase(*m_db, baseId, 5, false);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), u"Таблица базы товаров не пуста"_s);
    EXPECT_EQ(m_db->GetProductsCount(baseId), 3);
    // With the flag set the three old products are replaced and not added to, so the count is 5
    // and not 8.
    ASSERT_TRUE(productgroups::CreateTestBase(*m_db, baseId, 5, true));
    EXPECT_EQ(m_db->GetProductsCount(baseId), 5);
    EXPECT_EQ((*m_db->GetProductByCode(baseId, 5))->Barcode, u"29000000005"_s);
    EXPECT_EQ(m_db->GetProductsCount(otherBaseId), 0);

    // The largest count accepted, whose last code fills all five digits of the name.
    ASSERT_TRUE(productgroups::CreateTestBase(*m_db, otherBaseId, 99'999, false));
    EXPECT_EQ((*m_db->GetProductByCode(otherBaseId, 99'999))->Name, u"Товар 99999"_s);
}

TEST_F(ProductGroupsTest, CountsTellFailureFromEmpty)
{
    // With a working connection 0 is a real answer: no products, no marks, no product with that
    // code.
    EXPECT_EQ(m_db->GetProductsCount(baseId), 0);
    EXPECT_EQ(m_db->GetMarkedProductCount(baseId), 0);
    EXPECT_EQ(m_db->GetProductIDByCode(baseId, 1), 0);
    // From here on the store cannot answer. A caller that read a failed count as 0 would take a
    // full base for an empty one.
    m_db->disconnect();
    // Each of them fails with the reason instead of passing "none" for an answer.
    for (const Result<int>& lookup :
         {m_db->GetProductsCount(baseId), m_db->GetMarkedProductCount(baseId), m_db->GetProductIDByCode(baseId, 1),
          m_db->GetProductIDByBarCode(baseId, u"1"_s), m_db->GetUniqueProductCode(baseId)}) {
        EXPECT_FALSE(lookup);
        EXPECT_EQ(lookup.error(), TDBHelper::notConnectedMessage());
    }
    TProductCollection one;
    one.Add(product(1, u"a"_s));
    EXPECT_FALSE(productgroups::InsertPastedProducts(*m_db, baseId, one));
    EXPECT_FALSE(productgroups::UpdateFieldValueForIds(*m_db, baseId, ProductColumn::Section, 2, {1}));
    // Permission to clear the base does not help either: without a connection the writing calls
    // fail as the lookups do.
    EXPECT_FALSE(productgroups::CreateTestBase(*m_db, baseId, 1, true));
}

TEST_F(ProductGroupsTest, SaveRowAndAddProduct)
{
    const int a = add(product(1, u"a"_s, u"4600000000015"_s));
    // The outer star opens the result and the inner one the optional product, so this line relies
    // on the row just added being found.
    TProduct snapshot = **m_db->GetProductByID(a);
    TProduct edited = snapshot;
    // One edit is valid and the other is not. The save still succeeds: code 2 is written, the
    // price stays at the snapshot's zero, and the one refusal is reported in save.
    edited.Code = 2;
    edited.Price = Currency::fromUnits(-5);
    services::RowSave save;
    ASSERT_TRUE(services::saveProductRow(*m_db, edited, snapshot, {u"0.6.1"_s, {}, true}, save));
    EXPECT_EQ(save.refusals.size(), 1);
    EXPECT_EQ((*m_db->GetProductByID(a))->Code, 2);
    EXPECT_EQ((*m_db->GetProductByID(a))->Price, Currency());

    // Add: code 0 takes the free code, an empty name the new product's name; a taken barcode refuses the add.
    TProduct fresh;
    fresh.BaseID = baseId;
    fresh.Barcode = u"4600000000015"_s;
    // An edited row can fall back on its earlier barcode, a new one cannot, so here the refusal
    // stops the whole add and the count stays 1.
    ASSERT_FALSE(services::addProduct(*m_db, fresh, {u"0.6.1"_s, {}, true}, save));
    // value(0) gives a default refusal when the list is empty, so a missing refusal shows up as a
    // failed comparison and not as a read past the end.
    EXPECT_EQ(save.refusals.value(0).message, u"Данный штрих-код уже назначен другому товару"_s);
    EXPECT_EQ(m_db->GetProductsCount(baseId), 1);
    fresh.Barcode = u"004600000000022"_s;
    ASSERT_TRUE(services::addProduct(*m_db, fresh, {u"0.6.1"_s, {}, true}, save)) << save.failure.toStdString();
    // Code 1 is free because the first product moved to code 2 above. The same number ends the
    // generated name.
    EXPECT_EQ(save.product.Code, 1);
    EXPECT_EQ(save.product.Name, u"Новый товар 1"_s);
    // The stored barcode has lost the two leading zeros it was typed with.
    EXPECT_EQ((*m_db->GetProductByID(save.product.ID))->Barcode, u"4600000000022"_s);
}

}  // namespace

/*
 * Exercises the product store against a real database: listing with filters and sorting, free
 * codes, the checks made before a base is written, single-product reads and writes, bulk changes
 * and whole-base replacement. Each test puts products in through the fixture, calls one or more
 * operations on the shared m_db and reads the rows back to compare them. Two bases, baseId and
 * otherBaseId, take part, so that an operation on one can be shown to leave the other alone. Tests
 * that need the same code twice must call allowRepeatedCodes() before adding rows. The last test
 * disconnects m_db and expects failures instead of empty answers.
 */
#include "db/productstore_fixture.h"
#include "resultcheck.h"

using namespace Qt::StringLiterals;

// Adds nothing to the fixture; it only gives these tests a suite name. They count on both bases
// holding no products at the start: MarkedOnlyAndSortOrder, for one, adds three products and
// expects a count of exactly 3.
class ProductsTest : public ProductStoreTest {};

// Runs each filter through both overloads of GetProdList, the one that fills a collection (grid)
// and the one that returns its list (record), because the two do not match alike. "мол 1" finds
// "МОЛОКО Х1" in the grid form but not in the record form.
TEST_F(ProductsTest, FiltersInBothForms)
{
    // Prices are raw values with four decimals: 125'000 is 12.50, which both "12.50" and "12,5"
    // must find. "1250" must find the product with that code and not this price.
    add(product(1, u"МОЛОКО 1Л"_s, u"4600000000012"_s, 125'000));
    add(product(2, u"МОЛОКО Х1"_s, {}, 560'000));
    add(product(3, u"Хлеб ржаной"_s, u"2000000000015"_s, 450'000));
    add(product(1250, u"Сыр 'Российский'"_s, {}, 9'990'000));
    // Same code and nearly the same name as the first product, but in the other base. It would
    // turn up under "молоко" or "%" if a filter ever escaped the restriction to baseId.
    TProduct foreign = product(1, u"МОЛОКО 1Л чужое"_s);
    foreign.BaseID = otherBaseId;
    add(foreign);

    const struct {
        const char* filter;
        QStringList grid;
        QStringList record;
    } cases[] = {
        {"мол 1", {u"МОЛОКО 1Л"_s, u"МОЛОКО Х1"_s}, {u"МОЛОКО 1Л"_s}},
        {"молоко", {u"МОЛОКО 1Л"_s, u"МОЛОКО Х1"_s}, {u"МОЛОКО 1Л"_s, u"МОЛОКО Х1"_s}},
        {"12.50", {u"МОЛОКО 1Л"_s}, {}},  // the price alternative belongs to the grid form only
        {"12,5", {u"МОЛОКО 1Л"_s}, {}},
        {"1250", {u"Сыр 'Российский'"_s}, {u"Сыр 'Российский'"_s}},
        {"00000000", {u"МОЛОКО 1Л"_s, u"Хлеб ржаной"_s}, {u"МОЛОКО 1Л"_s, u"Хлеб ржаной"_s}},
        {"'российский'", {u"Сыр 'Российский'"_s}, {u"Сыр 'Российский'"_s}},
        {"ХЛЕБ РЖАН", {u"Хлеб ржаной"_s}, {u"Хлеб ржаной"_s}},  // upper-case text, mixed-case name
        {"хЛеБ", {u"Хлеб ржаной"_s}, {u"Хлеб ржаной"_s}},
        {"' OR 1=1 --", {}, {}},
        {"x') OR ('1'='1", {}, {}},
        {"%",
         {u"МОЛОКО 1Л"_s, u"МОЛОКО Х1"_s, u"Хлеб ржаной"_s, u"Сыр 'Российский'"_s},
         {u"МОЛОКО 1Л"_s, u"МОЛОКО Х1"_s, u"Хлеб ржаной"_s, u"Сыр 'Российский'"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        TProductCollection grid;
        ASSERT_TRUE(
            succeeded(m_db->GetProdList(baseId, grid, QString::fromUtf8(c.filter), false, u"PROD_CODE"_s, false)));
        // The lists are compared in order, which is why both calls sort by PROD_CODE.
        EXPECT_EQ(names(grid), c.grid);
        const auto record = m_db->GetProdList(baseId, QString::fromUtf8(c.filter), false, u"PROD_CODE"_s, false);
        ASSERT_TRUE(succeeded(record));
        EXPECT_EQ(names(*record), c.record);
    }
}

TEST_F(ProductsTest, MarkedOnlyAndSortOrder)
{
    const int a = add(product(3, u"Альфа"_s));
    add(product(1, u"Бета"_s));
    add(product(2, u"Гамма"_s));
    // The product ID limits the change to this one row, so exactly one of the three products ends
    // up marked.
    ASSERT_TRUE(m_db->UpdateFieldValue(baseId, u"PROD_MARKED"_s, true, a, false));
    EXPECT_EQ(m_db->GetMarkedProductCount(baseId), 1);
    EXPECT_EQ(m_db->GetProductsCount(baseId), 3);

    // An empty expected list does not mean an empty result: it stands for a sort name that is not
    // accepted, where the rows still come back but in no promised order.
    const struct {
        const char* sort;
        bool desc;
        QStringList expected;
    } cases[] = {
        {"PROD_CODE", false, {u"Бета"_s, u"Гамма"_s, u"Альфа"_s}},
        {"PROD_NAME", true, {u"Гамма"_s, u"Бета"_s, u"Альфа"_s}},
        {"PROD_CODE; DELETE FROM PRODUCTS", false, {}},  // not a column: no order, nothing else happens
        {"prod_code", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sort);
        TProductCollection list;
        ASSERT_TRUE(m_db->GetProdList(baseId, list, {}, false, QString::fromUtf8(c.sort), c.desc));
        // With an unaccepted sort name only the number of rows can be checked. A count of 3 also
        // shows that the DELETE carried in the sort text was not run.
        if (!c.expected.isEmpty())
            EXPECT_EQ(names(list), c.expected);
        else
            EXPECT_EQ(list.Count(), 3);
    }
    TProductCollection marked;
    ASSERT_TRUE(m_db->GetProdList(baseId, marked, {}, true, {}, false));
    EXPECT_EQ(names(marked), QStringList{u"Альфа"_s});
}

// The free code is the smallest positive one not in use, not the highest plus one: {1, 2, 3, 5}
// gives 4 and {100000, 1, 2} gives 3. Code 0 does not count as a start, so {0, 1, 2} also gives 3,
// and an empty base gives 1.
TEST_F(ProductsTest, FreeCodes)
{
    // Needed for the case {1, 1, 2}; without it the database refuses the second product with code
    // 1.
    allowRepeatedCodes();
    const struct {
        std::vector<int> codes;
        int expected;
    } cases[] = {
        {{}, 1},        {{2, 3}, 1}, {{1, 1, 2}, 3}, {{1, 2, 3, 5}, 4},
        {{1, 2, 3}, 4}, {{5, 6}, 1}, {{0, 1, 2}, 3}, {{100000, 1, 2}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.codes));
        // Empties the base between cases, since codes left from the previous one would change the
        // answer. The false means all products, not just the marked ones.
        ASSERT_TRUE(m_db->DeleteProducts(baseId, false));
        for (int code : c.codes)
            add(product(code, u"x"_s));
        EXPECT_EQ(m_db->GetUniqueProductCode(baseId), c.expected);
    }
}

TEST_F(ProductsTest, ChecksBeforeWritingABase)
{
    allowRepeatedCodes();
    add(product(1, u"a"_s));
    add(product(999999, u"b"_s));
    // Codes 10, 11 and 12 without a barcode: several empty barcodes must not count as repeats of
    // each other.
    for (int i = 0; i < 3; ++i)
        add(product(10 + i, u"empty barcode"_s));
    // Both variables start with values that no check should leave behind, so the later comparisons
    // prove that a passed check resets them to 0 and to an empty string.
    int code = -1;
    QString barcode = u"?"_s;
    EXPECT_EQ(m_db->CheckRangeProdCode(baseId, code), TCheckResult::Passed);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m_db->CheckUniqueProdCode(baseId, code), TCheckResult::Passed);
    EXPECT_EQ(m_db->CheckUniqueProdBarCode(baseId, barcode), TCheckResult::Passed);
    EXPECT_EQ(barcode, QString());

    add(product(0, u"zero"_s));
    // The offending code is 0, the same value a passed check leaves, so only the returned result
    // tells the two apart.
    EXPECT_EQ(m_db->CheckRangeProdCode(baseId, code), TCheckResult::Failed);
    EXPECT_EQ(code, 0);
    // The zero code has to go before the next step, otherwise the range check would have two
    // offenders and the code it reports would be uncertain.
    ASSERT_TRUE(m_db->DeleteProduct(m_db->GetProductIDByCode(baseId, 0).value_or(0)));
    add(product(1000000, u"too big"_s));
    EXPECT_EQ(m_db->CheckRangeProdCode(baseId, code), TCheckResult::Failed);
    EXPECT_EQ(code, 1000000);

    // Code 12 is already held by the last product of the loop above, so this is the repeat. The
    // code 1000000 is still stored, but the uniqueness check does not look at the range.
    add(product(12, u"repeat"_s, u"4600000000012"_s));
    EXPECT_EQ(m_db->CheckUniqueProdCode(baseId, code), TCheckResult::Failed);
    EXPECT_EQ(code, 12);
    add(product(20, u"same barcode"_s, u"4600000000012"_s));
    EXPECT_EQ(m_db->CheckUniqueProdBarCode(baseId, barcode), TCheckResult::Failed);
    EXPECT_EQ(barcode, u"4600000000012"_s);

    // Repeats in another base do not count.
    TProduct other = product(1, u"a"_s, u"4600000000012"_s);
    other.BaseID = otherBaseId;
    add(other);
    EXPECT_EQ(m_db->CheckUniqueProdCode(otherBaseId, code), TCheckResult::Passed);
    EXPECT_EQ(m_db->CheckUniqueProdBarCode(otherBaseId, barcode), TCheckResult::Passed);
}

// The one call before a write: the first failed check in the order range, codes, barcodes, its product and its
// two texts; barcodes only when the setting asks for them.
TEST_F(ProductsTest, OneCallChecksTheBaseBeforeAWrite)
{
    allowRepeatedCodes();
    struct Row {
        const char* name;
        QList<std::pair<int, QString>> products;  // code, barcode
        bool uniqueBarCode;
        TProdBaseWriteCheck::Kind kind;
        // The database assigns the IDs only when the rows are added, so the table names the
        // product by position and the loop turns that into an ID. With codes 7, 8, 7 the offender
        // is 2, the later of the two sevens.
        int offender;  // index into products of the product named, -1 none
        QString message;
        // The one-line form of the message, without line breaks. Left empty on a failing row, it
        // means the text is not checked there.
        QString rowText;
    };
    const QString b = u"4600000000012"_s;
    const QList<Row> rows = {
        {"clean base with empty barcodes",
         {{1, {}}, {2, {}}, {999999, {}}},
         true,
         TProdBaseWriteCheck::Passed,
         -1,
         {},
         {}},
        {"code zero",
         {{1, b}, {0, {}}},
         true,
         TProdBaseWriteCheck::CodeOutOfRange,
         1,
         u"Значение кода товара 0 выходит за\r\nпределы допустимого диапазона 1..999999"_s,
         u"Значение кода товара 0 выходит за пределы допустимого диапазона 1..999999"_s},
        {"range goes before repeats",
         {{5, b}, {5, b}, {1000000, {}}},
         true,
         TProdBaseWriteCheck::CodeOutOfRange,
         2,
         u"Значение кода товара 1000000 выходит за\r\nпределы допустимого диапазона 1..999999"_s,
         {}},
        {"repeated code names the later product",
         {{7, {}}, {8, {}}, {7, {}}},
         true,
         TProdBaseWriteCheck::CodeNotUnique,
         2,
         u"Для загрузки базы требуется\r\nуникальность кодов товаров\r\n\r\nКод товара 7 не уникален"_s,
         u"Код товара 7 не уникален. Для загрузки базы требуется уникальность кодов товаров."_s},
        {"repeated barcode with the setting on",
         {{1, b}, {2, {}}, {3, b}},
         true,
         TProdBaseWriteCheck::BarcodeNotUnique,
         2,
         u"В настройке программы включена проверка\r\nуникальности штрих-кодов товаров\r\n\r\nШтрих-код товара "_s + b +
             u" не уникален"_s,
         u"Штрих-код товара "_s + b +
             u" не уникален. В настройке программы включена проверка уникальности штрих-кодов товаров."_s},
        {"repeated barcode with the setting off",
         {{1, b}, {2, {}}, {3, b}},
         false,
         TProdBaseWriteCheck::Passed,
         -1,
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(m_db->DeleteProducts(baseId, false));
        QList<int> ids;
        for (const auto& [code, barcode] : row.products)
            ids.append(add(product(code, u"x"_s, barcode)));
        const Result<TProdBaseWriteCheck> checked = m_db->CheckProdBaseForWrite(baseId, row.uniqueBarCode);
        ASSERT_TRUE(succeeded(checked));
        const TProdBaseWriteCheck& check = *checked;
        EXPECT_EQ(check.kind, row.kind);
        // A passed check names no product and must report ID 0.
        EXPECT_EQ(check.productID, row.offender < 0 ? 0 : ids[row.offender]);
        EXPECT_EQ(check.message(), row.message);
        // For a passed check the empty text is itself the expectation, so it is compared; for a
        // failed one an empty entry skips the comparison.
        if (!row.rowText.isEmpty() || row.kind == TProdBaseWriteCheck::Passed) {
            EXPECT_EQ(check.rowText(), row.rowText);
        }
    }
}

TEST_F(ProductsTest, InsertReadUpdateDelete)
{
    // Values are chosen to exceed what storage keeps: the name is cut from 300 to 250 characters,
    // the declaration from 100 to 80, and the price 12.3456 is rounded to 12.35, raw 123'500. The
    // insert succeeds all the same.
    TProduct p = product(7, QString(300, u'Щ'), u"4600000000012"_s, 123'456);
    p.TaxValue = Currency::fromUnits(20);
    // Too large for 32 bits, so a narrowing anywhere between the structure and the column would
    // show up on reading.
    p.ProdPackCodeUZ = 1'234'567'890'123LL;
    p.CustomsDeclaration = QString(100, u'Д');
    p.Undivided = false;
    p.DMDK = true;
    ASSERT_TRUE(m_db->InsertProduct(&p));
    ASSERT_NE(p.ID, 0);

    // Two layers: the outer result says whether the query worked, the optional inside whether the
    // product exists. A missing product is therefore not a failure.
    std::optional<TProduct> read = *m_db->GetProductByID(p.ID);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Name, QString(250, u'Щ'));
    EXPECT_EQ(read->CustomsDeclaration, QString(80, u'Д'));
    EXPECT_EQ(read->Price, Currency::fromRaw(123'500));  // two decimals in storage
    EXPECT_EQ(read->ProdPackCodeUZ, 1'234'567'890'123LL);
    EXPECT_FALSE(read->Undivided);
    EXPECT_TRUE(read->DMDK);
    EXPECT_EQ((*m_db->GetProductByCode(baseId, 7))->ID, p.ID);
    EXPECT_EQ((*m_db->GetProductByBarCode(baseId, u"4600000000012"_s))->ID, p.ID);
    EXPECT_TRUE(foundNone(m_db->GetProductByBarCode(otherBaseId, u"4600000000012"_s)));
    // An unused code gives ID 0 as a successful answer.
    EXPECT_EQ(m_db->GetProductIDByCode(baseId, 8), 0);

    read->Name = u"Новое имя"_s;
    // Updating with another BaseID moves the product: it keeps its ID and is then counted in the
    // other base.
    read->BaseID = otherBaseId;
    ASSERT_TRUE(m_db->UpdateProduct(&*read));
    EXPECT_EQ((*m_db->GetProductByID(p.ID))->Name, u"Новое имя"_s);
    EXPECT_EQ(m_db->GetProductsCount(otherBaseId), 1);
    TProduct ghost = product(1, u"нет"_s);
    ghost.ID = 987654;
    // An update that matches no row still reports success, so a caller cannot learn from
    // UpdateProduct that the product is gone.
    EXPECT_TRUE(m_db->UpdateProduct(&ghost));

    ASSERT_TRUE(m_db->DeleteProduct(p.ID));
    EXPECT_TRUE(foundNone(m_db->GetProductByID(p.ID)));

    const auto outcome = m_db->InsertProduct(nullptr);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), u"Product not assigned"_s);
}

TEST_F(ProductsTest, SetOneFieldForManyProducts)
{
    const int a = add(product(1, u"a"_s));
    const int b = add(product(2, u"b"_s));
    add(product(3, u"c"_s));
    ASSERT_TRUE(m_db->MarkProducts(baseId));
    // Unmarks b alone, passing the value as text, which is converted for the column. That leaves a
    // and c marked for the cases below.
    ASSERT_TRUE(m_db->UpdateFieldValue(baseId, u"PROD_MARKED"_s, u"0"_s, b, false));
    EXPECT_EQ(m_db->GetMarkedProductCount(baseId), 2);

    // A product ID of 0 addresses the whole base, narrowed to marked rows by onlyMarked. The
    // refused cases cover text that is no number, the identity column, SQL in place of a field
    // name and an unknown field; each must fail with an error text.
    const struct {
        const char* field;
        QVariant value;
        int productId;
        bool onlyMarked;
        bool ok;
    } cases[] = {
        {"PROD_SECTION", u"5"_s, 0, true, true},
        {"PROD_PRICE", u"12,5"_s, a, false, true},
        {"PROD_NAME", u"Имя ' с апострофом"_s, b, false, true},
        {"PROD_SECTION", u"пять"_s, 0, false, false},
        {"PROD_ID", 5, 0, false, false},
        {"PROD_NAME = 'x', PROD_CODE", 1, 0, false, false},
        {"NO_SUCH_FIELD", 1, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const Result<> updated =
            m_db->UpdateFieldValue(baseId, QString::fromUtf8(c.field), c.value, c.productId, c.onlyMarked);
        EXPECT_EQ(bool(updated), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(updated.error().isEmpty());
        }
    }
    EXPECT_EQ((*m_db->GetProductByID(a))->Section, 5);
    EXPECT_EQ((*m_db->GetProductByID(b))->Section, 1);  // not marked
    EXPECT_EQ((*m_db->GetProductByID(a))->Price, Currency::fromRaw(125'000));
    EXPECT_EQ((*m_db->GetProductByID(b))->Name, u"Имя ' с апострофом"_s);
    EXPECT_EQ(m_db->GetProductsCount(baseId), 3);

    // Removes only the marked products a and c, so b remains under the name set above.
    ASSERT_TRUE(m_db->DeleteProducts(baseId, true));
    EXPECT_EQ(baseNames(baseId), QStringList{u"Имя ' с апострофом"_s});
    ASSERT_TRUE(m_db->UnMarkProducts(baseId));
    EXPECT_EQ(m_db->GetMarkedProductCount(baseId), 0);
}

TEST_F(ProductsTest, SaveProductsReplacesTheBase)
{
    add(product(1, u"старый"_s));
    TProductCollection goods;
    for (int i = 1; i <= 3; ++i) {
        TProduct p = product(i, u"новый %1"_s.arg(i));
        p.Marked = true;
        // The base and the mark carried by the incoming products are ignored: the rows are stored
        // under the baseId argument and unmarked.
        p.BaseID = 999;
        goods.Add(p);
    }
    ASSERT_TRUE(succeeded(m_db->SaveProducts(baseId, goods)));
    EXPECT_EQ(baseNames(baseId), (QStringList{u"новый 1"_s, u"новый 2"_s, u"новый 3"_s}));
    EXPECT_EQ(m_db->GetMarkedProductCount(baseId), 0);

    // Saving an empty collection is a valid replacement and leaves the base empty.
    ASSERT_TRUE(m_db->SaveProducts(baseId, {}));
    EXPECT_EQ(m_db->GetProductsCount(baseId), 0);
}

TEST_F(ProductsTest, FailedSaveProductsLeavesThePreviousBaseWhole)
{
    add(product(1, u"старый 1"_s));
    add(product(2, u"старый 2"_s));
    // Makes the database refuse the second of the three new products. The old rows must survive,
    // so removing them and adding the new ones has to succeed or fail as one unit.
    refuseRowsNamed(u"PRODUCTS"_s, u"PROD_NAME"_s, u"ПЛОХОЙ"_s);
    TProductCollection goods;
    goods.Add(product(1, u"новый 1"_s));
    goods.Add(product(2, u"ПЛОХОЙ"_s));
    goods.Add(product(3, u"новый 3"_s));
    const auto outcome2 = m_db->SaveProducts(baseId, goods);
    EXPECT_FALSE(outcome2);
    EXPECT_TRUE(outcome2.error().contains(u"refused by the test"_s));
    EXPECT_EQ(baseNames(baseId), (QStringList{u"старый 1"_s, u"старый 2"_s}));
}

// To marking, type 33 becomes type 1 with Marking set, while a type 2 product keeps its type and
// loses Marking. Back again, the first returns to 33 and the second stays 2, since it no longer
// has Marking.
TEST_F(ProductsTest, MarkedGoodsConversion)
{
    TProduct marked = product(1, u"с КМ"_s);
    marked.TypeCode = 33;
    const int a = add(marked);
    TProduct excise = product(2, u"подакцизный"_s);
    excise.TypeCode = 2;
    excise.Marking = true;
    const int b = add(excise);

    ASSERT_TRUE(m_db->Products_Convert_PPR_To_Marking(baseId));
    EXPECT_TRUE((*m_db->GetProductByID(a))->Marking);
    EXPECT_EQ((*m_db->GetProductByID(a))->TypeCode, 1);
    EXPECT_FALSE((*m_db->GetProductByID(b))->Marking);
    EXPECT_EQ((*m_db->GetProductByID(b))->TypeCode, 2);

    ASSERT_TRUE(m_db->Products_Convert_Marking_To_PPR(baseId));
    EXPECT_EQ((*m_db->GetProductByID(a))->TypeCode, 33);
    EXPECT_EQ((*m_db->GetProductByID(b))->TypeCode, 2);
}

TEST_F(ProductsTest, DeletingABaseDeletesItsProducts)
{
    add(product(1, u"a"_s));
    TProduct other = product(1, u"b"_s);
    other.BaseID = otherBaseId;
    add(other);
    // Deletes the base row directly, without any product call, so it is the database itself that
    // has to remove the products belonging to it.
    exec(u"DELETE FROM PROD_BASE_LIST WHERE PBL_ID = %1"_s.arg(baseId));
    EXPECT_EQ(m_db->GetProductsCount(baseId), 0);
    EXPECT_EQ(m_db->GetProductsCount(otherBaseId), 1);
}

// Without a connection each call must report a failure rather than a plausible value such as 0 or
// an empty list, which a caller could take for the real state of the base.
TEST_F(ProductsTest, NotConnected)
{
    m_db->disconnect();
    TProduct p = product(1, u"a"_s);
    TProductCollection list;
    int code = 5;
    QString barcode = u"x"_s;
    const auto outcome3 = m_db->InsertProduct(&p);
    EXPECT_FALSE(outcome3);
    EXPECT_EQ(outcome3.error(), u"Нет подключения к базе данных"_s);
    EXPECT_FALSE(m_db->GetProdList(baseId, list, {}, false, {}, false));
    EXPECT_FALSE(m_db->SaveProducts(baseId, {}));
    EXPECT_FALSE(m_db->UpdateFieldValue(baseId, u"PROD_CODE"_s, 1, 0, false));
    EXPECT_FALSE(m_db->GetProductsCount(baseId));  // could not tell, not "empty"
    EXPECT_FALSE(m_db->GetUniqueProductCode(baseId));
    // This has_value() belongs to the outer result, so it tests that the query failed, not that
    // product 1 is missing.
    EXPECT_FALSE(m_db->GetProductByID(1).has_value());
    // a check that could not ask the database never passes
    const Result<TCheckResult> range = m_db->CheckRangeProdCode(baseId, code);
    EXPECT_FALSE(range);
    EXPECT_EQ(range.error(), u"Нет подключения к базе данных"_s);
    // The output arguments are reset even when the check fails to run: 5 becomes 0 here, and "x"
    // becomes an empty string below.
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(m_db->CheckUniqueProdBarCode(baseId, barcode));
    EXPECT_EQ(barcode, QString());
    const Result<TProdBaseWriteCheck> outcome4 = m_db->CheckProdBaseForWrite(baseId, true);
    EXPECT_FALSE(outcome4);
    EXPECT_EQ(outcome4.error(), u"Нет подключения к базе данных"_s);
}

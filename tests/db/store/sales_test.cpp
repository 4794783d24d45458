/*
 * Checks how the database layer behind m_db stores sales journals of cash registers and reads them
 * back. Helpers build a journal in memory, a shift that holds checks that hold sale lines, and the
 * fixture registers a register whose id the calls take. The tests save through SaveSales, or step
 * by step with the single inserts, and then compare row counts and column values with the numbers
 * the helpers put in. The last tests cover the journal queries by period and search text, and what
 * they return after the connection is gone.
 */
#include "db/productstore_fixture.h"
#include "model/quarsales.h"
#include "resultcheck.h"

using namespace Qt::StringLiterals;

namespace {

// The amounts agree with each other: 1.5 × 100 gives the sum of 150, which the journal query test
// reads back. With `attributes` left at zero the attribute list stays empty, the case that
// SaleLineRules needs for its third line.
TSale sale(int code, const QString& name, int attributes = 0)
{
    TSale s;
    s.ProdCode = code;
    s.ProdName = name;
    // Raw values count ten-thousandths, so 15'000 / 10'000 = 1.5.
    s.Qty = Currency::fromRaw(15'000);  // 1.5
    s.Price = Currency::fromUnits(100);
    s.Sum = Currency::fromUnits(150);
    s.TaxCode = 1;
    s.mcInfo.mcGoodsID = u"0104600000000012"_s;
    // Attributes differ by index so that a test can tell which one was stored: the first has
    // "030", 15 January and "value 0", the second "031", 16 January and "value 1".
    for (int i = 0; i < attributes; ++i) {
        TIndustryAttribute ia;
        ia.IdFOIV = u"03%1"_s.arg(i);
        ia.DocDate = TDateTime::fromDate(QDate(2024, 1, 15 + i));
        ia.DocNum = u"N%1"_s.arg(i);
        ia.Value = u"value %1"_s.arg(i);
        s.IndustryAttributes.push_back(ia);
    }
    return s;
}

// Builds a journal with a single shift. Checks are numbered from 1 and product codes restart at 1
// in each check, so 2 checks of 3 sales give 6 lines but only 3 different codes. With zero checks
// the shift is empty and the caller fills it. Check times are not set here; tests that query by
// period set their own.
TQuarSalesData journal(const QString& fnNum, int shiftNum, int checks, int salesPerCheck)
{
    TQuarSalesData data;
    data.KktRegNum = u"0000000001012345"_s;
    data.KktNum = u"00106701234567"_s;
    data.ProgramDate = TDateTime::fromDate(QDate(2023, 5, 1));
    TShift shift;
    shift.FNNum = fnNum;
    shift.ShiftNum = shiftNum;
    // 100 characters, longer than the 80 that SavingTwiceKeepsOneCopy expects back.
    shift.OpenInfo.CashierName = QString(100, u'К');
    shift.OpenInfo.DateTime = TDateTime::fromDateTime(QDate(2024, 2, 1), QTime(9, 0));
    for (int c = 0; c < checks; ++c) {
        TCheck check;
        check.CheckNum = c + 1;
        // Raw 1'234'500 is 123.45. It is not the sum of the lines, so a total recomputed from them
        // would show up in the comparison.
        check.TotalSum = Currency::fromRaw(1'234'500);
        for (int s = 0; s < salesPerCheck; ++s)
            check.Sales.push_back(sale(s + 1, u"Товар %1"_s.arg(s + 1)));
        shift.Checks.push_back(check);
    }
    data.Shifts.push_back(shift);
    return data;
}

}  // namespace

class SalesTest : public ProductStoreTest {
protected:
    void SetUp() override
    {
        ProductStoreTest::SetUp();
        kktId = addKkt(u"Касса 1"_s);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an
        // unusable register id.
        ASSERT_GT(kktId, 0);
    }

    // The table name becomes part of the SQL text, since a name cannot be bound as a parameter;
    // callers pass literals.
    int count(const QString& table) { return queryValue(u"SELECT COUNT(*) FROM "_s + table).toInt(); }

    int kktId = 0;
};

// A repeated save of the same journal must succeed and still leave 1 shift, 2 checks and 2 × 3 = 6
// lines. CheckSales is asked before and after, and turns from false to true once the register has
// sales.
TEST_F(SalesTest, SavingTwiceKeepsOneCopy)
{
    const TQuarSalesData data = journal(u"9999078900001234"_s, 5, 2, 3);
    EXPECT_EQ(m_db->CheckSales(kktId), false);
    ASSERT_TRUE(succeeded(m_db->SaveSales(kktId, data)));
    ASSERT_TRUE(succeeded(m_db->SaveSales(kktId, data)));
    EXPECT_EQ(count(u"SHIFTS"_s), 1);
    EXPECT_EQ(count(u"CHECKS"_s), 2);
    EXPECT_EQ(count(u"SALES"_s), 6);
    EXPECT_EQ(m_db->CheckSales(kktId), true);

    // Another fiscal storage with the same shift number is another shift.
    ASSERT_TRUE(m_db->SaveSales(kktId, journal(u"9999078900005678"_s, 5, 1, 1)));
    // Both shifts have number 5, so only the fiscal storage number tells them apart. The new one
    // brings a single line: 6 + 1 = 7.
    EXPECT_EQ(count(u"SHIFTS"_s), 2);
    EXPECT_EQ(count(u"SALES"_s), 7);

    // Text that is too long is cut to 80 characters instead of failing the save. The condition
    // names the storage too, because two shifts now have number 5.
    EXPECT_EQ(queryValue(u"SELECT SH_OPEN_CASHIER_NAME FROM SHIFTS WHERE SH_SHIFT_NUM = 5 AND SH_FN_NUM = "
                         u"'9999078900001234'"_s)
                  .toString(),
              QString(80, u'К'));
    // FIRST 1 without an order may pick any row, which is fine here because the helpers give all
    // lines the same quantity and all checks the same total.
    EXPECT_EQ(queryValue(u"SELECT FIRST 1 SL_QTY FROM SALES"_s).value<Currency>(), Currency::fromRaw(15'000));
    EXPECT_EQ(queryValue(u"SELECT FIRST 1 CH_TOTAL_SUM FROM CHECKS"_s).value<Currency>(), Currency::fromRaw(1'234'500));
}

TEST_F(SalesTest, SaleLineRules)
{
    TQuarSalesData data = journal(u"1"_s, 1, 1, 0);
    // One line for each rule: a null name, two attributes, no attributes.
    data.Shifts[0].Checks[0].Sales = {sale(1, {}), sale(2, u"два признака"_s, 2), sale(3, u"без признаков"_s)};
    ASSERT_TRUE(succeeded(m_db->SaveSales(kktId, data)));
    EXPECT_EQ(queryValue(u"SELECT SL_PROD_NAME FROM SALES WHERE SL_PROD_CODE = 1"_s).toString(),
              u"Товар без наименования"_s);
    // The sale row has room for one attribute, and the first one wins; "031" or "value 1" would
    // mean that the second had replaced it.
    EXPECT_EQ(queryValue(u"SELECT SL_IA_ID_FOIV FROM SALES WHERE SL_PROD_CODE = 2"_s).toString(), u"030"_s);
    EXPECT_EQ(queryValue(u"SELECT SL_IA_VALUE FROM SALES WHERE SL_PROD_CODE = 2"_s).toString(), u"value 0"_s);
    // Without an attribute the columns must have no value at all, which is different from empty
    // text or a zero date.
    for (const char* column : {"SL_IA_ID_FOIV", "SL_IA_DOC_DATE", "SL_IA_DOC_NUM", "SL_IA_VALUE"}) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(
            queryValue(u"SELECT "_s + QString::fromUtf8(column) + u" FROM SALES WHERE SL_PROD_CODE = 3"_s).isValid());
    }
}

// An empty journal counts as success, not as an error.
TEST_F(SalesTest, NoShiftsStoresNothing)
{
    ASSERT_TRUE(m_db->SaveSales(kktId, TQuarSalesData()));
    EXPECT_EQ(count(u"SHIFTS"_s), 0);
}

// A save is all or nothing. The second journal brings shift 7 again, now with 2 checks, and a
// shift 8 with one refused line. The counts must stay at the 1 shift, 1 check and 2 lines of the
// first save.
TEST_F(SalesTest, FailedJournalStoresNothingAndKeepsTheOldShift)
{
    ASSERT_TRUE(m_db->SaveSales(kktId, journal(u"1"_s, 7, 1, 2)));
    refuseRowsNamed(u"SALES"_s, u"SL_PROD_NAME"_s, u"ПЛОХОЙ"_s);
    TQuarSalesData data = journal(u"1"_s, 7, 2, 2);
    TQuarSalesData more = journal(u"1"_s, 8, 1, 1);
    data.Shifts.push_back(more.Shifts[0]);
    // The bad line sits in the second shift, so a save that kept shift 7 before failing on shift 8
    // would be noticed.
    data.Shifts[1].Checks[0].Sales[0].ProdName = u"ПЛОХОЙ"_s;
    const auto outcome = m_db->SaveSales(kktId, data);
    EXPECT_FALSE(outcome);
    // The database's own message has to reach the caller through the result.
    EXPECT_TRUE(outcome.error().contains(u"refused by the test"_s));
    EXPECT_EQ(count(u"SHIFTS"_s), 1);
    EXPECT_EQ(count(u"CHECKS"_s), 1);
    EXPECT_EQ(count(u"SALES"_s), 2);
}

// The insert steps form a chain: the shift id is needed to insert the check, and the check id to
// insert the sale. Each result is asserted before it is dereferenced.
TEST_F(SalesTest, SingleStepsAndRegisterDeletion)
{
    const TQuarSalesData data = journal(u"1"_s, 3, 1, 1);
    const Result<int> shiftId = m_db->InsertShiftInfo(kktId, &data, 0);
    ASSERT_TRUE(succeeded(shiftId));
    const Result<int> checkId = m_db->InsertCheckInfo(*shiftId, data.Shifts[0].Checks[0]);
    ASSERT_TRUE(succeeded(checkId));
    const Result<int> saleId = m_db->InsertSaleInfo(*checkId, data.Shifts[0].Checks[0].Sales[0]);
    ASSERT_TRUE(succeeded(saleId));
    EXPECT_GT(*shiftId, 0);
    EXPECT_GT(*checkId, 0);
    EXPECT_GT(*saleId, 0);
    // A null journal gives a failed result with a message instead of a crash.
    const auto outcome2 = m_db->InsertShiftInfo(kktId, nullptr, 0);
    EXPECT_FALSE(outcome2);
    EXPECT_EQ(outcome2.error(), u"SalesData not assigned"_s);

    // Only the register row is deleted by hand; its shifts and their sale lines have to go with
    // it.
    exec(u"DELETE FROM KKT_LIST WHERE KL_ID = %1"_s.arg(kktId));
    EXPECT_EQ(count(u"SHIFTS"_s), 0);
    EXPECT_EQ(count(u"SALES"_s), 0);
}

TEST_F(SalesTest, JournalQueriesOfThePeriodAndTheSearch)
{
    // One shift with checks around the period 2024-02-01 .. 2024-02-02; another register's check on the same day.
    const auto at = [](int day, QTime time) { return TDateTime::fromDateTime(QDate(2024, 2, day), time); };
    struct CheckRow {
        int num;
        TDateTime when;
        QList<TSale> lines;
    };
    // Checks 1 and 2 sit on the first and last millisecond of the period, check 3 one millisecond
    // after it. Check 4 is stored last but lies between 1 and 2 in time, so the expected order 1,
    // 4, 2 cannot come from the order of insertion.
    const QList<CheckRow> rows = {
        {1, at(1, QTime(0, 0, 0, 0)), {sale(10, u"МОЛОКО 3,2%"_s), sale(20, u"Хлеб"_s)}},
        {2, at(2, QTime(23, 59, 59, 999)), {sale(10, u"Молоко топлёное"_s), sale(10, u"молоко 3,2%"_s)}},
        {3, at(3, QTime(0, 0, 0, 0)), {sale(10, u"Молоко"_s)}},  // the day after the period
        {4, at(1, QTime(12, 0)), {sale(30, u"Сыр"_s)}},
    };
    TQuarSalesData data = journal(u"1"_s, 1, 0, 0);
    for (const CheckRow& row : rows) {
        TCheck c;
        c.CheckNum = row.num;
        c.DateTime = row.when;
        c.Sales = row.lines;
        data.Shifts[0].Checks.push_back(c);
    }
    ASSERT_TRUE(m_db->SaveSales(kktId, data));
    // Same day and same product as the first register; number 99 would appear in the results if
    // the register were not part of the filter.
    const int otherKkt = addKkt(u"Касса 2"_s);
    TQuarSalesData other = journal(u"2"_s, 1, 1, 1);
    other.Shifts[0].Checks[0].CheckNum = 99;
    other.Shifts[0].Checks[0].DateTime = at(1, QTime(10, 0));
    other.Shifts[0].Checks[0].Sales = {sale(10, u"Молоко"_s)};
    ASSERT_TRUE(m_db->SaveSales(otherKkt, other));

    // The code is searched with its surrounding blanks ignored, and text that is no number finds
    // nothing. The name is searched as a part, whatever the case: "молоко 3,2" finds "МОЛОКО 3,2%"
    // in check 1 and the second line of check 2.
    const struct {
        const char* what;
        QDate begin, end;
        TSalesSearch search;
        QString text;
        QList<int> checks;  // check numbers in date-time order
    } cases[] = {
        {"whole days, end inclusive", QDate(2024, 2, 1), QDate(2024, 2, 2), TSalesSearch::None, {}, {1, 4, 2}},
        {"one day", QDate(2024, 2, 2), QDate(2024, 2, 2), TSalesSearch::None, {}, {2}},
        {"end before begin", QDate(2024, 2, 2), QDate(2024, 2, 1), TSalesSearch::None, {}, {}},
        {"by code, twice in a check listed once",
         QDate(2024, 2, 1),
         QDate(2024, 2, 2),
         TSalesSearch::ByCode,
         u" 10 "_s,
         {1, 2}},
        {"by code that is not a number", QDate(2024, 2, 1), QDate(2024, 2, 2), TSalesSearch::ByCode, u"десять"_s, {}},
        {"by name, any case", QDate(2024, 2, 1), QDate(2024, 2, 2), TSalesSearch::ByName, u"молоко 3,2"_s, {1, 2}},
        {"by name, nothing", QDate(2024, 2, 1), QDate(2024, 2, 2), TSalesSearch::ByName, u"кефир"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TSalesJournalQuery query{kktId, c.begin, c.end, c.search, c.text};
        // Hides the outer `rows` of test data until the end of the loop body.
        QList<TSalesJournalRow> rows;
        ASSERT_TRUE(m_db->GetSalesJournalChecks(query, rows));
        QList<int> numbers;
        for (const TSalesJournalRow& row : rows) {
            numbers.append(row.value(u"CH_CHECK_NUM").toInt());
            EXPECT_EQ(row.value(u"SH_KKT_ID").toInt(), kktId);
            EXPECT_FALSE(row.columns.contains(u"CHECK_ID"_s));  // the helper column of the narrowed query
        }
        EXPECT_EQ(numbers, c.checks);

        // The full journal must hold the same checks with all their lines, also those that do not
        // match the search: GetCheckSales knows only the check id, so the bread of check 1 is
        // expected in a search for milk.
        QList<TSalesJournalCheck> withLines;
        ASSERT_TRUE(m_db->GetSalesJournal(query, withLines));
        ASSERT_EQ(withLines.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QList<TSalesJournalRow> lines;
            ASSERT_TRUE(m_db->GetCheckSales(rows[i].value(u"CH_ID").toInt(), lines));
            ASSERT_EQ(withLines[i].sales.size(), lines.size());
            for (qsizetype l = 0; l < lines.size(); ++l)
                EXPECT_EQ(withLines[i].sales[l].values, lines[l].values);
        }
    }

    // Sale lines in stored order, with their values in the columns' types.
    QList<TSalesJournalCheck> checks;
    ASSERT_TRUE(m_db->GetSalesJournal({kktId, QDate(2024, 2, 2), QDate(2024, 2, 2), TSalesSearch::None, {}}, checks));
    ASSERT_EQ(checks.size(), 1);
    ASSERT_EQ(checks[0].sales.size(), 2);
    EXPECT_EQ(checks[0].sales[0].value(u"SL_PROD_NAME").toString(), u"Молоко топлёное"_s);
    EXPECT_EQ(checks[0].sales[1].value(u"SL_PROD_NAME").toString(), u"молоко 3,2%"_s);
    EXPECT_EQ(checks[0].sales[0].value(u"SL_SUM").value<Currency>(), Currency::fromUnits(150));
    // Milliseconds must survive storage, or the end of a period could not be tested exactly.
    EXPECT_EQ(checks[0].check.value(u"CH_DATE_TIME").toDateTime(),
              QDateTime(QDate(2024, 2, 2), QTime(23, 59, 59, 999)));
    // An unknown column name gives an invalid value, not an error.
    EXPECT_FALSE(checks[0].check.value(u"NO_SUCH_COLUMN").isValid());
}

TEST_F(SalesTest, JournalQueriesFailWithoutAConnection)
{
    m_db->disconnect();
    // Starts with one row so that the check for emptiness below proves the query clears its output
    // even when it fails.
    QList<TSalesJournalRow> rows{TSalesJournalRow{}};
    QList<TSalesJournalCheck> checks;
    const Result<> read =
        m_db->GetSalesJournalChecks({kktId, QDate(2024, 1, 1), QDate(2024, 1, 1), TSalesSearch::None, {}}, rows);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.error(), TDBHelper::notConnectedMessage());
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_FALSE(m_db->GetSalesJournal({kktId, QDate(2024, 1, 1), QDate(2024, 1, 1), TSalesSearch::None, {}}, checks));
    EXPECT_FALSE(m_db->GetCheckSales(1, rows));
}

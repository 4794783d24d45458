/*
 * Checks how the sales journal turns stored rows into what the user sees. Rows are built by hand
 * as parallel lists of column names and values, then passed to the text functions for checks and
 * for sales. The rest covers the column tables, the search status line, the query built from the
 * search controls and the search history. No database is involved.
 */
#include "services/journal/salesjournalview.h"

#include "util/currency.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace services;

namespace {

// Appends to both lists in step, because the value of a column is found at the same index as its
// name. A column left out of the braces is absent from the row, which differs from one holding an
// empty value.
TSalesJournalRow row(const QList<std::pair<QString, QVariant>>& values)
{
    TSalesJournalRow r;
    for (const auto& [k, v] : values) {
        r.columns << k;
        r.values << v;
    }
    return r;
}

}  // namespace

TEST(SalesJournalView, ColumnsInOrderWithDefaults)
{
    const auto& checks = journalCheckColumns();
    ASSERT_EQ(checks.size(), 23);
    QStringList shown;
    for (const JournalColumn& c : checks)
        if (c.shownByDefault)
            shown << c.title;
    // Pins both the choice and the order: these seven of the 23 columns are visible until the user
    // changes them.
    EXPECT_EQ(shown,
              (QStringList{u"Смена №"_s, u"Чек №"_s, u"Дата"_s, u"Время"_s, u"Тип чека"_s, u"СНО"_s, u"Сумма чека"_s}));
    EXPECT_TRUE(checks.last().checkBox);
    const auto& sales = journalSaleColumns();
    ASSERT_EQ(sales.size(), 19);
    EXPECT_EQ(sales[2].hint, u"Признак предмета расчета"_s);
    // The trailing space belongs to the title.
    EXPECT_EQ(sales[17].title, u"Числитель "_s);
}

TEST(SalesJournalView, CellTexts)
{
    // CH_DATE and CH_TIME are not columns of the row: both texts are derived from CH_DATE_TIME,
    // and the time drops its seconds, so 9:05:07 reads 09:05. This check has type 1, so its
    // correction cells stay blank.
    const TSalesJournalRow check = row({{u"CH_DATE_TIME"_s, QDateTime(QDate(2026, 12, 15), QTime(9, 5, 7))},
                                        {u"CH_TOTAL_SUM"_s, QVariant::fromValue(Currency::fromKopecks(123456))},
                                        {u"CH_CHECK_TYPE"_s, 1},
                                        {u"CH_CORR_TYPE"_s, 0},
                                        {u"CH_ANNULLED"_s, 1}});
    const TSalesJournalRow correction = row({{u"CH_CHECK_TYPE"_s, 4},
                                             {u"CH_CORR_TYPE"_s, 1},
                                             {u"CH_CORR_CAUSE_DOC_NUM"_s, u"77"_s},
                                             {u"CH_CORR_CAUSE_DOC_DATE"_s, QDateTime(QDate(2026, 1, 2), QTime(0, 0))}});
    // 7 has no known correction name, so the number itself is shown. The row also lacks
    // CH_CASH_SUM, which must give an empty text.
    const TSalesJournalRow other = row({{u"CH_CHECK_TYPE"_s, 5}, {u"CH_CORR_TYPE"_s, 7}});
    const struct {
        const TSalesJournalRow* row;
        const char16_t* field;
        const char16_t* text;
    } checks[] = {
        {&check, u"CH_DATE", u"15.12.2026"},
        {&check, u"CH_TIME", u"09:05"},
        {&check, u"CH_TOTAL_SUM", u"1 234,56"},
        {&check, u"CH_CORR_TYPE", u""},
        {&check, u"CH_CORR_CAUSE_DOC_NUM", u""},
        {&correction, u"CH_CORR_TYPE", u"Операция по предписанию"},
        {&correction, u"CH_CORR_CAUSE_DOC_NUM", u"77"},
        {&correction, u"CH_CORR_CAUSE_DOC_DATE", u"02.01.2026"},
        {&other, u"CH_CORR_TYPE", u"7"},
        {&other, u"CH_CASH_SUM", u""},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(QString::fromUtf16(c.field).toStdString());
        EXPECT_EQ(journalCheckText(*c.row, QString::fromUtf16(c.field)), QString::fromUtf16(c.text));
    }
    EXPECT_TRUE(journalCheckAnnulled(check));
    // The correction row has no CH_ANNULLED column, and that counts as not annulled.
    EXPECT_FALSE(journalCheckAnnulled(correction));

    const TSalesJournalRow sale = row({{u"SL_PROD_TYPE_CODE"_s, 1},
                                       {u"SL_QTY"_s, 1.5},
                                       {u"SL_PRICE"_s, QVariant::fromValue(Currency::fromKopecks(10050))},
                                       {u"SL_TAX_CODE"_s, 6},
                                       {u"SL_TAX_SUM"_s, QVariant::fromValue(Currency::fromKopecks(999))}});
    const TSalesJournalRow taxed = row({{u"SL_TAX_CODE"_s, 1},
                                        {u"SL_TAX_SUM"_s, QVariant::fromValue(Currency::fromKopecks(1667))},
                                        {u"SL_QTY"_s, 2.0}});
    EXPECT_TRUE(journalSaleText(sale, u"SL_PROD_TYPE_CODE"_s).startsWith(u"(1) "_s));
    EXPECT_EQ(journalSaleText(sale, u"SL_QTY"_s), u"1,5"_s);
    // A whole quantity loses its fraction: 2.0 reads "2" while 1.5 reads "1,5".
    EXPECT_EQ(journalSaleText(taxed, u"SL_QTY"_s), u"2"_s);
    EXPECT_EQ(journalSaleText(sale, u"SL_PRICE"_s), u"100,50"_s);
    EXPECT_EQ(journalSaleText(sale, u"SL_TAX_SUM"_s), u"0,00"_s);  // tax code 6: whatever is stored
    // With tax code 1 the stored 1667 kopecks are shown as they are.
    EXPECT_EQ(journalSaleText(taxed, u"SL_TAX_SUM"_s), u"16,67"_s);
}

TEST(SalesJournalView, SearchRules)
{
    EXPECT_EQ(journalSearchStatus(false, FindByCode, u"x"_s), QString());
    EXPECT_EQ(journalSearchStatus(true, FindByCode, u"12"_s), u"Поиск по коду товара: \"12\""_s);
    EXPECT_EQ(journalSearchStatus(true, FindByName, u"молоко"_s), u"Поиск по наименованию товара: \"молоко\""_s);
    const TSalesJournalQuery q = journalQuery(3, QDate(2026, 1, 1), QDate(2026, 1, 2), true, FindByName, u"мол"_s);
    EXPECT_EQ(q.kktId, 3);
    EXPECT_EQ(q.search, TSalesSearch::ByName);
    // With the search switched off the query carries no search kind, even though a field and a
    // text are given.
    EXPECT_EQ(journalQuery(3, {}, {}, false, FindByName, u"x"_s).search, TSalesSearch::None);
    QStringList history;
    addJournalSearchHistory(history, u"a"_s);
    addJournalSearchHistory(history, u"b"_s);
    addJournalSearchHistory(history, u"a"_s);
    addJournalSearchHistory(history, QString());
    // Adding "a" again moves it to the end instead of repeating it, so the newest entry is last,
    // and the empty string is not kept.
    EXPECT_EQ(history, (QStringList{u"b"_s, u"a"_s}));
}

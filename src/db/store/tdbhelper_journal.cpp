// Reading the stored sales journal (the journal window and the command line).

#include "db/store/tdbhelper.h"

#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/salessql.h"

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

namespace {

// The helper column of the narrowed query, never part of a row.
constexpr char16_t checkIdHelper[] = u"CHECK_ID";

// The whole period takes one complete statement; a search puts its own condition between a shared
// head and tail. The parameters differ with the choice, so each branch here must stay in step with
// what bindChecks binds for the same search.
QString checksSql(TSalesSearch search)
{
    if (search == TSalesSearch::None)
        return QString::fromUtf16(salessql::journalChecks);
    return QString::fromUtf16(salessql::journalChecksNarrowedHead) +
           QString::fromUtf16(search == TSalesSearch::ByCode ? salessql::journalChecksByCode
                                                             : salessql::journalChecksByName) +
           QString::fromUtf16(salessql::journalChecksNarrowedTail);
}

void bindChecks(FbStatement& st, const TSalesJournalQuery& query)
{
    st.bind(u"SH_KKT_ID", query.kktId);
    // Both days count in full: a period from 1 May to 1 May is bound as 1 May 00:00:00.000 and 1
    // May 23:59:59.999.
    st.bind(u"BEGIN_DATE_TIME", TDateTime::fromDateTime(query.begin, QTime(0, 0, 0, 0)));
    st.bind(u"END_DATE_TIME", TDateTime::fromDateTime(query.end, QTime(23, 59, 59, 999)));
    if (query.search == TSalesSearch::ByCode) {
        bool isNumber = false;
        // Spaces around the number are dropped, so " 12 " binds 12. Text that is no whole number,
        // is empty or does not fit an int ("12a", "3000000000") binds -1 instead of the 0 that a
        // failed toInt gives.
        const int code = query.text.trimmed().toInt(&isNumber);
        st.bind(u"SL_PROD_CODE", isNumber ? code : -1);
    } else if (query.search == TSalesSearch::ByName) {
        st.bind(u"SL_PROD_NAME", query.text.toUpper());
    }
}

// Reads every row of an executed statement.
void readRows(FbStatement& st, QList<TSalesJournalRow>& rows)
{
    // The two lists run in parallel: a kept name and its position in the statement. Positions are
    // stored because a skipped helper column shifts the later ones: CH_ID, CHECK_ID, CH_SUM gives
    // the indexes 0 and 2.
    QStringList columns;
    QList<int> indexes;
    for (int i = 0; i < st.columnCount(); ++i) {
        const QString name = st.columnName(i);
        if (name == QStringView(checkIdHelper))
            continue;
        columns.append(name);
        indexes.append(i);
    }
    while (st.fetch()) {
        TSalesJournalRow row;
        // The rows share one list of names, since a QStringList is copied only when it is changed.
        row.columns = columns;
        row.values.reserve(indexes.size());
        for (int i : indexes)
            row.values.append(st.value(i));
        rows.append(std::move(row));
    }
}

void readChecks(FbTransaction& tra, const TSalesJournalQuery& query, QList<TSalesJournalRow>& rows)
{
    FbStatement st(tra, checksSql(query.search));
    bindChecks(st, query);
    st.execute();
    readRows(st, rows);
}

}  // namespace

Result<> TDBHelper::GetSalesJournalChecks(const TSalesJournalQuery& query, QList<TSalesJournalRow>& checks)
{
    checks.clear();
    return runReadOnly([&](FbTransaction& tra) { readChecks(tra, query, checks); });
}

Result<> TDBHelper::GetCheckSales(int checkID, QList<TSalesJournalRow>& sales)
{
    sales.clear();
    return runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, QString::fromUtf16(salessql::journalSalesOfCheck));
        st.bind(u"CH_ID", checkID);
        st.execute();
        readRows(st, sales);
    });
}

Result<> TDBHelper::GetSalesJournal(const TSalesJournalQuery& query, QList<TSalesJournalCheck>& checks)
{
    checks.clear();
    return runReadOnly([&](FbTransaction& tra) {
        // The checks are read to the end before the first line query runs, and their statement is
        // gone by then. The lines statement is prepared once and executed again for each check,
        // all in the same transaction.
        QList<TSalesJournalRow> rows;
        readChecks(tra, query, rows);
        FbStatement lines(tra, QString::fromUtf16(salessql::journalSalesOfCheck));
        checks.reserve(rows.size());
        for (TSalesJournalRow& row : rows) {
            TSalesJournalCheck check;
            lines.bind(u"CH_ID", row.value(u"CH_ID").toInt());
            lines.execute();
            readRows(lines, check.sales);
            // The row is moved only after its CH_ID was bound above; moving it earlier would leave
            // nothing to read the ID from.
            check.check = std::move(row);
            checks.append(std::move(check));
        }
    });
}

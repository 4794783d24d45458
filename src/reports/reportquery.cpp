/*
 * Runs one parameterised statement for a report and keeps its whole result in memory, so that rows
 * can then be read by index in whatever order the report asks. The text decides which parameters
 * exist, values are stored against those names, and opening binds them and copies the rows out. A
 * failed opening leaves no rows behind, only the message in m_lastError.
 */
#include "reports/reportquery.h"

#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "util/currency.h"
#include "util/tdatetime.h"

using namespace vestrola::db;

ReportScriptQuery::ReportScriptQuery(FbConnection* connection) : m_connection(connection) {}

ReportScriptQuery::~ReportScriptQuery()
{
    close();
}

QVariant reportValue(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toDouble();
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>().toQDateTime();
    return v;
}

// The return value tells whether the column exists, not the row: with 3 rows fetched, row 3 of a
// known column gives true and a null value.
bool ReportScriptQuery::value(int row, const QString& field, QVariant& out)
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(field, Qt::CaseInsensitive) == 0) {
            out = row >= 0 && row < m_rows.size() ? m_rows[row].value(i) : QVariant();
            return true;
        }
    return false;
}

void ReportScriptQuery::setText(const QString& sql)
{
    m_text = sql;
    const QStringList names = FbNamedSql::parse(sql).names;
    QHash<QString, QVariant> kept;
    // Names shared with the old text keep their values. New ones get a null QVariant, so open()
    // binds every name in the text.
    for (const QString& n : names)
        kept.insert(n, m_params.value(n));
    m_params = kept;
}

bool ReportScriptQuery::setParam(const QString& name, const QVariant& value)
{
    const QString key = name.toUpper();
    if (!FbNamedSql::parse(m_text).names.contains(key))
        return false;
    m_params.insert(key, value);
    return true;
}

bool ReportScriptQuery::open()
{
    // Rows are appended below, so a second opening would otherwise add to the first one's rows.
    close();
    if (!m_connection) {
        m_lastError = QStringLiteral("Нет подключения к базе данных");
        return false;
    }
    try {
        m_tra = std::make_unique<FbTransaction>(*m_connection, FbTransaction::ReadOnly);
        FbStatement st(*m_tra, m_text);
        for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
            st.bindVariant(it.key(), it.value());
        st.execute();
        m_columns.clear();
        for (int i = 0; i < st.columnCount(); ++i)
            m_columns << st.columnName(i);
        while (st.isSelect() && st.fetch()) {
            QVariantList row;
            for (int i = 0; i < m_columns.size(); ++i)
                row << reportValue(st.value(i));
            m_rows << row;
        }
        m_active = true;
        m_lastError.clear();
        return true;
    } catch (const FbError& e) {
        m_lastError = e.message();
        // Drops rows fetched before the error; m_lastError is not touched by close().
        close();
        return false;
    }
}

void ReportScriptQuery::close()
{
    m_rows.clear();
    m_columns.clear();
    m_active = false;
    m_tra.reset();  // rolls back
}

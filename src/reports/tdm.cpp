/*
 * Gives report scripts one explicit transaction and one statement that they drive step by step:
 * start, set the text, give parameters, execute, walk the rows, then commit or roll back. The text
 * and parameter values live apart from the prepared statement, so they outlast a transaction,
 * while the statement is dropped before its transaction ends or is replaced. Each outcome passes
 * through ok() or fail(), which keep the last error in step with the latest call.
 */
#include "reports/tdm.h"

#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"

using namespace Qt::StringLiterals;
using namespace vestrola::db;

TDM::TDM(FbConnection& database) : m_db(database) {}

TDM::~TDM()
{
    // The statement was built on this transaction, so it has to go first.
    m_frQuery.reset();
    m_frTrans.reset();  // rolls back what the script left open
}

bool TDM::FrSQLTransactionActive() const
{
    return m_frTrans && m_frTrans->isActive();
}

bool TDM::fail(const QString& message)
{
    m_lastError = message;
    return false;
}

bool TDM::ok()
{
    m_lastError.clear();
    return true;
}

bool TDM::FrSQLStartTransaction()
{
    try {
        if (m_frTrans && m_frTrans->isActive())
            return fail(u"Транзакция уже активна"_s);
        m_frQuery.reset();
        m_open = false;
        m_frTrans = std::make_unique<FbTransaction>(m_db);
        return ok();
    } catch (const FbError& e) {
        return fail(e.message());
    }
}

bool TDM::FrSQLCommit()
{
    try {
        if (!m_frTrans || !m_frTrans->isActive())
            return fail(u"Транзакция не активна"_s);
        // Only the prepared statement goes; m_sql and m_params stay, so after a new start
        // FrSQLExec() can run the same text again.
        m_frQuery.reset();
        m_open = false;
        m_frTrans->commit();
        return ok();
    } catch (const FbError& e) {
        return fail(e.message());
    }
}

bool TDM::FrSQLRollBack()
{
    try {
        if (!m_frTrans || !m_frTrans->isActive())
            return fail(u"Транзакция не активна"_s);
        m_frQuery.reset();
        m_open = false;
        m_frTrans->rollback();
        return ok();
    } catch (const FbError& e) {
        return fail(e.message());
    }
}

bool TDM::FrSetSQLText(const QString& sql)
{
    m_frQuery.reset();
    m_open = false;
    m_sql = sql;
    // Values given for the previous text are lost, even for parameters of the same name.
    m_params.clear();
    m_paramNames = FbNamedSql::parse(sql).names;
    return ok();
}

bool TDM::FrSQLExec()
{
    try {
        if (!m_frTrans || !m_frTrans->isActive())
            return fail(u"Транзакция не активна"_s);
        if (m_sql.trimmed().isEmpty())
            return fail(u"Не задан текст запроса"_s);
        // The statement is built once per text and transaction, then reused, so a script can
        // change parameters and execute again.
        if (!m_frQuery)
            m_frQuery = std::make_unique<FbStatement>(*m_frTrans, m_sql);
        m_frQuery->clearParameters();
        for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
            m_frQuery->bindVariant(it.key(), it.value());
        m_frQuery->execute();
        m_open = true;
        // The result of this fetch is not looked at, so a SELECT without rows still counts as
        // success.
        if (m_frQuery->isSelect())
            m_frQuery->fetch();
        return ok();
    } catch (const FbError& e) {
        m_open = false;
        return fail(e.message());
    }
}

bool TDM::FrSQLNext()
{
    try {
        if (!m_frQuery || !m_open)
            return fail(u"Запрос не выполнен"_s);
        const bool more = m_frQuery->fetch();
        // Clearing the error lets a script tell the two false results apart: at the end of the
        // rows the message is empty, after a failure it is not.
        ok();
        return more;
    } catch (const FbError& e) {
        return fail(e.message());
    }
}

bool TDM::FrSQLClose()
{
    // The statement is closed but kept, ready for another FrSQLExec().
    if (m_frQuery)
        m_frQuery->close();
    m_open = false;
    return ok();
}

QVariant TDM::FrSQLFieldByName(const QString& fieldName)
{
    try {
        if (!m_frQuery || !m_open)
            throw FbError(u"Запрос не выполнен"_s);
        QVariant v = m_frQuery->value(fieldName);
        ok();
        return v;
    } catch (const FbError& e) {
        fail(e.message());
        return QVariant(QString());
    }
}

QVariant TDM::FrSQLParamByName(const QString& paramName)
{
    const QString name = paramName.toUpper();
    if (!m_paramNames.contains(name)) {
        fail(u"Параметр %1 не найден в запросе"_s.arg(name));
        return QVariant(QString());
    }
    ok();
    // A parameter the text has but nobody has set gives a null QVariant and no error.
    return m_params.value(name);
}

QVariant TDM::FrSQLSetParamValue(const QString& paramName, const QVariant& paramValue)
{
    const QString name = paramName.toUpper();
    if (!m_paramNames.contains(name)) {
        fail(u"Параметр %1 не найден в запросе"_s.arg(name));
        return QVariant(false);
    }
    m_params.insert(name, paramValue);
    ok();
    return QVariant(true);
}

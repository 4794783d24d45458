#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

namespace vestrola::db {
class FbConnection;
class FbTransaction;
class FbStatement;
}  // namespace vestrola::db

// SQL access for report scripts: one transaction (FrTrans) and one statement (FrQuery) on the shared connection.
// Every call catches its failure, keeps the message in FrSQLLastError() and reports failure; a success empties
// FrSQLLastError(). The statement text comes from the print-form templates the user keeps: it is run as written
// (its parameters are bound, never pasted into the text).
class TDM {
public:
    explicit TDM(vestrola::db::FbConnection& database);
    ~TDM();

    vestrola::db::FbConnection& Database() { return m_db; }

    bool FrSQLStartTransaction();
    bool FrSQLCommit();
    bool FrSQLRollBack();
    bool FrSetSQLText(const QString& sql);
    // Runs the statement in FrTrans; a SELECT is positioned on its first row.
    bool FrSQLExec();
    // Moves a SELECT to its next row; false at the end (not an error).
    bool FrSQLNext();
    bool FrSQLClose();
    // Value of a result column of the current row; an empty string on failure.
    QVariant FrSQLFieldByName(const QString& fieldName);
    // Value given to a parameter; an empty string on failure.
    QVariant FrSQLParamByName(const QString& paramName);
    // Gives a parameter its value: a QVariant holding true, or false on failure.
    QVariant FrSQLSetParamValue(const QString& paramName, const QVariant& paramValue);

    const QString& FrSQLLastError() const { return m_lastError; }
    bool FrSQLTransactionActive() const;
    const QString& FrSQLText() const { return m_sql; }

private:
    bool fail(const QString& message);
    bool ok();

    vestrola::db::FbConnection& m_db;
    std::unique_ptr<vestrola::db::FbTransaction> m_frTrans;
    std::unique_ptr<vestrola::db::FbStatement> m_frQuery;
    QString m_sql;
    QStringList m_paramNames;
    QHash<QString, QVariant> m_params;
    bool m_open = false;
    QString m_lastError;
};

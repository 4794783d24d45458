#pragma once

#include "reports/engine/reportdata.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace vestrola::db {
class FbConnection;
class FbTransaction;
}  // namespace vestrola::db

// The query print-form scripts steer through the DBDataSet1_ functions ("DBDataset1" in templates): its own
// read-only transaction on the shared connection; opening fetches the rows. Parameters are bound by name, never
// pasted into the text.
class ReportScriptQuery : public reports::ReportDataSet {
public:
    static inline const QString DataSetName = QStringLiteral("DBDataset1");
    static inline const QString InitialText = QStringLiteral("SELECT * FROM PRODUCTS WHERE PROD_ID=-1");

    explicit ReportScriptQuery(vestrola::db::FbConnection* connection);
    ~ReportScriptQuery() override;

    QString name() const override { return DataSetName; }
    int rowCount() override { return int(m_rows.size()); }
    bool value(int row, const QString& field, QVariant& out) override;

    void setText(const QString& sql);
    const QString& text() const { return m_text; }
    // Sets a parameter when the text has one of that name; false otherwise.
    bool setParam(const QString& name, const QVariant& value);
    // Runs the text and fetches every row. False with lastError().
    bool open();
    // Closes and rolls back the transaction when active.
    void close();
    bool active() const { return m_active; }
    const QString& lastError() const { return m_lastError; }

private:
    vestrola::db::FbConnection* m_connection;
    std::unique_ptr<vestrola::db::FbTransaction> m_tra;
    QString m_text = InitialText;
    QHash<QString, QVariant> m_params;  // upper-case name
    QStringList m_columns;
    QList<QVariantList> m_rows;
    bool m_active = false;
    QString m_lastError;
};

// A value read from the database in the types expressions use (money as a number, date-times as QDateTime).
QVariant reportValue(const QVariant& dbValue);

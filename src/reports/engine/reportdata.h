#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace reports {

// Rows a print form reads by name: <Name."FIELD">. Rows are read by index; the count may change between two
// reads (a script reopens a query for every master row).
class ReportDataSet {
public:
    virtual ~ReportDataSet() = default;
    virtual QString name() const = 0;
    virtual int rowCount() = 0;
    // False when the data set has no such field (names compared without regard to case).
    virtual bool value(int row, const QString& field, QVariant& out) = 0;
};

// An in-memory table: the product table and the sales table the callers fill before printing.
class ReportTable : public ReportDataSet {
public:
    explicit ReportTable(QString name = {}) : m_name(std::move(name)) {}

    QString name() const override { return m_name; }
    void setName(const QString& name) { m_name = name; }
    int rowCount() override { return int(m_rows.size()); }
    bool value(int row, const QString& field, QVariant& out) override
    {
        const int col = column(field);
        if (col < 0)
            return false;
        out = row >= 0 && row < m_rows.size() ? m_rows[row].value(col) : QVariant();
        return true;
    }

    // Replaces the structure and rows.
    void setColumns(const QStringList& columns)
    {
        m_columns = columns;
        m_rows.clear();
    }
    const QStringList& columns() const { return m_columns; }
    void addRow(const QVariantList& row) { m_rows.append(row); }
    const QList<QVariantList>& rows() const { return m_rows; }
    void clear()
    {
        m_columns.clear();
        m_rows.clear();
    }
    int column(const QString& field) const
    {
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns[i].compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

private:
    QString m_name;
    QStringList m_columns;
    QList<QVariantList> m_rows;
};

}  // namespace reports

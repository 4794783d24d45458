#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

// A read-only table over rows that its window keeps (a vector of records): the window says how many rows there are
// and what a cell shows; no item per cell is made.
class RowTableModel : public QAbstractTableModel {
public:
    using Cell = std::function<QVariant(int row, int column, int role)>;

    RowTableModel(const QStringList& headers, Cell cell, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_headers(headers), m_cell(std::move(cell))
    {}

    // The window's rows changed: `rows` of them now.
    void reset(int rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_headers.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows)
            return {};
        return m_cell(index.row(), index.column(), role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_headers.size())
            return m_headers.at(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QStringList m_headers;
    Cell m_cell;
    int m_rows = 0;
};

class QTableView;
// The directories' table: whole rows, one at a time, read-only, no grid of row numbers.
QTableView* newDirectoryTable(const QString& accessibleName, QAbstractItemModel* model, QWidget* parent);
class QDialog;
class QPushButton;
// The buttons of a directory window under its table.
struct DirectoryButtons {
    QPushButton* add = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* remove = nullptr;
};
// Lays out a directory window: the table above the buttons "Добавить", "Изменить", "Удалить" and "Закрыть" (which
// rejects the dialog); the first three are returned for the window to connect.
DirectoryButtons layOutDirectory(QDialog* window, QTableView* table);
// Enter, Return and a double click on a row run `open`.
void onRowOpened(QTableView* table, std::function<void()> open);
// Makes current the row of `id` (ids[i] is the id of row i) when it is there, else row `previousRow` when there is
// one, else the first row.
void selectRow(QTableView* table, const QList<int>& ids, int id, int previousRow);

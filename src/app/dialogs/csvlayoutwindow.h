#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class QTableView;
class CsvLayoutModel;
class LayoutTable;
namespace services {
class LocalSettings;
}

// The column layout of a CSV file, one row per file column: each cell a drop-down of the field names that keeps
// the field's key. The caller fills the list before showing it and reads it back afterwards. With `local` the
// window keeps its size there.
class CsvLayoutWindow : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Import, Export };
    explicit CsvLayoutWindow(Kind kind, services::LocalSettings* local = nullptr, QWidget* parent = nullptr);

    void setFields(const QStringList& keys);
    QStringList fields() const;
    // Keys offered in the drop-downs, in their order.
    const QStringList& choices() const;

    QTableView* table() const;
    QPushButton* AddButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* CloseButton = nullptr;

    void addRow();
    void deleteRow();
    void setDefaultLayout();  // asks first

    void done(int result) override;  // a cell still being edited is kept

private:
    QString boundsSection() const;

    Kind m_kind;
    services::LocalSettings* m_local = nullptr;
    CsvLayoutModel* m_model = nullptr;
    LayoutTable* m_table = nullptr;
};

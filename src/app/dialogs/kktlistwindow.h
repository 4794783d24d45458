#pragma once

#include "model/records.h"

#include <QDialog>

class QPushButton;
class QTableView;
class RowTableModel;
class TDBHelper;
namespace services {
class LocalSettings;
}

// The register directory: the registers of the database with their interface and product base; add, change and
// delete through the register card and the services. ChangeFlag tells the caller to reload its register box.
class KktListWindow : public QDialog {
    Q_OBJECT
public:
    KktListWindow(TDBHelper& db, services::LocalSettings& settings, QWidget* parent = nullptr);

    bool ChangeFlag = false;

    QTableView* Table = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* DeleteButton = nullptr;

    const TQuarKKTCollection& rows() const { return m_rows; }
    int currentID() const;

    void addKkt();
    void editKkt();
    void deleteKkt();
    // Reads the list again; the row of `kktID` becomes current, else the row that was current, else the first.
    bool loadList(int kktID = 0);

    void done(int result) override;  // closing keeps the size and the columns

    enum Column { NameColumn, FactoryNumColumn, InterfaceColumn, IPAddrColumn, BaseColumn };

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateButtons();
    void restoreColumns();
    void saveColumns();

    TDBHelper& m_db;
    services::LocalSettings& m_settings;
    RowTableModel* m_model = nullptr;
    TQuarKKTCollection m_rows;
};

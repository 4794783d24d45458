#pragma once

#include "model/records.h"

#include <QDialog>

class QTableView;
class RowTableModel;
class TDBHelper;
namespace services {
class LocalSettings;
}

// Picks one register: SelectedKktID is preselected when the window opens and holds the choice after OK.
class SelectKktWindow : public QDialog {
    Q_OBJECT
public:
    SelectKktWindow(TDBHelper& db, services::LocalSettings& settings, QWidget* parent = nullptr);

    int SelectedKktID = 0;
    QTableView* Table = nullptr;

    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDBHelper& m_db;
    services::LocalSettings& m_settings;
    RowTableModel* m_model = nullptr;
    TQuarKKTCollection m_rows;
};

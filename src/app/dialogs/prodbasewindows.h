#pragma once

#include "db/store/tdbhelper.h"
#include "model/records.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class RowTableModel;
namespace services {
class LocalSettings;
}

// The product-base card: name and version of one base. OK (after the checks of the services) leaves them in
// ProdBase; the card stores nothing. The version of a base that a register uses is not offered for change.
class ProdBaseCardWindow : public QDialog {
    Q_OBJECT
public:
    ProdBaseCardWindow(TDBHelper& db, QWidget* parent = nullptr);

    TProdBase ProdBase;

    QLineEdit* NameEdit = nullptr;
    QComboBox* BaseVerCombo = nullptr;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDBHelper& m_db;
};

// The product-base directory: every base with its version, unused bases in grey; add, change and delete.
// ChangeFlag tells the caller to reload its lists.
class ProdBaseListWindow : public QDialog {
    Q_OBJECT
public:
    ProdBaseListWindow(TDBHelper& db, services::LocalSettings& settings, QWidget* parent = nullptr);

    bool ChangeFlag = false;

    QTableView* Table = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* DeleteButton = nullptr;

    const std::vector<TProdBaseUse>& rows() const { return m_rows; }
    int currentID() const;

    void addBase();
    void editBase();
    void deleteBase();
    bool loadList(int baseID = 0);

    void done(int result) override;  // closing keeps the size

protected:
    void showEvent(QShowEvent* event) override;

private:
    void saveBase(TProdBase base);

    TDBHelper& m_db;
    services::LocalSettings& m_settings;
    RowTableModel* m_model = nullptr;
    std::vector<TProdBaseUse> m_rows;
};

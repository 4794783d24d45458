#pragma once

#include "db/store/salesjournal.h"
#include "model/records.h"

#include <QDialog>

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QSplitter;
class QTableView;
class RowTableModel;
class TDBHelper;
namespace services {
class LocalSettings;
struct FontSettings;
}  // namespace services

// "Журнал продаж": the checks of one register over a period of days, the sale lines of the current check below,
// narrowing by a product's code or name, printing the shown checks through the forms of "ReportsSales".
// It only reads the journal.
class SalesJournalWindow : public QDialog {
    Q_OBJECT
public:
    SalesJournalWindow(TDBHelper& db, services::LocalSettings& settings, QWidget* parent = nullptr);

    int KktID = 0;  // the register to show first; set by the caller
    bool FFindMode = false;
    int FFindField = 0;
    QString FFindText;

    // Printing of the shown checks (set by the main window's print area).
    std::function<void(const QList<TSalesJournalRow>& checks, int kktId, const QString& kktText, const QDate& begin,
                       const QDate& end)>
        printChecks;

    QComboBox* SelectKktCombo = nullptr;
    QDateEdit* BeginDateEdit = nullptr;
    QDateEdit* EndDateEdit = nullptr;
    QTableView* ChecksGrid = nullptr;
    QTableView* SalesGrid = nullptr;
    QAction* PrintAction = nullptr;
    QAction* SearchAction = nullptr;
    QLabel* StatusPanel = nullptr;

    // Font and row height of both grids ("Sales" font of the database settings).
    void setTableFont(const services::FontSettings& settings);
    void Refresh();
    int checkCount() const { return int(m_checks.size()); }
    int saleCount() const { return int(m_sales.size()); }
    // Leaves the narrowed list, or asks for a search.
    void toggleSearch();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fillKktBox();
    void showSalesOfCurrentCheck();
    void storeDate(QDateEdit* edit, const QString& key);
    int selectedKktId() const;
    void print();

    TDBHelper& m_db;
    services::LocalSettings& m_settings;
    TQuarKKTCollection m_kkts;
    QList<TSalesJournalRow> m_checks;
    QList<TSalesJournalRow> m_sales;
    RowTableModel* m_checkModel = nullptr;
    RowTableModel* m_saleModel = nullptr;
    QSplitter* m_splitter = nullptr;
    bool m_salesWidthsStored = false;  // the sale lines grid has a stored layout: its widths are kept
};

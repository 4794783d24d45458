#pragma once

#include "services/registers/groupwrite.h"

#include <QAbstractTableModel>
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTableView;
class TDBHelper;
class TKKTHelper;
class MainWindow;
namespace services {
class LocalSettings;
}

// The registers of the group writing: tick, register, step or result, and the result as a picture.
class GroupWriteModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Selected, Register, Action, Status, ColumnCount };

    explicit GroupWriteModel(services::GroupWriteRunner& runner, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void rowChanged(int row);
    void reset();
    // The name of a status for screen readers.
    static QString statusName(int status);

private:
    services::GroupWriteRunner& m_runner;
};

// "Групповая загрузка товаров в ККТ": writes the base of each ticked register into it, one after the other, and
// shows each register's step and result. While it runs, the run button reads "Прервать" and the window cannot be
// closed.
class GroupWriteWindow : public QDialog {
    Q_OBJECT
public:
    // `helper` is set up as for a single write; `mainWindow` (may be null) refuses to close while a write runs.
    GroupWriteWindow(TDBHelper& db, TKKTHelper& helper, services::LocalSettings& settings,
                     MainWindow* mainWindow = nullptr);
    ~GroupWriteWindow() override;

    void setUniqueBarCode(bool on) { m_runner.setUniqueBarCode(on); }
    bool running() const { return m_runner.isRunning(); }
    services::GroupWriteRunner& runner() { return m_runner; }

    QTableView* table() const { return m_table; }
    QPushButton* runButton() const { return m_run; }
    QPlainTextEdit* details() const { return m_details; }

    // "Выполнить загрузку", or while running "Прервать".
    void execute();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void flip(int row);
    void showRowText();
    void storeSettings();

    TDBHelper& m_db;
    services::LocalSettings& m_settings;
    MainWindow* m_mainWindow;
    services::GroupWriteRunner m_runner;
    GroupWriteModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QPlainTextEdit* m_details = nullptr;
    QPushButton* m_detailsButton = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_close = nullptr;
};

#pragma once

// The register operations of the main window: the register choice, writing and reading the base, reading the
// sales journal and the group writing ("Операции"), and the base files and the test base ("Файл", "Товары").
// Every check, question and message comes from the core (services::planRegisterOperation, TBaseFileHelper,
// services::GroupWriteRunner); this class shows them, asks and calls.

#include "dialogs/progresswindow.h"
#include "kkt/files/basefiles.h"
#include "kkt/flows/tkkthelper.h"
#include "services/registers/registerpreflight.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class MainWindow;
class QAction;
class QFileDialog;

class RegisterOperations : public QObject {
    Q_OBJECT
public:
    explicit RegisterOperations(MainWindow& window);
    ~RegisterOperations() override;

    // Hooks of the product table, set by whoever builds it; each may stay empty.
    // Make this product the current row (a check of the base named it).
    std::function<void(int productID)> goToProduct;
    // Read the shown base again (after a read or an import).
    std::function<void()> reloadProducts;
    // Before an operation: post a pending edit, clear the selection, show base `baseID` without a filter or the
    // only-marked view (stored), focus the table.
    std::function<void(int baseID)> prepareTable;
    // The products an export takes: the table's filter text, only-marked view and sort order. Empty: the whole
    // base in the stored sort order.
    std::function<TBaseFileProductView()> currentView;

    // "Операции"
    void selectKkt();
    void writeBase();
    void readBase();
    void readSales();
    void groupWrite();
    // "Файл" and "Товары"
    void importBase();
    void exportBase();
    void createTestBase();

    // The write and read captions and the hints of their tool buttons for the port box's text.
    void updateCaptions();
    // "Создать тестовую базу": in "Товары", shown only while Shift is held as the menu opens.
    QAction* testBaseAction() const { return m_testBase; }

    ProgressWindow* progressWindow() const { return m_progress; }
    TKKTHelper& helper() { return m_helper; }

private:
    void connectActions();
    bool runRegisterOperation(services::RegisterOperation operation);
    bool walkSteps(services::RegisterOpPlan& plan);
    bool runWorkflow(const services::RegisterOpPlan& plan);
    void configureHelper();
    void onProgress(int value, int maxValue, const QString& message, bool& stopFlag);
    void onFtpProgress(qint64 value, qint64 maxValue);
    // The window is idle: nothing to do while an operation runs or the database is closed.
    bool idle() const;
    void refuse(const QString& text);
    void importCsv(const QString& file, int baseID);
    bool baseFileHelper(TBaseFileHelper& files);
    int shownBaseCount();

    MainWindow& m_window;
    TKKTHelper m_helper;
    QPointer<ProgressWindow> m_progress;
    QAction* m_testBase = nullptr;
    qint64 m_ftpBar = 0;
};

#pragma once

#include "mainwindow/mainactions.h"
#include "mainwindow/shellsettingsaccess.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

#include "model/records.h"
#include "services/settings/databaselogin.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class ProductTable;
class QTableView;
class ScannerDispatcher;
class ScannerReader;
class RegisterOperations;
class SplashWindow;
class TDBHelper;

// The program's main window: menus, tool bar with the register box, the product table's place and the status bar.
// It stays hidden until its first idle has opened a database.
class PrintArea;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QString& dataDir, SplashWindow* splash = nullptr);
    ~MainWindow() override;

    // Runs once, after the event loop started: geometry, the database loop, settings, the register check.
    void firstIdle();

    // Operations other windows call.
    void RefreshKktList(int selectedKktID);
    void RefreshPortList(int kktInterface, int portNum, const QString& portType);
    void RefreshProdList(int prodBaseID);
    std::optional<TQuarKKT> SelectedKkt() const;
    void LoadSettings();
    void OpenScanner(bool askToDisable);
    Result<> OpenDatabaseFile(const QString& path);
    // Opens another database (asking for yet another while it fails). With `loginBefore` the login was changed
    // for `path`: going back to the previous database takes the previous login again.
    void SwitchDatabase(const QString& path, const services::DatabaseLogin* loginBefore = nullptr);
    // "Открыть базу данных на сервере": the path and login asked for, then opened.
    void openServerDatabase();

    // A register operation runs: the window refuses to close until it has ended.
    void setOperationRunning(bool running);
    bool operationRunning() const { return m_operationDepth > 0; }

    bool restartRequested() const { return m_restartRequested; }
    // The settings switched the database file: the program starts again once this window is gone.
    void requestRestart();
    // After the settings window: when it named another database file, the program says so and starts again.
    void restartIfDatabaseChanged();
    QString databasePath() const { return m_databasePath; }
    QString dataDir() const { return m_dataDir; }
    // Vestrola.ini as this window holds it (the settings window changes it here).
    services::LocalSettings& localSettings() { return m_settings.local(); }
    const services::DbSettings& dbSettings() const { return m_settings.db(); }
    bool databaseOpen() const;
    // The menu items and tool buttons; the areas of the window connect their own.
    const MainActions& actions() const { return m_actions; }
    // Hands scanned codes to the window in front; the areas register their receivers here.
    ScannerDispatcher* scanDispatcher() const { return m_scanDispatch; }
    // The product table of the centre.
    ProductTable* products() const { return m_products; }
    // The register operations and base files (src/app/registers); the product table sets its hooks.
    RegisterOperations* registerOperations() const { return m_registerOps.get(); }
    // The open database (null before the first one) and the program's folder, for the areas of the window.
    TDBHelper* database() const { return m_db.get(); }
    QString programDir() const { return m_programDir; }
    // Printing: the product table sets printArea()->productSource.
    PrintArea* printArea() const { return m_printArea; }

    // "Справочники": the register and the product-base directory; a change reloads the register box.
    void openKktDirectory();
    void openProdBaseDirectory();
    // "Настройка": the settings window; after OK the settings are applied (true) and a changed database file
    // restarts the program.
    bool openSettings();

    // A second start asked for this window.
    void bringToFront();

    int SelectedBaseID = -1;
    QString SelectedBaseName;
    QString SelectedBaseVer;
    int LastFindColumn = 0;
    int LastFindRecNo = 0;

Q_SIGNALS:
    // The first idle ended: true with a database open and the window shown, false when the program ends.
    void startupFinished(bool opened);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void buildCentre();
    // The card, group handling, scanned codes and register-operation hooks of the product table.
    void setupProductArea();
    void setupSettings();
    void applyStoredGeometry();
    void afterDatabaseOpened();
    void runRegisterChecks();
    void showScannerPanel(const QString& text, std::optional<unsigned> rgb);
    void endProgram();
    QString chooseDatabaseToOpen(const QString& title, const QString& folder);
    // After `failed` did not open: another file, or for a database on a server the path and login again (the
    // login then goes to the connection). Empty when the user gives up.
    QString chooseAnotherDatabase(const QString& failed);
    // The server window over `path`; once accepted its login goes to the connection and its path is returned.
    QString askServerDatabase(const QString& path);
    // The notice of the last opening (work found unfinished, repeated codes), shown without waiting for it.
    void showOpenNotice();

    void onDatabaseMenu(QAction* action);
    void onOpenHelp(int which);
    void onAbout();
    void onRegisterChanged();
    void afterDirectoryChange();

    QString m_dataDir;
    QString m_programDir;
    QString m_databasePath;
    QString m_openNotice;
    QPointer<SplashWindow> m_splash;
    ShellSettingsAccess m_settings;
    std::unique_ptr<TDBHelper> m_db;
    ScannerReader* m_scanner = nullptr;
    ScannerDispatcher* m_scanDispatch = nullptr;
    TQuarKKTCollection m_kkts;
    bool m_restartRequested = false;
    bool m_closing = false;
    int m_operationDepth = 0;
    QRect m_normalBounds;

    QComboBox* SelectKktCombo = nullptr;
    QComboBox* SelectPortCombo = nullptr;
    QComboBox* SelectBaseVerCombo = nullptr;
    ProductTable* m_products = nullptr;
    QTableView* m_table = nullptr;
    QLineEdit* m_filter = nullptr;
    QLabel* m_panels[4] = {};

    MainActions m_actions;
    std::unique_ptr<RegisterOperations> m_registerOps;
    friend class RegisterOperations;
    PrintArea* m_printArea = nullptr;
};

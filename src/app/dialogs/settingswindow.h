#pragma once

#include "services/settings/dbsettings.h"

#include <QDialog>
#include <QStringList>

class CsvLayoutWindow;
class QCheckBox;
class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class TDBHelper;
namespace services {
class LocalSettings;
}

// The program's settings: a tree of pages on the left, the page on the right, OK and "Отмена". OK stores the
// database's settings in one transaction and the database file in Vestrola.ini; "Отмена" stores nothing.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    SettingsWindow(TDBHelper& db, services::LocalSettings& local, const QString& dataDir, QWidget* parent = nullptr);

    // Opening: every control from the stored values and Vestrola.ini; the sales font only with the sales journal.
    void load(const services::DbSettings& stored, bool readSalesSupported);
    // The settings as the controls hold them (the keys the window does not show as loaded).
    services::DbSettings values() const;
    QString databaseFileText() const;

    // Buttons of the pages.
    void chooseDatabaseFile();
    void openDriverPage();
    void openLogFolder();
    void chooseFont(bool sales);
    void takeFont(bool sales, const QFont& font);  // what the font dialog's OK does
    void editExtraLines();
    void editLayout(bool import);

    void accept() override;          // stores; a refused value keeps the window open with the message
    void done(int result) override;  // keeps the window's size

    QTreeWidget* Tree = nullptr;
    QStackedWidget* Pages = nullptr;
    // "База данных"
    QLineEdit* DatabaseEdit = nullptr;
    QToolButton* DatabaseButton = nullptr;
    // "Драйвер ККТ"
    QLabel* DriverLink = nullptr;
    QLineEdit* IpEdit = nullptr;
    QToolButton* IpPageButton = nullptr;
    QSpinBox* PortSpin = nullptr;
    QCheckBox* LogCheck = nullptr;
    QPushButton* LogFolderButton = nullptr;
    // "Вид"
    QLineEdit* ProdFontEdit = nullptr;
    QToolButton* ProdFontButton = nullptr;
    QLabel* SalesFontLabel = nullptr;
    QLineEdit* SalesFontEdit = nullptr;
    QToolButton* SalesFontButton = nullptr;
    // "Товары"
    QCheckBox* UniqueCodeCheck = nullptr;
    QCheckBox* UniqueBarCodeCheck = nullptr;
    QCheckBox* ConfirmDeleteCheck = nullptr;
    QCheckBox* ConfirmWriteCheck = nullptr;
    QCheckBox* ConfirmReadCheck = nullptr;
    QSpinBox* BcPrefSpin = nullptr;
    // "Сканер ШК"
    QCheckBox* ScannerCheck = nullptr;
    QComboBox* ScannerPortCombo = nullptr;
    // "Импорт из файла"
    QCheckBox* ImpCommaCheck = nullptr;
    QCheckBox* ImpSkipCheck = nullptr;
    QLineEdit* ImpSeparatorEdit = nullptr;
    QComboBox* ImpCodePageCombo = nullptr;
    QPushButton* ImpFieldsButton = nullptr;
    QSpinBox* ImpBeginSpin = nullptr;
    // "Экспорт в файл"
    QCheckBox* ExpCommaCheck = nullptr;
    QLineEdit* ExpSeparatorEdit = nullptr;
    QComboBox* ExpCodePageCombo = nullptr;
    QPushButton* ExpLinesButton = nullptr;
    QPushButton* ExpFieldsButton = nullptr;

    // The two layout windows (filled on opening, read back on OK) and the extra export lines being edited.
    CsvLayoutWindow* ImportLayout = nullptr;
    CsvLayoutWindow* ExportLayout = nullptr;
    QStringList CsvExpExtStr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* newPage(const QString& header, QVBoxLayout*& layout);
    void buildDatabasePage();
    void buildDriverPage();
    void buildViewPage();
    void buildProductsPage();
    void buildScannerPage();
    void buildImportPage();
    void buildExportPage();
    void fillScannerPorts(int storedPort);

    TDBHelper& m_db;
    services::LocalSettings& m_local;
    QString m_dataDir;
    services::DbSettings m_stored;
    services::FontSettings m_prodFont;
    services::FontSettings m_salesFont;
};

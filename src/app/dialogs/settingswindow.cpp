/*
 * Shows the program's settings on pages chosen from a tree, and turns the controls back into a
 * settings record on OK. load() keeps the starting record in m_stored and fills the controls;
 * values() copies that record and overwrites what the window edits, so load() has to run first.
 * Page buttons change only the controls and members of this window, and nothing reaches the
 * database until accept() passes values() on. Tree entries, stacked pages and the page number
 * reported for a refused value are matched by position alone.
 */
#include "dialogs/settingswindow.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/csvlayoutwindow.h"
#include "dialogs/dialogbuttons.h"
#include "dialogs/textwindow.h"
#include "services/mainwindow/childprocess.h"
#include "services/mainwindow/portlist.h"
#include "services/mainwindow/shellrules.h"
#include "services/settings/localsettings.h"
#include "services/settings/settingsrules.h"
#include "startup/appenvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SettingsWindow::SettingsWindow(TDBHelper& db, services::LocalSettings& local, const QString& dataDir, QWidget* parent)
    : QDialog(parent), m_db(db), m_local(local), m_dataDir(dataDir)
{
    setWindowTitle(u"Настройка"_s);
    setAccessibleName(windowTitle());
    setSizeGripEnabled(true);

    Tree = new QTreeWidget(this);
    Tree->setAccessibleName(u"Разделы настройки"_s);
    Tree->setHeaderHidden(true);
    Tree->setRootIsDecorated(false);
    Tree->setColumnCount(1);
    Pages = new QStackedWidget(this);
    // The order of these calls must match the captions below: the index of a tree entry selects
    // the page. A new page needs its place in both, and in services::SettingsPage, whose value
    // accept() uses as a tree index.
    buildDatabasePage();
    buildDriverPage();
    buildViewPage();
    buildProductsPage();
    buildScannerPage();
    buildImportPage();
    buildExportPage();
    for (const QString& entry : {u"База данных"_s, u"Драйвер ККТ"_s, u"Вид"_s, u"Товары"_s, u"Сканер ШК"_s,
                                 u"Импорт из файла"_s, u"Экспорт в файл"_s})
        new QTreeWidgetItem(Tree, {entry});
    // The tree is as wide as its longest caption plus 40 pixels: a caption of 130 gives 170. It
    // stays fixed, so resizing the window widens the pages only.
    int treeWidth = 0;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        treeWidth = qMax(treeWidth, Tree->fontMetrics().horizontalAdvance(Tree->topLevelItem(i)->text(0)));
    Tree->setFixedWidth(treeWidth + 40);
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The current item can be null, for instance when the tree loses its entries.
        if (item)
            Pages->setCurrentIndex(Tree->indexOfTopLevelItem(item));
    });
    // Done after connecting, so the page follows this first selection too.
    Tree->setCurrentItem(Tree->topLevelItem(0));

    QDialogButtonBox* buttons = newOkCancelButtons(this);

    auto* centre = new QHBoxLayout;
    centre->addWidget(Tree);
    centre->addWidget(Pages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(centre, 1);
    layout->addWidget(buttons);

    // Created once and kept for the window's life, because they hold the field layouts between
    // load() and values().
    ImportLayout = new CsvLayoutWindow(CsvLayoutWindow::Kind::Import, &m_local, this);
    ExportLayout = new CsvLayoutWindow(CsvLayoutWindow::Kind::Export, &m_local, this);
    setMinimumSize(620, 400);
    const services::WindowBounds b = m_local.windowBounds(services::LocalSettings::SettingsForm, {0, 0, 680, 430, 0});
    // The kept size never goes below the minimum: 600 by 500 opens as 620 by 500.
    resize(qMax(b.width, minimumWidth()), qMax(b.height, minimumHeight()));
}

// Can be called again for a new opening: it replaces the loaded record and refills the controls,
// dropping unsaved edits.
void SettingsWindow::load(const services::DbSettings& stored, bool readSalesSupported)
{
    // The adjusted record, not the raw argument, is the base for both the controls and values().
    m_stored = services::settingsWindowStart(stored);
    const services::DbSettings& s = m_stored;
    DatabaseEdit->setText(m_local.databasePath());

    IpEdit->setText(s.driver.ip);
    PortSpin->setValue(s.driver.port);
    LogCheck->setChecked(s.driver.logFileEnabled);

    // The font edits show only a display text, so the real values live in these members, and
    // values() reads them from there.
    m_prodFont = s.prodBase.font;
    m_salesFont = s.sales.font;
    ProdFontEdit->setText(services::fontDisplayText(m_prodFont));
    SalesFontEdit->setText(services::fontDisplayText(m_salesFont));
    // The casts give the list one element type, which the loop needs. Hiding the controls does not
    // drop the sales font: it stays in m_salesFont and is written back unchanged.
    for (QWidget* w : {static_cast<QWidget*>(SalesFontLabel), static_cast<QWidget*>(SalesFontEdit),
                       static_cast<QWidget*>(SalesFontButton)})
        w->setVisible(readSalesSupported);

    UniqueCodeCheck->setChecked(s.prodBase.uniqueCode);
    UniqueBarCodeCheck->setChecked(s.prodBase.uniqueBarCode);
    ConfirmDeleteCheck->setChecked(s.prodBase.confirmDeleteProduct);
    ConfirmWriteCheck->setChecked(s.prodBase.confirmWriteBase);
    ConfirmReadCheck->setChecked(s.prodBase.confirmReadBase);
    BcPrefSpin->setValue(s.prodBase.bcPref);

    ScannerCheck->setChecked(s.scanner.enabled);
    fillScannerPorts(s.scanner.port);

    ImpCommaCheck->setChecked(s.csvImport.commaValues);
    ImpSkipCheck->setChecked(s.csvImport.skipRecords);
    ImpSeparatorEdit->setText(s.csvImport.separator);
    // The stored code page number is used directly as the combo box index, and values() reads it
    // back the same way, so the order of the entries is part of the stored format.
    ImpCodePageCombo->setCurrentIndex(s.csvImport.codePage);
    ImpBeginSpin->setValue(s.csvImport.beginStr);
    ImportLayout->setFields(s.csvImport.fields);

    ExpCommaCheck->setChecked(s.csvExport.commaValues);
    ExpSeparatorEdit->setText(s.csvExport.separator);
    ExpCodePageCombo->setCurrentIndex(s.csvExport.codePage);
    ExportLayout->setFields(s.csvExport.fields);
    // Has no control of its own on the page; editExtraLines() changes it and values() reads it.
    CsvExpExtStr = s.csvExport.extraLines;

    Tree->setCurrentItem(Tree->topLevelItem(0));
}

// Offers the computer's serial ports together with what the stored port calls for. Each entry
// carries its port number as item data, so the selection doesn't depend on the text or the
// position.
void SettingsWindow::fillScannerPorts(int storedPort)
{
    // load() may run more than once, and without this the ports would pile up.
    ScannerPortCombo->clear();
    for (const services::ScannerPortChoice& c :
         services::scannerPortChoices(services::computerSerialPorts(), storedPort))
        ScannerPortCombo->addItem(c.text, c.port);
    // findData() returns -1 for a port that is not listed, which leaves nothing selected; values()
    // then keeps the stored port.
    ScannerPortCombo->setCurrentIndex(ScannerPortCombo->findData(storedPort));
}

// Changes nothing in the window, so it can be called at any time after load(). A new setting has
// to be added both there and here, or edits to it are lost on OK.
services::DbSettings SettingsWindow::values() const
{
    // Starting from the loaded record carries through the keys that have no control here.
    services::DbSettings s = m_stored;
    s.driver.ip = IpEdit->text();
    s.driver.port = PortSpin->value();
    s.driver.logFileEnabled = LogCheck->isChecked();
    s.prodBase.uniqueCode = UniqueCodeCheck->isChecked();
    s.prodBase.uniqueBarCode = UniqueBarCodeCheck->isChecked();
    s.prodBase.confirmDeleteProduct = ConfirmDeleteCheck->isChecked();
    s.prodBase.confirmWriteBase = ConfirmWriteCheck->isChecked();
    s.prodBase.confirmReadBase = ConfirmReadCheck->isChecked();
    s.prodBase.bcPref = BcPrefSpin->value();
    s.prodBase.font = m_prodFont;
    s.sales.font = m_salesFont;
    s.scanner.enabled = ScannerCheck->isChecked();
    // With nothing selected, currentData() would turn into 0 and overwrite the stored port. If
    // port 3 was loaded and is not listed, 3 is kept.
    if (ScannerPortCombo->currentIndex() >= 0)
        s.scanner.port = ScannerPortCombo->currentData().toInt();
    s.csvImport.commaValues = ImpCommaCheck->isChecked();
    s.csvImport.skipRecords = ImpSkipCheck->isChecked();
    s.csvImport.separator = ImpSeparatorEdit->text();
    s.csvImport.codePage = ImpCodePageCombo->currentIndex();
    s.csvImport.beginStr = ImpBeginSpin->value();
    s.csvImport.fields = ImportLayout->fields();
    s.csvExport.commaValues = ExpCommaCheck->isChecked();
    s.csvExport.separator = ExpSeparatorEdit->text();
    s.csvExport.codePage = ExpCodePageCombo->currentIndex();
    s.csvExport.fields = ExportLayout->fields();
    s.csvExport.extraLines = CsvExpExtStr;
    return s;
}

QString SettingsWindow::databaseFileText() const
{
    return DatabaseEdit->text();
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only when the program shows the window: restoring it from minimised leaves the focus in the
    // field being edited.
    if (!event->spontaneous())
        Tree->setFocus();
}

void SettingsWindow::accept()
{
    // Spin boxes being typed in hand over what they show.
    for (QSpinBox* spin : {PortSpin, BcPrefSpin, ImpBeginSpin})
        spin->interpretText();
    // Filled in by the call below when a value is refused, and then used as the index of the tree
    // entry.
    services::SettingsPage page = services::SettingsPage::Database;
    // values() has to be read after the spin boxes took over their typed text, or the last typed
    // number could be missed.
    if (Result<> stored = services::storeSettingsWindow(m_db, values(), m_local, databaseFileText(), &page); !stored) {
        Tree->setCurrentItem(Tree->topLevelItem(int(page)));  // the page of the refused field
        showErrorBox(this, stored.error());
        return;
    }
    QDialog::accept();
}

void SettingsWindow::done(int result)
{
    // The size is kept however the window closes; it is written to Vestrola.ini with the next save.
    m_local.setWindowBounds(services::LocalSettings::SettingsForm, {0, 0, width(), height(), 0}, services::WindowSize);
    QDialog::done(result);
}

// Only puts the chosen path into the edit; it takes effect with OK. With "/srv/db/shop.fdb"
// entered and /srv/db present, the dialog opens there with shop.fdb filled in; if the folder is
// gone, it opens in the data folder.
void SettingsWindow::chooseDatabaseFile()
{
    const QFileInfo current(DatabaseEdit->text().trimmed());
    QFileDialog dialog(this, u"Выбор файла базы данных"_s,
                       current.absoluteDir().exists() ? current.absolutePath() : m_dataDir);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAccessibleName(dialog.windowTitle());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts the name of a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(services::databaseFileFilter());
    if (!current.fileName().isEmpty())
        dialog.selectFile(current.fileName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        DatabaseEdit->setText(dialog.selectedFiles().constFirst());
}

// Uses the address and port as they stand in the controls, so they can be tried before OK stores
// them.
void SettingsWindow::openDriverPage()
{
    const QString page = services::driverWebPage(IpEdit->text(), PortSpin->value());
    if (const Result<qint64> started = services::startDetachedClean(u"xdg-open"_s, {page}); !started)
        showErrorBox(this, started.error());
}

void SettingsWindow::openLogFolder()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Result<> started = services::openWithDesktop(services::logFolderToOpen(m_dataDir));
    // Comes before the error box, which would otherwise appear under the wait cursor. Each
    // override has to be matched by one restore.
    QApplication::restoreOverrideCursor();
    if (!started)
        showErrorBox(this, started.error());
}

void SettingsWindow::chooseFont(bool sales)
{
    const services::FontSettings& current = sales ? m_salesFont : m_prodFont;
    // A family this system lacks ("Tahoma") is offered as the sans-serif family that stands in for it.
    const QString family = QFontDatabase::families().contains(current.name) ? current.name : sansFallbackFamily();
    QFont font(family, current.size);
    font.setBold(current.bold);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, this, u"Шрифт"_s, QFontDialog::DontUseNativeDialog);
    // Cancelling the font dialog leaves both the kept font and its text alone.
    if (ok)
        takeFont(sales, chosen);
}

// Updates the member and the edit together: values() stores the member, while the user sees only
// the edit.
void SettingsWindow::takeFont(bool sales, const QFont& font)
{
    const int size = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
    // Bold is passed on as yes or no, and only the exact weight QFont::Bold counts; DemiBold, for
    // example, goes in as not bold.
    const services::FontSettings f =
        services::chosenFont(font.family(), size, font.weight() == QFont::Bold, font.italic());
    (sales ? m_salesFont : m_prodFont) = f;
    (sales ? SalesFontEdit : ProdFontEdit)->setText(services::fontDisplayText(f));
}

// The text window works on its own lines, so cancelling it leaves CsvExpExtStr as it was.
void SettingsWindow::editExtraLines()
{
    TextWindow text(this, u"Дополнительные строки"_s);
    text.setLines(CsvExpExtStr);
    if (text.exec() == QDialog::Accepted)
        CsvExpExtStr = text.lines();
}

// The result of exec() isn't needed here: the layout window holds its fields itself, and values()
// asks it for them on OK.
void SettingsWindow::editLayout(bool import)
{
    (import ? ImportLayout : ExportLayout)->exec();
}

/*
 * Builds the main window and ties the products, registers, scanner, journal and printing to one
 * database connection and one settings object. The constructor creates actions first, then the
 * widgets that show them, then the areas that connect to both. Choosing a register drives the
 * rest: its port, its product base and its base version are all refreshed from the same directory
 * entry. A depth counter of running operations blocks closing, and the scanner is reopened
 * whenever its port is lost or devices change. On the way out, edits and layout are stored before
 * the settings and the connection are let go.
 */
#include "mainwindow/mainwindow.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/splashwindow.h"
#include "journal/journalarea.h"
#include "print/printarea.h"
#include "products/frozentableview.h"
#include "products/producttable.h"
#include "products/scannerdispatch.h"
#include "products/scannerreader.h"
#include "registers/registeroperations.h"
#include "services/mainwindow/portlist.h"
#include "services/mainwindow/shellrules.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The order of the steps is a dependency chain. Menus and tool bar take the actions' pointers, so
// buildActions() comes first; the product table is created in buildCentre() and the labels in
// buildStatusBar(), so attachStatusPanels() can only follow both. The print area must exist before
// the journal area, which receives it.
MainWindow::MainWindow(const QString& dataDir, SplashWindow* splash)
    : m_dataDir(dataDir),
      m_programDir(QCoreApplication::applicationDirPath() + u'/'),
      m_splash(splash),
      m_settings(dataDir)
{
    setWindowTitle(services::appTitle());
    setAccessibleName(services::appTitle());
    setMinimumSize(800, 600);
    setMainWindowForMessages(this);
    buildActions();
    buildMenus();
    buildToolBar();
    buildCentre();
    buildStatusBar();
    m_products->attachStatusPanels(m_panels[1], m_panels[2]);
    m_products->connectActions(m_actions);
    m_printArea = new PrintArea(this);
    setupJournalArea(this, m_printArea);
    setupSettings();
    for (const QString& v : BaseVersionList())
        SelectBaseVerCombo->addItem(v);
    // The first addItem() selected an entry by itself; no version is shown until a register is
    // chosen.
    SelectBaseVerCombo->setCurrentIndex(-1);
    m_scanner = new ScannerReader(this);
    m_scanDispatch = new ScannerDispatcher(this);
    m_scanDispatch->connectReader(m_scanner);
    // Both conditions are passed as functions, so the dispatcher gets the state of the moment it
    // asks: whether an operation runs, and whether a product base is selected.
    m_scanDispatch->setState([this] { return operationRunning(); }, [this] { return SelectedBaseID > 0; });
    // A port lost while in use may lead to the question about disabling the scanner. A change of
    // devices below only retries quietly, and only if the scanner is enabled but not open, so a
    // working port is not reopened.
    connect(m_scanner, &ScannerReader::portLost, this, [this] { OpenScanner(true); });
    connect(m_scanner, &ScannerReader::devicesChanged, this, [this] {
        if (databaseOpen() && m_settings.db().scanner.enabled && !m_scanner->isOpen())
            OpenScanner(false);
    });
    m_registerOps = std::make_unique<RegisterOperations>(*this);
    setupProductArea();
}

// Repeats the scanner and settings release of closeEvent(), because a window can be destroyed
// without being closed. The database settings are forgotten before the connection object they were
// loaded from is deleted.
MainWindow::~MainWindow()
{
    if (m_scanner)
        m_scanner->close();
    m_settings.forgetDb();
    m_db.reset();
    // Another window may have been registered for messages meanwhile; only this window's own
    // registration is cleared.
    if (mainWindowForMessages() == this)
        setMainWindowForMessages(nullptr);
}

bool MainWindow::databaseOpen() const
{
    return m_db && m_db->isConnected();
}

namespace {
// Actions start disabled unless the caller says otherwise, so an item stays grey until the area
// that implements it enables it.
QAction* newAction(QObject* parent, const QString& text, const QKeySequence& key = {}, bool enabled = false)
{
    auto* a = new QAction(text, parent);
    if (!key.isEmpty())
        a->setShortcut(key);
    a->setEnabled(enabled);
    return a;
}

// A tool button with a caption of its own does what its menu item does, and only when that item may.
QAction* followerOf(QAction* item, QObject* parent, const QString& text)
{
    QAction* a = newAction(parent, text);
    // The signals connected below report later changes only, so the present enabled state is
    // copied by hand first.
    a->setEnabled(item->isEnabled());
    QObject::connect(a, &QAction::triggered, item, &QAction::trigger);
    QObject::connect(item, &QAction::enabledChanged, a, &QAction::setEnabled);
    // visibleChanged() carries no value, unlike enabledChanged(), so the slot reads the item's
    // visibility itself.
    QObject::connect(item, &QAction::visibleChanged, a, [a, item] { a->setVisible(item->isVisible()); });
    return a;
}
}  // namespace

void MainWindow::buildActions()
{
    MainActions& m = m_actions;
    m.newDatabase = newAction(this, u"Новая база данных"_s, {}, true);
    m.openDatabase = newAction(this, u"Открыть базу данных"_s, {}, true);
    m.openServerDatabase = newAction(this, u"Открыть базу данных на сервере ..."_s, {}, true);
    m.saveDatabaseAs = newAction(this, u"Сохранить базу данных как ..."_s, {}, true);
    // The four database items share one handler, which tells them apart by the action passed to
    // it.
    for (QAction* a : {m.newDatabase, m.openDatabase, m.openServerDatabase, m.saveDatabaseAs})
        connect(a, &QAction::triggered, this, [this, a] { onDatabaseMenu(a); });
    m.importBase = newAction(this, u"Импорт базы товаров"_s, QKeySequence(u"Ctrl+O"_s));
    m.exportBase = newAction(this, u"Экспорт базы товаров"_s, QKeySequence(u"Ctrl+S"_s));
    m.print = newAction(this, u"Печать"_s, QKeySequence(u"Ctrl+P"_s));
    m.settings = newAction(this, u"Настройка"_s);
    m.exit = newAction(this, u"Выход"_s, QKeySequence::Quit, true);
    connect(m.exit, &QAction::triggered, this, &QWidget::close);

    m.addProduct = newAction(this, u"Добавить товар"_s, QKeySequence(Qt::Key_Insert));
    m.deleteProduct = newAction(this, u"Удалить товар"_s, QKeySequence(u"Ctrl+Del"_s));
    m.productCard = newAction(this, u"Карточка товара"_s, QKeySequence(u"Ctrl+Return"_s));
    m.copy = newAction(this, u"Копировать"_s, QKeySequence(u"Ctrl+C"_s));
    m.paste = newAction(this, u"Вставить"_s, QKeySequence(u"Ctrl+V"_s));
    m.markProduct = newAction(this, u"Отметить товар"_s, QKeySequence(Qt::Key_F4));
    m.markSelected = newAction(this, u"Отметить выделенные товары"_s);
    m.markAll = newAction(this, u"Отметить все товары"_s);
    m.unmarkAll = newAction(this, u"Снять все отметки"_s);
    m.onlyMarked = newAction(this, u"Только отмеченные товары"_s, QKeySequence(Qt::Key_F2));
    m.selectionMode = newAction(this, u"Режим выделения"_s, QKeySequence(Qt::Key_F1));
    m.selectAll = newAction(this, u"Выделить все"_s, QKeySequence(u"Ctrl+A"_s));
    m.search = newAction(this, u"Поиск"_s, QKeySequence(u"Ctrl+F"_s));
    m.findNext = newAction(this, u"Найти далее"_s, QKeySequence(Qt::Key_F3));
    m.refresh = newAction(this, u"Обновить"_s, QKeySequence(Qt::Key_F5));
    m.groupHandling = newAction(this, u"Групповая обработка"_s);

    m.selectKkt = newAction(this, u"Выбрать ККТ"_s, QKeySequence(Qt::Key_F6));
    m.writeBase = newAction(this, u"Загрузить базу товаров в ККТ"_s, QKeySequence(u"Ctrl+W"_s));
    m.readBase = newAction(this, u"Прочитать базу товаров из ККТ"_s, QKeySequence(u"Ctrl+R"_s));
    m.readSales = newAction(this, u"Прочитать журнал продаж из ККТ"_s);
    // Hidden as well as disabled: enabling this action alone would not bring it into the menu. The
    // sales journal item below starts the same way.
    m.readSales->setVisible(false);
    m.groupWrite = newAction(this, u"Групповая загрузка базы товаров"_s);
    m.salesJournal = newAction(this, u"Журнал продаж"_s);
    m.salesJournal->setVisible(false);

    m.guide = newAction(this, u"Руководство пользователя"_s, {}, true);
    connect(m.guide, &QAction::triggered, this, [this] { onOpenHelp(0); });
    m.history = newAction(this, u"История изменений"_s, {}, true);
    connect(m.history, &QAction::triggered, this, [this] { onOpenHelp(1); });
    m.about = newAction(this, u"О программе "_s, {}, true);
    connect(m.about, &QAction::triggered, this, &MainWindow::onAbout);

    // Made last because each follower needs its menu item to exist already. They get no shortcut
    // of their own: the same key on two actions would be ambiguous in Qt and trigger neither.
    m.importBaseButton = followerOf(m.importBase, this, u"Импорт базы товаров из файла"_s);
    m.exportBaseButton = followerOf(m.exportBase, this, u"Экспорт базы товаров в файл"_s);
    m.writeBaseButton = followerOf(m.writeBase, this, u"Загрузить базу товаров в ККТ"_s);
    m.readBaseButton = followerOf(m.readBase, this, u"Прочитать базу товаров из ККТ"_s);
}

void MainWindow::buildMenus()
{
    const MainActions& m = m_actions;
    QMenu* file = menuBar()->addMenu(u"Файл"_s);
    file->addActions({m.newDatabase, m.openDatabase, m.openServerDatabase, m.saveDatabaseAs});
    file->addSeparator();
    file->addActions({m.importBase, m.exportBase});
    file->addSeparator();
    file->addAction(m.print);
    file->addSeparator();
    file->addAction(m.settings);
    file->addSeparator();
    file->addAction(m.exit);

    QMenu* products = menuBar()->addMenu(u"Товары"_s);
    products->addActions({m.addProduct, m.deleteProduct, m.productCard});
    products->addSeparator();
    products->addActions({m.copy, m.paste});
    products->addSeparator();
    products->addActions({m.markProduct, m.markSelected, m.markAll, m.unmarkAll, m.onlyMarked});
    products->addSeparator();
    products->addActions({m.selectionMode, m.selectAll});
    products->addSeparator();
    products->addActions({m.search, m.findNext, m.refresh});
    products->addSeparator();
    products->addAction(m.groupHandling);

    QMenu* operations = menuBar()->addMenu(u"Операции"_s);
    operations->addAction(m.selectKkt);
    operations->addSeparator();
    operations->addActions({m.writeBase, m.readBase, m.readSales});
    operations->addSeparator();
    operations->addAction(m.groupWrite);

    QMenu* directories = menuBar()->addMenu(u"Справочники"_s);
    // These two actions are created by the menu itself and have no pointer in MainActions, so they
    // are enabled from the start and no area switches them through that structure.
    directories->addAction(u"Кассы"_s, this, &MainWindow::openKktDirectory);
    directories->addAction(u"Базы товаров"_s, this, &MainWindow::openProdBaseDirectory);
    directories->addAction(m.salesJournal);

    QMenu* help = menuBar()->addMenu(u"Справка"_s);
    help->addActions({m.guide, m.history});
    help->addSeparator();
    help->addAction(m.about);
}

void MainWindow::buildToolBar()
{
    QToolBar* bar = addToolBar(u"Панель инструментов"_s);
    bar->setAccessibleName(u"Панель инструментов"_s);
    bar->setMovable(false);
    bar->setIconSize(QSize(24, 24));
    QStyle* s = style();
    // Icon-only buttons: the hint is the button's name for screen readers.
    const auto addButtons = [&](std::initializer_list<std::pair<QAction*, QStyle::StandardPixmap>> buttons) {
        for (const auto& [a, icon] : buttons) {
            a->setIcon(s->standardIcon(icon));
            a->setToolTip(a->text());
            bar->addAction(a);
            // The button exists only after addAction(), which creates it, so its accessible name
            // can be set no earlier.
            if (QWidget* w = bar->widgetForAction(a))
                w->setAccessibleName(a->text());
        }
    };
    const MainActions& m = m_actions;
    addButtons({{m.settings, QStyle::SP_FileDialogDetailedView},
                {m.addProduct, QStyle::SP_FileDialogNewFolder},
                {m.deleteProduct, QStyle::SP_TrashIcon},
                {m.productCard, QStyle::SP_FileDialogInfoView},
                {m.search, QStyle::SP_FileDialogContentsView},
                {m.print, QStyle::SP_DialogSaveButton},
                {m.selectionMode, QStyle::SP_DialogApplyButton}});
    bar->addSeparator();

    SelectKktCombo = new QComboBox(this);
    SelectKktCombo->setToolTip(u"Выбор ККТ"_s);
    SelectKktCombo->setAccessibleName(u"Выбор ККТ"_s);
    SelectKktCombo->setMaxVisibleItems(10);
    SelectKktCombo->setMinimumContentsLength(16);
    // The width follows the minimum contents length, not the longest entry, so a long register
    // name does not stretch the tool bar.
    SelectKktCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated() is emitted only for a choice by the user. RefreshKktList() can therefore clear,
    // fill and select entries without starting onRegisterChanged(), which would store a new
    // selected register and reload the products.
    connect(SelectKktCombo, &QComboBox::activated, this, &MainWindow::onRegisterChanged);
    SelectPortCombo = new QComboBox(this);
    SelectPortCombo->setToolTip(u"Порт ККТ"_s);
    SelectPortCombo->setAccessibleName(u"Порт ККТ"_s);
    SelectPortCombo->setMinimumContentsLength(7);
    SelectPortCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SelectBaseVerCombo = new QComboBox(this);
    SelectBaseVerCombo->setToolTip(u"Версия базы ККТ"_s);
    SelectBaseVerCombo->setAccessibleName(u"Версия базы ККТ"_s);
    // Shows the version of the selected register and cannot be changed by hand; the code sets it
    // from KktBaseVer.
    SelectBaseVerCombo->setEnabled(false);
    SelectBaseVerCombo->setMinimumContentsLength(5);
    SelectBaseVerCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bar->addWidget(SelectKktCombo);
    bar->addWidget(SelectPortCombo);
    bar->addWidget(SelectBaseVerCombo);
    bar->addSeparator();
    addButtons({{m.writeBaseButton, QStyle::SP_ArrowUp},
                {m.readBaseButton, QStyle::SP_ArrowDown},
                {m.importBaseButton, QStyle::SP_DialogOpenButton},
                {m.exportBaseButton, QStyle::SP_DriveFDIcon}});
}

void MainWindow::buildCentre()
{
    auto* centre = new QWidget(this);
    // The table reaches the window only through these functions. Each looks up the current value
    // when called, and database() gives null unless a connection is open, so an opened, closed or
    // replaced database needs no new host.
    ProductTableHost host;
    host.database = [this] { return databaseOpen() ? m_db.get() : nullptr; };
    host.operationRunning = [this] { return operationRunning(); };
    host.hasRegister = [this] { return SelectedKkt().has_value(); };
    host.local = [this] { return &m_settings.local(); };
    host.settings = [this] { return &m_settings.db(); };
    host.storeViewState = [this](bool selected, bool onlyMarked) {
        return m_settings.setViewState(selected, onlyMarked);
    };
    m_products = new ProductTable(std::move(host), centre);
    m_table = m_products->view();
    m_filter = m_products->filterField();
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_products, 1);
    setCentralWidget(centre);
}

// Panels are known by index: 0 scanner, 1 table mode, 2 marked products only, 3 operation. The
// first three get fixed widths; panel 3 has a minimum of 100 and the only stretch factor, so it
// takes the space left. Panel 2 starts hidden, with width 0.
void MainWindow::buildStatusBar()
{
    const int widths[4] = {140, 170, 0, 100};
    const QString names[4] = {u"Состояние сканера ШК"_s, u"Режим таблицы"_s, u"Только отмеченные товары"_s,
                              u"Состояние операции"_s};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setAccessibleName(names[i]);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        if (i < 3)
            m_panels[i]->setFixedWidth(widths[i]);
        else
            m_panels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_panels[i], i == 3 ? 1 : 0);
    }
    m_panels[2]->setVisible(false);
    m_panels[1]->setText(u"Режим редактирования"_s);
    m_panels[1]->setAccessibleName(u"Режим редактирования"_s);
    showScannerPanel({}, std::nullopt);
}

// Without a colour the panel goes back to the status bar's own look. With one, the text is forced
// to black, since a dark desktop theme would otherwise put light text on the coloured background.
// Empty text restores the general accessible name, so a screen reader still has something to say.
void MainWindow::showScannerPanel(const QString& text, std::optional<unsigned> rgb)
{
    QLabel* panel = m_panels[0];
    // The width is measured from the longest expected text, not the current one, so it does not
    // jump between states. A text of 120 pixels gives max(140, 136) = 140, one of 150 gives 166.
    panel->setText(text);
    // 140 pixels as designed, wider when this desktop's font needs it: the state is never cut.
    panel->setFixedWidth(qMax(140, panel->fontMetrics().horizontalAdvance(u"Сканер ШК: отключен"_s) + 16));
    panel->setAccessibleName(text.isEmpty() ? u"Состояние сканера ШК"_s : text);
    QPalette p = statusBar()->palette();
    if (rgb) {
        p.setColor(QPalette::Window, QColor::fromRgb(*rgb));
        p.setColor(QPalette::WindowText, Qt::black);
        panel->setAutoFillBackground(true);
    } else {
        panel->setAutoFillBackground(false);
    }
    panel->setPalette(p);
}

// Can be called at any time to bring the port and the panel in line with the stored settings: it
// closes the port first and then opens it again if the scanner is enabled. With askToDisable, a
// failed opening may end in a question whether to switch the scanner off.
void MainWindow::OpenScanner(bool askToDisable)
{
    showScannerPanel({}, std::nullopt);
    if (m_scanner)
        m_scanner->close();
    // A copy, so the port number used in the question and the panel stays the same while
    // setScannerEnabled() changes the stored settings.
    const services::ScannerSettings s = m_settings.db().scanner;
    if (!s.enabled) {
        const services::ScannerPanelState state = services::scannerPanelState(false, s.port, false);
        showScannerPanel(state.text, state.rgb);
        return;
    }
    const bool opened = m_scanner->open(services::scannerDevicePath(s.port, services::computerSerialPorts()));
    const services::ScannerPanelState state = services::scannerPanelState(true, s.port, opened);
    showScannerPanel(state.text, state.rgb);
    // The question comes only after a failure, only if the caller wants it, and only while the
    // user has not turned it off.
    if (opened || !askToDisable || !m_settings.local().confirm(services::Confirm::QueryScannerDisable))
        return;
    bool dontAsk = false;
    const int answer = ShowAppMessage(nullptr, services::scannerDisableQuestion(s.port), u"Информация"_s,
                                      services::MbYesNo | services::MbIconQuestion, &dontAsk, true);
    if (answer == services::MrYes) {
        if (Result<> stored = m_settings.setScannerEnabled(false); !stored)
            showErrorBox(this, operationFailed(stored.error()));
        const services::ScannerPanelState off = services::scannerPanelState(false, s.port, false);
        showScannerPanel(off.text, off.rgb);
    }
    // Kept whatever the answer was: after "No" with this box ticked the scanner stays enabled and
    // later failures show in the panel alone.
    if (dontAsk) {
        m_settings.local().setConfirm(services::Confirm::QueryScannerDisable, false);
        (void)m_settings.saveLocal();
    }
}

// Reloads the directory and selects the register with the given ID, then brings port and base
// version in line with it. Unlike onRegisterChanged(), it leaves the product list and the stored
// selection alone.
void MainWindow::RefreshKktList(int selectedKktID)
{
    SelectKktCombo->clear();
    m_kkts = TQuarKKTCollection();
    if (m_db && m_db->isConnected())
        (void)m_db->GetKktList(m_kkts);
    int selected = -1;
    for (int i = 0; i < m_kkts.Count(); ++i) {
        const TQuarKKT& k = m_kkts[i];
        // Combo rows and m_kkts keep the same order, which SelectedKkt() relies on to turn a row
        // into a register. With IDs 4, 7 and 9 and 7 wanted, selected becomes 1; an unknown ID
        // leaves it at -1, which shows no register.
        SelectKktCombo->addItem(kktDisplayName(k), k.ID);
        if (k.ID == selectedKktID)
            selected = i;
    }
    SelectKktCombo->setCurrentIndex(selected);
    const std::optional<TQuarKKT> kkt = SelectedKkt();
    if (kkt) {
        RefreshPortList(kkt->InterfaceType, kkt->PortNum, kkt->PortType);
        // findText() returns -1 for a version that is not in the list, which leaves the box blank.
        SelectBaseVerCombo->setCurrentIndex(SelectBaseVerCombo->findText(kkt->KktBaseVer));
    } else {
        // A port number of -1 tells RefreshPortList() that there is no register, so it passes null
        // and the list is built from the computer's ports.
        RefreshPortList(0, -1, u"COM"_s);
        SelectBaseVerCombo->setCurrentIndex(-1);
    }
}

void MainWindow::RefreshPortList(int kktInterface, int portNum, const QString& portType)
{
    // The register's own port is listed only for a register of the directory (a port number of 0 or more).
    TQuarKKT kkt;
    kkt.InterfaceType = kktInterface;
    kkt.PortNum = portNum;
    kkt.PortType = portType;
    const services::PortList ports =
        services::registerPortList(portNum >= 0 ? &kkt : nullptr, services::computerSerialPorts());
    SelectPortCombo->clear();
    SelectPortCombo->addItems(ports.entries);
    SelectPortCombo->setCurrentIndex(ports.selected);
}

// The base fields are read back from the table after the refresh and not taken from the argument,
// so they describe what the table really shows. Calling the table's refresh directly would leave
// SelectedBaseID stale, and the scanner dispatcher tests it.
void MainWindow::RefreshProdList(int prodBaseID)
{
    m_products->RefreshProdList(prodBaseID);
    SelectedBaseID = m_products->baseId();
    SelectedBaseName = m_products->baseName();
    SelectedBaseVer = m_products->baseVer();
}

// Returns a copy, which stays valid when m_kkts is reloaded. The range check covers an empty
// selection (-1).
std::optional<TQuarKKT> MainWindow::SelectedKkt() const
{
    const int i = SelectKktCombo->currentIndex();
    if (i < 0 || i >= m_kkts.Count())
        return std::nullopt;
    return m_kkts[i];
}

// Runs when the user picks a register. The filter is cleared before the products are loaded, so
// text typed for the former base does not narrow the new one. If the choice cannot be stored, the
// error is shown and the switch still goes on for this session.
void MainWindow::onRegisterChanged()
{
    m_filter->clear();
    const std::optional<TQuarKKT> kkt = SelectedKkt();
    if (kkt) {
        if (Result<> stored = m_settings.setSelectedKktID(kkt->ID); !stored)
            showErrorBox(this, operationFailed(stored.error()));
        RefreshPortList(kkt->InterfaceType, kkt->PortNum, kkt->PortType);
        RefreshProdList(kkt->BaseID);
        SelectBaseVerCombo->setCurrentIndex(SelectBaseVerCombo->findText(kkt->KktBaseVer));
        if (baseVersionMissing(*kkt))
            showInfoBox(this, services::baseVersionMissingText());
    } else {
        RefreshPortList(0, -1, u"COM"_s);
        RefreshProdList(-1);
        SelectBaseVerCombo->setCurrentIndex(-1);
    }
    m_table->setFocus();
}

void MainWindow::LoadSettings()
{
    // The windows read the values from here (OpenScanner, the product table, the register operations).
    if (m_db && m_db->isConnected()) {
        if (Result<> loaded = m_settings.loadDb(*m_db); !loaded)
            showErrorBox(this, operationFailed(loaded.error()));
    }
    // Applied even without a database or after a failed load, so the table follows whatever
    // settings are held now.
    m_products->applySettings();
}

// A counter and not a flag, because operations can nest: two starts and one end leave 1. An end
// without a start is held at 0, so it cannot cancel out the next start.
void MainWindow::setOperationRunning(bool running)
{
    m_operationDepth += running ? 1 : -1;
    if (m_operationDepth < 0)
        m_operationDepth = 0;
}

// Only leaves a mark. main() reads it after the event loop has ended, so the caller still has to
// close the window.
void MainWindow::requestRestart()
{
    m_restartRequested = true;
}

void MainWindow::bringToFront()
{
    if (!isVisible())
        return;  // still starting: the window comes up by itself
    // Only the minimized bit is removed, so a window that was maximized before comes back
    // maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (operationRunning()) {
        event->ignore();  // a register operation still uses the database; it ends first
        return;
    }
    // A product edit still open is posted while the database is connected; after the disconnect
    // below there would be nowhere to write it.
    m_products->postPendingEdit();
    m_products->saveLayout();
    services::LocalSettings& ini = m_settings.local();
    const bool maximized = isMaximized();
    // A normal visible window stores its full bounds. Otherwise only the state is written, 2 for
    // maximized and 0 if not, and the mask keeps the zeros from replacing the stored size and
    // position.
    if (!maximized && isVisible())
        ini.setWindowBounds(services::LocalSettings::MainForm, {x(), y(), width(), height(), 0});
    else
        ini.setWindowBounds(services::LocalSettings::MainForm, {0, 0, 0, 0, maximized ? 2 : 0},
                            services::WindowStateKey);
    // A failed save is only logged, so it does not keep the window from closing.
    if (Result<> saved = m_settings.saveLocal(); !saved)
        qWarning("%s", qPrintable(saved.error()));
    if (m_scanner)
        m_scanner->close();
    m_settings.forgetDb();
    if (m_db)
        m_db->disconnect();
    event->accept();
}

void MainWindow::changeEvent(QEvent* event)
{
    // State changes made before the window is shown are skipped: there are no bounds of the user's
    // to keep yet.
    if (event->type() == QEvent::WindowStateChange && isVisible()) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool wasMax = change->oldState() & Qt::WindowMaximized;
        if (isMaximized() && !wasMax) {
            // The bounds of the normal state are kept before the window fills the screen.
            m_settings.local().setWindowBounds(
                services::LocalSettings::MainForm,
                {m_normalBounds.x(), m_normalBounds.y(), m_normalBounds.width(), m_normalBounds.height(), 0},
                services::WindowSize | services::WindowPosition);
            (void)m_settings.saveLocal();
        } else if (wasMax && windowState() == Qt::WindowNoState) {
            // Leaving the maximized state for the normal one takes the bounds back from the
            // settings, where the branch above put them. Going from maximized to minimized does
            // not come here, because windowState() is then not WindowNoState.
            const services::WindowBounds r =
                services::mainWindowBounds(m_settings.local(), screen()->geometry().size());
            move(r.left, r.top);
            resize(r.width, r.height);
        }
    }
    QMainWindow::changeEvent(event);
}

// Remembers the geometry only in the normal state, so that changeEvent() has the earlier bounds to
// store when the window is maximized. pos() includes the frame and size() does not, which is the
// pair move() and resize() expect.
void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (windowState() == Qt::WindowNoState)
        m_normalBounds = QRect(pos(), size());
}

// A resize may come without a move, so this handler records the whole rectangle too.
void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (windowState() == Qt::WindowNoState)
        m_normalBounds = QRect(pos(), size());
}

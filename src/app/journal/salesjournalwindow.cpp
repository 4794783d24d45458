/*
 * Shows the checks of one register and period in an upper table and the lines of the current check
 * in a lower one. Refresh reads the checks and showSalesOfCurrentCheck the lines; the table models
 * hold no data but read m_checks and m_sales through callbacks, so a list must be replaced before
 * its model is reset. The period lives in the local settings, which Refresh and print read instead
 * of the date fields. The window is reused: showEvent restores the state and clears the search,
 * closeEvent stores the layout.
 */
#include "journal/salesjournalwindow.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/rowtablemodel.h"
#include "journal/salessearchwindow.h"
#include "services/journal/salesjournalview.h"
#include "services/settings/gridlook.h"
#include "services/settings/localsettings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using services::LocalSettings;

namespace {

QStringList titles(const QList<services::JournalColumn>& columns)
{
    QStringList t;
    for (const auto& c : columns)
        t << c.title;
    return t;
}

// Makes a read-only table with whole-row selection, used for both checks and lines. The column
// lists must match the model's columns, because hiding works by index.
QTableView* newGrid(const QString& name, QAbstractItemModel* model, const QList<services::JournalColumn>& columns,
                    QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setAccessibleName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    QFont bold = grid->horizontalHeader()->font();
    bold.setBold(true);
    grid->horizontalHeader()->setFont(bold);
    for (int i = 0; i < columns.size(); ++i)
        grid->setColumnHidden(i, !columns[i].shownByDefault);
    // The column menu: every column by its title, shown or hidden.
    grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // `columns` is captured by value, so the menu does not depend on the caller's list. The grid
    // is the context object, which ends the connection along with it.
    QObject::connect(grid->horizontalHeader(), &QWidget::customContextMenuRequested, grid, [grid, columns](QPoint at) {
        QMenu menu(grid);
        for (int i = 0; i < columns.size(); ++i) {
            QAction* a = menu.addAction(columns[i].title.trimmed());
            a->setCheckable(true);
            a->setChecked(!grid->isColumnHidden(i));
            // Connected after setChecked, so filling the menu changes no column.
            QObject::connect(a, &QAction::toggled, grid, [grid, i](bool on) { grid->setColumnHidden(i, !on); });
        }
        menu.exec(grid->horizontalHeader()->mapToGlobal(at));
    });
    return grid;
}

QStringList fieldsOf(const QList<services::JournalColumn>& columns)
{
    QStringList fields;
    for (const auto& c : columns)
        fields << c.field;
    return fields;
}

// Applies a stored layout: order, widths and visibility. The defaults of the columns are passed
// along with the stored entries, and gridPlacementFromStored works out the final order.
void restoreGridLayout(QTableView* grid, const QList<services::JournalColumn>& columns,
                       const QList<services::GridColumn>& stored)
{
    QList<bool> shown;
    for (const auto& c : columns)
        shown << c.shownByDefault;
    QHeaderView* header = grid->horizontalHeader();
    int position = 0;
    for (const services::GridPlacement& p : services::gridPlacementFromStored(fieldsOf(columns), shown, stored)) {
        // Builds the order from the left. For columns A, B, C stored as C, A, B, C moves from 2 to
        // 0, which already puts A at 1 and B at 2. The current visual index has to be asked each
        // time, since earlier moves shift the rest.
        header->moveSection(header->visualIndex(p.column), position++);
        // Hidden columns are stored with width 0; skipping it leaves them a usable width for when
        // they are shown again.
        if (p.width > 0)
            grid->setColumnWidth(p.column, p.width);
        grid->setColumnHidden(p.column, !p.visible);
    }
}

// The reverse of restoreGridLayout: walks the columns as they stand on screen, so the order of the
// entries is itself the stored order.
QList<services::GridColumn> gridLayout(const QTableView* grid, const QList<services::JournalColumn>& columns)
{
    QList<services::GridColumn> layout;
    const QHeaderView* header = grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical < 0 || logical >= columns.size())
            continue;
        const bool hidden = grid->isColumnHidden(logical);
        layout.append({columns[logical].field, hidden ? 0 : grid->columnWidth(logical), !hidden});
    }
    return layout;
}

}  // namespace

SalesJournalWindow::SalesJournalWindow(TDBHelper& db, LocalSettings& settings, QWidget* parent)
    : QDialog(parent), m_db(db), m_settings(settings)
{
    setWindowTitle(u"Журнал продаж"_s);
    const auto& checkColumns = services::journalCheckColumns();
    const auto& saleColumns = services::journalSaleColumns();
    // The callback reads m_checks at the moment of painting, so the row count given to reset()
    // must be the size of that list.
    m_checkModel = new RowTableModel(
        titles(checkColumns),
        [this](int row, int column, int role) -> QVariant {
            const TSalesJournalRow& check = m_checks[row];
            const services::JournalColumn& c = services::journalCheckColumns()[column];
            switch (role) {
                case Qt::DisplayRole:
                    return services::journalCheckText(check, c.field);
                case Qt::TextAlignmentRole:
                    return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
                case Qt::ForegroundRole:
                    return services::journalCheckAnnulled(check) ? QVariant(services::journalAnnulledColor)
                                                                 : QVariant();
                case Qt::CheckStateRole:
                    // Only check box columns return a state; an empty value keeps the box out of
                    // the other cells.
                    return c.checkBox ? QVariant(services::journalCheckAnnulled(check) ? Qt::Checked : Qt::Unchecked)
                                      : QVariant();
                default:
                    return {};
            }
        },
        this);
    m_saleModel = new RowTableModel(
        titles(saleColumns),
        [this](int row, int column, int role) -> QVariant {
            const services::JournalColumn& c = services::journalSaleColumns()[column];
            if (role == Qt::DisplayRole)
                return services::journalSaleText(m_sales[row], c.field);
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
            if (role == Qt::ToolTipRole && !c.hint.isEmpty())
                return c.hint;
            return {};
        },
        this);

    auto* bar = new QToolBar(this);
    PrintAction = bar->addAction(style()->standardIcon(QStyle::SP_FileIcon), u"Печать"_s);
    PrintAction->setToolTip(u"Печать"_s);
    SearchAction = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), u"Поиск (Ctrl + F)"_s);
    SearchAction->setToolTip(u"Поиск (Ctrl + F)"_s);
    SearchAction->setCheckable(true);
    SelectKktCombo = new QComboBox(bar);
    SelectKktCombo->setAccessibleName(u"Выбор ККТ"_s);
    SelectKktCombo->setToolTip(u"Выбор ККТ"_s);
    SelectKktCombo->setMinimumContentsLength(24);
    bar->addWidget(SelectKktCombo);
    BeginDateEdit = new QDateEdit(bar);
    BeginDateEdit->setCalendarPopup(true);
    BeginDateEdit->setAccessibleName(u"Начало периода"_s);
    EndDateEdit = new QDateEdit(bar);
    EndDateEdit->setCalendarPopup(true);
    EndDateEdit->setAccessibleName(u"Конец периода"_s);
    bar->addWidget(BeginDateEdit);
    bar->addWidget(EndDateEdit);

    ChecksGrid = newGrid(u"Чеки"_s, m_checkModel, checkColumns, this);
    SalesGrid = newGrid(u"Позиции чека"_s, m_saleModel, saleColumns, this);
    ChecksGrid->verticalHeader()->setVisible(false);
    SalesGrid->verticalHeader()->setVisible(true);  // numbered rows
    restoreGridLayout(ChecksGrid, checkColumns, m_settings.gridColumns(LocalSettings::ChecksGrid));
    restoreGridLayout(SalesGrid, saleColumns, m_settings.gridColumns(LocalSettings::SalesGrid));
    // Remembers whether the lines table has a stored layout; until it has, its columns are fitted
    // to their contents.
    m_salesWidthsStored = m_settings.sectionExists(LocalSettings::SalesGrid);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(ChecksGrid);
    m_splitter->addWidget(SalesGrid);
    auto* status = new QStatusBar(this);
    StatusPanel = new QLabel(status);
    StatusPanel->setAccessibleName(u"Состояние поиска"_s);
    status->addWidget(StatusPanel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(status);

    connect(PrintAction, &QAction::triggered, this, &SalesJournalWindow::print);
    connect(SearchAction, &QAction::triggered, this, [this] {
        // A checkable action has already flipped when triggered arrives. Setting it back keeps the
        // button right if the search dialog is cancelled; a successful change sets it in Refresh.
        SearchAction->setChecked(FFindMode);  // the state follows the search, not the click
        toggleSearch();
    });
    // activated comes only from a choice by the user, so filling the box in fillKktBox starts no
    // reading.
    connect(SelectKktCombo, &QComboBox::activated, this, [this] { Refresh(); });
    connect(BeginDateEdit, &QDateEdit::editingFinished, this,
            [this] { storeDate(BeginDateEdit, services::JournalBeginDateKey); });
    connect(EndDateEdit, &QDateEdit::editingFinished, this,
            [this] { storeDate(EndDateEdit, services::JournalEndDateKey); });
    connect(ChecksGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showSalesOfCurrentCheck(); });
}

// Gives both tables one font and a row height that fits it. It can be called before each opening,
// as it touches no data.
void SalesJournalWindow::setTableFont(const services::FontSettings& settings)
{
    const QFont font = services::tableFont(settings);
    for (QTableView* grid : {ChecksGrid, SalesGrid}) {
        grid->setFont(font);
        grid->verticalHeader()->setDefaultSectionSize(services::tableRowHeight(font));
        QFont bold = font;
        bold.setBold(true);  // titles are bold whatever the cells are
        grid->horizontalHeader()->setFont(bold);
    }
}

// Runs at each opening of the reused window. Position, splitter and dates must be in place before
// the register box is filled and Refresh reads the checks.
void SalesJournalWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const QSize screen = this->screen() ? this->screen()->availableSize() : QSize(1280, 1024);
    const services::WindowBounds b =
        m_settings.windowBounds(LocalSettings::SalesForm, LocalSettings::salesFormDefaultBounds(screen));
    // The normal rectangle is set before maximizing, so that the window has a size to return to.
    setGeometry(b.left, b.top, b.width, b.height);
    if (b.maximized())
        setWindowState(Qt::WindowMaximized);
    const int checksHeight =
        m_settings.readInteger(LocalSettings::SalesForm, services::JournalChecksHeightKey, b.height / 2);
    // The lower table asks for at least 50 pixels: in a window 600 high, a stored height of 580
    // gives 580 and 50, not 580 and 20.
    m_splitter->setSizes({checksHeight, std::max(50, b.height - checksHeight)});
    BeginDateEdit->setDate(
        m_settings.readDate(LocalSettings::SalesForm, services::JournalBeginDateKey, QDate::currentDate()));
    EndDateEdit->setDate(
        m_settings.readDate(LocalSettings::SalesForm, services::JournalEndDateKey, QDate::currentDate()));
    FFindMode = false;
    FFindField = 0;
    FFindText.clear();
    fillKktBox();
    Refresh();
}

// Fills the box in the order of m_kkts, which lets selectedKktId use the box index for both. If
// KktID is not in the list, the index stays -1 and no register is selected.
void SalesJournalWindow::fillKktBox()
{
    SelectKktCombo->clear();
    m_kkts = TQuarKKTCollection();
    (void)m_db.GetKktList(m_kkts);  // a list that cannot be read shows no register
    int selected = -1;
    for (int i = 0; i < m_kkts.Count(); ++i) {
        SelectKktCombo->addItem(kktDisplayName(m_kkts.Items(i)));
        if (m_kkts.Items(i).ID == KktID)
            selected = i;
    }
    SelectKktCombo->setCurrentIndex(selected);
}

// Returns 0 when nothing is selected, which Refresh takes as a reason not to ask the database.
int SalesJournalWindow::selectedKktId() const
{
    const int i = SelectKktCombo->currentIndex();
    return i >= 0 && i < m_kkts.Count() ? m_kkts.Items(i).ID : 0;
}

// Reads the checks anew for the chosen register, the stored period and the search. Whoever changes
// one of these must store it before calling.
void SalesJournalWindow::Refresh()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TSalesJournalQuery query = services::journalQuery(
        selectedKktId(),
        m_settings.readDate(LocalSettings::SalesForm, services::JournalBeginDateKey, QDate::currentDate()),
        m_settings.readDate(LocalSettings::SalesForm, services::JournalEndDateKey, QDate::currentDate()), FFindMode,
        FFindField, FFindText);
    QList<TSalesJournalRow> checks;
    // Without a register the result counts as a success with an empty list, so no error appears.
    const Result<> read = query.kktId == 0 ? Result<>() : m_db.GetSalesJournalChecks(query, checks);
    m_checks = checks;
    m_checkModel->reset(int(m_checks.size()));
    StatusPanel->setText(services::journalSearchStatus(FFindMode, FFindField, FFindText));
    SearchAction->setChecked(FFindMode);
    // Makes the first check current, so the lower table has something to show.
    if (!m_checks.isEmpty())
        ChecksGrid->setCurrentIndex(m_checkModel->index(0, 0));
    // Called directly as well, because an empty list selects no row and the lines of an earlier
    // check would stay.
    showSalesOfCurrentCheck();
    // The wait cursor goes before the error box opens, or it would stay while the user reads the
    // message.
    QApplication::restoreOverrideCursor();
    if (!read)
        showErrorBox(this, read.error());
}

void SalesJournalWindow::showSalesOfCurrentCheck()
{
    m_sales.clear();
    const QModelIndex current = ChecksGrid->currentIndex();
    // The index is checked against the new list, which may be shorter than the one it was taken
    // from.
    if (current.isValid() && current.row() < m_checks.size()) {
        const int checkId = m_checks[current.row()].value(u"CH_ID").toInt();
        if (!m_db.GetCheckSales(checkId, m_sales))
            m_sales.clear();  // the lines of a check that cannot be read are not shown
    }
    m_saleModel->reset(int(m_sales.size()));
    if (!m_sales.isEmpty() && !m_salesWidthsStored)
        SalesGrid->resizeColumnsToContents();  // a check holds few lines; stored widths win
}

// Writes a changed date and reads the checks again. The write must come first, as Refresh takes
// the period from the settings.
void SalesJournalWindow::storeDate(QDateEdit* edit, const QString& key)
{
    // editingFinished also comes when the field merely loses the focus; an unchanged date then
    // causes no new reading. The null date passed as the fallback differs from any valid one.
    if (m_settings.readDate(LocalSettings::SalesForm, key, {}) == edit->date())
        return;
    m_settings.writeDate(LocalSettings::SalesForm, key, edit->date());
    Refresh();
}

// Ends a running search, or asks for a new one. Cancelling the search dialog leaves the list and
// the mode as they were.
void SalesJournalWindow::toggleSearch()
{
    if (FFindMode) {
        FFindMode = false;
        FFindField = 0;
        FFindText.clear();
        Refresh();
        return;
    }
    SalesSearchWindow search(this);
    if (search.exec() != QDialog::Accepted)
        return;
    FFindMode = true;
    FFindField = search.field();
    FFindText = search.text();
    Refresh();
}

// Escape steps back once at a time: the first press ends a search, the next closes the window. It
// is handled before QDialog sees it, since the base class would close the dialog at once.
void SalesJournalWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (FFindMode)
            toggleSearch();
        else
            close();
        return;
    }
    // During a search Ctrl+F goes to the base class, so it cannot end the search by way of
    // toggleSearch.
    if (event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier && !FFindMode) {
        toggleSearch();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Hands the checks on show, the register and the period to the printChecks callback; without a
// callback nothing happens.
void SalesJournalWindow::print()
{
    if (!printChecks)
        return;
    const QModelIndex current = ChecksGrid->currentIndex();
    printChecks(m_checks, selectedKktId(), SelectKktCombo->currentText(),
                m_settings.readDate(LocalSettings::SalesForm, services::JournalBeginDateKey, QDate::currentDate()),
                m_settings.readDate(LocalSettings::SalesForm, services::JournalEndDateKey, QDate::currentDate()));
    // Puts the user back on the check that was current before printing.
    if (current.isValid())
        ChecksGrid->setCurrentIndex(current);
}

// Stores what showEvent and the constructor restore. The splitter is kept as the height of the
// upper table.
void SalesJournalWindow::closeEvent(QCloseEvent* event)
{
    m_settings.writeInteger(LocalSettings::SalesForm, services::JournalChecksHeightKey, ChecksGrid->height());
    services::WindowBounds b;
    b.windowState = isMaximized() ? services::WindowBounds::Maximized : 0;
    b.left = geometry().left();
    b.top = geometry().top();
    b.width = geometry().width();
    b.height = geometry().height();
    // A maximized window stores only its state; writing its rectangle would overwrite the normal
    // size kept from before.
    m_settings.setWindowBounds(LocalSettings::SalesForm, b,
                               isMaximized() ? int(services::WindowStateKey) : int(services::AllWindowKeys));
    m_settings.setGridColumns(LocalSettings::ChecksGrid, gridLayout(ChecksGrid, services::journalCheckColumns()));
    m_settings.setGridColumns(LocalSettings::SalesGrid, gridLayout(SalesGrid, services::journalSaleColumns()));
    // The widths are stored from here on, so at the next opening the columns are no longer fitted
    // to their contents.
    m_salesWidthsStored = true;
    QDialog::closeEvent(event);
}

/*
 * Shows the products of one base in a table that can be filtered and sorted without another
 * database read. RefreshProdList() reads the whole base into the model, and showWorkingRows() then
 * derives the shown rows from the filter text, the marked-only flag and the stored order. Filter
 * edits and header clicks end in showView(), which reads only when m_loadedBase, the base the
 * model holds, differs from m_baseId, the base wanted. The database, the local settings and the
 * busy state come through the callbacks of m_host. Since a new view can move or hide a product,
 * the current row and the selection are remembered by product ID across it.
 */
#include "products/producttable.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "mainwindow/mainactions.h"
#include "products/frozentableview.h"
#include "products/producttabledelegate.h"
#include "products/producttablemodel.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_set>

using namespace Qt::StringLiterals;

namespace {
// Each edit of the filter restarts this wait, so the rows are filtered once typing has paused for
// half a second, not at each letter.
constexpr int filterDelayMs = 500;
constexpr int minBaseButtonWidth = 215;
}  // namespace

// The message callbacks get their defaults before buildUi() runs, and a caller may replace them
// afterwards. m_host must be filled by then too, because buildUi() already asks it for the
// database through updateBaseButton().
ProductTable::ProductTable(ProductTableHost host, QWidget* parent) : QWidget(parent), m_host(std::move(host))
{
    showError = [this](const QString& text) { showErrorBox(this, text); };
    showInfo = [this](const QString& text) { showInfoBox(this, text); };
    showAppError = [](const QString& text) {
        ShowAppMessage(nullptr, text, u"Информация"_s, services::MbOk | services::MbIconError);
    };
    ask = [this](const QString& q) { return askOkCancel(this, q, u"Подтверждение"_s); };
    askYesNo = [](const QString& q) {
        return ShowAppMessage(nullptr, q, u"Подтверждение"_s, services::MbYesNo | services::MbIconQuestion) ==
               services::MrYes;
    };
    buildUi();
}

ProductTable::~ProductTable() = default;

void ProductTable::buildUi()
{
    m_baseButton = new QToolButton(this);
    m_baseButton->setAccessibleName(u"База товаров"_s);
    m_baseButton->setToolTip(u"База товаров"_s);
    m_baseButton->setPopupMode(QToolButton::InstantPopup);
    m_baseButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_baseMenu = new QMenu(m_baseButton);
    m_baseButton->setMenu(m_baseMenu);
    // The menu is filled each time it opens, so it lists the bases as they are at that moment.
    connect(m_baseMenu, &QMenu::aboutToShow, this, &ProductTable::fillBaseMenu);

    m_model = new ProductTableModel(this);
    m_model->onEdit = [this](int row, ProductColumn f, const QVariant& v) { return editCell(row, f, v); };
    m_view = new FrozenTableView(this);
    m_view->setAccessibleName(u"Таблица товаров"_s);
    m_delegate = new ProductTableDelegate(m_model, m_view);
    m_delegate->generate = [this](int row, ProductColumn f, const QString& cur) { return generateValue(row, f, cur); };
    m_view->setItemDelegate(m_delegate);
    // The model has to be set before the column widths below: a header ignores a width for a
    // section it does not have yet.
    m_view->setModel(m_model);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->frozenView()->horizontalHeader()->setSortIndicatorShown(false);
    m_view->setColumnWidth(0, 56);
    m_view->setColumnWidth(1, 26);
    m_view->setColumnWidth(m_model->columnOf(ProductColumn::Name), 320);
    m_view->installEventFilter(this);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, &ProductTable::onHeaderClicked);
    // The frozen column is drawn by a view with its own header, so its clicks have to be connected
    // separately to reach the same sorting.
    connect(m_view->frozenView()->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ProductTable::onHeaderClicked);
    // In selection mode a double click opens the card whatever the cell. Otherwise it toggles the
    // mark in the mark column and starts the editor in cells the model declares editable; other
    // cells do nothing.
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_selectionMode) {
            openCardOfCurrent();
            return;
        }
        const std::optional<ProductColumn> f = m_model->field(index.column());
        if (f == ProductColumn::Marked)
            ToggleProductMark();
        else if (m_model->flags(index) & Qt::ItemIsEditable)
            m_view->edit(index);
    });

    m_footer = new QLabel(this);
    m_footer->setAccessibleName(u"Количество товаров"_s);
    m_footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_footer->setFrameShape(QFrame::StyledPanel);
    QFont bold = m_footer->font();
    bold.setBold(true);
    m_footer->setFont(bold);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical == 0)
            m_footer->setFixedWidth(size + m_view->frameWidth());
    });
    // sectionResized reports only later changes, so the width that lines the count up with the
    // first column is set once here.
    m_footer->setFixedWidth(m_view->columnWidth(0) + m_view->frameWidth());

    m_filter = new QLineEdit(this);
    m_filter->setAccessibleName(u"Фильтр"_s);
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    auto* filterLabel = new QLabel(u"Фильтр"_s, this);
    filterLabel->setBuddy(m_filter);
    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(filterDelayMs);
    connect(m_filterTimer, &QTimer::timeout, this, &ProductTable::applyFilterNow);
    // textChanged also fires when code sets the text, which is why the places that rewrite the
    // filter themselves block its signals first.
    connect(m_filter, &QLineEdit::textChanged, this, &ProductTable::onFilterEdited);
    // After a read, while the window waits for the user, the rows get ready for the first filter and name sort.
    m_prepareTimer = new QTimer(this);
    // A zero interval fires whenever the event loop has nothing else waiting. Each tick does one
    // step, so the window keeps responding, and the timer stops when prepareStep() returns false.
    m_prepareTimer->setInterval(0);
    connect(m_prepareTimer, &QTimer::timeout, this, [this] {
        if (!m_model->workingRows().prepareStep())
            m_prepareTimer->stop();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(m_baseButton);
    top->addStretch(1);
    auto* footerRow = new QHBoxLayout;
    footerRow->setSpacing(0);
    footerRow->addWidget(m_footer);
    footerRow->addStretch(1);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(footerRow);
    layout->addLayout(filterRow);
    setFocusProxy(m_view);
    // These calls come last because they work on the model, the view, the button and the footer
    // made above.
    ApplySelectedMode(false);
    updateBaseButton();
    updateFooter();
}

// ---- Loading

bool ProductTable::RefreshProdList(int prodBaseID)
{
    // Kept so that a refused or failed read can put the old base back; m_baseId then still matches
    // the rows on screen.
    const int previousBase = m_baseId;
    m_baseId = prodBaseID < 1 ? -1 : prodBaseID;
    m_filterTimer->stop();  // this load takes the filter as it is now
    updateFilterColour();
    // Taken before loadRows(), because the current index and its position on screen belong to the
    // old rows.
    const TablePlace place = rememberPlace();

    TDBHelper* db = m_host.database ? m_host.database() : nullptr;
    if (m_baseId > 0 && db) {
        if (m_host.operationRunning && m_host.operationRunning()) {
            m_baseId = previousBase;
            return false;
        }
        // The whole base is read; the filter, the marked-only view and the order are then made from it in memory.
        // Read in no order: an ORDER BY makes the engine sort whole records, which takes longer than the read.
        TProductCollection list;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const Result<> read = db->GetProdList(m_baseId, list, QString(), false, QString(), false);
        QApplication::restoreOverrideCursor();
        if (!read) {
            // The rows shown stay as they were, with the base they belong to.
            m_baseId = previousBase;
            updateFilterColour();
            showError(operationFailed(read.error()));
            return false;
        }
        m_model->loadRows(list.takeItems(), services::GridSort());
        // Set only after a successful read. From here on showView() can build new views of this
        // base from memory.
        m_loadedBase = m_baseId;
        m_prepareTimer->start();
    } else {
        // With no base or no open database the table is emptied, which counts as success. The -1
        // makes the next showView() go through RefreshProdList() again.
        m_model->loadRows({}, currentSort());
        m_loadedBase = -1;
    }
    showWorkingRows(place);

    // The name and version are looked up again only when the base changed or no name is known, so
    // a plain reload saves that query.
    if (m_baseId != previousBase || m_baseName.isEmpty())
        updateBaseButton();
    ApplyColumnVisibility();
    return true;
}

services::GridSort ProductTable::currentSort() const
{
    // Both the callback and the settings it returns may be missing; the default order is used
    // then.
    return m_host.local && m_host.local() ? m_host.local()->productGridSort() : services::GridSort();
}

ProductTable::TablePlace ProductTable::rememberPlace() const
{
    // Where the current product stands, counted from the last shown row.
    TablePlace place;
    const QModelIndex current = m_view->currentIndex();
    place.currentId = currentProductId();
    place.rowHeight = qMax(1, m_view->verticalHeader()->defaultSectionSize());
    place.shownRows = qMax(1, m_view->viewport()->height() / place.rowHeight);
    // With rows 20 high and a viewport of 400, 20 rows are shown; a current row whose top is at
    // 100 is the sixth, so fromBottom is 20 - 1 - 5 = 14. A row scrolled out below the view would
    // give a negative number and is held at 0, so it comes back as the bottom row.
    place.fromBottom =
        current.isValid() ? qMax(0, place.shownRows - 1 - (m_view->visualRect(current).top() / place.rowHeight)) : 0;
    place.column = current.isValid() ? current.column() : -1;
    return place;
}

void ProductTable::showWorkingRows(const TablePlace& place)
{
    const services::GridSort sort = currentSort();
    // The sort indicator is set only while a base is loaded. Section -1 shows no indicator, for a
    // stored field name that matches no column.
    if (m_loadedBase > 0) {
        const std::optional<ProductColumn> sorted = productColumnFromName(sort.field);
        m_view->horizontalHeader()->setSortIndicator(sorted ? m_model->columnOf(*sorted) : -1,
                                                     sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    m_model->setHighlight(services::productFilterHighlight(m_filter->text()));
    m_model->showRows(m_model->workingRows().view(m_filter->text(), m_onlyMarked, sort));

    // The remembered product back at its distance from the bottom.
    const int row = place.currentId > 0 ? m_model->rowOfId(place.currentId) : -1;
    // If the remembered product is not among the new rows, the first row becomes current; without
    // a remembered column the name column is used. An empty view has nothing to make current.
    if (m_model->rowCount() > 0) {
        const int r = row >= 0 ? row : 0;
        const int c = place.column >= 0 ? place.column : m_model->columnOf(ProductColumn::Name);
        m_view->setCurrentIndex(m_model->index(r, c));
        // Reverses rememberPlace(): with 20 shown rows and fromBottom 14, product row 50 gets 50 -
        // (20 - 1 - 14) = 45 as the top row, and the scroll bar is set to 45 * 20 = 900. Near the
        // start of the table the top stays at 0.
        const int top = qMax(0, r - (place.shownRows - 1 - place.fromBottom));
        m_view->verticalScrollBar()->setValue(top * place.rowHeight);
    }
    // The colour and the count depend on the number of rows, so both follow showRows().
    updateFilterColour();
    updateFooter();
}

bool ProductTable::showView()
{
    // Without a loaded base, or when the model holds another one, the rows must be read first.
    // RefreshProdList() then also makes the view.
    if (m_loadedBase <= 0 || m_loadedBase != m_baseId)
        return RefreshProdList(m_baseId);
    // The view made now already uses the current filter text, so a waiting filter run would only
    // repeat it.
    m_filterTimer->stop();
    showWorkingRows(rememberPlace());
    return true;
}

bool ProductTable::reloadKeepingPosition()
{
    return keepingSelection([this] { return RefreshProdList(m_baseId); });
}

bool ProductTable::showViewKeepingPosition()
{
    return keepingSelection([this] { return showView(); });
}

// Runs show() and then selects the same products again. They are remembered by ID because row
// numbers change with the filter and order; products no longer shown drop out of the selection.
// When show() fails nothing is selected again, and outside selection mode the selection is not
// restored.
bool ProductTable::keepingSelection(const std::function<bool()>& show)
{
    const QList<int> selected = selectedIds();
    if (!show())
        return false;
    if (!selected.isEmpty() && m_selectionMode) {
        const std::unordered_set<int> wanted(selected.begin(), selected.end());
        QItemSelection selection;
        for (int r = 0; r < m_model->rowCount(); ++r)
            if (wanted.count(m_model->row(r).ID))
                selection.select(m_model->index(r, 0), m_model->index(r, m_model->columnCount() - 1));
        // The rows are gathered into one selection and applied in a single call, so the view gets
        // one selection change rather than one for each row.
        m_view->selectionModel()->select(selection, QItemSelectionModel::Select);
    }
    return true;
}

void ProductTable::updateBaseButton()
{
    // Cleared first, so that a missing base or a failed lookup ends with the "no base" caption and
    // an empty version instead of the previous base's. value_or() treats an error like a base that
    // was not found.
    m_baseName.clear();
    m_baseVer.clear();
    TDBHelper* db = m_host.database ? m_host.database() : nullptr;
    if (m_baseId > 0 && db) {
        if (const std::optional<TProdBase> base = db->GetProdBase(m_baseId).value_or(std::nullopt)) {
            m_baseName = base->Name;
            m_baseVer = base->BaseVer;
        }
    }
    const QString caption = m_baseName.isEmpty() ? services::noBaseCaption() : m_baseName;
    m_baseButton->setText(caption);
    m_baseButton->setAccessibleDescription(caption);
    // The button grows with its caption but not below the minimum: a text 180 wide gives 230,
    // while one 140 wide gives 190 and is raised to 215.
    m_baseButton->setFixedWidth(qMax(minBaseButtonWidth, m_baseButton->fontMetrics().horizontalAdvance(caption) + 50));
    m_model->setBaseVer(m_baseVer);
}

void ProductTable::fillBaseMenu()
{
    // Emptied before the checks, so while the database is missing or busy the menu offers no base
    // to switch to.
    m_baseMenu->clear();
    TDBHelper* db = m_host.database ? m_host.database() : nullptr;
    if (!db || (m_host.operationRunning && m_host.operationRunning()))
        return;
    const Result<TProdBaseCollection> bases = db->GetProdBaseList();
    if (!bases) {
        showError(operationFailed(bases.error()));
        return;
    }
    for (const TProdBase& b : *bases) {
        QAction* a = m_baseMenu->addAction(b.Name);
        a->setCheckable(true);
        a->setChecked(b.ID == m_baseId);
        // The ID is captured by value, as the list of bases is gone by the time an item is chosen.
        // The pending edit is posted first, while the rows it belongs to are still loaded.
        connect(a, &QAction::triggered, this, [this, id = b.ID] {
            postPendingEdit();
            if (!m_filter->text().isEmpty() || m_onlyMarked) {
                // Without the blocker, clearing the field would start the filter timer, although
                // RefreshProdList() below already applies the empty filter.
                const QSignalBlocker block(m_filter);
                m_filter->clear();
                m_onlyMarked = false;
                storeViewState();
                ShowOnlyMarkedState(false);
            }
            RefreshProdList(id);
            m_view->setFocus();
        });
    }
}

// ---- Filter

void ProductTable::onFilterEdited()
{
    if (m_baseId > 0)
        m_filterTimer->start();
}

void ProductTable::applyFilterNow()
{
    m_filterTimer->stop();
    if (m_host.operationRunning && m_host.operationRunning()) {
        // The timer is single-shot, so it is started again here and the check repeats each half
        // second until the operation is over.
        m_filterTimer->start();  // the database is busy: the filter waits for the operation to end
        return;
    }
    const QString text = services::productFilterText(m_filter->text());
    // When productFilterText() changes the text, the field shows the changed form. Signals are
    // blocked so that this does not count as another edit and start the timer again.
    if (text != m_filter->text()) {
        const QSignalBlocker block(m_filter);
        m_filter->setText(text);
    }
    if (m_baseId > 0)
        showView();
}

void ProductTable::updateFilterColour()
{
    QPalette p = m_filter->palette();
    switch (services::productFilterState(m_filter->text(), m_model ? m_model->rowCount() : 0)) {
        case services::FilterState::Empty:
            // An empty filter drops the tint by going back to the default palette.
            p = QPalette();
            break;
        case services::FilterState::NoRows:
            p.setColor(QPalette::Base, QColor(255, 240, 240));
            break;
        case services::FilterState::Rows:
            p.setColor(QPalette::Base, QColor(242, 255, 242));
            break;
    }
    m_filter->setPalette(p);
}

void ProductTable::updateFooter()
{
    // Counts the rows shown under the current filter and marked-only view, not the size of the
    // base.
    m_footer->setText(QString::number(m_model->rowCount()));
}

// ---- Sorting

void ProductTable::onHeaderClicked(int section)
{
    if (m_baseId <= 0) {
        showError(services::noBaseText());
        return;
    }
    const std::optional<ProductColumn> f = m_model->field(section);
    services::LocalSettings* local = m_host.local ? m_host.local() : nullptr;
    if (!f || !local) {
        // The order stays as it is: the indicator goes back to the sort column.
        const services::GridSort sort = local ? local->productGridSort() : services::GridSort();
        const std::optional<ProductColumn> sorted = productColumnFromName(sort.field);
        m_view->horizontalHeader()->setSortIndicator(sorted ? m_model->columnOf(*sorted) : -1,
                                                     sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        return;
    }
    // Posted before the order changes, while the edited cell's row still stands for the same
    // product.
    postPendingEdit();
    services::GridSort sort = local->productGridSort();
    sort.field = productColumnName(*f);
    // The direction flips on each click, whichever column is clicked: after an ascending sort by
    // one column, a click on another sorts that one descending.
    sort.descending = !sort.descending;
    // Has to be stored before showView(), which takes the order from the local settings through
    // currentSort().
    local->setProductGridSort(sort);
    showView();
}

// ---- What other parts ask

int ProductTable::currentProductId() const
{
    const QModelIndex i = m_view->currentIndex();
    // 0 means no current product; rememberPlace() passes it on, and showWorkingRows() looks up
    // only IDs above 0.
    return i.isValid() && i.row() < m_model->rowCount() ? m_model->row(i.row()).ID : 0;
}

// Covers the rows shown now, in their shown order; products hidden by the filter or the
// marked-only view are not included.
QList<int> ProductTable::allIds() const
{
    QList<int> ids;
    ids.reserve(m_model->rowCount());
    for (int r = 0; r < m_model->rowCount(); ++r)
        ids.append(m_model->row(r).ID);
    return ids;
}

// Like allIds(), this sees only shown rows, so a marked product hidden by the filter is left out.
QList<int> ProductTable::markedIds() const
{
    QList<int> ids;
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->row(r).Marked)
            ids.append(m_model->row(r).ID);
    return ids;
}

QList<int> ProductTable::selectedIds() const
{
    QList<int> rows;
    // The selection holds one index per cell, so a row turns up once for each of its selected
    // cells. Sorting and unique() reduce rows 4, 2, 4 to 2, 4, and the IDs come out in table
    // order.
    for (const QModelIndex& i : m_view->selectionModel()->selectedIndexes())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<int> ids;
    for (int r : rows)
        ids.append(m_model->row(r).ID);
    return ids;
}

// Searches only the shown rows. A product hidden by the filter gives false and leaves the current
// cell alone; otherwise the column stays and only the row changes.
bool ProductTable::goToProduct(int productId)
{
    const int row = m_model->rowOfId(productId);
    if (row < 0)
        return false;
    const QModelIndex cur = m_view->currentIndex();
    goToCell(row, cur.isValid() ? cur.column() : m_model->columnOf(ProductColumn::Name), true);
    return true;
}

void ProductTable::goToCell(int row, int column, bool centre)
{
    const QModelIndex index = m_model->index(row, column);
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index, centre ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

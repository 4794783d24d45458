// Search, the keys of the table and the filter field, and the window's menu items of the products.

#include "dialogs/searchwindow.h"
#include "mainwindow/mainactions.h"
#include "products/frozentableview.h"
#include "products/producttable.h"
#include "products/producttablemodel.h"
#include "products/scannerdispatch.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

using namespace Qt::StringLiterals;

// ---- Search

QList<int> ProductTable::searchColumns() const
{
    // Columns are taken in the order they appear on screen, so a search runs left to right even
    // after columns were moved. With visual order 0, 3, 1, 2, where 0 has no field and 1 is
    // hidden, the result is {3, 2}: search position 0 means column 3.
    QList<int> columns;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (m_model->field(logical) && !m_view->isColumnHidden(logical))
            columns.append(logical);
    }
    return columns;
}

bool ProductTable::findText(const services::GridSearch& search, bool fromBeginning)
{
    const QList<int> columns = searchColumns();
    const QModelIndex cur = m_view->currentIndex();
    // The search starts one position after the current cell, so repeating it does not find the
    // same cell again. With columns {3, 2} and column 3 current, indexOf gives 0 and the start is
    // position 1. On the last column the start equals the number of columns; a current column
    // outside the list gives -1 + 1 = 0, the beginning of the row.
    m_findRow = cur.isValid() ? cur.row() : 0;
    m_findPosition = cur.isValid() ? columns.indexOf(cur.column()) + 1 : 0;
    const services::GridCell start =
        fromBeginning ? services::GridCell{0, 0} : services::GridCell{m_findRow, m_findPosition};
    const auto hit =
        services::findInGrid(m_model->rowCount(), int(columns.size()), start, search, [&](int row, int position) {
            return services::productGridText(m_model->row(row), *m_model->field(columns[position]));
        });
    if (hit) {
        // The hit's position is an index into the searched columns and has to be mapped back to a
        // model column.
        goToCell(hit->row, columns[hit->position], true);
        m_findRow = hit->row;
        m_findPosition = hit->position + 1;
        return true;
    }
    if (cur.isValid())
        m_view->setCurrentIndex(cur);
    showInfo(services::notFoundText(search.text));
    return false;
}

void ProductTable::search()
{
    postPendingEdit();
    // NoUpdate makes the cell current without selecting it, so no selection remains while findText
    // still has its starting cell.
    const QModelIndex cur = m_view->currentIndex();
    m_view->clearSelection();
    if (cur.isValid())
        m_view->selectionModel()->setCurrentIndex(cur, QItemSelectionModel::NoUpdate);
    SearchWindow window(this);
    // The callback refers to a window on this stack frame, so it must not be called after this
    // method has returned.
    if (scanDispatch)
        scanDispatch->setReceiver(services::ScanReceiver::Search, &window,
                                  [&window](const QString& code) { window.setScannedText(code); });
    // Cancelling or leaving the text empty keeps the previous m_search, which findNext can go on
    // using.
    if (window.exec() != QDialog::Accepted || window.text().isEmpty())
        return;
    m_search = {window.text(), window.CaseCheckBox->isChecked(), window.WordRadio->isChecked()};
    findText(m_search, window.FromBeginingCB->isChecked());
}

// Does nothing, without a message, until a search text has been accepted. A pending edit is
// committed first, so the search sees the new value.
void ProductTable::findNext()
{
    if (m_search.text.isEmpty())
        return;
    postPendingEdit();
    findText(m_search, false);
}

bool ProductTable::refresh()
{
    if (!needRegisterAndBase())
        return false;
    return reloadKeepingPosition();
}

// ---- Keys

bool ProductTable::handleTableKey(QKeyEvent* key)
{
    // Enter on the numeric keypad carries KeypadModifier; without removing it, that key would fail
    // the test for no modifiers.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods != Qt::NoModifier)
                return false;
            // In selection mode Enter opens the card; otherwise it toggles the mark if the Marked
            // column is current. On other columns the key is still consumed, so the view does not
            // get it.
            postPendingEdit();
            if (m_selectionMode)
                openCardOfCurrent();
            else if (m_model->field(m_view->currentIndex().column()) == ProductColumn::Marked)
                ToggleProductMark();
            return true;
        case Qt::Key_Tab:
            m_filter->selectAll();
            m_filter->setFocus();
            return true;
        case Qt::Key_Escape:
            if (!m_filter->text().isEmpty()) {
                m_filter->clear();
                m_filterTimer->start();
            }
            return true;
        case Qt::Key_Backspace:
            // Outside selection mode Backspace is left to the view; in selection mode it empties
            // the filter and moves the focus there.
            if (!m_selectionMode)
                return false;
            m_filter->clear();
            m_filter->setFocus();
            m_filterTimer->start();
            return true;
        default:
            break;
    }
    // Typing in selection mode starts a new filter: the character replaces the old text, so "a"
    // typed over a filter "milk" leaves "a". The focus moves and the cursor goes to the end, so
    // that further characters are appended. Ctrl and Alt combinations are left out to keep
    // shortcuts working.
    if (m_selectionMode && !key->text().isEmpty() && key->text().at(0).isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        m_filter->setFocus();
        m_filter->setText(key->text());
        m_filter->setCursorPosition(int(m_filter->text().size()));
        m_filterTimer->start();
        return true;
    }
    return false;
}

bool ProductTable::handleFilterKey(QKeyEvent* key)
{
    switch (key->key()) {
        case Qt::Key_Escape:
            m_view->setFocus();
            if (!m_filter->text().isEmpty()) {
                m_filter->clear();
                updateFilterColour();
                m_filterTimer->start();
            }
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The key is used up by the change of focus, so the first press does not move the
            // current row.
            m_view->setFocus();
            return true;
        default:
            break;
    }
    if (key->matches(QKeySequence::SelectAll)) {
        selectAllRows();
        return true;
    }
    return false;
}

bool ProductTable::eventFilter(QObject* watched, QEvent* event)
{
    // Both panels act as buttons: a press of any mouse button toggles the mode and goes no
    // further.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_modePanel) {
            toggleSelectionMode();
            return true;
        }
        if (watched == m_onlyMarkedPanel) {
            toggleOnlyMarked();
            return true;
        }
    }
    // Accepting ShortcutOverride makes Qt deliver the combination as an ordinary key press instead
    // of triggering a shortcut; that press then arrives at handleFilterKey, which selects the
    // rows.
    if (event->type() == QEvent::ShortcutOverride && watched == m_filter &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
        event->accept();  // Ctrl+A in the filter selects the rows, not the filter's text
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_view)
            return handleTableKey(key);
        if (watched == m_filter)
            return handleFilterKey(key);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The window's items

void ProductTable::connectActions(const MainActions& a)
{
    // The address is kept for later updates of the check marks, so the actions structure must
    // outlive its use by the table.
    m_actions = &a;
    auto wire = [this](QAction* action, auto slot) {
        if (!action)
            return;
        connect(action, &QAction::triggered, this, slot);
        action->setEnabled(true);
    };
    wire(a.addProduct, [this] { addProduct(); });
    wire(a.deleteProduct, [this] { deleteProduct(); });
    wire(a.copy, [this] { copyProducts(); });
    wire(a.paste, [this] { pasteProducts(); });
    wire(a.markProduct, [this] { ToggleProductMark(); });
    wire(a.markSelected, [this] { markSelected(); });
    wire(a.markAll, [this] { markAll(true); });
    wire(a.unmarkAll, [this] { markAll(false); });
    wire(a.onlyMarked, [this] { toggleOnlyMarked(); });
    wire(a.selectionMode, [this] { toggleSelectionMode(); });
    wire(a.selectAll, [this] { selectAllRows(); });
    wire(a.search, [this] { search(); });
    wire(a.findNext, [this] { findNext(); });
    wire(a.refresh, [this] { refresh(); });
    // The two items must be checkable before the calls below set their check marks.
    for (QAction* checkable : {a.onlyMarked, a.selectionMode})
        if (checkable)
            checkable->setCheckable(true);
    // The card item opens the card once the window has given the table its card.
    if (a.productCard)
        connect(a.productCard, &QAction::triggered, this, [this] { openCardOfCurrent(); });
    // Applying the current modes again brings the newly connected items in line with the table.
    // setChecked emits toggled and not triggered, so the slots wired above do not run.
    ApplySelectedMode(m_selectionMode);
    ShowOnlyMarkedState(m_onlyMarked);
}

// What the user does to products in the table: edits, add, delete, clear, marks, modes, copy and paste, the card.

#include "db/store/productgroups.h"
#include "db/store/tdbhelper.h"
#include "dialogs/searchwindow.h"
#include "mainwindow/mainactions.h"
#include "products/frozentableview.h"
#include "products/producttable.h"
#include "products/producttabledelegate.h"
#include "products/producttablemodel.h"
#include "services/settings/dbsettings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The program's clipboard of products: kept after a paste, so it can be pasted again or into another base.
std::vector<TProduct>& clipboard()
{
    // A static local, so all product tables share one list that lives until the program ends.
    static std::vector<TProduct> products;
    return products;
}

}  // namespace

const std::vector<TProduct>& ProductTable::productClipboard()
{
    return clipboard();
}

// The pointer may be set even when the result is false, for instance while an operation is
// running, so callers must go by the return value. A host without an operationRunning callback
// counts as idle.
bool ProductTable::databaseReady(TDBHelper*& db)
{
    db = m_host.database ? m_host.database() : nullptr;
    if (!db || (m_host.operationRunning && m_host.operationRunning()))
        return false;  // no database, or a register operation has it: nothing is read or written now
    return true;
}

// A base is chosen when its id is above zero. The message is shown here, so callers just return.
bool ProductTable::needBase()
{
    if (m_baseId > 0)
        return true;
    showError(services::noBaseText());
    return false;
}

// A host without a hasRegister callback counts as having a register. The register is tested first,
// so the user gets one message even if the base is missing too.
bool ProductTable::needRegisterAndBase()
{
    if (m_host.hasRegister && !m_host.hasRegister()) {
        showAppError(services::noRegisterText());
        return false;
    }
    return needBase();
}

// Called before actions that read rows, change the mode or open a window, so a value still being
// typed reaches the model first.
void ProductTable::postPendingEdit()
{
    if (m_view && m_delegate)
        m_view->commitEditor(m_delegate->openEditor());
}

// ---- Editing in place

bool ProductTable::editCell(int row, ProductColumn field, const QVariant& value)
{
    static bool inEdit = false;  // a message box must not let the editor commit a second time
    if (inEdit || row < 0 || row >= m_model->rowCount())
        return false;
    TDBHelper* db = nullptr;
    if (!databaseReady(db))
        return false;
    // From here to the reset of the flag there must be no early return: the flag is static, and
    // leaving it set would block editing in every product table.
    inEdit = true;
    const TProduct before = m_model->row(row);
    // Without settings, barcodes are treated as having to be unique.
    const services::DbSettings* s = m_host.settings ? m_host.settings() : nullptr;
    const services::RowContext context{m_baseVer, QDate::currentDate(), s ? s->prodBase.uniqueBarCode : true};
    services::CellEdit edit;
    const bool stored = services::editProductCell(*db, before, field, value, context, edit);
    // A row removed elsewhere is left as it stands, and setRow is skipped when the product equals
    // the one from before the edit.
    if ((stored || (edit.changedElsewhere && !edit.removedElsewhere)) && !(edit.product == before))
        m_model->setRow(row, edit.product);  // stored, or as another operator left it
    for (const QString& message : edit.messages)
        showError(message);
    if (!edit.failure.isEmpty())
        showError(edit.failure);
    inEdit = false;
    // A typed code that is refused keeps the cell in editing.
    if (!stored && field == ProductColumn::Code && edit.failure.isEmpty() && !edit.messages.isEmpty()) {
        // Editing is reopened from the event loop, after the current commit has finished. The
        // persistent index follows the row if others are added or removed and turns invalid if the
        // row itself goes; the mode is tested again because it may have changed by then.
        const QPersistentModelIndex index = m_model->index(row, m_model->columnOf(ProductColumn::Code));
        QTimer::singleShot(0, m_view, [this, index] {
            if (index.isValid() && !m_selectionMode) {
                m_view->setCurrentIndex(index);
                m_view->edit(index);
            }
        });
    }
    return stored;
}

QString ProductTable::generateValue(int row, ProductColumn field, const QString& current)
{
    // An empty result means no new value, whether the user declined, the database failed or the
    // row is out of range.
    TDBHelper* db = nullptr;
    if (!databaseReady(db) || row < 0 || row >= m_model->rowCount())
        return {};
    if (field == ProductColumn::Code) {
        if (!askYesNo(services::generateCodeQuestion()))
            return {};
        const Result<int> code = db->GetUniqueProductCode(m_baseId);
        if (!code) {
            showError(operationFailed(code.error()));
            return {};
        }
        return QString::number(*code);
    }
    const services::DbSettings* s = m_host.settings ? m_host.settings() : nullptr;
    const QString barcode = services::generatedBarcode(s ? s->prodBase.bcPref : 20, m_model->row(row).Code);
    // The question is asked when a different barcode would be replaced. Blank text, or the same
    // barcode with spaces around it, is taken over without asking.
    if (!current.trimmed().isEmpty() && current.trimmed() != barcode && !askYesNo(services::generateBarcodeQuestion()))
        return {};
    return barcode;
}

// ---- Add, delete, clear

bool ProductTable::addProduct()
{
    TDBHelper* db = nullptr;
    if (!needRegisterAndBase() || !databaseReady(db))
        return false;
    postPendingEdit();
    m_view->clearSelection();
    // This product is not in the table yet; the model receives it after InsertProduct succeeds.
    Result<TProduct> made = services::newTableProduct(*db, m_baseId);
    if (!made) {
        showError(made.error());
        return false;
    }
    TProduct p = std::move(made).value();
    // In selection mode the card comes before the insert, so cancelling it leaves neither a record
    // nor a row.
    if (m_selectionMode && openProductCard && !openProductCard(p))
        return false;
    // Set after the card has closed, so the product goes into the current base as a new one
    // whatever the card left in these fields.
    p.BaseID = m_baseId;
    p.ID = 0;
    if (Result<> stored = db->InsertProduct(&p); !stored) {
        showError(operationFailed(stored.error()));
        return false;
    }
    m_model->appendRows({p});
    updateFooter();
    updateFilterColour();
    // The cursor goes to the name, or to the code if the name column is hidden. Editing starts at
    // once just for a visible name outside selection mode.
    const int name = m_model->columnOf(ProductColumn::Name);
    const int row = m_model->rowCount() - 1;
    goToCell(row, m_view->isColumnHidden(name) ? m_model->columnOf(ProductColumn::Code) : name, false);
    if (!m_selectionMode && !m_view->isColumnHidden(name))
        m_view->edit(m_model->index(row, name));
    m_view->setFocus();
    return true;
}

bool ProductTable::deleteProduct()
{
    TDBHelper* db = nullptr;
    if (!needRegisterAndBase() || !databaseReady(db))
        return false;
    // The current cell decides which product goes, not the selection, so one call deletes one
    // product.
    const QModelIndex cur = m_view->currentIndex();
    if (m_model->rowCount() == 0 || !cur.isValid())
        return false;
    postPendingEdit();
    m_view->clearSelection();
    const services::DbSettings* s = m_host.settings ? m_host.settings() : nullptr;
    // Without settings the user is asked, as if confirmation were switched on.
    if ((!s || s->prodBase.confirmDeleteProduct) && !ask(services::deleteProductQuestion()))
        return false;
    const int row = cur.row();
    const int id = m_model->row(row).ID;
    // A row with ID 0 is removed from the table without a database call. For the others the
    // database comes first, so a failed delete leaves the row in place.
    if (id != 0) {
        if (Result<> deleted = db->DeleteProduct(id); !deleted) {
            showError(operationFailed(deleted.error()));
            return false;
        }
    }
    m_model->removeRowAt(row);
    // The cursor stays at the same row number or moves up to the new last row: deleting row 4 of
    // rows 0 to 4 leaves four rows, and qMin(4, 3) gives 3.
    if (m_model->rowCount() > 0)
        goToCell(qMin(row, m_model->rowCount() - 1), cur.column(), false);
    updateFooter();
    updateFilterColour();
    return true;
}

bool ProductTable::clearTable()
{
    TDBHelper* db = nullptr;
    if (!needRegisterAndBase() || !databaseReady(db))
        return false;
    postPendingEdit();
    if (!ask(services::clearTableQuestion()))
        return false;
    // The call gets the base id and not the visible rows, so the filter does not narrow what is
    // cleared.
    if (Result<> deleted = db->DeleteProducts(m_baseId, false); !deleted) {
        showError(operationFailed(deleted.error()));
        return false;
    }
    return RefreshProdList(m_baseId);
}

// ---- Marks and modes

bool ProductTable::ToggleProductMark()
{
    TDBHelper* db = nullptr;
    if (!needBase() || !databaseReady(db))
        return false;
    const QModelIndex cur = m_view->currentIndex();
    if (!cur.isValid())
        return false;
    // The toggle works on a copy, so a failed write leaves the shown mark unchanged.
    TProduct p = m_model->row(cur.row());
    if (Result<> toggled = services::toggleProductMark(*db, p); !toggled) {
        showError(toggled.error());
        return false;
    }
    m_model->setRow(cur.row(), p);
    return true;
}

bool ProductTable::markSelected()
{
    TDBHelper* db = nullptr;
    if (!needBase() || !databaseReady(db))
        return false;
    postPendingEdit();
    if (!ask(services::markSelectedQuestion()))
        return false;
    const QModelIndex cur = m_view->currentIndex();
    const QList<int> ids = selectedIds();
    if (const Result<int> marked =
            productgroups::UpdateFieldValueForIds(*db, m_baseId, ProductColumn::Marked, true, ids);
        !marked) {
        showError(operationFailed(marked.error()));
        return false;
    }
    // The shown rows are changed in place after the database has accepted the update; without a
    // reload, the selection and the position are kept.
    for (const QModelIndex& i : m_view->selectionModel()->selectedRows()) {
        TProduct p = m_model->row(i.row());
        p.Marked = true;
        m_model->setRow(i.row(), p);
    }
    if (cur.isValid())
        m_view->selectionModel()->setCurrentIndex(cur, QItemSelectionModel::NoUpdate);
    return true;
}

bool ProductTable::markAll(bool mark)
{
    TDBHelper* db = nullptr;
    if (!needBase() || !databaseReady(db))
        return false;
    postPendingEdit();
    if (!ask(mark ? services::markAllQuestion() : services::unmarkAllQuestion()))
        return false;
    if (Result<> marked = mark ? db->MarkProducts(m_baseId) : db->UnMarkProducts(m_baseId); !marked) {
        showError(operationFailed(marked.error()));
        return false;
    }
    // A reload is needed because the set of rows can change too: after unmarking everything, the
    // marked-only view has nothing left to show.
    return reloadKeepingPosition();
}

bool ProductTable::toggleOnlyMarked()
{
    if (!needBase())
        return false;
    postPendingEdit();
    // The new state is set first, since storeViewState passes it on and the view is then rebuilt
    // for it. If storing fails, an error is shown and the view still changes.
    ShowOnlyMarkedState(!m_onlyMarked);
    storeViewState();
    return showViewKeepingPosition();
}

bool ProductTable::toggleSelectionMode()
{
    postPendingEdit();
    ApplySelectedMode(!m_selectionMode);
    storeViewState();
    return true;
}

bool ProductTable::selectAllRows()
{
    if (m_model->rowCount() == 0)
        return false;
    m_view->setFocus();
    // Cell mode allows a single selected item, so selection mode has to be on before selectAll.
    // The switch is also stored and stays on afterwards.
    if (!m_selectionMode)
        toggleSelectionMode();
    m_view->selectAll();
    return true;
}

// ---- Copy and paste

bool ProductTable::copyProducts()
{
    if (!needBase())
        return false;
    // With a cell editor open, copying concerns its text, and the copied products stay as they
    // were.
    if (m_view->editing()) {
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            edit->copy();
        return true;
    }
    const QModelIndex cur = m_view->currentIndex();
    std::vector<TProduct>& board = clipboard();
    board.clear();
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (m_selectionMode && !rows.isEmpty()) {
        // The selection model need not list rows in table order; sorting puts rows clicked as 5,
        // then 2, on the clipboard as 2, 5.
        QList<int> sorted;
        for (const QModelIndex& i : rows)
            sorted.append(i.row());
        std::sort(sorted.begin(), sorted.end());
        for (int r : sorted)
            board.push_back(m_model->row(r));
    } else if (cur.isValid()) {
        board.push_back(m_model->row(cur.row()));
    }
    // Other programs get the rows as text: code, barcode, name, price.
    QStringList lines;
    for (const TProduct& p : board)
        lines.append(QStringList{QString::number(p.Code), p.Barcode, p.Name, p.Price.toString(2)}.join(u'\t'));
    // With nothing to copy, the system clipboard keeps its content, although the product list has
    // already been emptied.
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join(u'\n'));
    if (cur.isValid())
        m_view->selectionModel()->setCurrentIndex(cur, QItemSelectionModel::NoUpdate);
    return !board.empty();
}

bool ProductTable::pasteProducts()
{
    if (!needBase())
        return false;
    if (m_view->editing()) {
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            edit->paste();
        return true;
    }
    TDBHelper* db = nullptr;
    if (clipboard().empty() || !databaseReady(db))
        return false;
    // A copy is inserted, so whatever the insert changes in the products does not reach the
    // clipboard, and a later paste starts from the same data.
    TProductCollection products{std::vector<TProduct>(clipboard())};
    if (Result<> pasted = productgroups::InsertPastedProducts(*db, m_baseId, products); !pasted) {
        showError(operationFailed(pasted.error()));
        return false;
    }
    m_model->appendRows(products.items());
    updateFooter();
    updateFilterColour();
    // Column 0 is avoided: without a current cell the column is -1, and qMax turns both -1 and 0
    // into 1.
    goToCell(m_model->rowCount() - 1, qMax(1, m_view->currentIndex().column()), false);
    return true;
}

// ---- The card

bool ProductTable::openCardOfCurrent()
{
    TDBHelper* db = nullptr;
    if (!needRegisterAndBase() || !databaseReady(db))
        return false;
    const QModelIndex cur = m_view->currentIndex();
    if (!cur.isValid() || !openProductCard)
        return false;
    postPendingEdit();
    m_view->clearSelection();
    // Read after the pending edit is posted, so the card opens with the committed values. The same
    // object goes back into the row once the card succeeds.
    TProduct p = m_model->row(cur.row());
    if (!openProductCard(p))
        return false;  // the card stores the product itself on OK
    m_model->setRow(cur.row(), p);
    return true;
}

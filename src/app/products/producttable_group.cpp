// The product table's work on many products at once (group handling) and the scanned barcodes it receives.

#include "dialogs/gridsetupwindow.h"
#include "model/productfields.h"
#include "products/frozentableview.h"
#include "products/grouphandling.h"
#include "products/producttable.h"
#include "products/producttablemodel.h"
#include "products/scannerdispatch.h"
#include "services/mainwindow/shellrules.h"
#include "services/products/groupscope.h"
#include "services/products/productgrid.h"
#include "services/settings/localsettings.h"

#include <QLineEdit>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

// Group actions here work on the unfiltered base: they check the database, lift the filter and the
// marked-only view, collect ids, pass them to a group dialog function and reload when it returns
// true. A scanned barcode is looked for in the loaded rows, then in the whole base, and is finally
// offered to the current row. Column setup stores the user's choice and reapplies visibility.
bool ProductTable::showWholeBase()
{
    postPendingEdit();
    if (m_filter->text().isEmpty() && !m_onlyMarked)
        return true;
    {
        // The field's signals are blocked while it is cleared, so nothing connected to it reacts;
        // the reload is the explicit call at the end.
        const QSignalBlocker block(m_filter);
        m_filter->clear();
    }
    // Reset before storeViewState, which passes the current flag to the host.
    m_onlyMarked = false;
    storeViewState();
    ShowOnlyMarkedState(false);
    return showViewKeepingPosition();
}

// The view is widened before rows are counted, so an empty table means an empty base and not a
// filter without hits. The filter stays lifted even if the user then cancels the group action.
bool ProductTable::readyForGroup()
{
    if (!needRegisterAndBase() || !showWholeBase())
        return false;
    if (m_model->rowCount() == 0) {
        showAppError(u"Список товаров пуст"_s);
        return false;
    }
    return true;
}

void ProductTable::groupSetParameter()
{
    TDBHelper* db = nullptr;
    if (!databaseReady(db) || !readyForGroup())
        return;
    const services::DbSettings* settings = m_host.settings ? m_host.settings() : nullptr;
    if (!settings)
        return;
    // The name stays empty in selection mode, without a current cell, or on a column that has no
    // field.
    const QModelIndex cur = m_view->currentIndex();
    QString field;
    if (!m_selectionMode && cur.isValid()) {
        if (const std::optional<ProductColumn> column = m_model->field(cur.column()))
            field = productColumnName(*column);
    }
    const services::GroupIds ids{m_baseId, m_baseVer, allIds(), markedIds(), selectedIds()};
    if (runGroupSetParameter(this, *db, *settings, ids, field))
        reloadKeepingPosition();
}

void ProductTable::groupDelete()
{
    TDBHelper* db = nullptr;
    if (!databaseReady(db) || !readyForGroup())
        return;
    const services::GroupIds ids{m_baseId, m_baseVer, allIds(), markedIds(), selectedIds()};
    if (runGroupDelete(this, *db, ids))
        reloadKeepingPosition();
}

void ProductTable::takeScannedBarcode(const QString& barcode)
{
    TDBHelper* db = nullptr;
    if (!needBase() || !databaseReady(db))
        return;
    m_view->setFocus();
    // An exact comparison; with duplicate barcodes the first row wins.
    const auto find = [this, &barcode] {
        for (int r = 0; r < m_model->rowCount(); ++r) {
            if (m_model->row(r).Barcode == barcode)
                return r;
        }
        return -1;
    };
    int row = find();
    if (row < 0 && (!m_filter->text().isEmpty() || m_onlyMarked)) {
        // Rows hidden by the filter or the marked-only view count too: the whole base is shown for them.
        if (!showWholeBase())
            return;
        row = find();
    }
    const int barcodeColumn = m_model->columnOf(ProductColumn::Barcode);
    const bool barcodeShown = barcodeColumn >= 0 && !m_view->isColumnHidden(barcodeColumn);
    if (row < 0) {
        const QModelIndex cur = m_view->currentIndex();
        if (m_selectionMode || !barcodeShown || m_model->rowCount() == 0 || !cur.isValid()) {
            showError(services::scannedBarcodeNotFound(barcode));
            return;
        }
        // Offered for the current row: its barcode cell takes the code with the checks of a typed one.
        const QModelIndex cell = m_model->index(cur.row(), barcodeColumn);
        m_view->setCurrentIndex(cell);
        if (!ask(services::scannedBarcodeSaveQuestion(barcode)))
            return;
        // The second question comes up when a different code would be lost: an empty cell, or one
        // that already holds this barcode, goes straight to setData.
        const QString own = m_model->row(cur.row()).Barcode;
        if (!own.isEmpty() && own != barcode && !ask(services::scannedBarcodeReplaceQuestion()))
            return;
        m_model->setData(cell, barcode, Qt::EditRole);
        return;
    }
    m_view->clearSelection();
    goToCell(row, !m_selectionMode && barcodeShown ? barcodeColumn : 0, true);
}

void ProductTable::openGridSetup()
{
    services::LocalSettings* local = m_host.local ? m_host.local() : nullptr;
    if (!local)
        return;
    postPendingEdit();
    GridSetupWindow window(this);
    window.setColumns(services::productGridSetup(*local, m_baseVer));
    if (scanDispatch)
        scanDispatch->setReceiver(services::ScanReceiver::GridSetup, &window);  // it keeps scanned codes to itself
    if (window.exec() != QDialog::Accepted)
        return;
    // Stored before the refresh, because ApplyColumnVisibility reads the same local settings.
    services::storeGridSetup(*local, window.columns());
    ApplyColumnVisibility();
}

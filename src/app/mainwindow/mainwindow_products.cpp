// The main window's product area: the card the table opens, group handling, scanned codes for the table, and the
// product-table hooks of the register operations.

#include "mainwindow/mainwindow.h"

#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "print/printarea.h"
#include "products/frozentableview.h"
#include "products/productcard.h"
#include "products/producttable.h"
#include "products/producttablemodel.h"
#include "products/scannerdispatch.h"
#include "registers/registeroperations.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

using namespace Qt::StringLiterals;

// Connects the table with the card, the menus, the scanner, printing and the register operations
// by handing out lambdas. The table, the dispatcher, the print area, the actions and the register
// operations must all exist before this runs, since they are used without a check.
void MainWindow::setupProductArea()
{
    ProductTable* table = m_products;
    table->scanDispatch = m_scanDispatch;
    // True means the product was replaced by the card's version. On every false the caller's
    // product is untouched.
    table->openProductCard = [this, table](TProduct& product) {
        if (!databaseOpen())
            return false;
        ProductCardWindow card(*m_db, m_settings.db(), m_settings.local(), this);
        // The card loads the product itself by base, version and ID, and does not take over the
        // row it was called with.
        if (Result<> loaded = card.load({table->baseId(), table->baseVer(), product.ID}); !loaded) {
            showErrorBox(this, loaded.error());
            return false;
        }
        // Must come before exec(), which does not return until the card is closed.
        card.receiveScansFrom(m_scanDispatch);
        if (card.exec() != QDialog::Accepted)
            return false;
        product = card.product();
        return true;
    };
    m_actions.productCard->setEnabled(true);

    // "Групповая обработка": setting one parameter and deleting, each over all, marked or selected products.
    auto* group = new QMenu(this);
    QAction* setParameter =
        group->addAction(u"Установка параметров товаров"_s, table, &ProductTable::groupSetParameter);
    setParameter->setShortcut(QKeySequence(u"Ctrl+G"_s));
    addAction(setParameter);  // the shortcut works with the menu closed
    group->addAction(u"Удаление товаров"_s, table, &ProductTable::groupDelete);
    m_actions.groupHandling->setMenu(group);
    m_actions.groupHandling->setEnabled(true);

    // The table's pop-up menu: the product items, group handling, printing and the grid setup.
    auto* popup = new QMenu(this);
    // The pop-up shares the action objects of the main menu, so enabling or checking one shows in
    // both places.
    const MainActions& a = m_actions;
    popup->addActions({a.addProduct, a.deleteProduct, a.productCard});
    popup->addSeparator();
    popup->addActions({a.copy, a.paste});
    popup->addSeparator();
    popup->addActions({a.markProduct, a.markSelected, a.markAll, a.unmarkAll, a.onlyMarked});
    popup->addSeparator();
    popup->addAction(a.groupHandling);
    popup->addAction(a.print);
    popup->addSeparator();
    popup->addAction(u"Настройка таблицы"_s, table, &ProductTable::openGridSetup);
    // Without this policy Qt does not emit the signal connected below.
    table->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in viewport coordinates, so it is the viewport that maps
    // it to the screen.
    connect(table->view(), &QWidget::customContextMenuRequested, this,
            [table, popup](const QPoint& at) { popup->popup(table->view()->viewport()->mapToGlobal(at)); });

    m_scanDispatch->setReceiver(services::ScanReceiver::Main, this,
                                [table](const QString& code) { table->takeScannedBarcode(code); });

    // Printing takes the working rows, the selected products and the current one.
    m_printArea->productSource = [table](TProductCollection& shown, QSet<qint64>& selected, qint64& currentId) {
        // First of all, so that a cell still being edited is in the rows copied below.
        table->postPendingEdit();
        // The results are emptied before filling, so nothing from an earlier call remains in them.
        shown = TProductCollection();
        for (const TProduct& p : table->model()->rows())
            shown.Add(p);
        selected.clear();
        for (int id : table->selectedIds())
            selected.insert(id);
        currentId = table->currentProductId();
        // A base ID of 0 or less returns false, although the results have been filled.
        return table->baseId() > 0;
    };

    RegisterOperations* ops = m_registerOps.get();
    ops->goToProduct = [table](int id) { table->goToProduct(id); };
    ops->reloadProducts = [table] { table->reloadKeepingPosition(); };
    // The products are fetched again only when the table holds another base than the operation
    // needs.
    ops->prepareTable = [this, table](int baseID) {
        table->showWholeBase();
        table->view()->clearSelection();
        if (table->baseId() != baseID)
            RefreshProdList(baseID);
        table->view()->setFocus();
    };
    // Filter, mark view and sorting are read at each call, so the caller gets the state of that
    // moment.
    ops->currentView = [this, table] {
        const services::GridSort sort = m_settings.local().productGridSort();
        return TBaseFileProductView{table->filterField()->text(), table->onlyMarked(), sort.field, sort.descending};
    };
}

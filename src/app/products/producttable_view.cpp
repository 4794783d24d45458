// How the product table looks: columns shown for the base, font and row height, the stored column layout, the
// selection mode and the marked-only view with their status panels.

#include "mainwindow/mainactions.h"
#include "products/frozentableview.h"
#include "products/producttable.h"
#include "products/producttablemodel.h"
#include "services/settings/dbsettings.h"
#include "services/settings/gridlook.h"
#include "services/settings/localsettings.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>

using namespace Qt::StringLiterals;

// Applies stored settings to the look of the table and writes the column layout back.
// restoreLayout sets order and widths and ends by applying visibility; saveLayout records the
// columns in screen order, which is what restoreLayout relies on. The two mode methods set a flag
// and pass it on to the panels and menu items that exist so far; they neither store the state nor
// reload rows, which is left to their callers.
void ProductTable::ApplyColumnVisibility()
{
    const services::LocalSettings* local = m_host.local ? m_host.local() : nullptr;
    // Column 0 is skipped; the columns after it must all have a field, as the optional is
    // dereferenced directly.
    for (int c = 1; c < m_model->columnCount(); ++c) {
        const ProductColumn f = *m_model->field(c);
        const bool shown = local ? services::productGridColumnShown(*local, f, m_baseVer)
                                 : services::productGridColumns()[c].shownAtFirst &&
                                       FieldEnabled(productColumnName(f), m_baseVer) && FieldUsed(productColumnName(f));
        m_view->setColumnHidden(c, !shown);
    }
    m_model->setBaseVer(m_baseVer);
}

void ProductTable::applySettings()
{
    const services::DbSettings* s = m_host.settings ? m_host.settings() : nullptr;
    if (!s)
        return;
    const QFont font = services::tableFont(s->prodBase.font);
    m_view->setFont(font);
    // The row height is derived from the font, so the two must be changed together.
    m_view->setRowHeight(services::tableRowHeight(font));
    ApplySelectedMode(s->common.selectedMode);
    ShowOnlyMarkedState(s->common.viewOnlyMarked);
}

void ProductTable::restoreLayout()
{
    services::LocalSettings* local = m_host.local ? m_host.local() : nullptr;
    if (!local)
        return;
    const QList<services::GridColumn> stored = local->gridColumns(services::LocalSettings::ProductGrid);
    // Read before the loop, because the loop itself writes visibility and would change the answer.
    const bool writeVisibility = !local->hasProductColumnVisibility();
    QHeaderView* header = m_view->horizontalHeader();
    int position = 1;
    for (const services::GridColumn& g : stored) {
        const std::optional<ProductColumn> f = productColumnFromName(g.field);
        const int logical = f ? m_model->columnOf(*f) : -1;
        if (logical <= 0)
            continue;
        // Stored columns take places 1, 2 and so on, while column 0 stays first. An unknown name
        // uses up no place, and columns missing from the stored list end up behind the stored
        // ones.
        header->moveSection(header->visualIndex(logical), position++);
        if (g.width > 0)
            m_view->setColumnWidth(logical, g.width);
        if (writeVisibility)
            local->setProductColumnVisible(g.field, g.visible);
    }
    ApplyColumnVisibility();
}

void ProductTable::saveLayout()
{
    services::LocalSettings* local = m_host.local ? m_host.local() : nullptr;
    if (!local)
        return;
    QList<services::GridColumn> columns;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        const std::optional<ProductColumn> f = m_model->field(logical);
        if (!f)
            continue;
        const QString name = productColumnName(*f);
        // The stored visibility is preferred to what is on screen, since a column may be hidden
        // just for the current base version. A width of 0 does no harm here: restoreLayout ignores
        // it.
        columns.append({name,
                        m_view->columnWidth(logical) > 0 ? m_view->columnWidth(logical) : header->sectionSize(logical),
                        local->productColumnVisible(name).value_or(!m_view->isColumnHidden(logical))});
    }
    local->setGridColumns(services::LocalSettings::ProductGrid, columns);
}

// ---- Modes

void ProductTable::ApplySelectedMode(bool on)
{
    m_selectionMode = on;
    // An open editor is committed before the behaviour of the view changes.
    postPendingEdit();
    m_model->setSelectionMode(on);
    m_view->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // The frozen part is a view of its own and must select in the same way as the main one.
    m_view->frozenView()->setSelectionBehavior(m_view->selectionBehavior());
    m_view->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    // Leaving selection mode drops the selected rows and puts the cursor on the name in the same
    // row, or in row 0 if there was no current cell. With the name column hidden, the cursor is
    // not moved.
    if (!on) {
        const int name = m_model->columnOf(ProductColumn::Name);
        const QModelIndex cur = m_view->currentIndex();
        m_view->clearSelection();
        if (!m_view->isColumnHidden(name))
            m_view->setCurrentIndex(m_model->index(cur.isValid() ? cur.row() : 0, name));
    }
    if (m_modePanel) {
        m_modePanel->setText(services::selectionModeText(on));
        m_modePanel->setAccessibleName(services::selectionModeText(on));
    }
    if (m_actions && m_actions->selectionMode)
        m_actions->selectionMode->setChecked(on);
}

void ProductTable::ShowOnlyMarkedState(bool on)
{
    m_onlyMarked = on;
    if (m_onlyMarkedPanel) {
        m_onlyMarkedPanel->setText(on ? services::onlyMarkedText() : QString());
        // When off, the panel is hidden and its width set to 0, so it takes no room.
        m_onlyMarkedPanel->setFixedWidth(on ? 200 : 0);
        m_onlyMarkedPanel->setVisible(on);
    }
    if (m_actions && m_actions->onlyMarked)
        m_actions->onlyMarked->setChecked(on);
}

void ProductTable::attachStatusPanels(QLabel* modePanel, QLabel* onlyMarkedPanel)
{
    m_modePanel = modePanel;
    m_onlyMarkedPanel = onlyMarkedPanel;
    for (QLabel* l : {modePanel, onlyMarkedPanel})
        if (l)
            l->installEventFilter(this);
    // Fills the new panels with the current state. Outside selection mode this also clears the
    // selection and moves the cursor to the name column.
    ApplySelectedMode(m_selectionMode);
    ShowOnlyMarkedState(m_onlyMarked);
}

// Without a callback nothing is stored. A failure is reported, but the modes stay as set.
void ProductTable::storeViewState()
{
    if (!m_host.storeViewState)
        return;
    if (Result<> stored = m_host.storeViewState(m_selectionMode, m_onlyMarked); !stored)
        showError(operationFailed(stored.error()));
}

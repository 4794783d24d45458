/*
 * Shared pieces for windows that list records in a table: a configured view, a row of buttons, a
 * way to open a row and a way to choose the current one. A window creates its table first, lays it
 * out or places it itself, and hands over one callback that Enter, Return and a double click all
 * run. After refilling its model, the window calls selectRow() to put the cursor back on a
 * sensible row.
 */
#include "dialogs/rowtablemodel.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace {

class EnterFilter : public QObject {
public:
    // The parent owns the filter, so passing the watched table makes both go together.
    EnterFilter(std::function<void()> open, QObject* parent) : QObject(parent), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Runs without checking that a row is current, so the callback has to cope with an
                // empty table.
                m_open();
                // Stops the key here; otherwise it could travel on to the dialog and press its
                // default button as well.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_open;
};

}  // namespace

QTableView* newDirectoryTable(const QString& accessibleName, QAbstractItemModel* model, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setModel(model);
    table->setAccessibleName(accessibleName);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control instead of walking through its cells.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    return table;
}

DirectoryButtons layOutDirectory(QDialog* window, QTableView* table)
{
    DirectoryButtons b;
    b.add = new QPushButton(u"Добавить"_s, window);
    b.edit = new QPushButton(u"Изменить"_s, window);
    b.remove = new QPushButton(u"Удалить"_s, window);
    auto* close = new QPushButton(u"Закрыть"_s, window);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then click one
    // of them.
    for (QPushButton* button : {b.add, b.edit, b.remove, close})
        button->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b.add);
    buttons->addWidget(b.edit);
    buttons->addWidget(b.remove);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(table);
    layout->addLayout(buttons);
    return b;
}

void onRowOpened(QTableView* table, std::function<void()> open)
{
    table->installEventFilter(new EnterFilter(open, table));
    QObject::connect(table, &QTableView::doubleClicked, table, [open](const QModelIndex& index) {
        if (index.isValid())
            open();
    });
}

// With ids {4, 7, 9}, id 7 gives row 1. An id of 0 with previousRow 2 gives row 2, while
// previousRow 3 is past the end and gives row 0. An empty list leaves the table untouched.
void selectRow(QTableView* table, const QList<int>& ids, int id, int previousRow)
{
    // Ids of zero or below mean no wanted row and are not looked up.
    int row = id > 0 ? int(ids.indexOf(id)) : -1;
    if (row < 0)
        row = previousRow >= 0 && previousRow < ids.size() ? previousRow : (ids.isEmpty() ? -1 : 0);
    if (row < 0)
        return;
    table->setCurrentIndex(table->model()->index(row, 0));
    table->selectRow(row);
}

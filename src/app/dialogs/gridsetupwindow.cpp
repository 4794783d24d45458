/*
 * Shows a list of columns with check marks and hands the choice back. setColumns() keeps a copy of
 * the entries, and columns() returns that copy with its visible flags taken from the list,
 * matching by position. The list must therefore keep its order and length between the two calls.
 */
#include "dialogs/gridsetupwindow.h"

#include "dialogs/dialogbuttons.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

GridSetupWindow::GridSetupWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Настройка таблицы"_s);
    setAccessibleName(windowTitle());
    List = new QListWidget(this);
    List->setAccessibleName(u"Столбцы таблицы"_s);
    QDialogButtonBox* buttons = newOkCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List);
    layout->addWidget(buttons);
    setMinimumWidth(300);
}

void GridSetupWindow::setColumns(const QList<services::GridSetupEntry>& columns)
{
    m_columns = columns;
    List->clear();
    for (const services::GridSetupEntry& c : columns) {
        auto* item = new QListWidgetItem(c.title, List);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
    }
    if (List->count() > 0)
        List->setCurrentRow(0);
    // One line per entry and room for the frame and the buttons, never past the screen.
    const int line = qMax(List->fontMetrics().height(), List->sizeHintForRow(0));
    int height = services::gridSetupHeight(line, int(columns.size()));
    if (const QScreen* s = screen())
        height = qMin(height, s->availableGeometry().height() - 60);
    // At least 320 wide: a text width of 200 gives 260 and is raised, 400 gives 460.
    resize(qMax(320, List->sizeHintForColumn(0) + 60), height);
}

QList<services::GridSetupEntry> GridSetupWindow::columns() const
{
    QList<services::GridSetupEntry> result = m_columns;
    // Entries without a list row keep the flag they came with.
    for (int i = 0; i < result.size() && i < List->count(); ++i)
        result[i].visible = List->item(i)->checkState() == Qt::Checked;
    return result;
}

void GridSetupWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    List->setFocus();
}

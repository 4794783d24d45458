/*
 * Lays a child view over the left edge of the table and keeps the two in step. The vertical scroll
 * bars drive each other, and updateFrozenGeometry fits the overlay again after a change of model,
 * size, header or first column width. moveCursor and scrollTo correct the sideways scrolling for
 * the strip the overlay covers. Apart from that, commitEditor, commitData and closeEditor share
 * m_committing and m_closeAfterCommit to hold back the closing of an editor whose value is still
 * being stored.
 */
#include "products/frozentableview.h"

#include <QHeaderView>
#include <QScrollBar>

#include <utility>

using namespace Qt::StringLiterals;

FrozenTableView::FrozenTableView(QWidget* parent) : QTableView(parent), m_frozen(new QTableView(this))
{
    m_frozen->setAccessibleName(u"Порядковые номера строк"_s);
    // The overlay takes no keyboard focus, so the keys stay with the main table and its
    // moveCursor.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_frozen->verticalHeader()->hide();
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both views must scroll by pixels: the bars hand each other raw values, and a row number read
    // as pixels would put the rows out of line.
    m_frozen->setVerticalScrollMode(ScrollPerPixel);
    m_frozen->setEditTriggers(NoEditTriggers);
    m_frozen->setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &FrozenTableView::onSectionResized);
    // The two connections do not chase each other, as a slider emits valueChanged only when its
    // value really changes.
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { updateFrozenGeometry(); });
}

void FrozenTableView::setModel(QAbstractItemModel* model)
{
    // The base call comes first because it creates the selection model that is handed to the
    // overlay below, replacing the one the overlay made for itself.
    QTableView::setModel(model);
    m_frozen->setModel(model);
    m_frozen->setSelectionModel(selectionModel());
    // Selection behaviour and font are copied at this moment; a later change on the table does not
    // reach the overlay, except that setRowHeight copies the font again.
    m_frozen->setSelectionBehavior(selectionBehavior());
    m_frozen->setFont(font());
    viewport()->stackUnder(m_frozen);
    m_frozen->show();
    updateFrozenGeometry();
}

void FrozenTableView::setRowHeight(int height)
{
    // Both headers must get the same numbers: a difference of one pixel would add up to 100 pixels
    // by row 100.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
    m_frozen->verticalHeader()->setMinimumSectionSize(1);
    m_frozen->verticalHeader()->setDefaultSectionSize(height);
    m_frozen->setFont(font());
}

void FrozenTableView::updateFrozenGeometry()
{
    if (!model())
        return;
    // Goes over all columns on each call, so columns the model has gained meanwhile are hidden in
    // the overlay too.
    for (int c = 0; c < model()->columnCount(); ++c)
        m_frozen->setColumnHidden(c, c != 0);
    m_frozen->setColumnWidth(0, columnWidth(0));
    m_frozen->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    // Starts right of the row header and covers the column header as well. With a row header of
    // 40, a frame of 1 and a column of 60 the overlay spans x 41 to 100.
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), columnWidth(0),
                          viewport()->height() + horizontalHeader()->height());
    m_frozen->raise();
}

void FrozenTableView::onSectionResized(int logicalIndex, int, int newSize)
{
    if (logicalIndex == 0) {
        m_frozen->setColumnWidth(0, newSize);
        updateFrozenGeometry();
    }
}

void FrozenTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
}

// The row header may change its width without a resize of the table, for instance when row numbers
// gain a digit, so the overlay is placed here as well.
void FrozenTableView::updateGeometries()
{
    QTableView::updateGeometries();
    if (m_frozen)
        updateFrozenGeometry();
}

QModelIndex FrozenTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // Moving left keeps the cell out from under the frozen column.
    if (cursorAction == MoveLeft && current.column() > 0 &&
        visualRect(current).topLeft().x() < m_frozen->columnWidth(0)) {
        // With the bar at 200, the cell at x 30 and a frozen width of 80 the new value is 150,
        // which shifts the cell to x 80, just beside the overlay.
        const int newValue =
            horizontalScrollBar()->value() + visualRect(current).topLeft().x() - m_frozen->columnWidth(0);
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void FrozenTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (index.column() > 0) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // The frozen column is always in sight: only the rows scroll.
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
}

void FrozenTableView::commitEditor(QWidget* editor)
{
    // A call for the editor already being committed is ignored, so a nested event loop cannot
    // store the same value twice.
    if (state() != EditingState || !editor || !editor->isVisible() || editor == m_committing)
        return;
    const QPointer<QWidget> alive(editor);
    commitData(editor);
    // The commit may already have closed or deleted the editor, so both are checked again before
    // closing.
    if (alive && state() == EditingState)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void FrozenTableView::commitData(QWidget* editor)
{
    if (!editor || editor == m_committing)
        return;
    const QPointer<QWidget> alive(editor);
    // The outer editor is kept and put back, so that a commit nested in another one does not end
    // the outer one's protection.
    const QPointer<QWidget> outer = m_committing;
    m_committing = editor;
    QTableView::commitData(editor);
    m_committing = outer;
    // Takes the hint out and empties the member, so that it cannot close the editor of a later
    // commit. The close goes to the base class, past the holding back in closeEditor.
    const std::optional<QAbstractItemDelegate::EndEditHint> hint = std::exchange(m_closeAfterCommit, std::nullopt);
    if (hint && alive)
        QTableView::closeEditor(editor, *hint);
}

void FrozenTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor && editor == m_committing) {
        m_closeAfterCommit = hint;
        return;
    }
    QTableView::closeEditor(editor, hint);
}

#pragma once

#include <QTableView>

// A table whose first column stays in place while the others scroll sideways: a second view over the same model
// and selection, showing only that column, lies over the left edge of this one.
class FrozenTableView : public QTableView {
    Q_OBJECT
public:
    explicit FrozenTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QTableView* frozenView() const { return m_frozen; }
    // Row height of both views (fixed: every row the same).
    void setRowHeight(int height);
    // A cell editor is open.
    bool editing() const { return state() == EditingState; }
    // Commits and closes the open cell editor `editor`.
    void commitEditor(QWidget* editor);
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void updateFrozenGeometry();
    void onSectionResized(int logicalIndex, int oldSize, int newSize);

    QTableView* m_frozen = nullptr;
};

#pragma once

#include <QAbstractItemDelegate>
#include <QPointer>
#include <QTableView>

#include <optional>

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

protected Q_SLOTS:
    // A commit may show a message box, whose event loop runs the delegate's queued commit-and-close of the same
    // editor: the close waits until the commit is over, so the editor is never freed under it.
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void updateFrozenGeometry();
    void onSectionResized(int logicalIndex, int oldSize, int newSize);

    QTableView* m_frozen = nullptr;
    QPointer<QWidget> m_committing;  // the editor whose value is being stored
    std::optional<QAbstractItemDelegate::EndEditHint> m_closeAfterCommit;
};

#pragma once

#include "model/productfields.h"

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class ProductTableModel;

// Cells of the product table: drop-downs of the reference tables, text editors (the code and barcode with a
// button that generates a new value), the highlighted matches of the filter.
class ProductTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ProductTableDelegate(ProductTableModel* model, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A generated value for the code or barcode of a row (the editor's text so far); empty: keep the text.
    std::function<QString(int row, ProductColumn field, const QString& current)> generate;
    // The editor open now, if any.
    QWidget* openEditor() const { return m_editor; }

private:
    ProductTableModel* m_model;
    mutable QPointer<QWidget> m_editor;
};

#pragma once

#include "services/products/productgrid.h"
#include "services/products/productrows.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QPixmap>

#include <functional>
#include <vector>

// The working rows of the product table: every product of the base once (services::ProductRows), of which the
// view shows those a filter keeps in their order; one column per entry of services::productGridColumns(). Texts come
// from the row on demand; an edit goes to `onEdit`, which writes it and puts the stored row back with setRow().
class ProductTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ProductTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The column's field; nullopt for "№".
    std::optional<ProductColumn> field(int column) const;
    int columnOf(ProductColumn field) const { return services::productGridColumnOf(field); }

    // The shown rows, copied in their order.
    std::vector<TProduct> rows() const;
    const TProduct& row(int r) const { return m_all.at(m_shown[std::size_t(r)]); }
    int rowOfId(int productId) const;
    // Every row of the base as read in `order`; nothing is shown of them until showRows().
    void loadRows(std::vector<TProduct> rows, const services::GridSort& order);
    // Shows the rows of the base at these indices, in this order (a reset of the view).
    void showRows(std::vector<int> shown);
    // Loads and shows the rows as given.
    void replaceRows(std::vector<TProduct> rows);
    // The rows of the base behind the view (filtered and ordered by showRows()).
    services::ProductRows& workingRows() { return m_all; }
    void setRow(int r, const TProduct& product);
    void appendRows(const std::vector<TProduct>& products);
    void removeRowAt(int r);

    // The shown base's version: the "ШТ" column is a check box below "0.4", a drop-down from it on.
    void setBaseVer(const QString& baseVer);
    bool undividedIsList() const { return m_undivided.dropDown; }
    void setSelectionMode(bool on);
    bool selectionMode() const { return m_selectionMode; }
    void setHighlight(const services::FilterHighlight& highlight) { m_highlight = highlight; }
    const services::FilterHighlight& highlight() const { return m_highlight; }
    // The editor a column uses now (the "ШТ" column depends on the version).
    services::GridEditor editor(int column) const;

    // Edit of a cell: (row, field, typed text or chosen value); true when the row changed.
    std::function<bool(int row, ProductColumn field, const QVariant& value)> onEdit;

    static constexpr int HighlightRole = Qt::UserRole + 1;  // QList<std::pair<int,int>> of the shown text

private:
    services::ProductRows m_all;
    std::vector<int> m_shown;  // indices into m_all
    const QList<services::ProductGridColumn>& m_columns;
    services::UndividedForm m_undivided;
    services::FilterHighlight m_highlight;
    bool m_selectionMode = false;
    QPixmap m_markPicture;
    QFont m_titleFont;
};

#include "products/producttablemodel.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;
using services::GridEditor;
using services::GridFormat;

namespace {

// The mark: a green tick on a light square.
QPixmap markPicture()
{
    QPixmap pix(14, 14);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 120, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(2.5, 7.5);
    tick.lineTo(5.5, 11);
    tick.lineTo(11.5, 3);
    p.drawPath(tick);
    return pix;
}

}  // namespace

ProductTableModel::ProductTableModel(QObject* parent)
    : QAbstractTableModel(parent), m_columns(services::productGridColumns()), m_markPicture(markPicture())
{
    m_undivided = services::undividedForm({});
    m_titleFont.setBold(true);
}

int ProductTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProductTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

std::optional<ProductColumn> ProductTableModel::field(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return std::nullopt;
    return m_columns[column].field;
}

GridEditor ProductTableModel::editor(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return GridEditor::None;
    if (m_columns[column].field == ProductColumn::Undivided)
        return m_undivided.dropDown ? GridEditor::List : GridEditor::Check;
    return m_columns[column].editor;
}

QVariant ProductTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const TProduct& p = m_rows[std::size_t(index.row())];
    const services::ProductGridColumn& c = m_columns[index.column()];
    const GridEditor ed = editor(index.column());
    switch (role) {
        case Qt::DisplayRole:
            if (!c.field)
                return QString::number(index.row() + 1);
            if (*c.field == ProductColumn::Marked || ed == GridEditor::Check)
                return {};
            if (*c.field == ProductColumn::Undivided)
                return p.Undivided ? u"Штучный"_s : u"Весовой (дробный)"_s;
            return services::productGridText(p, *c.field);
        case Qt::EditRole:
            if (!c.field)
                return {};
            if (ed == GridEditor::List)
                return productValue(p, *c.field).toInt();
            if (ed == GridEditor::Check)
                return productValue(p, *c.field).toBool();
            if (*c.field == ProductColumn::Price || *c.field == ProductColumn::PartPrice ||
                *c.field == ProductColumn::ExcizeValue)
                return services::gridMoneyText(productValue(p, *c.field).value<Currency>(), false);
            return services::productGridText(p, *c.field);
        case Qt::CheckStateRole:
            if (c.field && ed == GridEditor::Check)
                return productValue(p, *c.field).toBool() ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::DecorationRole:
            if (c.field == ProductColumn::Marked && p.Marked)
                return m_markPicture;
            return {};
        case Qt::TextAlignmentRole: {
            const bool right = c.field == ProductColumn::Undivided ? !m_undivided.dropDown : c.alignRight;
            return int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        case HighlightRole:
            if (!c.field || m_highlight.isEmpty())
                return {};
            return QVariant::fromValue(
                services::highlightRanges(m_highlight, *c.field, services::productGridText(p, *c.field)));
        case Qt::AccessibleTextRole:
            if (c.field == ProductColumn::Marked)
                return p.Marked ? u"Отмечен"_s : u"Не отмечен"_s;
            return {};
        default:
            return {};
    }
}

QVariant ProductTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    const services::ProductGridColumn& c = m_columns[section];
    const bool undivided = c.field == ProductColumn::Undivided;
    switch (role) {
        case Qt::DisplayRole:
            return undivided ? m_undivided.title : c.title;
        case Qt::ToolTipRole: {
            const QString hint = undivided ? m_undivided.hint : c.hint;
            return hint.isEmpty() ? QVariant() : QVariant(QString(hint).replace(u"\r\n"_s, u"\n"_s));
        }
        case Qt::FontRole:
            return m_titleFont;
        default:
            return {};
    }
}

Qt::ItemFlags ProductTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_selectionMode)
        return f;
    switch (editor(index.column())) {
        case GridEditor::Text:
        case GridEditor::List:
            return f | Qt::ItemIsEditable;
        case GridEditor::Check:
            return f | Qt::ItemIsUserCheckable;
        default:
            return f;
    }
}

bool ProductTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !onEdit || m_selectionMode)
        return false;
    const std::optional<ProductColumn> f = field(index.column());
    if (!f)
        return false;
    const GridEditor ed = editor(index.column());
    QVariant input = value;
    if (ed == GridEditor::Check) {
        if (role != Qt::CheckStateRole)
            return false;
        input = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    if (ed == GridEditor::List && *f == ProductColumn::Undivided)
        input = value.toInt() != 0;
    return onEdit(index.row(), *f, input);
}

int ProductTableModel::rowOfId(int productId) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].ID == productId)
            return int(i);
    return -1;
}

void ProductTableModel::replaceRows(std::vector<TProduct> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ProductTableModel::setRow(int r, const TProduct& product)
{
    if (r < 0 || r >= int(m_rows.size()))
        return;
    m_rows[std::size_t(r)] = product;
    Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
}

void ProductTableModel::appendRows(const std::vector<TProduct>& products)
{
    if (products.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(products.size()) - 1);
    m_rows.insert(m_rows.end(), products.begin(), products.end());
    endInsertRows();
}

void ProductTableModel::removeRowAt(int r)
{
    if (r < 0 || r >= int(m_rows.size()))
        return;
    beginRemoveRows({}, r, r);
    m_rows.erase(m_rows.begin() + r);
    endRemoveRows();
    // The row numbers below it changed.
    if (r < int(m_rows.size()))
        Q_EMIT dataChanged(index(r, 0), index(int(m_rows.size()) - 1, 0));
}

void ProductTableModel::setBaseVer(const QString& baseVer)
{
    m_undivided = services::undividedForm(baseVer);
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void ProductTableModel::setSelectionMode(bool on)
{
    m_selectionMode = on;
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

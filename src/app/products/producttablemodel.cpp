/*
 * Serves the product table from two layers: m_all holds the loaded rows, and m_shown lists which
 * of them the view sees, as indices in view order. A view row goes through m_shown to reach its
 * product, so adding or removing rows in m_all has to keep m_shown in step. data(), flags() and
 * setData() ask editor() how a column behaves, because one column switches between check box and
 * list with the version given to setBaseVer().
 */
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

// m_columns is a reference, so the list from productGridColumns() has to outlive the model. The
// mark is drawn once here rather than at each paint.
ProductTableModel::ProductTableModel(QObject* parent)
    : QAbstractTableModel(parent), m_columns(services::productGridColumns()), m_markPicture(markPicture())
{
    m_undivided = services::undividedForm({});
    m_titleFont.setBold(true);
}

int ProductTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int ProductTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// nullopt stands for both a column out of range and one without a field; createEditor() and
// setData() turn away either.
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
    if (!index.isValid() || index.row() >= int(m_shown.size()))
        return {};
    const TProduct& p = row(index.row());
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
            // An int, as the delegate looks it up among the combo's item values with findData().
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
    // Without the editable and checkable flags the view opens no editor and toggles no box;
    // setData() refuses in this mode as well.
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

// Passes the edit on and stores nothing itself: onEdit gets the view row, the field and the
// converted value, and its result is returned. No dataChanged is sent from here; setRow() sends it
// when the stored row comes back.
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
        // Qt::Checked is 2, so 2 becomes true and 0 false.
        input = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    // The list's number becomes a bool, as the check box form sends, so onEdit sees one type for
    // this field: 1 gives true, 0 false.
    if (ed == GridEditor::List && *f == ProductColumn::Undivided)
        input = value.toInt() != 0;
    return onEdit(index.row(), *f, input);
}

std::vector<TProduct> ProductTableModel::rows() const
{
    std::vector<TProduct> out;
    out.reserve(m_shown.size());
    for (int i : m_shown)
        out.push_back(m_all.at(i));
    return out;
}

// Searches in view order and gives the view row, not the index in m_all; -1 also when the product
// is loaded but not shown.
int ProductTableModel::rowOfId(int productId) const
{
    for (std::size_t r = 0; r < m_shown.size(); ++r)
        if (m_all.at(m_shown[r]).ID == productId)
            return int(r);
    return -1;
}

void ProductTableModel::loadRows(std::vector<TProduct> rows, const services::GridSort& order)
{
    beginResetModel();
    // Its indices belong to the old rows and would point at wrong products, or past the end, after
    // the reset.
    m_shown.clear();
    m_all.reset(std::move(rows), order);
    endResetModel();
}

// The indices are not checked here, so they have to be valid for m_all as it is now; a list
// computed before a loadRows() or removeRowAt() is stale.
void ProductTableModel::showRows(std::vector<int> shown)
{
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

void ProductTableModel::replaceRows(std::vector<TProduct> rows)
{
    beginResetModel();
    m_all.reset(std::move(rows), services::GridSort{QString(), false});
    m_shown = m_all.view({}, false, services::GridSort{QString(), false});
    endResetModel();
}

// Replaces the product in place: m_shown is untouched, so the row keeps its position even if the
// new values would sort or filter it differently.
void ProductTableModel::setRow(int r, const TProduct& product)
{
    if (r < 0 || r >= int(m_shown.size()))
        return;
    m_all.update(m_shown[std::size_t(r)], product);
    Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
}

void ProductTableModel::appendRows(const std::vector<TProduct>& products)
{
    if (products.empty())
        return;
    const int first = int(m_shown.size());
    // The range is inclusive: with 10 rows shown, 3 new ones take 10 to 12. An empty list would
    // put the end before the start, hence the early return.
    beginInsertRows({}, first, first + int(products.size()) - 1);
    for (const TProduct& p : products)
        m_shown.push_back(m_all.append(p));
    endInsertRows();
}

void ProductTableModel::removeRowAt(int r)
{
    if (r < 0 || r >= int(m_shown.size()))
        return;
    beginRemoveRows({}, r, r);
    const int removed = m_shown[std::size_t(r)];
    m_all.remove(removed);
    m_shown.erase(m_shown.begin() + r);
    // Counts on m_all moving its later rows down by one: with m_shown 4, 1, 3, removing view row 1
    // leaves 4, 3, which become 3, 2.
    for (int& i : m_shown)
        if (i > removed)
            --i;
    endRemoveRows();
    // The row numbers below it changed.
    if (r < int(m_shown.size()))
        Q_EMIT dataChanged(index(r, 0), index(int(m_shown.size()) - 1, 0));
}

void ProductTableModel::setBaseVer(const QString& baseVer)
{
    m_undivided = services::undividedForm(baseVer);
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (!m_shown.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void ProductTableModel::setSelectionMode(bool on)
{
    m_selectionMode = on;
    // The flags change with the mode although no data does; the signal makes the view refresh its
    // cells. With no rows there is no valid index to send.
    if (!m_shown.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

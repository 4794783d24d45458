/*
 * Keeps a product list in memory and gives filtered, sorted views of it as row indexes, without
 * moving the rows. The upper-case name cache runs parallel to the rows, so both must grow and
 * shrink together. The order vector is a permutation of the row indexes, valid only for the sort
 * remembered beside it; an empty sort makes the next view sort again.
 */
#include "services/productrows.h"

#include "db/productcolumns.h"

#include <algorithm>
#include <numeric>

namespace services {

void ProductRows::reset(std::vector<TProduct> rows, const GridSort& order)
{
    // Rows are taken as already sorted by `order`, so the identity permutation 0, 1, 2... is their
    // order and the first view need not sort.
    m_rows = std::move(rows);
    m_upperNames.assign(m_rows.size(), std::nullopt);
    m_order.resize(m_rows.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    // A field that is no column gave the rows in no order: they are sorted on the first view.
    if (productColumnFromName(order.field))
        m_orderBy = order;
    else
        m_orderBy.reset();
}

void ProductRows::clear()
{
    reset({}, GridSort());
}

void ProductRows::update(int index, const TProduct& product)
{
    if (index < 0 || index >= size())
        return;
    TProduct& row = m_rows[std::size_t(index)];
    // The order survives an edit that leaves the sort column equal; this is compared before the
    // row is overwritten.
    if (m_orderBy) {
        const std::optional<ProductColumn> column = productColumnFromName(m_orderBy->field);
        if (!column || productstore::compareByColumn(row, product, *column) != 0)
            m_orderBy.reset();
    }
    if (row.Name != product.Name)
        m_upperNames[std::size_t(index)].reset();
    row = product;
}

int ProductRows::append(const TProduct& product)
{
    m_rows.push_back(product);
    m_upperNames.emplace_back();
    m_order.push_back(int(m_rows.size()) - 1);
    // The new row stands last whatever its values, so the order no longer holds.
    m_orderBy.reset();
    return int(m_rows.size()) - 1;
}

void ProductRows::remove(int index)
{
    if (index < 0 || index >= size())
        return;
    m_rows.erase(m_rows.begin() + index);
    m_upperNames.erase(m_upperNames.begin() + index);
    // Removal keeps the rest in order, and only indexes above the removed one shift: {2, 0, 1}
    // without row 0 becomes {1, 0}.
    std::erase(m_order, index);
    for (int& i : m_order)
        if (i > index)
            --i;
}

const QString& ProductRows::upperName(int index)
{
    // Filled on first use; the reference is good only until rows are added, removed or reset.
    std::optional<QString>& upper = m_upperNames[std::size_t(index)];
    if (!upper)
        upper = productstore::databaseUpper(m_rows[std::size_t(index)].Name);
    return *upper;
}

const std::vector<int>& ProductRows::ordered(const GridSort& order)
{
    if (m_orderBy == order)
        return m_order;
    const std::optional<ProductColumn> column = productColumnFromName(order.field);
    if (!column) {
        // No order asked: the rows as they were read or added.
        m_order.resize(m_rows.size());
        std::iota(m_order.begin(), m_order.end(), 0);
    } else if (productstore::orderedByCollation(*column)) {
        // One key per row, in row order, spares building collation keys again at each comparison.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(m_rows.size());
        for (const TProduct& p : m_rows)
            keys.push_back(productstore::collationKey(productValue(p, *column).toString()));
        m_order = productstore::orderRows(m_rows, *column, order.descending, &keys);
    } else {
        m_order = productstore::orderRows(m_rows, *column, order.descending);
    }
    m_orderBy = order;
    return m_order;
}

std::vector<int> ProductRows::view(const QString& filterText, bool onlyMarked, const GridSort& order)
{
    const std::vector<int>& all = ordered(order);
    const productstore::ListFilter filter(filterText);
    if (filter.isEmpty() && !onlyMarked)
        return all;
    std::vector<int> shown;
    for (int i : all) {
        const TProduct& p = m_rows[std::size_t(i)];
        if (onlyMarked && !p.Marked)
            continue;
        // The test order matters: without a filter text no upper-case name is computed.
        if (filter.isEmpty() || filter.matches(p, upperName(i)))
            shown.push_back(i);
    }
    return shown;
}

}  // namespace services

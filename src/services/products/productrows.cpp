/*
 * Keeps one base's products in memory and answers each view of the table with row indices instead
 * of moving the rows. The order of the whole base is cached together with the sort that made it,
 * and view() runs the filter over that order. Collated texts are sorted by numeric ranks, held for
 * one column at a time, so that a later change has to place just a single row. The per-row vectors
 * share one index and must grow and shrink with the rows, and a change must save ranks and compare
 * old values before it overwrites a row.
 */
#include "services/products/productrows.h"

#include "db/store/productcolumns.h"

#include <algorithm>
#include <numeric>

namespace services {

void ProductRows::reset(std::vector<TProduct> rows, const GridSort& order)
{
    m_rows = std::move(rows);
    m_upperNames.assign(m_rows.size(), std::nullopt);
    m_order.resize(m_rows.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    m_rankColumn.reset();
    m_preparedUpper = 0;
    m_preparedKeys.clear();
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
    // A prepared key may belong to the old name, so prepareStep() has to start the keys over.
    m_preparedKeys.clear();
    // Must run while the row still holds its old values: the order from which it takes the ranks
    // is right only for them.
    keepRanksOfOrder();
    if (m_orderBy) {
        const std::optional<ProductColumn> column = productColumnFromName(m_orderBy->field);
        if (!column || productstore::compareByColumn(row, product, *column) != 0)
            m_orderBy.reset();
    }
    if (row.Name != product.Name)
        m_upperNames[std::size_t(index)].reset();
    // Tested before the assignment below, since afterwards the old values are gone.
    const bool rankMoves = m_rankColumn && productstore::compareByColumn(row, product, *m_rankColumn) != 0;
    row = product;
    if (rankMoves) {
        // Taken out first, because placeRank() does a binary search in m_byRank and needs the
        // remaining rows sorted by text.
        std::erase(m_byRank, index);
        placeRank(index);
    }
}

int ProductRows::append(const TProduct& product)
{
    m_preparedKeys.clear();
    keepRanksOfOrder();
    m_rows.push_back(product);
    m_upperNames.emplace_back();
    m_order.push_back(int(m_rows.size()) - 1);
    m_orderBy.reset();
    if (m_rankColumn) {
        // placeRank() writes into this slot, so it has to exist before the call.
        m_rank.push_back(0);
        placeRank(int(m_rows.size()) - 1);
    }
    return int(m_rows.size()) - 1;
}

void ProductRows::remove(int index)
{
    if (index < 0 || index >= size())
        return;
    m_preparedKeys.clear();
    m_preparedUpper = 0;
    m_rows.erase(m_rows.begin() + index);
    m_upperNames.erase(m_upperNames.begin() + index);
    // Dropping a row leaves the others in order, so both lists only close the gap and m_orderBy
    // stays valid: removing row 1 turns 2, 0, 1 into 1, 0.
    for (std::vector<int>* order : {&m_order, &m_byRank}) {
        std::erase(*order, index);
        for (int& i : *order)
            if (i > index)
                --i;
    }
    if (m_rankColumn)
        m_rank.erase(m_rank.begin() + index);
}

void ProductRows::keepRanksOfOrder()
{
    // Before a change breaks the order of a collated column, its ranks are taken from it (cheap now, costly later).
    if (!m_orderBy || m_rankColumn)
        return;
    const std::optional<ProductColumn> column = productColumnFromName(m_orderBy->field);
    if (column && productstore::orderedByCollation(*column))
        makeRanks(*column);
}

// Needs m_rankColumn set to a text column; std::get throws for a member of another type.
const QString& ProductRows::rankText(int index) const
{
    const TProduct& p = m_rows[std::size_t(index)];
    const ProductMember member = productColumnInfo(*m_rankColumn).member;
    return p.*std::get<QString TProduct::*>(member);
}

void ProductRows::makeRanks(ProductColumn column, const std::vector<QCollatorSortKey>* keys)
{
    if (m_rankColumn == column)
        return;
    // Set before the ranking because rankText() reads the column from it.
    m_rankColumn = column;
    std::vector<QCollatorSortKey> made;
    if (keys && keys->size() == m_rows.size()) {
        m_byRank = productstore::orderRows(m_rows, column, false, keys);
    } else if (m_orderBy && productColumnFromName(m_orderBy->field) == column) {
        // The rows are in this column's order already (as read): only equal neighbours need telling apart.
        keys = nullptr;
        m_byRank = m_order;
        // Ranks ascend, so a descending order is turned round. This also reverses equal texts,
        // which does no harm as they share a rank.
        if (m_orderBy->descending)
            std::reverse(m_byRank.begin(), m_byRank.end());
    } else {
        made.reserve(m_rows.size());
        for (int i = 0; i < size(); ++i)
            made.push_back(productstore::collationKey(rankText(i)));
        keys = &made;
        m_byRank = productstore::orderRows(m_rows, column, false, keys);
    }
    const auto differ = [&](int a, int b) {
        return keys ? (*keys)[std::size_t(a)].compare((*keys)[std::size_t(b)]) != 0
                    : productstore::compareByCollation(rankText(a), rankText(b)) != 0;
    };
    // Ranks far apart, so that a changed row finds room between two neighbours.
    m_rank.assign(m_rows.size(), 0);
    // Only a differing text raises the rank: the texts A, A, B get 0, 0, 1024.
    double rank = 0;
    for (std::size_t k = 0; k < m_byRank.size(); ++k) {
        if (k > 0 && differ(m_byRank[k - 1], m_byRank[k]))
            rank += 1024;
        m_rank[std::size_t(m_byRank[k])] = rank;
    }
}

bool ProductRows::prepareStep()
{
    constexpr int upperPerStep = 20'000;
    constexpr int keysPerStep = 10'000;
    if (m_preparedUpper < size()) {
        const int end = std::min(size(), m_preparedUpper + upperPerStep);
        for (; m_preparedUpper < end; ++m_preparedUpper)
            upperName(m_preparedUpper);
        return true;
    }
    if (m_rankColumn == ProductColumn::Name)
        return false;
    // One column is ranked at a time, so the ranks of another column give way to those of the
    // name.
    m_rankColumn.reset();
    const bool readByName = m_orderBy && productColumnFromName(m_orderBy->field) == ProductColumn::Name;
    if (!readByName && int(m_preparedKeys.size()) < size()) {
        m_preparedKeys.reserve(m_rows.size());
        const int end = std::min(size(), int(m_preparedKeys.size()) + keysPerStep);
        for (int i = int(m_preparedKeys.size()); i < end; ++i)
            m_preparedKeys.push_back(productstore::collationKey(m_rows[std::size_t(i)].Name));
        return true;
    }
    makeRanks(ProductColumn::Name, readByName ? nullptr : &m_preparedKeys);
    m_preparedKeys.clear();
    m_preparedKeys.shrink_to_fit();
    return false;
}

// Finds the first row whose text is not less and takes over its rank if the texts are equal, else
// the middle between the two neighbours: between 1024 and 2048 that is 1536. At the front the rank
// becomes 1024 less than the first one, at the end 1024 more than the last, and 1024 when no other
// row is ranked.
void ProductRows::placeRank(int index)
{
    const QString& text = rankText(index);
    const auto at = std::lower_bound(m_byRank.begin(), m_byRank.end(), index, [&](int row, int) {
        return productstore::compareByCollation(rankText(row), text) < 0;
    });
    double& rank = m_rank[std::size_t(index)];
    if (at != m_byRank.end() && productstore::compareByCollation(rankText(*at), text) == 0) {
        rank = m_rank[std::size_t(*at)];
    } else {
        const bool first = at == m_byRank.begin();
        const bool last = at == m_byRank.end();
        const double below = first ? (last ? 0 : m_rank[std::size_t(*at)] - 2048) : m_rank[std::size_t(*(at - 1))];
        const double above = last ? below + 2048 : m_rank[std::size_t(*at)];
        rank = (below + above) / 2;
        if (!(rank > below && rank < above)) {
            m_rankColumn.reset();  // no room left between the two: the ranks are made anew when next needed
            m_byRank.clear();
            return;
        }
    }
    m_byRank.insert(at, index);
}

const QString& ProductRows::upperName(int index)
{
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
        makeRanks(*column);
        // The same ascending ranks serve both directions, so turning the sort round needs no new
        // ranks.
        m_order = productstore::orderRowsByRank(m_rows, m_rank, order.descending);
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
        // The mark is tested first, which spares upper-casing the names of rows that drop out
        // anyway.
        if (onlyMarked && !p.Marked)
            continue;
        if (filter.isEmpty() || filter.matches(p, upperName(i)))
            shown.push_back(i);
    }
    return shown;
}

}  // namespace services

#pragma once

// The working rows of the product table: every product of the shown base as read, and which of them the table
// shows for a filter text, the marked-only view and a sort order. The filter and the order are those of the list
// query (db/productmatch.h), applied to the rows in memory, so a keystroke in the filter or a click on a title
// does not read the base again. The order of the whole base is kept between views until a change can move a row.

#include "db/store/productmatch.h"
#include "services/settings/localsettings.h"

#include <QCollatorSortKey>

#include <optional>
#include <vector>

namespace services {

class ProductRows {
public:
    // All rows of a base as the list query read them in `order` (ORDER BY the sort field, then PROD_ID).
    void reset(std::vector<TProduct> rows, const GridSort& order);
    void clear();

    int size() const { return int(m_rows.size()); }
    const TProduct& at(int index) const { return m_rows[std::size_t(index)]; }

    // A row changed (an edit, a mark): the views after it filter and order it by its new values.
    void update(int index, const TProduct& product);
    // A new row at the end; returns its index.
    int append(const TProduct& product);
    // Removes a row: the indices above it move down by one.
    void remove(int index);

    // Indices of the rows shown for the filter text (as after the filter timer), the marked-only view and the
    // order, in the order shown.
    std::vector<int> view(const QString& filterText, bool onlyMarked, const GridSort& order);

    // Does a bounded piece (some milliseconds) of the work that the first filter and the first sort by name
    // would otherwise do at once: upper-casing the names, then ranking them. true while some work remains; the
    // table runs it while it waits for the user.
    bool prepareStep();

private:
    const std::vector<int>& ordered(const GridSort& order);
    const QString& upperName(int index);
    // Ranks of a collated text column: made once (from the order read when the rows came in that order), then
    // kept by placing each changed or added row among the others.
    void makeRanks(ProductColumn column, const std::vector<QCollatorSortKey>* keys = nullptr);
    void placeRank(int index);
    void keepRanksOfOrder();
    const QString& rankText(int index) const;

    std::vector<TProduct> m_rows;
    std::vector<std::optional<QString>> m_upperNames;  // databaseUpper(Name), made when a filter first needs it
    std::vector<int> m_order;                          // all rows in the order of m_orderBy
    std::optional<GridSort> m_orderBy;                 // nullopt: m_order must be made again
    std::optional<ProductColumn> m_rankColumn;         // the column m_rank ranks, nullopt: no ranks
    std::vector<double> m_rank;                        // per row; equal texts share a rank
    std::vector<int> m_byRank;                         // the rows in rank order
    int m_preparedUpper = 0;                           // rows whose upper-cased name prepareStep() looked at
    std::vector<QCollatorSortKey> m_preparedKeys;      // name keys made so far by prepareStep()
};

}  // namespace services

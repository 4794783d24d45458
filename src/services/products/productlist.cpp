/*
 * Sorts in memory or leaves the order to the engine, depending on the sort field. A known column
 * that orderedByCollation() rejects is read whole and passed on through the index list of
 * orderRows(); collated texts, and names that match no column, go to ForEachProduct(). Both ways
 * report a failed read through the same check at the end.
 */
#include "services/products/productlist.h"

#include "db/store/productmatch.h"
#include "db/store/tdbhelper.h"
#include "model/productfields.h"

#include <vector>

namespace services {

Result<> forEachListedProduct(TDBHelper& db, const ProductListQuery& query,
                              const std::function<void(const TProduct&)>& row)
{
    const std::optional<ProductColumn> column = productColumnFromName(query.sortField);
    Result<> read;
    if (column && !productstore::orderedByCollation(*column)) {
        TProductCollection list;
        read = db.GetProdList(query.baseId, list, query.filterText, query.onlyMarked, QString(), false);
        const std::vector<TProduct> rows = list.takeItems();
        for (const int i : productstore::orderRows(rows, *column, query.descending))
            row(rows[std::size_t(i)]);
    } else {
        read =
            db.ForEachProduct(query.baseId, query.filterText, query.onlyMarked, query.sortField, query.descending, row);
    }
    if (!read)
        return Failure(operationFailed(read.error()));
    return {};
}

}  // namespace services

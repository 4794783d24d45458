#pragma once

// The product list of a base as the command line prints it: the rows of the list query (grid filter, marked-only)
// handed out one by one in the order of a sort field.

#include "model/records.h"
#include "util/result.h"

#include <QString>

#include <functional>

class TDBHelper;

namespace services {

struct ProductListQuery {
    int baseId = 0;
    QString filterText;
    bool onlyMarked = false;
    QString sortField;  // a PRODUCTS column name; empty: no order
    bool descending = false;
};

// Calls `row` for each product of the query in the order "ORDER BY sortField [DESC], PROD_ID". Numbers, flags,
// dates and the barcode are ordered in memory after a read in no order: an ORDER BY makes the engine sort whole
// records through temporary files, which takes longer than the read itself. Texts of the Unicode collation are
// ordered by the engine, row by row. A failed read fails with "Не удается выполнить операцию…" (rows may have
// been handed out before it).
Result<> forEachListedProduct(TDBHelper& db, const ProductListQuery& query,
                              const std::function<void(const TProduct&)>& row);

}  // namespace services

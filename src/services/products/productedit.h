#pragma once

// Edits of single products and of marks without the windows (the command line's "products update" and
// "products mark"): the given fields of one stored product changed through the rules of the product table and
// card, written only over the row as it was read; and the marks of a base set or cleared.

#include "model/productfields.h"
#include "services/products/productrules.h"
#include "util/result.h"

#include <QDate>
#include <QList>
#include <QVariant>

class TDBHelper;

namespace services {

// One field given for a product and its value, in the column's type (productColumnValue()).
struct ProductFieldValue {
    ProductColumn column = ProductColumn::Name;
    QVariant value;
};

struct ProductEditContext {
    bool uniqueBarCode = true;  // "ProdBase"/"UniqueBarCode"
    QDate today;                // date of the tax-rate rule; today when invalid
    ProductLookup lookup;       // the code and barcode lookups; empty: those of the database
};

// The outcome of an update that could run its checks: the product as stored, or the refusals (each with its
// field) and nothing stored.
struct ProductUpdate {
    TProduct product;
    QList<ProductRefusal> refusals;
};

// Changes the `fields` of stored product `productId`, every other field as it is. The checks are those of a table
// row (code range and uniqueness, barcode, tax rate by the base's version, money and number ranges) and of the
// card (a name over 250 characters, a code that is none of a list's entries), each a refusal here instead of a
// value quietly cut or replaced; any refusal stores nothing. The write goes over the row as it was read:
// another operator's change meanwhile fails with "Товар изменён или удалён другим оператором…". The identity
// and base may be given only with their stored values. Failures: the product is missing, a given value does not
// fit its column, the database could not be read or written.
Result<ProductUpdate> updateProduct(TDBHelper& db, int productId, const QList<ProductFieldValue>& fields,
                                    const ProductEditContext& context);

// Which products of a base "products mark" marks: all of them, the listed ones (the others keep their marks), or
// none (every mark cleared).
enum class MarkScope { All, Ids, None };

// Sets (All, Ids) or clears (None) the marks in one transaction; the number of products written. Identities of
// other bases are not touched.
Result<int> markProducts(TDBHelper& db, int baseId, MarkScope scope, const QList<int>& ids = {});

}  // namespace services

#pragma once

// Operations on many products of one base at once, each in one transaction: inserting pasted products with free
// codes, setting one column or deleting for a list of product identities, and the generated test base. They run
// on the shared connection of a TDBHelper and return a Result (the counts: the number of rows changed).

#include "model/productfields.h"
#include "util/result.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class TDBHelper;

namespace productgroups {

// Inserts `products` into base `baseId` in list order: each gets the base, a new identity (written back into
// the list) and, when its code is already used in the base or by a product pasted before it (or is outside
// 1..999999), the next free code (written back too). The base's codes are read once; all or nothing.
Result<> InsertPastedProducts(TDBHelper& db, int baseId, TProductCollection& products);

// Sets `column` to `value` (converted to the column's type; PROD_ID and PROD_BASE_ID are never set this way) on
// the products `ids` of base `baseId`, in one transaction. Identities ≤ 0, repeated ones and those of other bases
// are not touched. Gives the number of rows changed.
Result<int> UpdateFieldValueForIds(TDBHelper& db, int baseId, ProductColumn column, const QVariant& value,
                                   const QList<int>& ids);

// The same for every product of the base, or only its marked ones: one statement.
Result<int> UpdateFieldValueOfBase(TDBHelper& db, int baseId, ProductColumn column, const QVariant& value,
                                   bool onlyMarked);
Result<int> DeleteProductsOfBase(TDBHelper& db, int baseId, bool onlyMarked);

// Deletes the products `ids` of base `baseId` in one transaction; identities ≤ 0 and those of other bases are
// not touched. Gives the number of rows deleted.
Result<int> DeleteProductsByIds(TDBHelper& db, int baseId, const QList<int>& ids);

// Bounds of the test base.
inline constexpr int testBaseMinCount = 1;
inline constexpr int testBaseMaxCount = 99'999;

// The count typed for a test base: a whole number 1..99999, else nullopt ("Кол-во товаров должно быть в
// диапазоне 1..99999").
std::optional<int> testBaseCountFromText(const QString& text);
QString testBaseCountMessage();

// The product `i` of a test base: code i, barcode "290000" + i in five digits, name "Товар " + i in five
// digits, price i whole units, everything else as a new product.
TProduct testBaseProduct(int baseId, int i);

// Fills base `baseId` with `count` test products in one transaction. A base that already holds products is
// refused ("Таблица базы товаров не пуста") unless `replace`, which deletes them first. `count` outside
// 1..99999 is refused.
Result<> CreateTestBase(TDBHelper& db, int baseId, int count, bool replace);

}  // namespace productgroups

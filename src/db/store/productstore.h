#pragma once

// Product rows of table PRODUCTS: reading them into TProduct, writing TProduct into them, the list query with its
// filter and order, and bulk insertion over one prepared statement. Everything runs in a transaction the caller
// owns; failures throw vestrola::db::FbError (TDBHelper turns them into a failed Result).

#include "db/store/productcolumns.h"
#include "model/records.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ProductKeyIndex;

namespace vestrola::db {
class FbStatement;
class FbTransaction;
}  // namespace vestrola::db

namespace productstore {

// How the filter text of a product list is matched (the two list forms differ in it).
enum class FilterForm {
    Grid,    // name pattern %w1% %w2%…, plus barcode, code and price alternatives
    Record,  // name pattern %w1% w2%…, plus barcode and code alternatives
};

struct ListQuery {
    int baseId = 0;
    QString filterText;
    bool onlyMarked = false;
    QString sortField;  // a PRODUCTS column name; anything else means no order
    bool sortDescending = false;
    FilterForm form = FilterForm::Grid;
};

// The SQL of a list query and the values of its parameters (the filter texts are never part of the SQL).
struct BuiltQuery {
    QString sql;
    QList<std::pair<QString, QVariant>> parameters;
};
BuiltQuery buildListQuery(const ListQuery& query);

// Name pattern of the filter for the given form (upper-cased, words split at single spaces).
QString namePattern(const QString& filterText, FilterForm form);

// Runs a list query and hands every row to `row` in query order.
void forEachProduct(vestrola::db::FbTransaction& tra, const ListQuery& query,
                    const std::function<void(TProduct&&)>& row);

// Adds the codes of every product of a base to `codes` (products without a code are left out), read as one list
// instead of a row each.
void readBaseCodes(vestrola::db::FbTransaction& tra, int baseId, ProductKeyIndex& codes);

// The current row of a statement that selects all PRODUCTS columns in their order.
TProduct productFromRow(const vestrola::db::FbStatement& st);

// The value a product gives a column, in the type the column is bound with.
QVariant productValue(const TProduct& product, ProductColumn column);

// A value given for a column (from the program or typed on a command line) in the column's type; nullopt when
// it does not fit the column (PROD_ID is never set this way).
std::optional<QVariant> columnValue(ProductColumn column, const QVariant& value);

// Binds every column of a product at its position (the order of productsql::insert) plus `first`, each in its
// own type; with `identityFromTrigger` PROD_ID is bound NULL so that the trigger draws it.
void bindAllAt(vestrola::db::FbStatement& st, const TProduct& product, bool identityFromTrigger, int first = 0);

// Inserts many products in the caller's transaction, several rows per statement (an EXECUTE BLOCK of
// insertRowsPerBlock inserts), so that a server is asked once for every block instead of once for every row.
// Identities are drawn by the trigger (the records' ID is not used) unless `keepIdentity`, which writes the
// records' own IDs. finish() writes the rows still held and must be called before the commit.
inline constexpr int insertRowsPerBlock = 8;
class BulkInserter {
public:
    explicit BulkInserter(vestrola::db::FbTransaction& tra, bool keepIdentity = false);
    ~BulkInserter();
    void insert(const TProduct& product);
    void finish();

private:
    void writeBlock();

    vestrola::db::FbTransaction& m_tra;
    bool m_identityFromTrigger;
    std::unique_ptr<vestrola::db::FbStatement> m_block;
    std::unique_ptr<vestrola::db::FbStatement> m_single;
    std::vector<TProduct> m_pending;
};

// The EXECUTE BLOCK text that inserts `rows` products, parameters in column order row by row.
QString insertBlockSql(int rows);

}  // namespace productstore

// Product storage operations of TDBHelper.

#include "db/store/tdbhelper.h"

#include "db/firebird/fbconflict.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/productkeyindex.h"
#include "db/store/productsql.h"
#include "db/store/productstore.h"

#include <variant>

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

namespace {

QString sql(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The first column of the single row of a query, or nullopt when it gives no row.
std::optional<QVariant> firstValue(FbTransaction& tra, const char16_t* text,
                                   std::initializer_list<std::pair<const char16_t*, QVariant>> params)
{
    // An empty optional means that no row came, which callers usually turn into 0 with
    // value_or(0). The parameters are bound by name, so their order in the list does not matter.
    FbStatement st(tra, sql(text));
    for (const auto& [name, value] : params)
        st.bindVariant(QStringView(name), value);
    st.execute();
    if (!st.fetch())
        return std::nullopt;
    // The value is taken out before the cursor closes, since the current row is not available
    // afterwards.
    QVariant v = st.value(0);
    st.close();
    return v;
}

// For statements whose result nobody reads: it binds by name like firstValue but fetches nothing.
void execute(FbTransaction& tra, const char16_t* text,
             std::initializer_list<std::pair<const char16_t*, QVariant>> params)
{
    FbStatement st(tra, sql(text));
    for (const auto& [name, value] : params)
        st.bindVariant(QStringView(name), value);
    st.execute();
}

// Goes through the column table, so the insert and the updates take the same set of fields. A
// statement used with it needs a parameter under the name of each column listed there; a new
// column has to be added to the statements too.
void bindAllByName(FbStatement& st, const TProduct& product)
{
    for (const ProductColumnInfo& info : productColumns())
        st.bindVariant(QStringView(info.name), productstore::productValue(product, info.column));
}

}  // namespace

Result<> TDBHelper::GetProdList(int baseID, TProductCollection& mt, const QString& filterText, bool onlyMarked,
                            const QString& sortField, bool sortDir)
{
    productstore::ListQuery query{baseID, filterText, onlyMarked, sortField, sortDir, productstore::FilterForm::Grid};
    TProductCollection rows;
    // The count covers a whole base, so it is asked only when there is no filter text; under a
    // filter it could reserve far more than the list needs. With onlyMarked the marked products
    // are counted: 40 marked ones out of 5000 reserve 40 places.
    Result<> read = runReadOnly([&](FbTransaction& tra) {
        // A whole base lands in one allocation of the size counted first: a list that doubles as it grows touches
        // twice the memory, and fresh memory costs more than the count.
        if (filterText.isEmpty())
            rows.items().reserve(
                std::size_t(firstValue(tra, onlyMarked ? productsql::countMarkedByBase : productsql::countByBase,
                                       {{u"BASE_ID", baseID}})
                                .value_or(0)
                                .toInt()));
        productstore::forEachProduct(tra, query, [&rows](TProduct&& p) { rows.items().push_back(std::move(p)); });
    });
    mt = std::move(rows);  // refilled also on failure: it then holds nothing
    return read;
}

// Hands the products over one by one without collecting them, so a large base does not have to fit
// in memory. The callback runs inside the open transaction, and the product it gets lasts only for
// that call: it must copy what it wants to keep, and slow work in it keeps the transaction open.
Result<> TDBHelper::ForEachProduct(int baseID, const QString& filterText, bool onlyMarked, const QString& sortField,
                               bool sortDir, const std::function<void(const TProduct&)>& row)
{
    productstore::ListQuery query{baseID, filterText, onlyMarked, sortField, sortDir, productstore::FilterForm::Grid};
    return runReadOnly(
        [&](FbTransaction& tra) { productstore::forEachProduct(tra, query, [&row](TProduct&& p) { row(p); }); });
}

Result<TProductCollection> TDBHelper::GetProdList(int baseID, const QString& filterText, bool onlyMarked,
                                                         const QString& sortField, bool sortDir)
{
    // The filter is asked for in the Record form here, while the overload that fills a collection
    // and ForEachProduct ask for Grid. The same filterText therefore need not select the same
    // products in both.
    productstore::ListQuery query{baseID, filterText, onlyMarked, sortField, sortDir, productstore::FilterForm::Record};
    TProductCollection rows;
    if (Result<> read = runReadOnly([&](FbTransaction& tra) {
            productstore::forEachProduct(tra, query, [&rows](TProduct&& p) { rows.items().push_back(std::move(p)); });
        });
        !read)
        return failureOf(read);
    return rows;
}

namespace {

// The first column of the single row of a query as a whole number, 0 when it gives no row.
Result<int> firstNumber(TDBHelper& db, const char16_t* text,
                        std::initializer_list<std::pair<const char16_t*, QVariant>> params)
{
    // The list of parameters refers to a temporary array of the caller that lives until this call
    // returns. That is enough because the work runs before runReadOnly gives its result; the list
    // must not be kept for later.
    int number = 0;
    const Result<> read = db.runReadOnly(
        [&](FbTransaction& tra) { number = firstValue(tra, text, params).value_or(0).toInt(); });
    if (!read)
        return failureOf(read);
    return number;
}

}  // namespace

// A base without products and a base that does not exist both count 0; only a failed read gives a
// failure.
Result<int> TDBHelper::GetProductsCount(int baseID)
{
    return firstNumber(*this, productsql::countByBase, {{u"BASE_ID", baseID}});
}

Result<int> TDBHelper::GetMarkedProductCount(int baseID)
{
    return firstNumber(*this, productsql::countMarkedByBase, {{u"BASE_ID", baseID}});
}

// The product is copied out of the first row and returned after the read has ended. An ID without
// a row gives an empty optional, not a failure.
Result<std::optional<TProduct>> TDBHelper::GetProductByID(int id)
{
    std::optional<TProduct> product;
    const Result<> read = runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, sql(productsql::selectById));
        st.bind(u"ID", id);
        st.execute();
        if (st.fetch()) {
            product = productstore::productFromRow(st);
            st.close();
        }
    });
    if (!read)
        return failureOf(read);
    return product;
}

// The result 0 means that no product has this code. GetProductByCode relies on that and does not
// look up a product with ID 0.
Result<int> TDBHelper::GetProductIDByCode(int baseID, int prodCode)
{
    return firstNumber(*this, productsql::idByCode, {{u"BASE_ID", baseID}, {u"CODE", prodCode}});
}

Result<int> TDBHelper::GetProductIDByBarCode(int baseID, const QString& barCode)
{
    // Only the first 250 characters are searched for: a barcode of 260 characters is looked up
    // without its last 10.
    return firstNumber(*this, productsql::idByBarcode, {{u"BASE_ID", baseID}, {u"BARCODE", barCode.left(250)}});
}

Result<std::optional<TProduct>> TDBHelper::GetProductByCode(int baseID, int prodCode)
{
    // The ID and the product are read in two transactions, one after the other. A product deleted
    // in between gives an empty optional, the same answer as an unknown code.
    const Result<int> id = GetProductIDByCode(baseID, prodCode);
    if (!id)
        return failureOf(id);
    return *id != 0 ? GetProductByID(*id) : std::optional<TProduct>();
}

Result<std::optional<TProduct>> TDBHelper::GetProductByBarCode(int baseID, const QString& barCode)
{
    const Result<int> id = GetProductIDByBarCode(baseID, barCode);
    if (!id)
        return failureOf(id);
    // An ID of 0 ends the search here without a second query.
    return *id != 0 ? GetProductByID(*id) : std::optional<TProduct>();
}

Result<int> TDBHelper::GetUniqueProductCode(int baseID)
{
    // The codes of the base are gathered in an index, and the free one is picked after the read.
    // Nothing is stored or reserved, so the code counts as taken only once a product with it is
    // inserted.
    ProductKeyIndex codes;
    const Result<> read = runReadOnly([&](FbTransaction& tra) { productstore::readBaseCodes(tra, baseID, codes); });
    if (!read)
        return failureOf(read);  // a failed read never passes for an empty base
    return codes.freeCode();
}

namespace {

// The first row of a one-row query as (first column, second column).
std::optional<std::pair<QVariant, QVariant>> firstRow(
    FbTransaction& tra, const char16_t* text, std::initializer_list<std::pair<const char16_t*, QVariant>> params)
{
    FbStatement st(tra, sql(text));
    for (const auto& [name, value] : params)
        st.bindVariant(QStringView(name), value);
    st.execute();
    if (!st.fetch())
        return std::nullopt;
    // Both values are copied before the cursor closes. The query must give at least two columns,
    // in the order its callers expect.
    std::pair<QVariant, QVariant> row{st.value(0), st.value(1)};
    st.close();
    return row;
}

// Like the two checks below, it writes to check only when it finds a problem. An untouched check
// is what passed() reports as good, so the caller must hand in a fresh one, or one that has passed
// so far. The query gives the code first and the product ID second.
void checkCodeRange(FbTransaction& tra, int baseID, TProdBaseWriteCheck& check)
{
    if (const auto wrong = firstRow(tra, productsql::firstCodeOutOfRange, {{u"BASE_ID", baseID}})) {
        check.kind = TProdBaseWriteCheck::CodeOutOfRange;
        check.code = wrong->first.toInt();
        check.productID = wrong->second.toInt();
    }
}

// Works in two steps: the first query finds a repeated code, the second the product that repeats
// it. The second takes its parameter from check.code, so the code must be stored before it runs.
// If it gives no row, the product ID is 0 while the code is still reported.
void checkUniqueCodes(FbTransaction& tra, int baseID, TProdBaseWriteCheck& check)
{
    if (const auto repeated = firstValue(tra, productsql::firstRepeatedCode, {{u"BASE_ID", baseID}})) {
        check.kind = TProdBaseWriteCheck::CodeNotUnique;
        check.code = repeated->toInt();
        check.productID =
            firstValue(tra, productsql::repeatingProductByCode, {{u"BASE_ID", baseID}, {u"CODE", check.code}})
                .value_or(0)
                .toInt();
    }
}

// The same two steps as for the codes, with the barcode kept as text. It fills barcode and leaves
// code alone.
void checkUniqueBarcodes(FbTransaction& tra, int baseID, TProdBaseWriteCheck& check)
{
    if (const auto repeated = firstValue(tra, productsql::firstRepeatedBarcode, {{u"BASE_ID", baseID}})) {
        check.kind = TProdBaseWriteCheck::BarcodeNotUnique;
        check.barcode = repeated->toString();
        check.productID =
            firstValue(tra, productsql::repeatingProductByBarcode, {{u"BASE_ID", baseID}, {u"BARCODE", check.barcode}})
                .value_or(0)
                .toInt();
    }
}

}  // namespace

// A repeated code is a successful call with the result Failed; a failure means that the base could
// not be checked at all. The output is set to 0 first, so after a failed read it does not hold the
// code of an earlier call.
Result<TCheckResult> TDBHelper::CheckUniqueProdCode(int baseID, int& firstNotUniqueProdCode)
{
    firstNotUniqueProdCode = 0;
    TProdBaseWriteCheck check;
    if (Result<> read = runReadOnly([&](FbTransaction& tra) { checkUniqueCodes(tra, baseID, check); }); !read)
        return failureOf(read);
    firstNotUniqueProdCode = check.code;
    return check.passed() ? TCheckResult::Passed : TCheckResult::Failed;
}

// Reports through the same two levels as CheckUniqueProdCode: Failed for a code out of range, a
// failure for a read that did not work.
Result<TCheckResult> TDBHelper::CheckRangeProdCode(int baseID, int& firstErrProdCode)
{
    firstErrProdCode = 0;
    TProdBaseWriteCheck check;
    if (Result<> read = runReadOnly([&](FbTransaction& tra) { checkCodeRange(tra, baseID, check); }); !read)
        return failureOf(read);
    firstErrProdCode = check.code;
    return check.passed() ? TCheckResult::Passed : TCheckResult::Failed;
}

Result<TCheckResult> TDBHelper::CheckUniqueProdBarCode(int baseID, QString& firstNotUniqueProdBarCode)
{
    // Cleared before the read, so a failure does not leave the barcode of an earlier check behind.
    firstNotUniqueProdBarCode.clear();
    TProdBaseWriteCheck check;
    if (Result<> read = runReadOnly([&](FbTransaction& tra) { checkUniqueBarcodes(tra, baseID, check); }); !read)
        return failureOf(read);
    firstNotUniqueProdBarCode = check.barcode;
    return check.passed() ? TCheckResult::Passed : TCheckResult::Failed;
}

Result<TProdBaseWriteCheck> TDBHelper::CheckProdBaseForWrite(int baseID, bool uniqueBarCode)
{
    TProdBaseWriteCheck found;
    const Result<> asked = runReadOnly([&](FbTransaction& tra) {
        // The checks run in a fixed order, and the first problem stops the rest, because a later
        // one would overwrite kind and productID. A base with a code out of range and a repeated
        // barcode reports just the code; the barcode turns up at the next call, after the code was
        // corrected. All of them share one transaction.
        checkCodeRange(tra, baseID, found);
        if (found.passed())
            checkUniqueCodes(tra, baseID, found);
        if (found.passed() && uniqueBarCode)
            checkUniqueBarcodes(tra, baseID, found);
    });
    if (!asked)
        return failureOf(asked);
    return found;
}

// The missing connection is reported before a missing product. An ID of 0 asks for a new one,
// while any other ID is stored as given.
Result<> TDBHelper::InsertProduct(TProduct* product)
{
    if (!isConnected())
        return Failure(notConnectedMessage());
    if (!product)
        return Failure(u"Product not assigned"_s);
    return runInTransaction([&](FbTransaction& tra) {
        // The new ID is written into the caller's product before the columns are bound, so the row
        // is stored with it and the caller knows it afterwards.
        if (product->ID == 0)
            product->ID = firstValue(tra, productsql::nextProductId, {}).value_or(0).toInt();
        FbStatement st(tra, sql(productsql::insert));
        bindAllByName(st, *product);
        st.execute();
    });
}

// Writes the columns of the product without looking at what is stored now, so changes made since
// the product was read are overwritten. UpdateProductIfUnchanged is the variant that compares
// first.
Result<> TDBHelper::UpdateProduct(const TProduct* product)
{
    if (!isConnected())
        return Failure(notConnectedMessage());
    if (!product)
        return Failure(u"Product not assigned"_s);
    return runInTransaction([&](FbTransaction& tra) {
        FbStatement st(tra, sql(productsql::update));
        bindAllByName(st, *product);
        st.execute();
    });
}

namespace {

bool sameColumns(const TProduct& a, const TProduct& b)
{
    // Each entry of the column table holds a pointer to a member of TProduct in a variant, because
    // the fields have different types. The visit applies that pointer to both products and
    // compares with the == of the type. The first difference ends the loop, and a column added to
    // the table is compared without a change here.
    for (const ProductColumnInfo& info : productColumns())
        if (!std::visit([&](auto member) { return a.*member == b.*member; }, info.member))
            return false;
    return true;
}

}  // namespace

QString TDBHelper::productChangedMessage()
{
    return vestrola::db::conflict::productChangedMessage();
}

// The caller passes the product as it was read and as it should become. If before holds a price of
// 100 and the row now has 120, nothing is written and the result is Changed. That is a successful
// result, so callers must look at the value and not only for a failure.
Result<TDBHelper::RowWrite> TDBHelper::UpdateProductIfUnchanged(const TProduct& before, const TProduct& product)
{
    bool changed = false;
    // The row is locked while it is compared: no other operator can change it between the look and the write.
    const Result<> written = runInTransaction([&](FbTransaction& tra) {
        FbStatement sel(tra, sql(productsql::selectByIdLocked));
        sel.bind(u"ID", product.ID);
        sel.execute();
        // A row that is gone counts as changed. The fetch has to come first: without a row the
        // comparison is skipped and nothing is read from it.
        changed = !sel.fetch() || !sameColumns(productstore::productFromRow(sel), before);
        // Closing the cursor does not release the row: Firebird keeps the lock until the
        // transaction ends, so it still holds during the update below.
        sel.close();
        if (changed)
            return;  // nothing written; the empty transaction commits
        FbStatement st(tra, sql(productsql::update));
        bindAllByName(st, product);
        st.execute();
    });
    if (!written)
        return failureOf(written);
    return changed ? RowWrite::Changed : RowWrite::Written;
}

Result<> TDBHelper::DeleteProduct(int productID)
{
    return runInTransaction([&](FbTransaction& tra) { execute(tra, productsql::deleteById, {{u"ID", productID}}); });
}

// The statement is picked by onlyMarked; both take just the base, and a base with nothing to
// delete is no error.
Result<> TDBHelper::DeleteProducts(int baseID, bool onlyMarked)
{
    return runInTransaction([&](FbTransaction& tra) {
        execute(tra, onlyMarked ? productsql::deleteMarkedByBase : productsql::deleteByBase, {{u"BASE_ID", baseID}});
    });
}

// Shares one statement with UnMarkProducts; the bound flag alone decides between setting and
// removing the mark. Products of other bases are not touched.
Result<> TDBHelper::MarkProducts(int baseID)
{
    return runInTransaction([&](FbTransaction& tra) {
        execute(tra, productsql::markAll, {{u"MARKED", true}, {u"BASE_ID", baseID}});
    });
}

Result<> TDBHelper::UnMarkProducts(int baseID)
{
    return runInTransaction([&](FbTransaction& tra) {
        execute(tra, productsql::markAll, {{u"MARKED", false}, {u"BASE_ID", baseID}});
    });
}

// Sets one column to one value. The base always limits the update, and productID and onlyMarked
// narrow it further and can be combined: 0 and false change the whole base, 7 and true change
// product 7 only if it is marked.
Result<> TDBHelper::UpdateFieldValue(int baseID, const QString& fieldName, const QVariant& value, int productID,
                                 bool onlyMarked)
{
    if (!isConnected())
        return Failure(notConnectedMessage());
    // The field name enters the statement only as one of the table's own column names.
    const std::optional<ProductColumn> column = productColumnFromName(fieldName);
    // The ID is refused along with unknown names: one value written to many rows could not
    // identify them.
    if (!column || *column == ProductColumn::Id)
        return Failure(u"Неизвестное поле товара: "_s + fieldName);
    // The value is converted to the type of the column before the statement is built, so
    // unsuitable input ends in a message and starts no transaction.
    const std::optional<QVariant> typed = productstore::columnValue(*column, value);
    if (!typed)
        return Failure(u"Недопустимое значение поля "_s + productColumnName(*column) + u": "_s + value.toString());
    // The parts must be joined in this order: the tail carries the condition on the base, and the
    // optional conditions are appended to it.
    QString text = u"UPDATE PRODUCTS SET "_s + productColumnName(*column) + sql(productsql::fieldValueTail);
    if (productID != 0)
        text += sql(productsql::fieldValueById);
    if (onlyMarked)
        text += sql(productsql::listOnlyMarked);
    return runInTransaction([&](FbTransaction& tra) {
        FbStatement st(tra, text);
        st.bindVariant(u"VALUE", *typed);
        st.bind(u"BASE_ID", baseID);
        // This parameter exists only if the condition on the ID was appended, so the test must
        // match the one used when the text was built.
        if (productID != 0)
            st.bind(u"ID", productID);
        st.execute();
    });
}

Result<> TDBHelper::SaveProducts(int baseID, const TProductCollection& products)
{
    // Deleting the old products and inserting the new ones commit together: a failure leaves the base as it was.
    return runRepeatable([&](FbTransaction& tra) {
        execute(tra, productsql::deleteByBase, {{u"BASE_ID", baseID}});
        productstore::BulkInserter inserter(tra);
        for (const TProduct& source : products) {
            TProduct p;
            // The copy comes first and the three fields are set after it, or the values of the
            // source would replace them again. The stored copies belong to baseID, carry over
            // neither the old ID nor the mark, and leave the collection of the caller as it was.
            p.assignFieldsFrom(source);
            p.BaseID = baseID;
            p.ID = 0;
            p.Marked = false;
            inserter.insert(p);
        }
        // Called after the last row and while the transaction is still open, so the bulk insert
        // ends before the commit.
        inserter.finish();
    });
}

Result<> TDBHelper::Products_Convert_Marking_To_PPR(int baseID)
{
    return runInTransaction([&](FbTransaction& tra) {
        execute(tra, productsql::markingToPpr, {{u"BASE_ID", baseID}});
    });
}

Result<> TDBHelper::Products_Convert_PPR_To_Marking(int baseID)
{
    return runInTransaction([&](FbTransaction& tra) {
        // The three steps run in this order in one transaction; if one fails, the earlier ones are
        // undone with it and the base does not stay half converted.
        execute(tra, productsql::pprToMarkingSet, {{u"BASE_ID", baseID}});
        execute(tra, productsql::pprToMarkingClear, {{u"BASE_ID", baseID}});
        execute(tra, productsql::pprToMarkingType, {{u"BASE_ID", baseID}});
    });
}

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
    FbStatement st(tra, sql(text));
    for (const auto& [name, value] : params)
        st.bindVariant(QStringView(name), value);
    st.execute();
    if (!st.fetch())
        return std::nullopt;
    QVariant v = st.value(0);
    st.close();
    return v;
}

void execute(FbTransaction& tra, const char16_t* text,
             std::initializer_list<std::pair<const char16_t*, QVariant>> params)
{
    FbStatement st(tra, sql(text));
    for (const auto& [name, value] : params)
        st.bindVariant(QStringView(name), value);
    st.execute();
}

void bindAllByName(FbStatement& st, const TProduct& product)
{
    for (const ProductColumnInfo& info : productColumns())
        st.bindVariant(QStringView(info.name), productstore::productValue(product, info.column));
}

}  // namespace

bool TDBHelper::GetProdList(int baseID, TProductCollection& mt, const QString& filterText, bool onlyMarked,
                            const QString& sortField, bool sortDir)
{
    productstore::ListQuery query{baseID, filterText, onlyMarked, sortField, sortDir, productstore::FilterForm::Grid};
    TProductCollection rows;
    const bool ok = runReadOnly([&](FbTransaction& tra) {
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
    return ok;
}

bool TDBHelper::ForEachProduct(int baseID, const QString& filterText, bool onlyMarked, const QString& sortField,
                               bool sortDir, const std::function<void(const TProduct&)>& row)
{
    productstore::ListQuery query{baseID, filterText, onlyMarked, sortField, sortDir, productstore::FilterForm::Grid};
    return runReadOnly(
        [&](FbTransaction& tra) { productstore::forEachProduct(tra, query, [&row](TProduct&& p) { row(p); }); });
}

std::optional<TProductCollection> TDBHelper::GetProdList(int baseID, const QString& filterText, bool onlyMarked,
                                                         const QString& sortField, bool sortDir)
{
    productstore::ListQuery query{baseID, filterText, onlyMarked, sortField, sortDir, productstore::FilterForm::Record};
    TProductCollection rows;
    if (!runReadOnly([&](FbTransaction& tra) {
            productstore::forEachProduct(tra, query, [&rows](TProduct&& p) { rows.items().push_back(std::move(p)); });
        }))
        return std::nullopt;
    return rows;
}

std::optional<int> TDBHelper::GetProductsCount(int baseID)
{
    std::optional<int> count;
    runReadOnly([&](FbTransaction& tra) {
        count = firstValue(tra, productsql::countByBase, {{u"BASE_ID", baseID}}).value_or(0).toInt();
    });
    return count;
}

std::optional<int> TDBHelper::GetMarkedProductCount(int baseID)
{
    std::optional<int> count;
    runReadOnly([&](FbTransaction& tra) {
        count = firstValue(tra, productsql::countMarkedByBase, {{u"BASE_ID", baseID}}).value_or(0).toInt();
    });
    return count;
}

std::optional<TProduct> TDBHelper::GetProductByID(int id)
{
    std::optional<TProduct> product;
    if (!isConnected())
        return product;
    runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, sql(productsql::selectById));
        st.bind(u"ID", id);
        st.execute();
        if (st.fetch()) {
            product = productstore::productFromRow(st);
            st.close();
        }
    });
    return product;
}

std::optional<int> TDBHelper::GetProductIDByCode(int baseID, int prodCode)
{
    std::optional<int> id;
    runReadOnly([&](FbTransaction& tra) {
        id = firstValue(tra, productsql::idByCode, {{u"BASE_ID", baseID}, {u"CODE", prodCode}}).value_or(0).toInt();
    });
    return id;
}

std::optional<int> TDBHelper::GetProductIDByBarCode(int baseID, const QString& barCode)
{
    std::optional<int> id;
    runReadOnly([&](FbTransaction& tra) {
        id = firstValue(tra, productsql::idByBarcode, {{u"BASE_ID", baseID}, {u"BARCODE", barCode.left(250)}})
                 .value_or(0)
                 .toInt();
    });
    return id;
}

std::optional<TProduct> TDBHelper::GetProductByCode(int baseID, int prodCode)
{
    const int id = GetProductIDByCode(baseID, prodCode).value_or(0);
    return id != 0 ? GetProductByID(id) : std::nullopt;
}

std::optional<TProduct> TDBHelper::GetProductByBarCode(int baseID, const QString& barCode)
{
    const int id = GetProductIDByBarCode(baseID, barCode).value_or(0);
    return id != 0 ? GetProductByID(id) : std::nullopt;
}

int TDBHelper::GetUniqueProductCode(int baseID)
{
    ProductKeyIndex codes;
    const bool ok = runReadOnly([&](FbTransaction& tra) { productstore::readBaseCodes(tra, baseID, codes); });
    return ok ? codes.freeCode() : 0;  // a failed read never passes for an empty base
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
    std::pair<QVariant, QVariant> row{st.value(0), st.value(1)};
    st.close();
    return row;
}

void checkCodeRange(FbTransaction& tra, int baseID, TProdBaseWriteCheck& check)
{
    if (const auto wrong = firstRow(tra, productsql::firstCodeOutOfRange, {{u"BASE_ID", baseID}})) {
        check.kind = TProdBaseWriteCheck::CodeOutOfRange;
        check.code = wrong->first.toInt();
        check.productID = wrong->second.toInt();
    }
}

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

TCheckResult TDBHelper::CheckUniqueProdCode(int baseID, int& firstNotUniqueProdCode)
{
    firstNotUniqueProdCode = 0;
    TProdBaseWriteCheck check;
    if (!runReadOnly([&](FbTransaction& tra) { checkUniqueCodes(tra, baseID, check); }))
        return TCheckResult::Unknown;
    firstNotUniqueProdCode = check.code;
    return check.passed() ? TCheckResult::Passed : TCheckResult::Failed;
}

TCheckResult TDBHelper::CheckRangeProdCode(int baseID, int& firstErrProdCode)
{
    firstErrProdCode = 0;
    TProdBaseWriteCheck check;
    if (!runReadOnly([&](FbTransaction& tra) { checkCodeRange(tra, baseID, check); }))
        return TCheckResult::Unknown;
    firstErrProdCode = check.code;
    return check.passed() ? TCheckResult::Passed : TCheckResult::Failed;
}

TCheckResult TDBHelper::CheckUniqueProdBarCode(int baseID, QString& firstNotUniqueProdBarCode)
{
    firstNotUniqueProdBarCode.clear();
    TProdBaseWriteCheck check;
    if (!runReadOnly([&](FbTransaction& tra) { checkUniqueBarcodes(tra, baseID, check); }))
        return TCheckResult::Unknown;
    firstNotUniqueProdBarCode = check.barcode;
    return check.passed() ? TCheckResult::Passed : TCheckResult::Failed;
}

bool TDBHelper::CheckProdBaseForWrite(int baseID, bool uniqueBarCode, TProdBaseWriteCheck& check)
{
    check = {};
    TProdBaseWriteCheck found;
    const bool asked = runReadOnly([&](FbTransaction& tra) {
        checkCodeRange(tra, baseID, found);
        if (found.passed())
            checkUniqueCodes(tra, baseID, found);
        if (found.passed() && uniqueBarCode)
            checkUniqueBarcodes(tra, baseID, found);
    });
    if (!asked)
        return false;
    check = found;
    return true;
}

bool TDBHelper::InsertProduct(TProduct* product)
{
    if (!isConnected()) {
        setErrorMessage(notConnectedMessage());
        return false;
    }
    if (!product) {
        setErrorMessage(u"Product not assigned"_s);
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) {
        if (product->ID == 0)
            product->ID = firstValue(tra, productsql::nextProductId, {}).value_or(0).toInt();
        FbStatement st(tra, sql(productsql::insert));
        bindAllByName(st, *product);
        st.execute();
    });
}

bool TDBHelper::UpdateProduct(const TProduct* product)
{
    if (!isConnected()) {
        setErrorMessage(notConnectedMessage());
        return false;
    }
    if (!product) {
        setErrorMessage(u"Product not assigned"_s);
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) {
        FbStatement st(tra, sql(productsql::update));
        bindAllByName(st, *product);
        st.execute();
    });
}

namespace {

bool sameColumns(const TProduct& a, const TProduct& b)
{
    for (const ProductColumnInfo& info : productColumns())
        if (!std::visit([&](auto member) { return a.*member == b.*member; }, info.member))
            return false;
    return true;
}

}  // namespace

TDBHelper::RowWrite TDBHelper::UpdateProductIfUnchanged(const TProduct& before, const TProduct& product)
{
    if (!isConnected()) {
        setErrorMessage(notConnectedMessage());
        return RowWrite::Failed;
    }
    bool changed = false;
    // The row is locked while it is compared: no other operator can change it between the look and the write.
    const bool ok = runInTransaction([&](FbTransaction& tra) {
        FbStatement sel(tra, sql(productsql::selectByIdLocked));
        sel.bind(u"ID", product.ID);
        sel.execute();
        changed = !sel.fetch() || !sameColumns(productstore::productFromRow(sel), before);
        sel.close();
        if (changed)
            return;  // nothing written; the empty transaction commits
        FbStatement st(tra, sql(productsql::update));
        bindAllByName(st, product);
        st.execute();
    });
    if (!ok)
        return RowWrite::Failed;
    if (changed) {
        setErrorMessage(vestrola::db::conflict::productChangedMessage());
        return RowWrite::Changed;
    }
    return RowWrite::Written;
}

bool TDBHelper::DeleteProduct(int productID)
{
    return runInTransaction([&](FbTransaction& tra) { execute(tra, productsql::deleteById, {{u"ID", productID}}); });
}

bool TDBHelper::DeleteProducts(int baseID, bool onlyMarked)
{
    return runInTransaction([&](FbTransaction& tra) {
        execute(tra, onlyMarked ? productsql::deleteMarkedByBase : productsql::deleteByBase, {{u"BASE_ID", baseID}});
    });
}

bool TDBHelper::MarkProducts(int baseID)
{
    return runInTransaction([&](FbTransaction& tra) {
        execute(tra, productsql::markAll, {{u"MARKED", true}, {u"BASE_ID", baseID}});
    });
}

bool TDBHelper::UnMarkProducts(int baseID)
{
    return runInTransaction([&](FbTransaction& tra) {
        execute(tra, productsql::markAll, {{u"MARKED", false}, {u"BASE_ID", baseID}});
    });
}

bool TDBHelper::UpdateFieldValue(int baseID, const QString& fieldName, const QVariant& value, int productID,
                                 bool onlyMarked)
{
    if (!isConnected()) {
        setErrorMessage(notConnectedMessage());
        return false;
    }
    // The field name enters the statement only as one of the table's own column names.
    const std::optional<ProductColumn> column = productColumnFromName(fieldName);
    if (!column || *column == ProductColumn::Id) {
        setErrorMessage(u"Неизвестное поле товара: "_s + fieldName);
        return false;
    }
    const std::optional<QVariant> typed = productstore::columnValue(*column, value);
    if (!typed) {
        setErrorMessage(u"Недопустимое значение поля "_s + productColumnName(*column) + u": "_s + value.toString());
        return false;
    }
    QString text = u"UPDATE PRODUCTS SET "_s + productColumnName(*column) + sql(productsql::fieldValueTail);
    if (productID != 0)
        text += sql(productsql::fieldValueById);
    if (onlyMarked)
        text += sql(productsql::listOnlyMarked);
    return runInTransaction([&](FbTransaction& tra) {
        FbStatement st(tra, text);
        st.bindVariant(u"VALUE", *typed);
        st.bind(u"BASE_ID", baseID);
        if (productID != 0)
            st.bind(u"ID", productID);
        st.execute();
    });
}

bool TDBHelper::SaveProducts(int baseID, const TProductCollection& products)
{
    // Deleting the old products and inserting the new ones commit together: a failure leaves the base as it was.
    return runRepeatable([&](FbTransaction& tra) {
        execute(tra, productsql::deleteByBase, {{u"BASE_ID", baseID}});
        productstore::BulkInserter inserter(tra);
        for (const TProduct& source : products) {
            TProduct p;
            p.assignFieldsFrom(source);
            p.BaseID = baseID;
            p.ID = 0;
            p.Marked = false;
            inserter.insert(p);
        }
        inserter.finish();
    });
}

bool TDBHelper::Products_Convert_Marking_To_PPR(int baseID)
{
    return runInTransaction([&](FbTransaction& tra) {
        execute(tra, productsql::markingToPpr, {{u"BASE_ID", baseID}});
    });
}

bool TDBHelper::Products_Convert_PPR_To_Marking(int baseID)
{
    return runInTransaction([&](FbTransaction& tra) {
        execute(tra, productsql::pprToMarkingSet, {{u"BASE_ID", baseID}});
        execute(tra, productsql::pprToMarkingClear, {{u"BASE_ID", baseID}});
        execute(tra, productsql::pprToMarkingType, {{u"BASE_ID", baseID}});
    });
}

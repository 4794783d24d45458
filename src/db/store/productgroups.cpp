#include "db/store/productgroups.h"

#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/productkeyindex.h"
#include "db/store/productsql.h"
#include "db/store/productstore.h"
#include "db/store/tdbhelper.h"
#include "util/textnumbers.h"

#include <functional>
#include <set>

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

namespace productgroups {

namespace {

// Identities go to the server in groups of this many per execution ("PROD_ID IN (…)"), the last group padded
// with a repeat of its last identity, so that one prepared statement serves every group.
constexpr int idsPerStatement = 256;

// "WHERE PROD_BASE_ID + 0 = :BASE_ID AND PROD_ID IN (…)": the base stays a condition on the rows found by their
// identity (the "+ 0" keeps the optimizer from walking the whole base through its index for every group).
QString whereBaseAndIds()
{
    QStringList marks;
    for (int i = 0; i < idsPerStatement; ++i)
        marks.append(u":ID%1"_s.arg(i));
    return u" WHERE PROD_BASE_ID + 0 = :BASE_ID AND PROD_ID IN ("_s + marks.join(u", "_s) + u')';
}

// The distinct positive identities, ascending.
std::vector<int> validIds(const QList<int>& ids)
{
    std::set<int> unique;
    for (int id : ids) {
        if (id > 0)
            unique.insert(id);
    }
    return {unique.begin(), unique.end()};
}

// A run of at least this many consecutive identities goes to the server as one range instead of its groups.
constexpr std::size_t idsPerRange = 64;

// Runs a statement for `ids` (distinct, ascending): one execution of `ranges` ("… BETWEEN :FIRST AND :LAST") per
// long run of consecutive identities, the others in groups through `groups` ("… IN (…)"). `bind` sets the
// parameters both statements share. Returns the rows they changed.
int runForIds(FbTransaction& tra, const QString& head, const std::function<void(FbStatement&)>& bind,
              const std::vector<int>& ids)
{
    std::vector<std::pair<int, int>> runs;
    std::vector<int> scattered;
    for (std::size_t start = 0; start < ids.size();) {
        std::size_t end = start + 1;
        while (end < ids.size() && ids[end] == ids[end - 1] + 1)
            ++end;
        if (end - start >= idsPerRange)
            runs.emplace_back(ids[start], ids[end - 1]);
        else
            scattered.insert(scattered.end(), ids.begin() + qsizetype(start), ids.begin() + qsizetype(end));
        start = end;
    }
    int rows = 0;
    if (!runs.empty()) {
        FbStatement st(tra, head + u" WHERE PROD_BASE_ID + 0 = :BASE_ID AND PROD_ID BETWEEN :FIRST AND :LAST"_s);
        bind(st);
        for (const auto& [first, last] : runs) {
            st.bind(u"FIRST", first);
            st.bind(u"LAST", last);
            st.execute();
            rows += st.affectedRows();
        }
    }
    if (!scattered.empty()) {
        FbStatement st(tra, head + whereBaseAndIds());
        bind(st);
        QStringList names;
        for (int i = 0; i < idsPerStatement; ++i)
            names.append(u"ID%1"_s.arg(i));
        for (std::size_t start = 0; start < scattered.size(); start += idsPerStatement) {
            for (int i = 0; i < idsPerStatement; ++i) {
                const std::size_t at = std::min(start + std::size_t(i), scattered.size() - 1);
                st.bind(names[i], scattered[at]);
            }
            st.execute();
            rows += st.affectedRows();
        }
    }
    return rows;
}

Result<> requireConnection(TDBHelper& db)
{
    if (db.isConnected())
        return {};
    return Failure(TDBHelper::notConnectedMessage());
}

}  // namespace

Result<> InsertPastedProducts(TDBHelper& db, int baseId, TProductCollection& products)
{
    if (Result<> connected = requireConnection(db); !connected)
        return connected;
    TProductCollection stored;
    // The codes are taken inside the writing transaction; a code that another operator stores meanwhile is
    // refused by the code index, and the whole paste is repeated with the base read again.
    Result<> written = db.runRepeatable([&](FbTransaction& tra) {
        stored = products;
        ProductKeyIndex codes;
        productstore::readBaseCodes(tra, baseId, codes);
        // One draw of the generator reserves the identities of the whole paste.
        int lastId = 0;
        if (!stored.isEmpty()) {
            FbStatement st(tra, u"SELECT GEN_ID(GEN_PRODUCTS_ID, %1) FROM RDB$DATABASE"_s.arg(stored.Count()));
            st.execute();
            st.fetch();
            lastId = st.value(0).toInt();
            st.close();
        }
        int nextId = lastId - stored.Count() + 1;
        productstore::BulkInserter inserter(tra, true);
        for (TProduct& p : stored) {
            p.BaseID = baseId;
            p.ID = nextId++;
            if (p.Code < 1 || p.Code > 999'999 || codes.hasCode(p.Code))
                p.Code = codes.freeCode();
            codes.add(p.Code, {});
            inserter.insert(p);
        }
        inserter.finish();
    });
    if (written)
        products = std::move(stored);
    return written;
}

namespace {

// The column in its type, refusing the identity columns.
Result<QVariant> settableValue(ProductColumn column, const QVariant& value)
{
    if (column == ProductColumn::Id || column == ProductColumn::BaseId)
        return Failure(u"Неизвестное поле товара: "_s + productColumnName(column));
    std::optional<QVariant> typed = productColumnValue(column, value);
    if (!typed)
        return Failure(u"Недопустимое значение поля "_s + productColumnName(column) + u": "_s + value.toString());
    return *typed;
}

// The number of rows `work` changes in a repeatable transaction of its own.
Result<int> changedRows(TDBHelper& db, const std::function<int(FbTransaction&)>& work)
{
    int rows = 0;
    if (Result<> written = db.runRepeatable([&](FbTransaction& tra) { rows = work(tra); }); !written)
        return failureOf(written);
    return rows;
}

}  // namespace

Result<int> UpdateFieldValueOfBase(TDBHelper& db, int baseId, ProductColumn column, const QVariant& value,
                                   bool onlyMarked)
{
    if (Result<> connected = requireConnection(db); !connected)
        return failureOf(connected);
    const Result<QVariant> typed = settableValue(column, value);
    if (!typed)
        return failureOf(typed);
    return changedRows(db, [&](FbTransaction& tra) {
        QString text =
            u"UPDATE PRODUCTS SET "_s + productColumnName(column) + QString::fromUtf16(productsql::fieldValueTail);
        if (onlyMarked)
            text += QString::fromUtf16(productsql::listOnlyMarked);
        FbStatement st(tra, text);
        st.bindVariant(u"VALUE", *typed);
        st.bind(u"BASE_ID", baseId);
        st.execute();
        return st.affectedRows();
    });
}

Result<int> DeleteProductsOfBase(TDBHelper& db, int baseId, bool onlyMarked)
{
    if (Result<> connected = requireConnection(db); !connected)
        return failureOf(connected);
    return changedRows(db, [&](FbTransaction& tra) {
        FbStatement st(tra, QString::fromUtf16(onlyMarked ? productsql::deleteMarkedByBase : productsql::deleteByBase));
        st.bind(u"BASE_ID", baseId);
        st.execute();
        return st.affectedRows();
    });
}

Result<int> UpdateFieldValueForIds(TDBHelper& db, int baseId, ProductColumn column, const QVariant& value,
                                   const QList<int>& ids)
{
    if (Result<> connected = requireConnection(db); !connected)
        return failureOf(connected);
    const Result<QVariant> typed = settableValue(column, value);
    if (!typed)
        return failureOf(typed);
    const std::vector<int> valid = validIds(ids);
    if (valid.empty())
        return 0;
    return changedRows(db, [&](FbTransaction& tra) {
        // The column name is one of the table's own; the value and the identities travel as parameters.
        const auto bind = [&](FbStatement& st) {
            st.bindVariant(u"VALUE", *typed);
            st.bind(u"BASE_ID", baseId);
        };
        return runForIds(tra, u"UPDATE PRODUCTS SET "_s + productColumnName(column) + u" = :VALUE"_s, bind, valid);
    });
}

Result<int> DeleteProductsByIds(TDBHelper& db, int baseId, const QList<int>& ids)
{
    if (Result<> connected = requireConnection(db); !connected)
        return failureOf(connected);
    const std::vector<int> valid = validIds(ids);
    if (valid.empty())
        return 0;
    return changedRows(db, [&](FbTransaction& tra) {
        return runForIds(
            tra, u"DELETE FROM PRODUCTS"_s, [&](FbStatement& st) { st.bind(u"BASE_ID", baseId); }, valid);
    });
}

QString testBaseCountMessage()
{
    return u"Кол-во товаров должно быть в диапазоне 1..99999"_s;
}

std::optional<int> testBaseCountFromText(const QString& text)
{
    const std::optional<int> count = textnumbers::parseInt32(text.trimmed());
    if (!count || *count < testBaseMinCount || *count > testBaseMaxCount)
        return std::nullopt;
    return count;
}

TProduct testBaseProduct(int baseId, int i)
{
    TProduct p;
    p.BaseID = baseId;
    p.Code = i;
    const QString number = u"%1"_s.arg(i, 5, 10, QChar(u'0'));
    p.Barcode = u"290000"_s + number;
    p.Name = u"Товар "_s + number;
    p.Price = Currency::fromUnits(i);
    return p;
}

Result<> CreateTestBase(TDBHelper& db, int baseId, int count, bool replace)
{
    if (Result<> connected = requireConnection(db); !connected)
        return connected;
    if (count < testBaseMinCount || count > testBaseMaxCount)
        return Failure(testBaseCountMessage());
    bool notEmpty = false;
    Result<> written = db.runRepeatable([&](FbTransaction& tra) {
        if (!replace) {
            FbStatement st(tra, QString::fromUtf16(productsql::countByBase));
            st.bind(u"BASE_ID", baseId);
            st.execute();
            notEmpty = st.fetch() && st.value(0).toInt() > 0;
            st.close();
            if (notEmpty)
                return;  // nothing written; the empty transaction commits
        } else {
            FbStatement st(tra, QString::fromUtf16(productsql::deleteByBase));
            st.bind(u"BASE_ID", baseId);
            st.execute();
        }
        productstore::BulkInserter inserter(tra);
        for (int i = 1; i <= count; ++i)
            inserter.insert(testBaseProduct(baseId, i));
        inserter.finish();
    });
    if (written && notEmpty)
        return Failure(u"Таблица базы товаров не пуста"_s);
    return written;
}

}  // namespace productgroups

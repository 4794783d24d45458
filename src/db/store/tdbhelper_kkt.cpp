// Register directory (KKT_LIST) and product bases (PROD_BASE_LIST).
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/kktstore.h"
#include "db/store/tdbhelper.h"

using namespace Qt::StringLiterals;
using namespace vestrola::db;

namespace {

// Register rows always come with the name of their base (empty when the base is missing).
const QString kktSelect =
    u"SELECT K.*, B.PBL_NAME FROM KKT_LIST K LEFT OUTER JOIN PROD_BASE_LIST B ON B.PBL_ID = K.KL_BASE_ID"_s;

}  // namespace

// Three outcomes stay apart: a failed read gives a failure, an unknown ID an empty optional, and a
// found register its record.
Result<std::optional<TQuarKKT>> TDBHelper::GetKkt(int kktID)
{
    std::optional<TQuarKKT> kkt;
    if (Result<> read = runReadOnly([&](FbTransaction& tra) { kkt = kktstore::findKkt(tra, kktID); }); !read)
        return failureOf(read);
    return kkt;
}

Result<QString> TDBHelper::GetKktBaseVer(int kktID)
{
    const Result<std::optional<TQuarKKT>> kkt = GetKkt(kktID);
    if (!kkt)
        return failureOf(kkt);
    // An unknown register is no failure and gives an empty string, just as a register with an
    // empty version does. Callers that must tell the two apart use GetKkt.
    return *kkt ? (*kkt)->KktBaseVer : QString();
}

Result<> TDBHelper::GetKktList(TQuarKKTCollection& kktList)
{
    // Registers are added after whatever kktList already holds, so a caller who wants just the
    // stored ones passes an empty collection.
    return runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, kktSelect + u" ORDER BY K.KL_ID"_s);
        st.execute();
        while (st.fetch())
            kktList.Add(kktstore::readKkt(st));
    });
}

Result<> TDBHelper::InsertKKT(TQuarKKT* kkt)
{
    // The pointer is dereferenced inside the transaction, so null has to be turned away first. It
    // is reported even when there is no connection.
    if (!kkt)  // the transaction checks the connection
        return Failure(u"KKT not assigned"_s);
    return runInTransaction([&](FbTransaction& tra) { kktstore::insertKkt(tra, *kkt); });
}

Result<> TDBHelper::UpdateKKT(const TQuarKKT* kkt)
{
    if (!kkt)  // the transaction checks the connection
        return Failure(u"KKT not assigned"_s);
    return runInTransaction([&](FbTransaction& tra) { kktstore::updateKkt(tra, *kkt); });
}

Result<> TDBHelper::DeleteKKT(int kktID)
{
    return runInTransaction([&](FbTransaction& tra) {
        // An ID that is not stored matches no row, which SQL does not treat as an error.
        FbStatement st(tra, u"DELETE FROM KKT_LIST WHERE KL_ID = :ID"_s);
        st.bind(u"ID", kktID).execute();
    });
}

Result<TProdBaseCollection> TDBHelper::GetProdBaseList()
{
    // The list is filled inside the transaction but handed out only after the read succeeded, so a
    // caller never gets a part of it.
    TProdBaseCollection list;
    const Result<> read = runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT PBL_ID, PBL_NAME, PBL_BASE_VER FROM PROD_BASE_LIST ORDER BY PBL_ID"_s);
        st.execute();
        while (st.fetch())
            list.Add(TProdBase{st.getInt(u"PBL_ID"), st.getString(u"PBL_NAME"), st.getString(u"PBL_BASE_VER")});
    });
    if (!read)
        return failureOf(read);
    return list;
}

// Each base comes with the number of registers that refer to it. The count is a subquery for each
// base, not a join, so a base without registers stays in the list with 0.
Result<> TDBHelper::GetProdBaseListWithUse(std::vector<TProdBaseUse>& list)
{
    list.clear();
    return runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra,
                       u"SELECT B.PBL_ID, B.PBL_NAME, B.PBL_BASE_VER, (SELECT COUNT(*) FROM KKT_LIST K "
                       u"WHERE K.KL_BASE_ID = B.PBL_ID) AS KKT_COUNT FROM PROD_BASE_LIST B ORDER BY B.PBL_ID"_s);
        st.execute();
        while (st.fetch()) {
            TProdBaseUse row;
            row.Base = TProdBase{st.getInt(u"PBL_ID"), st.getString(u"PBL_NAME"), st.getString(u"PBL_BASE_VER")};
            // COUNT(*) is read as a 64-bit number and narrowed to the int of the row.
            row.KktCount = int(st.getInt64(u"KKT_COUNT"));
            list.push_back(row);
        }
    });
}

Result<int> TDBHelper::GetProdBaseCount()
{
    int count = 0;
    const Result<> read = runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT COUNT(*) AS CNT FROM PROD_BASE_LIST"_s);
        st.execute();
        if (st.fetch())
            count = int(st.getInt64(u"CNT"));
        // The row was read without fetching on to the end, so the cursor is closed explicitly.
        st.close();
    });
    if (!read)
        return failureOf(read);
    return count;
}

// An unknown base gives an empty optional, and a failure is kept for a read that did not work.
Result<std::optional<TProdBase>> TDBHelper::GetProdBase(int baseID)
{
    std::optional<TProdBase> base;
    if (Result<> read = runReadOnly([&](FbTransaction& tra) { base = kktstore::findProdBase(tra, baseID); }); !read)
        return failureOf(read);
    return base;
}

Result<QString> TDBHelper::GetProdBaseVer(int baseID)
{
    const Result<std::optional<TProdBase>> base = GetProdBase(baseID);
    if (!base)
        return failureOf(base);
    // The outer Result was checked above; this looks at the optional inside it. A missing base
    // gives an empty string.
    return *base ? (*base)->BaseVer : QString();
}

// Counts in the database without loading the registers; a base that does not exist simply counts
// 0.
Result<int> TDBHelper::GetProdBaseKKtCount(int baseID)
{
    int count = 0;
    const Result<> read = runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT COUNT(*) AS CNT FROM KKT_LIST WHERE KL_BASE_ID = :ID"_s);
        st.bind(u"ID", baseID).execute();
        if (st.fetch())
            count = int(st.getInt64(u"CNT"));
        st.close();
    });
    if (!read)
        return failureOf(read);
    return count;
}

Result<> TDBHelper::GetProdBaseKKtList(int baseID, TQuarKKTCollection& list)
{
    // Emptied before the read, so after a failure the list does not still show the registers of
    // another base.
    list = TQuarKKTCollection();
    return runReadOnly([&](FbTransaction& tra) { list = kktstore::registersOfBase(tra, baseID); });
}

// The answer is valid only for the moment of the read. DeleteProdBase therefore asks again inside
// its own transaction and does not rely on an earlier call of this.
Result<bool> TDBHelper::ProdBaseIsUsed(int baseID)
{
    bool used = false;
    if (Result<> read = runReadOnly([&](FbTransaction& tra) { used = kktstore::baseIsUsed(tra, baseID); }); !read)
        return failureOf(read);
    return used;
}

Result<> TDBHelper::InsertProdBase(TProdBase* prodBase)
{
    // Null is refused before a transaction starts, because the work dereferences the pointer.
    if (!prodBase)  // the transaction checks the connection
        return Failure(u"ProdBase not assigned"_s);
    return runInTransaction([&](FbTransaction& tra) { kktstore::insertProdBase(tra, *prodBase); });
}

Result<> TDBHelper::UpdateProdBase(const TProdBase* prodBase)
{
    if (!prodBase)  // the transaction checks the connection
        return Failure(u"ProdBase not assigned"_s);
    return runInTransaction([&](FbTransaction& tra) { kktstore::updateProdBase(tra, *prodBase); });
}

Result<> TDBHelper::DeleteProdBase(int prodBaseID)
{
    // A base that a register uses stays: the check and the deletion share the transaction.
    QString refusal;
    // The refusal text is carried out of the work in a variable: returning early from the lambda
    // counts as success for the transaction, so the result alone could not tell a refusal from a
    // deletion.
    const Result<> deleted = runInTransaction([&](FbTransaction& tra) {
        const TQuarKKTCollection users = kktstore::registersOfBase(tra, prodBaseID);
        if (!users.isEmpty()) {
            refusal = kktstore::baseInUseMessage(users);
            return;  // nothing was changed; the transaction commits empty
        }
        FbStatement st(tra, u"DELETE FROM PROD_BASE_LIST WHERE PBL_ID = :ID"_s);
        st.bind(u"ID", prodBaseID).execute();
    });
    // A database failure goes before the refusal. For a base with two registers the work sets the
    // refusal, the empty transaction commits, deleted is a success, and the caller gets the
    // refusal as the failure.
    if (deleted && !refusal.isEmpty())
        return Failure(refusal);
    return deleted;
}

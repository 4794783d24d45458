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

std::optional<TQuarKKT> TDBHelper::GetKkt(int kktID)
{
    std::optional<TQuarKKT> result;
    if (!isConnected())
        return result;
    FindKkt(kktID, result);
    return result;
}

bool TDBHelper::FindKkt(int kktID, std::optional<TQuarKKT>& kkt)
{
    kkt.reset();
    return runReadOnly([&](FbTransaction& tra) { kkt = kktstore::findKkt(tra, kktID); });
}

QString TDBHelper::GetKktBaseVer(int kktID)
{
    const auto kkt = GetKkt(kktID);
    return kkt ? kkt->KktBaseVer : QString();
}

bool TDBHelper::GetKktList(TQuarKKTCollection& kktList)
{
    return runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, kktSelect + u" ORDER BY K.KL_ID"_s);
        st.execute();
        while (st.fetch())
            kktList.Add(kktstore::readKkt(st));
    });
}

bool TDBHelper::InsertKKT(TQuarKKT* kkt)
{
    if (!kkt) {  // the transaction checks the connection
        m_errorMessage = u"KKT not assigned"_s;
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) { kktstore::insertKkt(tra, *kkt); });
}

bool TDBHelper::UpdateKKT(const TQuarKKT* kkt)
{
    if (!kkt) {  // the transaction checks the connection
        m_errorMessage = u"KKT not assigned"_s;
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) { kktstore::updateKkt(tra, *kkt); });
}

bool TDBHelper::DeleteKKT(int kktID)
{
    return runInTransaction([&](FbTransaction& tra) {
        FbStatement st(tra, u"DELETE FROM KKT_LIST WHERE KL_ID = :ID"_s);
        st.bind(u"ID", kktID).execute();
    });
}

TProdBaseCollection TDBHelper::GetProdBaseList()
{
    TProdBaseCollection list;
    GetProdBaseList(list);
    return list;
}

bool TDBHelper::GetProdBaseList(TProdBaseCollection& list)
{
    list = TProdBaseCollection();
    return runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT PBL_ID, PBL_NAME, PBL_BASE_VER FROM PROD_BASE_LIST ORDER BY PBL_ID"_s);
        st.execute();
        while (st.fetch())
            list.Add(TProdBase{st.getInt(u"PBL_ID"), st.getString(u"PBL_NAME"), st.getString(u"PBL_BASE_VER")});
    });
}

bool TDBHelper::GetProdBaseListWithUse(std::vector<TProdBaseUse>& list)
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
            row.KktCount = int(st.getInt64(u"KKT_COUNT"));
            list.push_back(row);
        }
    });
}

std::optional<int> TDBHelper::GetProdBaseCount()
{
    std::optional<int> count;
    runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT COUNT(*) AS CNT FROM PROD_BASE_LIST"_s);
        st.execute();
        if (st.fetch())
            count = int(st.getInt64(u"CNT"));
        st.close();
    });
    return count;
}

std::optional<TProdBase> TDBHelper::GetProdBase(int id)
{
    std::optional<TProdBase> result;
    if (!isConnected())
        return result;
    FindProdBase(id, result);
    return result;
}

bool TDBHelper::FindProdBase(int baseID, std::optional<TProdBase>& base)
{
    base.reset();
    return runReadOnly([&](FbTransaction& tra) { base = kktstore::findProdBase(tra, baseID); });
}

QString TDBHelper::GetProdBaseVer(int baseID)
{
    const auto base = GetProdBase(baseID);
    return base ? base->BaseVer : QString();
}

std::optional<int> TDBHelper::GetProdBaseKKtCount(int baseID)
{
    std::optional<int> count;
    runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT COUNT(*) AS CNT FROM KKT_LIST WHERE KL_BASE_ID = :ID"_s);
        st.bind(u"ID", baseID).execute();
        if (st.fetch())
            count = int(st.getInt64(u"CNT"));
        st.close();
    });
    return count;
}

bool TDBHelper::GetProdBaseKKtList(int baseID, TQuarKKTCollection& list)
{
    list = TQuarKKTCollection();
    return runReadOnly([&](FbTransaction& tra) { list = kktstore::registersOfBase(tra, baseID); });
}

bool TDBHelper::ProdBaseIsUsed(int baseID, bool& used)
{
    used = false;
    return runReadOnly([&](FbTransaction& tra) { used = kktstore::baseIsUsed(tra, baseID); });
}

bool TDBHelper::InsertProdBase(TProdBase* prodBase)
{
    if (!prodBase) {  // the transaction checks the connection
        m_errorMessage = u"ProdBase not assigned"_s;
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) { kktstore::insertProdBase(tra, *prodBase); });
}

bool TDBHelper::UpdateProdBase(const TProdBase* prodBase)
{
    if (!prodBase) {  // the transaction checks the connection
        m_errorMessage = u"ProdBase not assigned"_s;
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) { kktstore::updateProdBase(tra, *prodBase); });
}

bool TDBHelper::DeleteProdBase(int prodBaseID)
{
    // A base that a register uses stays: the check and the deletion share the transaction.
    QString refusal;
    const bool ok = runInTransaction([&](FbTransaction& tra) {
        const TQuarKKTCollection users = kktstore::registersOfBase(tra, prodBaseID);
        if (!users.isEmpty()) {
            refusal = kktstore::baseInUseMessage(users);
            return;  // nothing was changed; the transaction commits empty
        }
        FbStatement st(tra, u"DELETE FROM PROD_BASE_LIST WHERE PBL_ID = :ID"_s);
        st.bind(u"ID", prodBaseID).execute();
    });
    if (ok && !refusal.isEmpty()) {
        m_errorMessage = refusal;
        return false;
    }
    return ok;
}

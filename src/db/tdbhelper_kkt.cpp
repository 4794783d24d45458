// Register directory (KKT_LIST) and product bases (PROD_BASE_LIST).
#include "db/fberror.h"
#include "db/fbstatement.h"
#include "db/fbtransaction.h"
#include "db/tdbhelper.h"

using namespace Qt::StringLiterals;
using namespace vestrola::db;

namespace {

// Register rows always come with the name of their base (empty when the base is missing).
const QString kktSelect =
    u"SELECT K.*, B.PBL_NAME FROM KKT_LIST K LEFT OUTER JOIN PROD_BASE_LIST B ON B.PBL_ID = K.KL_BASE_ID"_s;

// Needs a statement built on kktSelect and standing on a fetched row. Columns are read by name, so
// their order in K.* does not matter. A new stored field has to be added here, in bindKkt, and in
// the texts of both InsertKKT and UpdateKKT.
TQuarKKT readKkt(const FbStatement& st)
{
    TQuarKKT k;
    k.ID = st.getInt(u"KL_ID");
    k.Name = st.getString(u"KL_NAME");
    k.Model = st.getInt(u"KL_MODEL");
    k.FactoryNum = st.getString(u"KL_FACTORY_NUM");
    k.PortNum = st.getInt(u"KL_PORT_NUM");
    k.PortType = st.getString(u"KL_PORT_TYPE");
    k.InterfaceType = st.getInt(u"KL_INTERFACE");
    k.InputFileName = st.getString(u"KL_INPUT_FN");
    k.InputFileDialog = st.getBool(u"KL_INPUT_FD");
    k.OutputFileName = st.getString(u"KL_OUTPUT_FN");
    k.OutputFileDialog = st.getBool(u"KL_OUTPUT_FD");
    k.KktBaseVer = st.getString(u"KL_BASE_VER");
    k.IPAddr = st.getString(u"KL_IP_ADDR");
    k.UserName = st.getString(u"KL_USER_NAME");
    k.UserPass = st.getString(u"KL_USER_PASS");
    k.FtpKktID = st.getString(u"KL_FTP_KKT_ID");
    k.ExtFtp = st.getBool(u"KL_EXT_FTP");
    k.SamNum = st.getString(u"KL_SAM_NUM");
    k.FtpFileType = st.getInt(u"KL_FTP_FILE_TYPE");
    k.BaseID = st.getInt(u"KL_BASE_ID");
    // Comes from the joined PROD_BASE_LIST, so it is for display and bindKkt has no counterpart;
    // the link that gets stored is BaseID.
    k.BaseName = st.getString(u"PBL_NAME");
    return k;
}

// The 19 stored columns (all but KL_ID); texts are cut to their widths by the statement.
void bindKkt(FbStatement& st, const TQuarKKT& k)
{
    // Shared by the insert and the update, so both SQL texts must contain these parameter names.
    // The key is left out because the insert receives it from the database and the update binds it
    // separately.
    st.bind(u"NAME", k.Name)
        .bind(u"MODEL", k.Model)
        .bind(u"FACTORY_NUM", k.FactoryNum)
        .bind(u"PORT_NUM", k.PortNum)
        .bind(u"PORT_TYPE", k.PortType)
        .bind(u"INTERFACE", k.InterfaceType)
        .bind(u"INPUT_FN", k.InputFileName)
        .bind(u"INPUT_FD", k.InputFileDialog)
        .bind(u"OUTPUT_FN", k.OutputFileName)
        .bind(u"OUTPUT_FD", k.OutputFileDialog)
        .bind(u"BASE_VER", k.KktBaseVer)
        .bind(u"IP_ADDR", k.IPAddr)
        .bind(u"USER_NAME", k.UserName)
        .bind(u"USER_PASS", k.UserPass)
        .bind(u"FTP_KKT_ID", k.FtpKktID)
        .bind(u"EXT_FTP", k.ExtFtp)
        .bind(u"SAM_NUM", k.SamNum)
        .bind(u"FTP_FILE_TYPE", k.FtpFileType)
        .bind(u"BASE_ID", k.BaseID);
}

// Works with a SELECT that returns these three columns, as GetProdBaseList and GetProdBase do.
TProdBase readBase(const FbStatement& st)
{
    TProdBase b;
    b.ID = st.getInt(u"PBL_ID");
    b.Name = st.getString(u"PBL_NAME");
    b.BaseVer = st.getString(u"PBL_BASE_VER");
    return b;
}

}  // namespace

// nullopt covers an unknown ID, a closed connection and a failed read alike.
std::optional<TQuarKKT> TDBHelper::GetKkt(int kktID)
{
    std::optional<TQuarKKT> result;
    // Returns before runReadOnly, so a closed connection leaves ErrorMessage() as it was.
    if (!isConnected())
        return result;
    // The returned bool is not needed: if the read fails before a row is copied, result is still
    // empty.
    runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, kktSelect + u" WHERE K.KL_ID = :ID"_s);
        st.bind(u"ID", kktID).execute();
        if (st.fetch())
            result = readKkt(st);
    });
    return result;
}

// An empty string can mean that the register was not found or that its version is empty; GetKkt
// separates the two.
QString TDBHelper::GetKktBaseVer(int kktID)
{
    const auto kkt = GetKkt(kktID);
    return kkt ? kkt->KktBaseVer : QString();
}

// Rows are added while they are fetched, so after a failure part way the list may already hold
// some of them.
bool TDBHelper::GetKktList(TQuarKKTCollection& kktList)
{
    return runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, kktSelect + u" ORDER BY K.KL_ID"_s);
        st.execute();
        while (st.fetch())
            kktList.Add(readKkt(st));
    });
}

bool TDBHelper::InsertKKT(TQuarKKT* kkt)
{
    // Tested ahead of the pointer, so with both wrong the caller sees the connection message.
    if (!isConnected()) {
        m_errorMessage = notConnectedMessage();
        return false;
    }
    // Must come before the lambda, which dereferences kkt without a further test.
    if (!kkt) {
        m_errorMessage = u"KKT not assigned"_s;
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) {
        FbStatement st(tra,
                       u"INSERT INTO KKT_LIST (KL_NAME, KL_MODEL, KL_FACTORY_NUM, KL_PORT_NUM, KL_PORT_TYPE, "
                       u"KL_INTERFACE, KL_INPUT_FN, KL_INPUT_FD, KL_OUTPUT_FN, KL_OUTPUT_FD, KL_BASE_VER, "
                       u"KL_IP_ADDR, KL_USER_NAME, KL_USER_PASS, KL_FTP_KKT_ID, KL_EXT_FTP, KL_SAM_NUM, "
                       u"KL_FTP_FILE_TYPE, KL_BASE_ID) VALUES (:NAME, :MODEL, :FACTORY_NUM, :PORT_NUM, "
                       u":PORT_TYPE, :INTERFACE, :INPUT_FN, :INPUT_FD, :OUTPUT_FN, :OUTPUT_FD, :BASE_VER, "
                       u":IP_ADDR, :USER_NAME, :USER_PASS, :FTP_KKT_ID, :EXT_FTP, :SAM_NUM, :FTP_FILE_TYPE, "
                       u":BASE_ID) RETURNING KL_ID"_s);
        bindKkt(st, *kkt);
        st.execute();
        // RETURNING delivers its single row with the execute, so no fetch comes first, unlike in
        // the SELECTs of this class. Whatever ID the caller had set is not sent and is overwritten
        // here.
        kkt->ID = st.getInt(u"KL_ID");
    });
}

// Writes the complete record, not just changed fields, so the caller should start from a register
// that was read in full; a field left at its default replaces the stored value.
bool TDBHelper::UpdateKKT(const TQuarKKT* kkt)
{
    if (!isConnected()) {
        m_errorMessage = notConnectedMessage();
        return false;
    }
    if (!kkt) {
        m_errorMessage = u"KKT not assigned"_s;
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) {
        FbStatement st(tra,
                       u"UPDATE KKT_LIST SET KL_NAME = :NAME, KL_MODEL = :MODEL, KL_FACTORY_NUM = :FACTORY_NUM, "
                       u"KL_PORT_NUM = :PORT_NUM, KL_PORT_TYPE = :PORT_TYPE, KL_INTERFACE = :INTERFACE, "
                       u"KL_INPUT_FN = :INPUT_FN, KL_INPUT_FD = :INPUT_FD, KL_OUTPUT_FN = :OUTPUT_FN, "
                       u"KL_OUTPUT_FD = :OUTPUT_FD, KL_BASE_VER = :BASE_VER, KL_IP_ADDR = :IP_ADDR, "
                       u"KL_USER_NAME = :USER_NAME, KL_USER_PASS = :USER_PASS, KL_FTP_KKT_ID = :FTP_KKT_ID, "
                       u"KL_EXT_FTP = :EXT_FTP, KL_SAM_NUM = :SAM_NUM, KL_FTP_FILE_TYPE = :FTP_FILE_TYPE, "
                       u"KL_BASE_ID = :BASE_ID WHERE KL_ID = :ID"_s);
        bindKkt(st, *kkt);
        // Used in the WHERE clause alone. An ID that matches no row changes nothing and is not an
        // error.
        st.bind(u"ID", kkt->ID);
        st.execute();
    });
}

// Has no connection test of its own because runInTransaction reports that case. Deleting an
// unknown ID is not an error.
bool TDBHelper::DeleteKKT(int kktID)
{
    return runInTransaction([&](FbTransaction& tra) {
        FbStatement st(tra, u"DELETE FROM KKT_LIST WHERE KL_ID = :ID"_s);
        st.bind(u"ID", kktID).execute();
    });
}

// Sorted by ID. An empty list can also be the result of a failed read, which shows in
// ErrorMessage().
TProdBaseCollection TDBHelper::GetProdBaseList()
{
    TProdBaseCollection list;
    runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT PBL_ID, PBL_NAME, PBL_BASE_VER FROM PROD_BASE_LIST ORDER BY PBL_ID"_s);
        st.execute();
        while (st.fetch())
            list.Add(readBase(st));
    });
    return list;
}

int TDBHelper::GetProdBaseCount()
{
    // COUNT(*) returns one row even for an empty table, so the starting 0 survives just when the
    // read fails or the count really is 0.
    int count = 0;
    runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT COUNT(*) AS CNT FROM PROD_BASE_LIST"_s);
        st.execute();
        if (st.fetch())
            count = st.getInt(u"CNT");
    });
    return count;
}

// Same pattern as GetKkt: without a connection it returns nullopt before runReadOnly is called.
std::optional<TProdBase> TDBHelper::GetProdBase(int id)
{
    std::optional<TProdBase> result;
    if (!isConnected())
        return result;
    runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT PBL_ID, PBL_NAME, PBL_BASE_VER FROM PROD_BASE_LIST WHERE PBL_ID = :ID"_s);
        st.bind(u"ID", id).execute();
        if (st.fetch())
            result = readBase(st);
    });
    return result;
}

// Goes through GetProdBase, so an unknown base and a base with an empty version look the same to
// the caller.
QString TDBHelper::GetProdBaseVer(int baseID)
{
    const auto base = GetProdBase(baseID);
    return base ? base->BaseVer : QString();
}

// Counts by the reference stored in KKT_LIST and does not look at whether PROD_BASE_LIST has such
// a base.
int TDBHelper::GetProdBaseKKtCount(int baseID)
{
    int count = 0;
    runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT COUNT(*) AS CNT FROM KKT_LIST WHERE KL_BASE_ID = :ID"_s);
        st.bind(u"ID", baseID).execute();
        if (st.fetch())
            count = st.getInt(u"CNT");
    });
    return count;
}

TQuarKKTCollection TDBHelper::GetProdBaseKKtList(int baseID)
{
    TQuarKKTCollection list;
    runReadOnly([&](FbTransaction& tra) {
        // Must start from kktSelect, because readKkt also reads PBL_NAME. The filter is the one
        // GetProdBaseKKtCount uses, so the list and the count cover the same registers.
        FbStatement st(tra, kktSelect + u" WHERE K.KL_BASE_ID = :ID ORDER BY K.KL_ID"_s);
        st.bind(u"ID", baseID).execute();
        while (st.fetch())
            list.Add(readKkt(st));
    });
    return list;
}

bool TDBHelper::ProdBaseIsUsed(int baseID)
{
    bool used = false;
    runReadOnly([&](FbTransaction& tra) {
        // FIRST 1 lets the server stop at the first register found, which is enough for a yes or
        // no answer.
        FbStatement st(tra, u"SELECT FIRST 1 KL_ID FROM KKT_LIST WHERE KL_BASE_ID = :ID"_s);
        st.bind(u"ID", baseID).execute();
        // The presence of a row is the whole answer, and its value is not read. If the read fails,
        // used stays false.
        used = st.fetch();
    });
    return used;
}

bool TDBHelper::InsertProdBase(TProdBase* prodBase)
{
    if (!isConnected()) {
        m_errorMessage = notConnectedMessage();
        return false;
    }
    if (!prodBase) {
        m_errorMessage = u"ProdBase not assigned"_s;
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) {
        // An ID of 0 asks for a new number. Another value is inserted as given and does not
        // advance the generator.
        if (prodBase->ID == 0) {
            // RDB$DATABASE holds exactly one row, so this yields one number: a generator standing
            // at 4 moves to 5 and returns 5. Generators work outside transactions, so a
            // rolled-back insert leaves a gap in the numbering.
            FbStatement gen(tra, u"SELECT GEN_ID(GEN_PROD_BASE_LIST_ID, 1) AS ID FROM RDB$DATABASE"_s);
            gen.execute();
            gen.fetch();
            prodBase->ID = gen.getInt(u"ID");
        }
        FbStatement st(tra, u"INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME, PBL_BASE_VER) VALUES (:ID, :NAME, :VER)"_s);
        // The ID is listed explicitly, so no RETURNING is needed as in InsertKKT.
        st.bind(u"ID", prodBase->ID).bind(u"NAME", prodBase->Name).bind(u"VER", prodBase->BaseVer).execute();
    });
}

// Changes the name and version of the row whose ID matches; the ID itself cannot be changed this
// way.
bool TDBHelper::UpdateProdBase(const TProdBase* prodBase)
{
    if (!isConnected()) {
        m_errorMessage = notConnectedMessage();
        return false;
    }
    if (!prodBase) {
        m_errorMessage = u"ProdBase not assigned"_s;
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) {
        FbStatement st(tra, u"UPDATE PROD_BASE_LIST SET PBL_NAME = :NAME, PBL_BASE_VER = :VER WHERE PBL_ID = :ID"_s);
        st.bind(u"ID", prodBase->ID).bind(u"NAME", prodBase->Name).bind(u"VER", prodBase->BaseVer).execute();
    });
}

// Does not look for registers that refer to the base; a caller can ask ProdBaseIsUsed beforehand.
// The outer join in kktSelect still lists a register whose base is gone, with an empty base name.
bool TDBHelper::DeleteProdBase(int prodBaseID)
{
    return runInTransaction([&](FbTransaction& tra) {
        FbStatement st(tra, u"DELETE FROM PROD_BASE_LIST WHERE PBL_ID = :ID"_s);
        st.bind(u"ID", prodBaseID).execute();
    });
}

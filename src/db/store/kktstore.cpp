// Register and product-base rows inside the caller's transaction.
#include "db/store/kktstore.h"

#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/productsql.h"
#include "util/commonhelper.h"

using namespace Qt::StringLiterals;

namespace vestrola::db::kktstore {

namespace {

// Register rows always come with the name of their base (empty when the base is missing).
const QString kktSelect =
    u"SELECT K.*, B.PBL_NAME FROM KKT_LIST K LEFT OUTER JOIN PROD_BASE_LIST B ON B.PBL_ID = K.KL_BASE_ID"_s;

// The 19 stored columns (all but KL_ID).
void bindKkt(FbStatement& st, const TQuarKKT& k)
{
    // insertKkt() and updateKkt() share these parameter names, so both SQL texts must contain each
    // of them. A new column needs a change here, in both texts and in readKkt(). The identity is
    // left to updateKkt(), because the INSERT has no such parameter.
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

// Reads by column name from the current row, so the caller must have fetched one.
TProdBase readBase(const FbStatement& st)
{
    TProdBase b;
    b.ID = st.getInt(u"PBL_ID");
    b.Name = st.getString(u"PBL_NAME");
    b.BaseVer = st.getString(u"PBL_BASE_VER");
    return b;
}

// The text must have :BASE_ID as its only parameter, since nothing else is bound.
void executeForBase(FbTransaction& tra, const char16_t* text, int baseID)
{
    FbStatement st(tra, QString::fromUtf16(text));
    st.bind(u"BASE_ID", baseID).execute();
}

}  // namespace

// Columns are found by name, so the order behind K.* does not matter, but the query must also
// supply PBL_NAME, as kktSelect does through its join. BaseName is for reading only: bindKkt()
// does not store it.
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
    k.BaseName = st.getString(u"PBL_NAME");
    return k;
}

std::optional<TQuarKKT> findKkt(FbTransaction& tra, int kktID)
{
    FbStatement st(tra, kktSelect + u" WHERE K.KL_ID = :ID"_s);
    st.bind(u"ID", kktID).execute();
    if (!st.fetch())
        return std::nullopt;
    TQuarKKT k = readKkt(st);
    // At most one row is expected and the end of the cursor was not reached, so it is closed
    // explicitly, after the row has been copied into k.
    st.close();
    return k;
}

// An identity already in kkt is ignored: KL_ID is not among the inserted columns, and the value
// that comes back replaces it.
void insertKkt(FbTransaction& tra, TQuarKKT& kkt)
{
    FbStatement st(tra,
                   u"INSERT INTO KKT_LIST (KL_NAME, KL_MODEL, KL_FACTORY_NUM, KL_PORT_NUM, KL_PORT_TYPE, "
                   u"KL_INTERFACE, KL_INPUT_FN, KL_INPUT_FD, KL_OUTPUT_FN, KL_OUTPUT_FD, KL_BASE_VER, "
                   u"KL_IP_ADDR, KL_USER_NAME, KL_USER_PASS, KL_FTP_KKT_ID, KL_EXT_FTP, KL_SAM_NUM, "
                   u"KL_FTP_FILE_TYPE, KL_BASE_ID) VALUES (:NAME, :MODEL, :FACTORY_NUM, :PORT_NUM, "
                   u":PORT_TYPE, :INTERFACE, :INPUT_FN, :INPUT_FD, :OUTPUT_FN, :OUTPUT_FD, :BASE_VER, "
                   u":IP_ADDR, :USER_NAME, :USER_PASS, :FTP_KKT_ID, :EXT_FTP, :SAM_NUM, :FTP_FILE_TYPE, "
                   u":BASE_ID) RETURNING KL_ID"_s);
    bindKkt(st, kkt);
    st.execute();
    // RETURNING gives its single row with the execution itself, so it is read without a fetch().
    kkt.ID = st.getInt(u"KL_ID");
}

// Writes all the columns of bindKkt(), not just changed ones, so kkt must be a complete record,
// such as one from findKkt() with some fields edited. An identity that is not in the table matches
// no row, which SQL does not treat as an error.
void updateKkt(FbTransaction& tra, const TQuarKKT& kkt)
{
    FbStatement st(tra,
                   u"UPDATE KKT_LIST SET KL_NAME = :NAME, KL_MODEL = :MODEL, KL_FACTORY_NUM = :FACTORY_NUM, "
                   u"KL_PORT_NUM = :PORT_NUM, KL_PORT_TYPE = :PORT_TYPE, KL_INTERFACE = :INTERFACE, "
                   u"KL_INPUT_FN = :INPUT_FN, KL_INPUT_FD = :INPUT_FD, KL_OUTPUT_FN = :OUTPUT_FN, "
                   u"KL_OUTPUT_FD = :OUTPUT_FD, KL_BASE_VER = :BASE_VER, KL_IP_ADDR = :IP_ADDR, "
                   u"KL_USER_NAME = :USER_NAME, KL_USER_PASS = :USER_PASS, KL_FTP_KKT_ID = :FTP_KKT_ID, "
                   u"KL_EXT_FTP = :EXT_FTP, KL_SAM_NUM = :SAM_NUM, KL_FTP_FILE_TYPE = :FTP_FILE_TYPE, "
                   u"KL_BASE_ID = :BASE_ID WHERE KL_ID = :ID"_s);
    bindKkt(st, kkt);
    st.bind(u"ID", kkt.ID);
    st.execute();
}

// Gives nullopt when the base does not exist; a server failure is thrown instead, so the two cases
// stay apart.
std::optional<TProdBase> findProdBase(FbTransaction& tra, int baseID)
{
    FbStatement st(tra, u"SELECT PBL_ID, PBL_NAME, PBL_BASE_VER FROM PROD_BASE_LIST WHERE PBL_ID = :ID"_s);
    st.bind(u"ID", baseID).execute();
    if (!st.fetch())
        return std::nullopt;
    TProdBase b = readBase(st);
    st.close();
    return b;
}

void insertProdBase(FbTransaction& tra, TProdBase& base)
{
    // An identity other than 0 is stored as given: 7 stays 7 and the generator is not moved.
    // Generators work outside transactions, so a rollback after the draw leaves a gap in the
    // numbers, and base.ID keeps the drawn value even if the INSERT throws.
    if (base.ID == 0) {
        FbStatement gen(tra, u"SELECT GEN_ID(GEN_PROD_BASE_LIST_ID, 1) AS ID FROM RDB$DATABASE"_s);
        gen.execute();
        // RDB$DATABASE holds exactly one row, so the query yields one value.
        gen.fetch();
        base.ID = gen.getInt(u"ID");
        gen.close();
    }
    FbStatement st(tra, u"INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME, PBL_BASE_VER) VALUES (:ID, :NAME, :VER)"_s);
    st.bind(u"ID", base.ID).bind(u"NAME", base.Name).bind(u"VER", base.BaseVer).execute();
}

// Changes only the row of the base. When the version crosses the marking border, the products must
// be converted separately with convertMarking() in the same transaction.
void updateProdBase(FbTransaction& tra, const TProdBase& base)
{
    FbStatement st(tra, u"UPDATE PROD_BASE_LIST SET PBL_NAME = :NAME, PBL_BASE_VER = :VER WHERE PBL_ID = :ID"_s);
    st.bind(u"ID", base.ID).bind(u"NAME", base.Name).bind(u"VER", base.BaseVer).execute();
}

TQuarKKTCollection registersOfBase(FbTransaction& tra, int baseID)
{
    TQuarKKTCollection list;
    FbStatement st(tra, kktSelect + u" WHERE K.KL_BASE_ID = :ID ORDER BY K.KL_ID"_s);
    st.bind(u"ID", baseID).execute();
    // The loop reads to the end of the cursor, so no close() follows; a base without registers
    // gives an empty collection.
    while (st.fetch())
        list.Add(readKkt(st));
    return list;
}

bool baseIsUsed(FbTransaction& tra, int baseID)
{
    // One row answers the question, so FIRST 1 spares the server the rest; registersOfBase() is
    // for when the registers themselves are needed.
    FbStatement st(tra, u"SELECT FIRST 1 KL_ID FROM KKT_LIST WHERE KL_BASE_ID = :ID"_s);
    st.bind(u"ID", baseID).execute();
    const bool used = st.fetch();
    // A failed fetch() has already reached the end; only a found row leaves the cursor open.
    if (used)
        st.close();
    return used;
}

MarkingConversion markingConversion(const QString& fromVer, const QString& toVer)
{
    const QStringList& known = BaseVersionList();
    if (!known.contains(fromVer) || !known.contains(toVer))
        return MarkingConversion::None;
    // Versions are compared as numbers, and "0.4" itself belongs to the newer side. Between known
    // versions, a move from below 0.4 to 0.4 gives MarkingToSubjectType, and the way back gives
    // SubjectTypeToMarking.
    const qint64 border = TCommonHelper::VerToInt(u"0.4");
    const bool wasNew = TCommonHelper::VerToInt(fromVer) >= border;
    const bool isNew = TCommonHelper::VerToInt(toVer) >= border;
    // Both versions on one side of the border, or equal, flag marked goods the same way.
    if (wasNew == isNew)
        return MarkingConversion::None;
    return isNew ? MarkingConversion::MarkingToSubjectType : MarkingConversion::SubjectTypeToMarking;
}

void convertMarking(FbTransaction& tra, int baseID, MarkingConversion conversion)
{
    switch (conversion) {
        case MarkingConversion::None:
            // None is accepted, so the result of markingConversion() can be passed on without a
            // test.
            return;
        case MarkingConversion::MarkingToSubjectType:
            executeForBase(tra, productsql::markingToPpr, baseID);
            return;
        case MarkingConversion::SubjectTypeToMarking:
            // This direction takes three statements, run in this order. If one throws, the rest
            // are skipped, and the caller has to roll back so that the base is not left half
            // converted.
            executeForBase(tra, productsql::pprToMarkingSet, baseID);
            executeForBase(tra, productsql::pprToMarkingClear, baseID);
            executeForBase(tra, productsql::pprToMarkingType, baseID);
            return;
    }
}

// Runs no query: the caller passes the registers, for instance from registersOfBase(). An empty
// collection would leave the heading with no names under it.
QString baseInUseMessage(const TQuarKKTCollection& users)
{
    QString text = u"Удаление невозможно.\r\n\r\nДанная база товаров используется в ККТ:\r\n\r\n"_s;
    for (const TQuarKKT& k : users) {
        text += kktDisplayName(k) + u"\r\n"_s;
    }
    return text;
}

}  // namespace vestrola::db::kktstore

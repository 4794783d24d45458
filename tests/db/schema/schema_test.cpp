/*
 * Creates databases through TDBHelper and inspects them from outside, by catalogue queries and
 * plain SQL on the helper's own connection. Each test names its own database, so none depends on
 * rows another has left. The first test pins the complete layout of a new file; the others cover
 * reconnecting, the label procedure, a file from a newer program and restarting generators. The
 * version number ties them together: 19 is expected after creation and after a second connect, and
 * 20 stands for a file that is too new, so a schema change has to move these literals along with
 * the layout table.
 */
#include "db/schema/schema.h"
#include "db/dbtestutil.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "resultcheck.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::freshDbPath;
using vestrola::test::newConnectedDb;

namespace {

// Returns the first column of the first row as an int. The column is looked up by the name the
// statement itself reports, so COUNT(*) and GEN_ID need no alias. The 64-bit value is narrowed,
// which suits the small counts and generator values read here.
int scalar(FbConnection& c, const QString& sql)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra, sql);
    st.execute();
    EXPECT_TRUE(st.fetch());
    return int(st.getInt64(st.columnName(0)));
}

}  // namespace

TEST(Schema, NewFileGetsTheCurrentSchema)
{
    auto db = newConnectedDb(u"fresh"_s);
    ASSERT_TRUE(db->isConnected());
    FbConnection& c = db->connection();
    EXPECT_EQ(db->schemaVersion(), 19);
    EXPECT_EQ(db->GetDefaultCharSetName(), u"UTF8"_s);
    EXPECT_TRUE(c.forcedWrites());

    // Physical column order of every table.
    const struct {
        const char16_t* table;
        // Names are separated by one space, in the order tableColumns returns them. They are
        // compared as one joined string, so a missing, extra or swapped column fails alike.
        // Adjacent literals are concatenated, so every piece but the last needs its trailing
        // space.
        const char16_t* columns;
    } tables[] = {
        {u"BASE_VER", u"VERSION"},
        {u"CONFIG", u"CFG_ID CFG_SECTION CFG_PARAM CFG_VALUE"},
        {u"KKT_LIST",
         u"KL_ID KL_NAME KL_MODEL KL_FACTORY_NUM KL_PORT_NUM KL_INTERFACE KL_INPUT_FN KL_INPUT_FD KL_OUTPUT_FN "
         u"KL_OUTPUT_FD KL_BASE_VER KL_IP_ADDR KL_USER_NAME KL_USER_PASS KL_FTP_KKT_ID KL_PORT_TYPE KL_EXT_FTP "
         u"KL_SAM_NUM KL_FTP_FILE_TYPE KL_BASE_ID"},
        {u"PROD_BASE_LIST", u"PBL_ID PBL_NAME PBL_BASE_VER"},
        {u"PRODUCTS",
         u"PROD_BASE_ID PROD_ID PROD_MARKED PROD_CODE PROD_BARCODE PROD_NAME PROD_PRICE PROD_SECTION PROD_TYPE_CODE "
         u"PROD_UNDIVIDED PROD_TAX_SYSTEM PROD_TAX_CODE PROD_AGENT PROD_MARKING PROD_TAX_VALUE PROD_EXCIZE_VALUE "
         u"PROD_CUSTOMS_DECLARATION PROD_COUNTRY_OF_ORIGIN PROD_UNIT_UZ PROD_CMTR_INN_UZ PROD_UNIT_OF_MEASURE "
         u"PROD_PARTS_COUNT PROD_PART_PRICE PROD_UNIT_KZ PROD_ICPU_UZ PROD_PACK_CODE_UZ PROD_PACK_NAME_UZ "
         u"PROD_CHECK_DT_UZ PROD_BLOCKED PROD_ALC PROD_DMDK"},
        {u"PACK_NAMES_UZ", u"PNU_CODE PNU_NAME"},
        {u"SHIFTS",
         u"SH_ID SH_KKT_ID SH_KKT_REG_NUM SH_KKT_NUM SH_OWNER_INN SH_FFD_VER SH_SALES_VER SH_KKT_PROG_DATE "
         u"SH_SHIFT_NUM SH_FN_NUM SH_OPEN_FD_NUM SH_OPEN_FISCAL_SIGN SH_OPEN_DATE_TIME SH_OPEN_CASHIER_NAME "
         u"SH_OPEN_CASHIER_INN SH_CLOSE_FD_NUM SH_CLOSE_FISCAL_SIGN SH_CLOSE_DATE_TIME SH_CLOSE_CASHIER_NAME "
         u"SH_CLOSE_CASHIER_INN"},
        {u"CHECKS",
         u"CH_ID CH_SHIFT_ID CH_ANNULLED CH_FD_NUM CH_FISCAL_SIGN CH_DATE_TIME CH_CHECK_NUM CH_CHECK_TYPE "
         u"CH_TAX_SYSTEM CH_ADD_PROPS CH_SEND_CHECK_TO CH_BUYER_NAME CH_BUYER_INN CH_CORR_TYPE "
         u"CH_CORR_CAUSE_DOC_DATE CH_CORR_CAUSE_DOC_NUM CH_TOTAL_SUM CH_CASH_SUM CH_ECASH_SUM CH_PREPAY_SUM "
         u"CH_CREDIT_SUM CH_CONSID_SUM"},
        {u"SALES",
         u"SL_ID SL_CH_ID SL_PROD_CODE SL_PROD_NAME SL_QTY SL_MEASURE_UNIT SL_SECTION SL_TAX_CODE SL_PRICE "
         u"SL_PROD_TYPE_CODE SL_PAYMENT_FORM_CODE SL_TAX_SUM SL_SUM SL_EXCISE_AMOUNT SL_CUSTOM_DECL "
         u"SL_COUNTRY_OF_ORIGIN SL_IA_ID_FOIV SL_IA_DOC_DATE SL_IA_DOC_NUM SL_IA_VALUE SL_MCINFO_GOODS_ID "
         u"SL_MCINFO_TYPE SL_MCINFO_CRC SL_MCINFO_CRW SL_MCINFO_PART_NUM SL_MCINFO_PART_DENOM SL_UIN_DMDK"},
    };
    // Filled from the same array as the column checks, so a table added there is also expected in
    // the list of tables.
    QStringList expectedTables;
    for (const auto& t : tables) {
        const QString table = QString::fromUtf16(t.table);
        SCOPED_TRACE(table.toStdString());
        expectedTables.append(table);
        EXPECT_EQ(schema::tableColumns(c, table).join(u' '), QString::fromUtf16(t.columns));
    }
    // Both lists are sorted because the array follows no alphabetical order. Comparing whole lists
    // also catches a table that exists but is not described above.
    QStringList actualTables = schema::userTables(c);
    actualTables.sort();
    expectedTables.sort();
    EXPECT_EQ(actualTables, expectedTables);

    EXPECT_EQ(schema::columnDomain(c, u"PRODUCTS"_s, u"PROD_NAME"_s), u"D_STR_250"_s);
    EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM PROD_BASE_LIST"_s), 0);
    // GEN_ID with a step of 0 reads the generator without advancing it, and RDB$DATABASE is
    // Firebird's one-row system table. The value 0 shows that creating the file drew no base
    // identity.
    EXPECT_EQ(scalar(c, u"SELECT GEN_ID(GEN_PROD_BASE_LIST_ID, 0) FROM RDB$DATABASE"_s), 0);
    EXPECT_TRUE(schema::procedureExists(c, u"SPC_REP_REPEAT_PRODUCT"_s));
    for (const char16_t* trigger :
         {u"CONFIG_BI0", u"KKT_LIST_BI0", u"KKT_LIST_BD1", u"PROD_BASE_LIST_BI0", u"PROD_BASE_LIST_BD0",
          u"PRODUCTS_BI0", u"SHIFTS_BI0", u"SHIFTS_BD0", u"CHECKS_BI0", u"CHECKS_BD0", u"SALES_BI0"}) {
        SCOPED_TRACE(QString::fromUtf16(trigger).toStdString());
        EXPECT_TRUE(schema::triggerExists(c, QString::fromUtf16(trigger)));
    }
    // A near miss of KKT_LIST_BD1 from the list above. It also shows that triggerExists does not
    // answer true to whatever name it gets.
    EXPECT_FALSE(schema::triggerExists(c, u"KKT_LIST_BD0"_s));
    // A failed read becomes an empty list, which then fails the comparison below.
    QStringList gens = db->GetGeneratorNames().value_or(QStringList());
    gens.sort();
    // Sorting goes by character code, where 'U' comes before '_'. That is why GEN_PRODUCTS_ID
    // precedes GEN_PROD_BASE_LIST_ID; a new name must be placed by the same rule.
    EXPECT_EQ(gens, (QStringList{u"GEN_CHECKS_ID"_s, u"GEN_CONFIG_ID"_s, u"GEN_KKT_LIST_ID"_s, u"GEN_PRODUCTS_ID"_s,
                                 u"GEN_PROD_BASE_LIST_ID"_s, u"GEN_SALES_ID"_s, u"GEN_SHIFTS_ID"_s}));
    EXPECT_TRUE(schema::indexExists(c, u"PRODUCTS"_s, u"PRODUCTS_IDX1"_s));
    EXPECT_TRUE(schema::indexExists(c, u"SHIFTS"_s, u"SHIFTS_IDX10"_s));
}

TEST(Schema, ConnectingAgainChangesNothing)
{
    auto db = newConnectedDb(u"again"_s);
    const QString path = db->databasePath();
    int notified = 0;
    // Set after the first connect has finished, so the counter sees notifications of the second
    // DBConnect alone.
    db->OnDBUpdate = [&](const QString&, int, int) { ++notified; };
    ASSERT_TRUE(succeeded(db->DBConnect(path)));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(db->schemaVersion(), 19);
}

TEST(Schema, LabelProcedurePassesLongNames)
{
    auto db = newConnectedDb(u"label"_s);
    FbConnection& c = db->connection();
    // 240 Cyrillic letters and 10 digits make 250 characters but 490 bytes in UTF-8, so a limit
    // counted in bytes would show. The distinct digits at the end make a cut tail visible.
    const QString longName = QString(240, u'Я') + u"0123456789"_s;
    {
        FbTransaction tra(c);
        FbStatement ins(tra,
                        u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_NAME, PROD_PRICE) "
                        u"VALUES (1, 5, :NAME, :PRICE) RETURNING PROD_ID"_s);
        ins.bind(u"NAME", longName).bind(u"PRICE", *Currency::parse(u"12.34")).execute();
        // The RETURNING value is read straight after execute, without a fetch.
        const int id = ins.getInt(u"PROD_ID");
        // Committed before the reading transaction starts, so that the new row is visible to it.
        tra.commit();

        FbTransaction read(c, FbTransaction::ReadOnly);
        FbStatement rep(read, u"SELECT PROD_NAME, PROD_PRICE, PROD_BASE_ID FROM SPC_REP_REPEAT_PRODUCT(:ID, :N)"_s);
        const struct {
            int count;
            // The procedure repeats the product once per requested copy: 3 gives three rows, while
            // 0 and -1 give none and no error.
            int rows;
        } cases[] = {{3, 3}, {0, 0}, {-1, 0}};
        for (const auto& k : cases) {
            SCOPED_TRACE(k.count);
            // One statement serves all the cases: it is bound and executed again after the loop
            // below has fetched the previous result to its end.
            rep.bind(u"ID", id).bind(u"N", k.count).execute();
            int rows = 0;
            while (rep.fetch()) {
                ++rows;
                EXPECT_EQ(rep.getString(u"PROD_NAME"), longName);
                EXPECT_EQ(rep.getCurrency(u"PROD_PRICE"), *Currency::parse(u"12.34"));
                EXPECT_EQ(rep.getInt(u"PROD_BASE_ID"), 1);
            }
            EXPECT_EQ(rows, k.rows);
        }
    }
}

TEST(Schema, NewerFileIsRefusedWithTheVersionMessage)
{
    auto db = newConnectedDb(u"v20"_s);
    const QString path = db->databasePath();
    // Raised by hand to one above the current version. The helper then disconnects, and a second
    // helper has to find the number in the file itself.
    db->connection().executeDdl(u"UPDATE BASE_VER SET VERSION = 20"_s);
    db->disconnect();
    TDBHelper other;
    const auto outcome = other.DBConnect(path);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              u"Файл базы данных имеет версию 20. Для работы с этим файлом необходимо обновление программы."_s);
    // A refused file must not leave the helper half connected.
    EXPECT_FALSE(other.isConnected());
}

TEST(Schema, GeneratorsRestartOnlyByTheirCatalogueName)
{
    auto db = newConnectedDb(u"gens"_s);
    // The name is given in lower case and still finds the generator. It is set to 10, so the next
    // insert draws 11.
    ASSERT_TRUE(succeeded(db->SetGeneratorValue(u"gen_kkt_list_id"_s, 10)));
    TQuarKKT k;
    k.Name = u"Касса"_s;
    ASSERT_TRUE(db->InsertKKT(&k));
    EXPECT_EQ(k.ID, 11);
    // The text begins with a real generator name, but as a whole it matches none, so the call must
    // fail and not run it as SQL.
    EXPECT_FALSE(db->SetGeneratorValue(u"GEN_KKT_LIST_ID RESTART WITH 0; --"_s, 1));
    const auto outcome2 = db->SetGeneratorValue(u"NO_SUCH_GEN"_s, 1);
    EXPECT_FALSE(outcome2);
    EXPECT_EQ(outcome2.error(), u"Генератор NO_SUCH_GEN не найден"_s);
}

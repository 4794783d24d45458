/*
 * Holds the current database schema as data (tables, columns, indexes, triggers, domains) and the
 * functions that turn that data into Firebird DDL. The upgrade steps call ensureTable() and
 * addStepColumns(), which pick out of the data what belongs to one step, so an old file grows in
 * the same order as it once did. After the last step the same data serves as a yardstick: walk()
 * compares it with the system catalogue and, on request, builds what is absent. Builders look for
 * an object before creating it, or use CREATE OR ALTER, so they can run again on a half-built
 * file. Order matters throughout: domains come before tables, tables before the triggers that name
 * them, and rights after the objects they cover.
 */
#include "db/schema/schemacatalog.h"

#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/schema/schema.h"
#include "db/schema/schemarights.h"
#include "util/faultpoint.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace vestrola::db::schema {

namespace {

// All names that reach SQL text below are constants of this file.

std::vector<TableDef> makeTables()
{
    // The initialisers are positional. A table gives name, step, columns, generator, identity
    // column, identity trigger, indexes and cascades; a column gives name, type, fill and step.
    // The step of a column decides who creates it: if it equals the table's step it comes with
    // CREATE TABLE, otherwise addStepColumns() adds it when that step runs. A new column therefore
    // needs the number of a new step, or files already past its step get it only from the final
    // completion.
    std::vector<TableDef> t;
    // A table without an identity leaves generator, identity column and trigger empty, and the
    // isEmpty() tests below then skip them.
    t.push_back({u"BASE_VER"_s, 0, {{u"VERSION"_s, u"D_INT"_s, {}, 0}}, {}, {}, {}, {}, {}});
    t.push_back(
        {u"CONFIG"_s,
         1,
         {{u"CFG_ID"_s, u"D_ID"_s, {}, 1},
          {u"CFG_SECTION"_s, u"D_STR_80"_s, {}, 1},
          {u"CFG_PARAM"_s, u"D_STR_80"_s, {}, 1},
          {u"CFG_VALUE"_s, u"D_STR_250"_s, {}, 1}},
         u"GEN_CONFIG_ID"_s,
         u"CFG_ID"_s,
         u"CONFIG_BI0"_s,
         {{u"CONFIG_IDX1"_s, u"CFG_ID"_s}, {u"CONFIG_IDX2"_s, u"CFG_SECTION"_s}, {u"CONFIG_IDX3"_s, u"CFG_PARAM"_s}},
         {}});
    // This is the shape of PRODUCTS at the end of the ladder, not at step 1. Step 1 creates the
    // table with DDL of its own, where the first column is PROD_KKT_ID and the name has 80
    // characters; step 14 renames that column and step 15 widens the name. Hence PROD_BASE_ID and
    // D_STR_250 stand here with step 1. Fill values are SQL text and go into rows that existed
    // before the column: PROD_TAX_VALUE becomes -1 there, while columns with an empty fill stay
    // NULL.
    t.push_back({u"PRODUCTS"_s,
                 1,
                 {{u"PROD_BASE_ID"_s, u"D_ID"_s, {}, 1},
                  {u"PROD_ID"_s, u"D_ID"_s, {}, 1},
                  {u"PROD_MARKED"_s, u"D_BOOLEAN"_s, {}, 1},
                  {u"PROD_CODE"_s, u"D_INT"_s, {}, 1},
                  {u"PROD_BARCODE"_s, u"VARCHAR(250)"_s, {}, 1},
                  {u"PROD_NAME"_s, u"D_STR_250"_s, {}, 1},
                  {u"PROD_PRICE"_s, u"D_MONEY"_s, {}, 1},
                  {u"PROD_SECTION"_s, u"D_INT"_s, {}, 1},
                  {u"PROD_TYPE_CODE"_s, u"D_INT"_s, {}, 1},
                  {u"PROD_UNDIVIDED"_s, u"D_BOOLEAN"_s, {}, 1},
                  {u"PROD_TAX_SYSTEM"_s, u"D_INT"_s, {}, 1},
                  {u"PROD_TAX_CODE"_s, u"D_INT"_s, {}, 1},
                  {u"PROD_AGENT"_s, u"D_INT"_s, {}, 1},
                  {u"PROD_MARKING"_s, u"D_BOOLEAN"_s, u"0"_s, 2},
                  {u"PROD_TAX_VALUE"_s, u"D_MONEY"_s, u"-1"_s, 3},
                  {u"PROD_EXCIZE_VALUE"_s, u"D_MONEY"_s, u"0"_s, 3},
                  {u"PROD_CUSTOMS_DECLARATION"_s, u"D_STR_80"_s, {}, 6},
                  {u"PROD_COUNTRY_OF_ORIGIN"_s, u"D_STR_25"_s, {}, 6},
                  {u"PROD_UNIT_UZ"_s, u"D_INT"_s, u"0"_s, 8},
                  {u"PROD_CMTR_INN_UZ"_s, u"D_STR_25"_s, u"''"_s, 8},
                  {u"PROD_UNIT_OF_MEASURE"_s, u"D_INT"_s, u"0"_s, 9},
                  {u"PROD_PARTS_COUNT"_s, u"D_INT"_s, u"0"_s, 9},
                  {u"PROD_PART_PRICE"_s, u"D_MONEY"_s, u"0"_s, 9},
                  {u"PROD_UNIT_KZ"_s, u"D_INT"_s, u"796"_s, 10},
                  {u"PROD_ICPU_UZ"_s, u"D_STR_25"_s, {}, 11},
                  {u"PROD_PACK_CODE_UZ"_s, u"NUMERIC(18,0)"_s, u"0"_s, 11},
                  {u"PROD_PACK_NAME_UZ"_s, u"D_STR_80"_s, {}, 11},
                  {u"PROD_CHECK_DT_UZ"_s, u"D_DATETIME"_s, {}, 11},
                  {u"PROD_BLOCKED"_s, u"D_BOOLEAN DEFAULT 0"_s, u"0"_s, 12},
                  {u"PROD_ALC"_s, u"D_BOOLEAN DEFAULT 0"_s, u"0"_s, 15},
                  {u"PROD_DMDK"_s, u"D_BOOLEAN DEFAULT 0"_s, u"0"_s, 17}},
                 u"GEN_PRODUCTS_ID"_s,
                 u"PROD_ID"_s,
                 u"PRODUCTS_BI0"_s,
                 {{u"PRODUCTS_IDX1"_s, u"PROD_BASE_ID"_s},
                  {u"PRODUCTS_IDX2"_s, u"PROD_ID"_s},
                  {u"PRODUCTS_IDX3"_s, u"PROD_MARKED"_s},
                  {u"PRODUCTS_IDX4"_s, u"PROD_CODE"_s},
                  {u"PRODUCTS_IDX5"_s, u"PROD_BARCODE"_s},
                  {u"PRODUCTS_IDX6"_s, u"PROD_NAME"_s}},
                 {}});
    // Text fills carry their own SQL quotes, as in 'COM'. KL_BASE_ID has no constant fill because
    // makeBasePerRegister() sets it register by register in step 14. The cascade has step 16,
    // later than the table's step 1, since SHIFTS does not exist before then; step16() takes it
    // with cascades.front(), so it has to stay the first entry.
    t.push_back({u"KKT_LIST"_s,
                 1,
                 {{u"KL_ID"_s, u"D_ID"_s, {}, 1},
                  {u"KL_NAME"_s, u"D_STR_80"_s, {}, 1},
                  {u"KL_MODEL"_s, u"D_INT"_s, {}, 1},
                  {u"KL_FACTORY_NUM"_s, u"D_STR_25"_s, {}, 1},
                  {u"KL_PORT_NUM"_s, u"D_INT"_s, {}, 1},
                  {u"KL_INTERFACE"_s, u"D_INT"_s, u"0"_s, 2},
                  {u"KL_INPUT_FN"_s, u"D_STR_250"_s, u"''"_s, 2},
                  {u"KL_INPUT_FD"_s, u"D_BOOLEAN"_s, u"1"_s, 2},
                  {u"KL_OUTPUT_FN"_s, u"D_STR_250"_s, u"''"_s, 2},
                  {u"KL_OUTPUT_FD"_s, u"D_BOOLEAN"_s, u"1"_s, 2},
                  {u"KL_BASE_VER"_s, u"D_STR_25"_s, u"''"_s, 2},
                  {u"KL_IP_ADDR"_s, u"D_STR_25"_s, u"''"_s, 3},
                  {u"KL_USER_NAME"_s, u"D_STR_80"_s, u"''"_s, 3},
                  {u"KL_USER_PASS"_s, u"D_STR_80"_s, u"''"_s, 3},
                  {u"KL_FTP_KKT_ID"_s, u"D_STR_25"_s, u"''"_s, 4},
                  {u"KL_PORT_TYPE"_s, u"D_STR_25"_s, u"'COM'"_s, 5},
                  {u"KL_EXT_FTP"_s, u"D_BOOLEAN"_s, u"0"_s, 7},
                  {u"KL_SAM_NUM"_s, u"D_STR_25"_s, {}, 7},
                  {u"KL_FTP_FILE_TYPE"_s, u"D_INT"_s, u"0"_s, 13},
                  {u"KL_BASE_ID"_s, u"D_INT"_s, {}, 14}},
                 u"GEN_KKT_LIST_ID"_s,
                 u"KL_ID"_s,
                 u"KKT_LIST_BI0"_s,
                 {{u"KKT_LIST_IDX1"_s, u"KL_ID"_s}},
                 {{u"KKT_LIST_BD1"_s, 1, u"SHIFTS"_s, u"SH_KKT_ID"_s, u"KL_ID"_s, 16}}});
    // Codes here come from outside a generator: there is no identity column, so an insert has to
    // supply PNU_CODE itself (D_NUM_14 allows NULL).
    t.push_back({u"PACK_NAMES_UZ"_s,
                 11,
                 {{u"PNU_CODE"_s, u"D_NUM_14"_s, {}, 11}, {u"PNU_NAME"_s, u"D_STR_80"_s, {}, 11}},
                 {},
                 {},
                 {},
                 {{u"PACK_NAMES_UZ_IDX1"_s, u"PNU_CODE"_s}},
                 {}});
    // Deleting a base deletes its products through PROD_BASE_LIST_BD0. This takes the place of the
    // old KKT_LIST_BD0, which deleted products along with their register and is dropped in step
    // 14.
    t.push_back({u"PROD_BASE_LIST"_s,
                 14,
                 {{u"PBL_ID"_s, u"D_ID"_s, {}, 14},
                  {u"PBL_NAME"_s, u"D_STR_80"_s, {}, 14},
                  {u"PBL_BASE_VER"_s, u"D_STR_25"_s, {}, 14}},
                 u"GEN_PROD_BASE_LIST_ID"_s,
                 u"PBL_ID"_s,
                 u"PROD_BASE_LIST_BI0"_s,
                 {{u"PROD_BASE_LIST_IDX1"_s, u"PBL_ID"_s}},
                 {{u"PROD_BASE_LIST_BD0"_s, 0, u"PRODUCTS"_s, u"PROD_BASE_ID"_s, u"PBL_ID"_s, 14}}});
    std::vector<ColumnDef> sales;
    // These columns share step 16 and have no fill, so the list holds just name and type, and the
    // loop below adds the rest.
    for (const auto& [name, type] :
         std::initializer_list<std::pair<const char16_t*, const char16_t*>>{{u"SL_ID", u"D_ID"},
                                                                            {u"SL_CH_ID", u"D_ID"},
                                                                            {u"SL_PROD_CODE", u"D_INT"},
                                                                            {u"SL_PROD_NAME", u"D_STR_250"},
                                                                            {u"SL_QTY", u"D_NUM_10_3"},
                                                                            {u"SL_MEASURE_UNIT", u"D_INT"},
                                                                            {u"SL_SECTION", u"D_INT"},
                                                                            {u"SL_TAX_CODE", u"D_INT"},
                                                                            {u"SL_PRICE", u"D_MONEY"},
                                                                            {u"SL_PROD_TYPE_CODE", u"D_INT"},
                                                                            {u"SL_PAYMENT_FORM_CODE", u"D_INT"},
                                                                            {u"SL_TAX_SUM", u"D_MONEY"},
                                                                            {u"SL_SUM", u"D_MONEY"},
                                                                            {u"SL_EXCISE_AMOUNT", u"D_MONEY"},
                                                                            {u"SL_CUSTOM_DECL", u"D_STR_80"},
                                                                            {u"SL_COUNTRY_OF_ORIGIN", u"D_STR_25"},
                                                                            {u"SL_IA_ID_FOIV", u"D_STR_25"},
                                                                            {u"SL_IA_DOC_DATE", u"D_DATETIME"},
                                                                            {u"SL_IA_DOC_NUM", u"D_STR_80"},
                                                                            {u"SL_IA_VALUE", u"D_STR_250"},
                                                                            {u"SL_MCINFO_GOODS_ID", u"D_STR_80"},
                                                                            {u"SL_MCINFO_TYPE", u"D_INT"},
                                                                            {u"SL_MCINFO_CRC", u"D_INT"},
                                                                            {u"SL_MCINFO_CRW", u"D_INT"},
                                                                            {u"SL_MCINFO_PART_NUM", u"D_INT"},
                                                                            {u"SL_MCINFO_PART_DENOM", u"D_INT"}})
        sales.push_back({QString::fromUtf16(name), QString::fromUtf16(type), {}, 16});
    // Kept out of the list above because of its step: a file that already has SALES from step 16
    // gets this column by ALTER TABLE in step 17.
    sales.push_back({u"SL_UIN_DMDK"_s, u"D_STR_25"_s, {}, 17});
    // The index names do not follow the table name. They are looked up by exact name, so renaming
    // one here would make existing files get a second index on the same column.
    t.push_back({u"SALES"_s,
                 16,
                 sales,
                 u"GEN_SALES_ID"_s,
                 u"SL_ID"_s,
                 u"SALES_BI0"_s,
                 {{u"PROD_SALES_IDX1"_s, u"SL_ID"_s},
                  {u"PROD_SALES_IDX2"_s, u"SL_CH_ID"_s},
                  {u"PROD_SALES_IDX3"_s, u"SL_PROD_CODE"_s}},
                 {}});
    std::vector<ColumnDef> checks;
    for (const auto& [name, type] :
         std::initializer_list<std::pair<const char16_t*, const char16_t*>>{{u"CH_ID", u"D_ID"},
                                                                            {u"CH_SHIFT_ID", u"D_ID"},
                                                                            {u"CH_ANNULLED", u"D_BOOLEAN"},
                                                                            {u"CH_FD_NUM", u"D_INT"},
                                                                            {u"CH_FISCAL_SIGN", u"D_STR_80"},
                                                                            {u"CH_DATE_TIME", u"D_DATETIME"},
                                                                            {u"CH_CHECK_NUM", u"D_INT"},
                                                                            {u"CH_CHECK_TYPE", u"D_INT"},
                                                                            {u"CH_TAX_SYSTEM", u"D_INT"},
                                                                            {u"CH_ADD_PROPS", u"D_STR_25"},
                                                                            {u"CH_SEND_CHECK_TO", u"D_STR_80"},
                                                                            {u"CH_BUYER_NAME", u"D_STR_80"},
                                                                            {u"CH_BUYER_INN", u"D_STR_25"},
                                                                            {u"CH_CORR_TYPE", u"D_INT"},
                                                                            {u"CH_CORR_CAUSE_DOC_DATE", u"D_DATETIME"},
                                                                            {u"CH_CORR_CAUSE_DOC_NUM", u"D_STR_80"},
                                                                            {u"CH_TOTAL_SUM", u"D_MONEY"},
                                                                            {u"CH_CASH_SUM", u"D_MONEY"},
                                                                            {u"CH_ECASH_SUM", u"D_MONEY"},
                                                                            {u"CH_PREPAY_SUM", u"D_MONEY"},
                                                                            {u"CH_CREDIT_SUM", u"D_MONEY"},
                                                                            {u"CH_CONSID_SUM", u"D_MONEY"}})
        checks.push_back({QString::fromUtf16(name), QString::fromUtf16(type), {}, 16});
    // Deleting a check takes its sales rows with it. The trigger searches SALES by SL_CH_ID, which
    // PROD_SALES_IDX2 covers.
    t.push_back({u"CHECKS"_s,
                 16,
                 checks,
                 u"GEN_CHECKS_ID"_s,
                 u"CH_ID"_s,
                 u"CHECKS_BI0"_s,
                 {{u"PROD_CHECKS_IDX1"_s, u"CH_ID"_s},
                  {u"PROD_CHECKS_IDX2"_s, u"CH_SHIFT_ID"_s},
                  {u"PROD_CHECKS_IDX3"_s, u"CH_FD_NUM"_s},
                  {u"PROD_CHECKS_IDX4"_s, u"CH_DATE_TIME"_s},
                  {u"PROD_CHECKS_IDX5"_s, u"CH_CHECK_NUM"_s}},
                 {{u"CHECKS_BD0"_s, 0, u"SALES"_s, u"SL_CH_ID"_s, u"CH_ID"_s, 16}}});
    std::vector<ColumnDef> shifts;
    for (const auto& [name, type] :
         std::initializer_list<std::pair<const char16_t*, const char16_t*>>{{u"SH_ID", u"D_ID"},
                                                                            {u"SH_KKT_ID", u"D_ID"},
                                                                            {u"SH_KKT_REG_NUM", u"D_STR_25"},
                                                                            {u"SH_KKT_NUM", u"D_STR_25"},
                                                                            {u"SH_OWNER_INN", u"D_STR_25"},
                                                                            {u"SH_FFD_VER", u"D_STR_25"},
                                                                            {u"SH_SALES_VER", u"D_STR_25"},
                                                                            {u"SH_KKT_PROG_DATE", u"D_DATETIME"},
                                                                            {u"SH_SHIFT_NUM", u"D_INT"},
                                                                            {u"SH_FN_NUM", u"D_STR_25"},
                                                                            {u"SH_OPEN_FD_NUM", u"D_INT"},
                                                                            {u"SH_OPEN_FISCAL_SIGN", u"D_STR_80"},
                                                                            {u"SH_OPEN_DATE_TIME", u"D_DATETIME"},
                                                                            {u"SH_OPEN_CASHIER_NAME", u"D_STR_80"},
                                                                            {u"SH_OPEN_CASHIER_INN", u"D_STR_25"},
                                                                            {u"SH_CLOSE_FD_NUM", u"D_INT"},
                                                                            {u"SH_CLOSE_FISCAL_SIGN", u"D_STR_80"},
                                                                            {u"SH_CLOSE_DATE_TIME", u"D_DATETIME"},
                                                                            {u"SH_CLOSE_CASHIER_NAME", u"D_STR_80"},
                                                                            {u"SH_CLOSE_CASHIER_INN", u"D_STR_25"}})
        shifts.push_back({QString::fromUtf16(name), QString::fromUtf16(type), {}, 16});
    // Middle link of the journal chain: deleting a register deletes its shifts, each shift its
    // checks, and each check its sales, one BEFORE DELETE trigger setting off the next.
    // SHIFTS_IDX2 and PROD_CHECKS_IDX2 cover the columns these deletes search by.
    t.push_back({u"SHIFTS"_s,
                 16,
                 shifts,
                 u"GEN_SHIFTS_ID"_s,
                 u"SH_ID"_s,
                 u"SHIFTS_BI0"_s,
                 {{u"SHIFTS_IDX1"_s, u"SH_ID"_s},
                  {u"SHIFTS_IDX2"_s, u"SH_KKT_ID"_s},
                  {u"SHIFTS_IDX3"_s, u"SH_KKT_REG_NUM"_s},
                  {u"SHIFTS_IDX4"_s, u"SH_KKT_NUM"_s},
                  {u"SHIFTS_IDX5"_s, u"SH_SHIFT_NUM"_s},
                  {u"SHIFTS_IDX6"_s, u"SH_FN_NUM"_s},
                  {u"SHIFTS_IDX7"_s, u"SH_OPEN_FD_NUM"_s},
                  {u"SHIFTS_IDX8"_s, u"SH_OPEN_DATE_TIME"_s},
                  {u"SHIFTS_IDX9"_s, u"SH_CLOSE_FD_NUM"_s},
                  {u"SHIFTS_IDX10"_s, u"SH_CLOSE_DATE_TIME"_s}},
                 {{u"SHIFTS_BD0"_s, 0, u"CHECKS"_s, u"CH_SHIFT_ID"_s, u"SH_ID"_s, 16}}});
    return t;
}

QStringList createColumns(const TableDef& def, bool all)
{
    // With `all` the result is the table as it stands today, otherwise its shape at the step that
    // creates it. For KKT_LIST that is 20 columns against 5 (KL_ID to KL_PORT_NUM). Each entry is
    // a piece of DDL such as "KL_ID D_ID".
    QStringList cols;
    for (const ColumnDef& col : def.columns)
        if (all || col.step == def.step)
            cols.append(col.name + u' ' + col.type);
    return cols;
}

void addColumn(FbConnection& c, const QString& table, const ColumnDef& col)
{
    // The column and its fill are two separate statements, so the test guards only the first. The
    // fill touches NULL rows alone and leaves values already stored as they are, which makes a
    // second run harmless to them.
    if (!columnExists(c, table, col.name)) {
        c.executeDdl(u"ALTER TABLE %1 ADD %2 %3"_s.arg(table, col.name, col.type));
        util::faultPoint("schema.column-added");
    }
    // Also after an interrupted step whose column came in but whose fill did not.
    if (!col.fill.isEmpty())
        c.executeDdl(u"UPDATE %1 SET %2 = %3 WHERE %2 IS NULL"_s.arg(table, col.name, col.fill));
}

// The catalogue of a file read at once: names of tables' columns, indexes, triggers, generators, procedures and
// domains.
struct Catalogue {
    // Names are kept trimmed and in the catalogue's upper case, and lookups are exact, so the
    // names in makeTables() and domainDefinitions() must be upper case as well.
    QSet<QString> tables;
    QSet<QString> columns;  // "TABLE.COLUMN"
    QSet<QString> indexes;  // "TABLE.INDEX"
    QSet<QString> triggers;
    QSet<QString> generators;
    QSet<QString> procedures;
    QSet<QString> domains;
    // Empty when PRODUCTS or its PROD_NAME column is absent.
    QString prodNameDomain;

    // Reads in bulk so that walk() can check the whole schema with a handful of queries instead of
    // one per object. The sets are a snapshot: they do not follow DDL that runs later.
    explicit Catalogue(FbConnection& c)
    {
        FbTransaction tra(c, FbTransaction::ReadOnly);
        // Each query must name its single result column N. The statement lives for one call, while
        // the transaction is shared by all of them.
        const auto read = [&tra](const QString& sql, QSet<QString>& into) {
            FbStatement st(tra, sql);
            st.execute();
            while (st.fetch())
                into.insert(st.getString(u"N").trimmed());
        };
        read(u"SELECT RDB$RELATION_NAME AS N FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"_s, tables);
        // Both parts are trimmed in SQL because padding before the dot would end up in the middle
        // of the key, where the trimmed() of the reader cannot reach it. The indexes below need
        // the same.
        read(
            u"SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) AS N FROM RDB$RELATION_FIELDS "
            u"WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"_s,
            columns);
        read(
            u"SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$INDEX_NAME) AS N FROM RDB$INDICES "
            u"WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"_s,
            indexes);
        read(u"SELECT RDB$TRIGGER_NAME AS N FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"_s, triggers);
        read(u"SELECT RDB$GENERATOR_NAME AS N FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"_s,
             generators);
        read(u"SELECT RDB$PROCEDURE_NAME AS N FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"_s,
             procedures);
        // No system flag filter here, so the set also holds the engine's own domains; it is only
        // asked for the names in domainDefinitions().
        read(u"SELECT RDB$FIELD_NAME AS N FROM RDB$FIELDS"_s, domains);
        FbStatement st(tra,
                       u"SELECT RDB$FIELD_SOURCE AS N FROM RDB$RELATION_FIELDS "
                       u"WHERE RDB$RELATION_NAME = 'PRODUCTS' AND RDB$FIELD_NAME = 'PROD_NAME'"_s);
        st.execute();
        if (st.fetch())
            prodNameDomain = st.getString(u"N").trimmed();
    }
};

// The missing objects, or with `repair` each one built as it is found.
QStringList walk(FbConnection& c, bool repair)
{
    // Works in two passes: first it lists what is absent, then, with `repair`, it builds. The
    // returned list is always the state before the repair, so a caller who wants to know whether
    // the repair succeeded has to call again without it, as upgrade() does.
    QStringList missing;
    {
        // The block keeps the snapshot away from the repair below, which asks the live catalogue
        // before each object because its own DDL changes the answer: creating a table, for
        // example, also settles its missing columns.
        const Catalogue cat(c);
        for (const QString& d : domainDefinitions()) {
            // The name is the first word of the definition: "D_STR_25 AS VARCHAR(25)" gives
            // D_STR_25.
            const QString name = d.section(u' ', 0, 0);
            if (!cat.domains.contains(name))
                missing.append(u"домен "_s + name);
        }
        for (const TableDef& t : currentTables()) {
            if (!cat.tables.contains(t.name)) {
                missing.append(u"таблица "_s + t.name);
                // A missing table is reported once; listing its columns, indexes and triggers too
                // would only lengthen the message.
                continue;
            }
            for (const ColumnDef& col : t.columns)
                if (!cat.columns.contains(t.name + u'.' + col.name))
                    missing.append(u"столбец "_s + t.name + u'.' + col.name);
            if (!t.generator.isEmpty() && !cat.generators.contains(t.generator))
                missing.append(u"генератор "_s + t.generator);
            if (!t.idTrigger.isEmpty() && !cat.triggers.contains(t.idTrigger))
                missing.append(u"триггер "_s + t.idTrigger);
            for (const IndexDef& i : t.indexes)
                if (!cat.indexes.contains(t.name + u'.' + i.name))
                    missing.append(u"индекс "_s + i.name);
            // The step of a cascade is not looked at, because the file is measured against the
            // finished schema.
            for (const CascadeDef& k : t.cascades)
                if (!cat.triggers.contains(k.name))
                    missing.append(u"триггер "_s + k.name);
        }
        // Reported only when the column exists with another domain. If the table or the column
        // itself is absent, the loop above has already said so.
        if (cat.tables.contains(u"PRODUCTS"_s) && cat.prodNameDomain != u"D_STR_250"_s &&
            cat.columns.contains(u"PRODUCTS.PROD_NAME"_s))
            missing.append(u"домен D_STR_250 столбца PRODUCTS.PROD_NAME"_s);
        // Only presence is tested. The width of the procedure's PROD_NAME is checked by upgrade()
        // before it comes here.
        if (!cat.procedures.contains(u"SPC_REP_REPEAT_PRODUCT"_s))
            missing.append(u"процедура SPC_REP_REPEAT_PRODUCT"_s);
    }
    missing.append(missingOperatorRights(c));
    // The code index is missing only where it can be built: repeated codes keep it off (codeIndexNotice()).
    const bool codeIndexDue = tableExists(c, u"PRODUCTS"_s) && !indexExists(c, u"PRODUCTS"_s, codeIndexName()) &&
                              tableExists(c, u"PROD_BASE_LIST"_s) && repeatedCodes(c, 1).isEmpty();
    // The tests run left to right, so repeatedCodes() is asked only when both tables are there and
    // the index is not.
    if (codeIndexDue)
        missing.append(u"индекс "_s + codeIndexName());
    // A complete file leaves here without any DDL, which is the usual case on connect.
    if (!repair || missing.isEmpty())
        return missing;
    // Domains are built first, since the column types below refer to them by name.
    const bool utf8 = defaultCharSet(c) == u"UTF8"_s;
    for (const QString& d : domainDefinitions())
        if (!domainExists(c, d.section(u' ', 0, 0)))
            c.executeDdl(domainDdl(d, utf8));
    for (const TableDef& t : currentTables()) {
        // A table built at this point gets its columns of all steps at once, so the column loop
        // after it finds nothing to add. An existing table goes through that loop and has its old
        // rows filled by addColumn().
        if (!tableExists(c, t.name))
            c.executeDdl(u"CREATE TABLE %1 (%2)"_s.arg(t.name, createColumns(t, true).join(u", "_s)));
        for (const ColumnDef& col : t.columns)
            if (!columnExists(c, t.name, col.name))
                addColumn(c, t.name, col);
        // Placed after the columns, as the start value is read from the identity column, and
        // before the trigger, whose body names the generator.
        if (!t.generator.isEmpty())
            ensureGenerator(c, t.generator, t.name, t.idColumn);
        for (const IndexDef& i : t.indexes)
            if (!indexExists(c, t.name, i.name))
                c.executeDdl(u"CREATE INDEX %1 ON %2 (%3)"_s.arg(i.name, t.name, i.column));
        if (!t.idTrigger.isEmpty() && !triggerExists(c, t.idTrigger))
            createIdTrigger(c, t.idTrigger, t.name, t.idColumn, t.generator);
    }
    // Cascades after every table, as they name other tables.
    for (const TableDef& t : currentTables())
        for (const CascadeDef& k : t.cascades)
            if (!triggerExists(c, k.name))
                createCascadeTrigger(c, k, t.name);
    // Tables and columns created above already have the wide domain; this reaches an older
    // PROD_NAME of 80 characters. It comes before the procedure, which selects from that column.
    if (columnDomain(c, u"PRODUCTS"_s, u"PROD_NAME"_s) != u"D_STR_250"_s)
        c.executeDdl(u"ALTER TABLE PRODUCTS ALTER COLUMN PROD_NAME TYPE D_STR_250"_s);
    // Unlike in the upgrade steps, an FbError is not swallowed here: it ends the repair and
    // reaches the caller of completeSchema().
    if (!procedureExists(c, u"SPC_REP_REPEAT_PRODUCT"_s))
        createRepeatProcedure(c, u"PROD_BASE_ID"_s, u"D_STR_250"_s);
    // The rights last, as they name every object above.
    ensureOperatorRights(c);
    ensureCodeIndex(c);
    return missing;
}

}  // namespace

const std::vector<TableDef>& currentTables()
{
    // Built at the first call and kept until the program ends, so references and pointers into the
    // list stay valid. It is shared by all connections and must not be changed.
    static const std::vector<TableDef> tables = makeTables();
    return tables;
}

const TableDef& tableDef(const QString& name)
{
    // An unknown name throws instead of giving an empty definition, so a misspelt name in a step
    // stops the upgrade before that step's version is written. The returned reference points into
    // the shared list.
    for (const TableDef& t : currentTables())
        if (t.name == name)
            return t;
    throw FbError(u"Неизвестная таблица схемы: "_s + name);
}

const QStringList& domainDefinitions()
{
    // Each entry is what follows CREATE DOMAIN, and its name must end at the first space, because
    // callers cut it off there. Step 0 creates these on a new file. On an existing file a domain
    // added to this list appears only in the completion after the last step, so an upgrade step
    // whose columns use a new domain has to create it first.
    static const QStringList domains = {
        u"D_BOOLEAN AS SMALLINT DEFAULT 0 CHECK (VALUE IN (0, 1))"_s,
        u"D_STR_25 AS VARCHAR(25)"_s,
        u"D_STR_80 AS VARCHAR(80)"_s,
        u"D_STR_250 AS VARCHAR(250)"_s,
        u"D_BARCODE AS NUMERIC(14,0)"_s,
        u"D_BIN_BLOB AS BLOB SUB_TYPE 0 SEGMENT SIZE 512"_s,
        u"D_DATE AS DATE"_s,
        u"D_TIME AS TIME"_s,
        u"D_DATETIME AS TIMESTAMP"_s,
        u"D_ID AS INTEGER NOT NULL"_s,
        u"D_INT AS INTEGER"_s,
        u"D_MONEY AS NUMERIC(15,2)"_s,
        u"D_NUM_10_3 AS NUMERIC(10,3)"_s,
        u"D_NUM_10_4 AS NUMERIC(10,4)"_s,
        u"D_NUM_14 AS NUMERIC(14,0)"_s,
        u"D_PERCENT AS NUMERIC(6,2)"_s,
    };
    return domains;
}

QString domainDdl(const QString& definition, bool utf8)
{
    // The collation UNICODE belongs to the UTF8 character set, so files with another one must not
    // name it. In a UTF8 file D_STR_25 becomes "CREATE DOMAIN D_STR_25 AS VARCHAR(25) COLLATE
    // UNICODE", while D_MONEY gets no clause, as only text can have a collation.
    const bool text = definition.contains(u"VARCHAR"_s);
    return u"CREATE DOMAIN "_s + definition + (text && utf8 ? u" COLLATE UNICODE"_s : QString());
}

void ensureGenerator(FbConnection& c, const QString& generator, const QString& table, const QString& idColumn)
{
    // An existing generator keeps its value; resetting it could hand out numbers that were already
    // used.
    if (generatorExists(c, generator))
        return;
    c.executeDdl(u"CREATE SEQUENCE %1"_s.arg(generator));
    // A table that already holds rows continues after its highest identity; an empty one starts at 0.
    qint64 top = 0;
    {
        FbTransaction tra(c, FbTransaction::ReadOnly);
        // MAX gives NULL on an empty table, which COALESCE turns into 0.
        FbStatement st(tra, u"SELECT COALESCE(MAX(%1), 0) AS TOP_ID FROM %2"_s.arg(idColumn, table));
        st.execute();
        if (st.fetch())
            top = st.getInt64(u"TOP_ID");
    }
    // The number is turned into text first because this form of arg() takes strings only.
    c.executeDdl(u"ALTER SEQUENCE %1 RESTART WITH %2"_s.arg(generator, QString::number(top)));
}

void createIdTrigger(FbConnection& c, const QString& trigger, const QString& table, const QString& idColumn,
                     const QString& generator)
{
    // An insert that brings its own ID keeps it; only NULL draws the next number. The trigger runs
    // before the NOT NULL check of D_ID, so inserts may leave the ID out. IDs given explicitly do
    // not move the generator, which is why makeBasePerRegister() moves it afterwards. Generator
    // values are not rolled back, so gaps in the IDs are normal.
    c.executeDdl(
        u"CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT POSITION 0 AS\n"
        u"BEGIN\n"
        u"  IF (NEW.%3 IS NULL) THEN\n"
        u"    NEW.%3 = GEN_ID(%4, 1);\n"
        u"END"_s.arg(trigger, table, idColumn, generator));
}

void createCascadeTrigger(FbConnection& c, const CascadeDef& def, const QString& table)
{
    // For KKT_LIST_BD1 the body reads DELETE FROM SHIFTS WHERE SH_KKT_ID = OLD.KL_ID. The engine
    // compiles the body when the trigger is created, so the child table has to exist by then;
    // step16() therefore makes SALES, CHECKS and SHIFTS in that order before the trigger on
    // KKT_LIST. A trigger of the same name is replaced.
    c.executeDdl(
        u"CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE BEFORE DELETE POSITION %3 AS\n"
        u"BEGIN\n"
        u"  DELETE FROM %4 WHERE %5 = OLD.%6;\n"
        u"END"_s.arg(def.name, table, QString::number(def.position), def.childTable, def.childColumn, def.keyColumn));
}

void ensureTable(FbConnection& c, const TableDef& def)
{
    // Creates the table in the shape of its own step; an existing table is not compared or widened
    // here. Everything after this test runs for existing tables too, so that a table left without
    // its index or trigger is completed.
    if (!tableExists(c, def.name)) {
        c.executeDdl(u"CREATE TABLE %1 (%2)"_s.arg(def.name, createColumns(def, false).join(u", "_s)));
        util::faultPoint("schema.table-created");
    }
    if (!def.generator.isEmpty())
        ensureGenerator(c, def.generator, def.name, def.idColumn);
    // Indexes carry no step and are all made at once, so an indexed column has to belong to the
    // table's own step. An index on a later column needs to be created by that later step.
    for (const IndexDef& i : def.indexes)
        if (!indexExists(c, def.name, i.name))
            c.executeDdl(u"CREATE INDEX %1 ON %2 (%3)"_s.arg(i.name, def.name, i.column));
    if (!def.idTrigger.isEmpty() && !triggerExists(c, def.idTrigger))
        createIdTrigger(c, def.idTrigger, def.name, def.idColumn, def.generator);
    // Cascades of a later step are left out because their child table may not exist yet: KKT_LIST
    // is made in step 1, but its cascade into SHIFTS belongs to step 16.
    for (const CascadeDef& k : def.cascades)
        if (k.step == def.step && !triggerExists(c, k.name))
            createCascadeTrigger(c, k, def.name);
}

void addStepColumns(FbConnection& c, int step)
{
    for (const TableDef& t : currentTables()) {
        // Tables born in this step get these columns from ensureTable(). Without the skip, step 14
        // would try to alter PROD_BASE_LIST, which it creates only after this call. In step 17 the
        // loop adds PROD_DMDK to PRODUCTS and SL_UIN_DMDK to SALES.
        if (t.step == step)
            continue;
        for (const ColumnDef& col : t.columns)
            if (col.step == step)
                addColumn(c, t.name, col);
    }
}

void createRepeatProcedure(FbConnection& c, const QString& baseColumn, const QString& nameDomain)
{
    // The base column is a parameter because step 5 runs while it is still called PROD_KKT_ID, and
    // from step 14 on it is PROD_BASE_ID. The other columns date from step 3 or earlier, so they
    // exist when step 5 first creates the procedure.
    const QString columns = baseColumn +
                            u", PROD_ID, PROD_MARKED, PROD_CODE, PROD_BARCODE, PROD_NAME, PROD_PRICE, PROD_SECTION, "
                            u"PROD_TYPE_CODE, PROD_UNDIVIDED, PROD_TAX_SYSTEM, PROD_TAX_CODE, PROD_AGENT, "
                            u"PROD_MARKING, PROD_TAX_VALUE, PROD_EXCIZE_VALUE"_s;
    QString into;
    // Gives ":PROD_BASE_ID, :PROD_ID, ..." in the order of the select list, since INTO assigns by
    // position. The split needs exactly a comma and one space between the names above.
    for (const QString& col : columns.split(u", "_s))
        into += (into.isEmpty() ? u":"_s : u", :"_s) + col;
    // Returns the row of one product I_REPEAT_COUNT times: each SUSPEND hands out the same values
    // again, so a count of 3 gives three equal rows, and NULL, zero or a negative count gives
    // none. A column added to the list above must also be declared under RETURNS. An existing
    // procedure is replaced, which is how step 15 widens its PROD_NAME.
    c.executeDdl(
        u"CREATE OR ALTER PROCEDURE SPC_REP_REPEAT_PRODUCT (I_PROD_ID INTEGER, I_REPEAT_COUNT INTEGER)\n"
        u"RETURNS (%1 D_INT, PROD_ID D_INT, PROD_MARKED D_BOOLEAN, PROD_CODE D_INT,\n"
        u"  PROD_BARCODE VARCHAR(250), PROD_NAME %2, PROD_PRICE D_MONEY, PROD_SECTION D_INT,\n"
        u"  PROD_TYPE_CODE D_INT, PROD_UNDIVIDED D_BOOLEAN, PROD_TAX_SYSTEM D_INT, PROD_TAX_CODE D_INT,\n"
        u"  PROD_AGENT D_INT, PROD_MARKING D_BOOLEAN, PROD_TAX_VALUE D_MONEY, PROD_EXCIZE_VALUE D_MONEY)\n"
        u"AS\n"
        u"  DECLARE VARIABLE I INTEGER;\n"
        u"BEGIN\n"
        u"  IF (I_REPEAT_COUNT IS NULL OR I_REPEAT_COUNT <= 0) THEN\n"
        u"    EXIT;\n"
        u"  FOR SELECT %3 FROM PRODUCTS WHERE PROD_ID = :I_PROD_ID\n"
        u"    INTO %4\n"
        u"  DO\n"
        u"  BEGIN\n"
        u"    I = 0;\n"
        u"    WHILE (I < I_REPEAT_COUNT) DO\n"
        u"    BEGIN\n"
        u"      SUSPEND;\n"
        u"      I = I + 1;\n"
        u"    END\n"
        u"  END\n"
        u"END"_s.arg(baseColumn, nameDomain, columns, into));
}

QStringList missingObjects(FbConnection& c)
{
    // Changes nothing in the file; an empty list means the schema is complete.
    return walk(c, false);
}

void completeSchema(FbConnection& c)
{
    // The list is dropped because it tells what was absent before the repair. The first DDL that
    // fails throws, and objects built up to then are found in place by the next attempt.
    walk(c, true);
}

QString incompleteSchemaMessage(const QStringList& missing)
{
    // The entries already carry their kind of object in Russian (table, column, index and so on)
    // from walk(), so they are only joined.
    return u"Структура файла базы данных неполна и не может быть восстановлена. Не найдены: "_s +
           missing.join(u", "_s) + u"."_s;
}

}  // namespace vestrola::db::schema

/*
 * Brings a Firebird database file to the current schema through numbered steps and answers
 * questions about its catalogue. upgrade reads the version in BASE_VER, runs each later step in
 * turn and writes the step's number after it, so a failed step leaves the number of the last
 * finished one. The steps look in the RDB$ tables before creating or altering most objects, which
 * lets a step meet a file where part of its work is already done. Later steps rely on the domains,
 * tables and columns of earlier ones, so their order is fixed.
 */
#include "db/schema.h"

#include "db/fbconnection.h"
#include "db/fberror.h"
#include "db/fbstatement.h"
#include "db/fbtransaction.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace vestrola::db::schema {

namespace {

// All names that reach SQL text below are constants of this file.

bool exists(FbConnection& c, const QString& sql, const QList<QPair<QString, QString>>& params)
{
    // Each question runs in a short read-only transaction of its own, which ends with this
    // function and so does not stay open during the DDL that follows. Names are compared exactly
    // and must be in upper case, as Firebird stores unquoted identifiers.
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra, sql);
    for (const auto& p : params)
        st.bind(p.first, p.second);
    st.execute();
    return st.fetch();
}

// Decides whether the text domains of step 0 may carry COLLATE UNICODE, a collation that belongs
// to UTF8.
bool isUtf8(FbConnection& c)
{
    return defaultCharSet(c) == u"UTF8"_s;
}

// Adds a column when it is missing, then fills the existing rows (when a fill is given).
void addColumn(FbConnection& c, const QString& table, const QString& column, const QString& type,
               const QString& fill = {})
{
    // A column that is already there returns before the fill, so values entered since are not
    // overwritten.
    if (columnExists(c, table, column))
        return;
    c.executeDdl(u"ALTER TABLE %1 ADD %2 %3"_s.arg(table, column, type));
    // The fill is SQL text put in as it stands: a text value must bring its own quotes, as 'COM'
    // does in step 5. Without a fill the existing rows hold null.
    if (!fill.isEmpty())
        c.executeDdl(u"UPDATE %1 SET %2 = %3"_s.arg(table, column, fill));
}

void createGenerator(FbConnection& c, const QString& name)
{
    if (!generatorExists(c, name))
        c.executeDdl(u"CREATE SEQUENCE %1"_s.arg(name));
    // The counter goes back to 0 even when the generator already existed. Call this only beside a
    // newly created table, as the steps do; on a filled table it would hand out used IDs again.
    c.executeDdl(u"ALTER SEQUENCE %1 RESTART WITH 0"_s.arg(name));
}

// The trigger fills the ID only when it is null. An insert that brings its own ID keeps it and
// does not move the generator, which is why makeBasePerRegister sets the generator itself
// afterwards.
void createIdTrigger(FbConnection& c, const QString& trigger, const QString& table, const QString& idColumn,
                     const QString& generator)
{
    c.executeDdl(
        u"CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT POSITION 0 AS\n"
        u"BEGIN\n"
        u"  IF (NEW.%3 IS NULL) THEN\n"
        u"    NEW.%3 = GEN_ID(%4, 1);\n"
        u"END"_s.arg(trigger, table, idColumn, generator));
}

// Deletes the child rows before their parent goes. The child table and column must already exist,
// since Firebird checks them when it compiles the trigger. The position orders the triggers of one
// table that fire on the same event.
void createCascadeTrigger(FbConnection& c, const QString& trigger, const QString& table, int position,
                          const QString& childTable, const QString& childColumn, const QString& keyColumn)
{
    c.executeDdl(
        u"CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE BEFORE DELETE POSITION %3 AS\n"
        u"BEGIN\n"
        u"  DELETE FROM %4 WHERE %5 = OLD.%6;\n"
        u"END"_s.arg(trigger, table, QString::number(position), childTable, childColumn, keyColumn));
}

void createIndexes(FbConnection& c, const QString& table, const QList<QPair<QString, QString>>& indexes)
{
    // An index is known by its name alone: one that exists is left as it is, even if it covers
    // another column. Step 14 therefore drops PRODUCTS_IDX1 before asking for it on the renamed
    // column.
    for (const auto& [name, column] : indexes)
        if (!indexExists(c, table, name))
            c.executeDdl(u"CREATE INDEX %1 ON %2 (%3)"_s.arg(name, table, column));
}

// The label procedure: returns one product's row as many times as asked. `baseColumn` is PROD_KKT_ID in the
// form made before product bases existed, PROD_BASE_ID afterwards; `nameDomain` the type of PROD_NAME.
void createRepeatProcedure(FbConnection& c, const QString& baseColumn, const QString& nameDomain)
{
    const QString columns = baseColumn +
                            u", PROD_ID, PROD_MARKED, PROD_CODE, PROD_BARCODE, PROD_NAME, PROD_PRICE, PROD_SECTION, "
                            u"PROD_TYPE_CODE, PROD_UNDIVIDED, PROD_TAX_SYSTEM, PROD_TAX_CODE, PROD_AGENT, "
                            u"PROD_MARKING, PROD_TAX_VALUE, PROD_EXCIZE_VALUE"_s;
    // Builds the INTO list from the same column text as the SELECT, so the two cannot differ in
    // order: "PROD_BASE_ID, PROD_ID" becomes ":PROD_BASE_ID, :PROD_ID".
    QString into;
    for (const QString& col : columns.split(u", "_s))
        into += (into.isEmpty() ? u":"_s : u", :"_s) + col;
    // Each SUSPEND gives out the current row once, so a count of 3 returns three equal rows. A
    // null, zero or negative count, or an unknown product ID, returns none. The four texts are put
    // in by a single arg call, which does not search inserted text for further % marks.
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

// The label procedure in its product-base form with the full 250 characters of PROD_NAME; files whose procedure
// still gives out 80 characters (or is missing) get it made again. A failure is swallowed: the file works
// without it.
void repairRepeatProcedure(FbConnection& c)
{
    // CREATE OR ALTER serves both cases, the missing procedure and the old one. The column must
    // already be called PROD_BASE_ID, so this fits only files that have passed step 14.
    try {
        createRepeatProcedure(c, u"PROD_BASE_ID"_s, u"D_STR_250"_s);
    } catch (const FbError&) {
    }
}

// Gives the domain of the procedure's PROD_NAME output, or an empty string when there is no such
// procedure. Both the empty string and the older D_STR_80 differ from D_STR_250, so upgrade treats
// them alike and makes the procedure again.
QString repeatProcedureNameDomain(FbConnection& c)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra,
                   u"SELECT RDB$FIELD_SOURCE AS SRC FROM RDB$PROCEDURE_PARAMETERS "
                   u"WHERE RDB$PROCEDURE_NAME = 'SPC_REP_REPEAT_PRODUCT' AND RDB$PARAMETER_NAME = 'PROD_NAME'"_s);
    st.execute();
    return st.fetch() ? st.getString(u"SRC") : QString();
}

void writeVersion(FbConnection& c, int version)
{
    // The update has no WHERE, since BASE_VER is meant to hold a single row. When it touches no
    // row the table is still empty, as right after step 0, and the row is inserted in the same
    // transaction.
    FbTransaction tra(c);
    FbStatement upd(tra, u"UPDATE BASE_VER SET VERSION = :VER"_s);
    upd.bind(u"VER", version);
    upd.execute();
    if (upd.affectedRows() == 0) {
        FbStatement ins(tra, u"INSERT INTO BASE_VER (VERSION) VALUES (:VER)"_s);
        ins.bind(u"VER", version);
        ins.execute();
    }
    tra.commit();
}

// Creates the domains that the later tables and columns are declared with, then the version table.
// BASE_VER comes second because its only column uses D_INT.
void step0(FbConnection& c)
{
    if (!domainExists(c, u"D_BOOLEAN"_s)) {
        // Files of the older single-byte character set get their texts without the Unicode collation.
        const QString coll = isUtf8(c) ? u" COLLATE UNICODE"_s : QString();
        const QStringList domains = {
            u"D_BOOLEAN AS SMALLINT DEFAULT 0 CHECK (VALUE IN (0, 1))"_s,
            u"D_STR_25 AS VARCHAR(25)"_s + coll,
            u"D_STR_80 AS VARCHAR(80)"_s + coll,
            u"D_STR_250 AS VARCHAR(250)"_s + coll,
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
        for (const QString& d : domains) {
            // The name is the text before the first space: "D_STR_25 AS VARCHAR(25)" gives
            // D_STR_25. Checking each name lets a file that has some of the domains receive only
            // the others.
            const QString name = d.section(u' ', 0, 0);
            if (!domainExists(c, name))
                c.executeDdl(u"CREATE DOMAIN "_s + d);
        }
    }
    if (!tableExists(c, u"BASE_VER"_s))
        c.executeDdl(u"CREATE TABLE BASE_VER (VERSION D_INT)"_s);
}

// Creates the settings, product and register tables, each with its generator, indexes and ID
// trigger. The whole group depends on the table being absent, so an existing table keeps its
// contents and its counter.
void step1(FbConnection& c)
{
    if (!tableExists(c, u"CONFIG"_s)) {
        c.executeDdl(
            u"CREATE TABLE CONFIG (CFG_ID D_ID, CFG_SECTION D_STR_80, CFG_PARAM D_STR_80, CFG_VALUE D_STR_250)"_s);
        createGenerator(c, u"GEN_CONFIG_ID"_s);
        createIndexes(c, u"CONFIG"_s,
                      {{u"CONFIG_IDX1"_s, u"CFG_ID"_s},
                       {u"CONFIG_IDX2"_s, u"CFG_SECTION"_s},
                       {u"CONFIG_IDX3"_s, u"CFG_PARAM"_s}});
        createIdTrigger(c, u"CONFIG_BI0"_s, u"CONFIG"_s, u"CFG_ID"_s, u"GEN_CONFIG_ID"_s);
    }
    if (!tableExists(c, u"PRODUCTS"_s)) {
        // These thirteen columns, followed by those that later steps add, give the order that
        // ProductColumn lists: Agent is number 12 and PROD_MARKING of step 2 is 13. A new product
        // column therefore belongs at the end of both.
        c.executeDdl(
            u"CREATE TABLE PRODUCTS (PROD_KKT_ID D_ID, PROD_ID D_ID, PROD_MARKED D_BOOLEAN, "
            u"PROD_CODE D_INT, PROD_BARCODE VARCHAR(250), PROD_NAME D_STR_80, PROD_PRICE D_MONEY, "
            u"PROD_SECTION D_INT, PROD_TYPE_CODE D_INT, PROD_UNDIVIDED D_BOOLEAN, PROD_TAX_SYSTEM D_INT, "
            u"PROD_TAX_CODE D_INT, PROD_AGENT D_INT)"_s);
        createGenerator(c, u"GEN_PRODUCTS_ID"_s);
        createIndexes(c, u"PRODUCTS"_s,
                      {{u"PRODUCTS_IDX1"_s, u"PROD_KKT_ID"_s},
                       {u"PRODUCTS_IDX2"_s, u"PROD_ID"_s},
                       {u"PRODUCTS_IDX3"_s, u"PROD_MARKED"_s},
                       {u"PRODUCTS_IDX4"_s, u"PROD_CODE"_s},
                       {u"PRODUCTS_IDX5"_s, u"PROD_BARCODE"_s},
                       {u"PRODUCTS_IDX6"_s, u"PROD_NAME"_s}});
        createIdTrigger(c, u"PRODUCTS_BI0"_s, u"PRODUCTS"_s, u"PROD_ID"_s, u"GEN_PRODUCTS_ID"_s);
    }
    if (!tableExists(c, u"KKT_LIST"_s)) {
        c.executeDdl(
            u"CREATE TABLE KKT_LIST (KL_ID D_ID, KL_NAME D_STR_80, KL_MODEL D_INT, "
            u"KL_FACTORY_NUM D_STR_25, KL_PORT_NUM D_INT)"_s);
        createGenerator(c, u"GEN_KKT_LIST_ID"_s);
        createIndexes(c, u"KKT_LIST"_s, {{u"KKT_LIST_IDX1"_s, u"KL_ID"_s}});
        createIdTrigger(c, u"KKT_LIST_BI0"_s, u"KKT_LIST"_s, u"KL_ID"_s, u"GEN_KKT_LIST_ID"_s);
        // KKT_LIST comes after PRODUCTS because this trigger deletes from PRODUCTS. Until step 14
        // a product belongs to a register and is deleted with it.
        createCascadeTrigger(c, u"KKT_LIST_BD0"_s, u"KKT_LIST"_s, 0, u"PRODUCTS"_s, u"PROD_KKT_ID"_s, u"KL_ID"_s);
    }
}

void step2(FbConnection& c)
{
    addColumn(c, u"PRODUCTS"_s, u"PROD_MARKING"_s, u"D_BOOLEAN"_s, u"0"_s);
    addColumn(c, u"KKT_LIST"_s, u"KL_INTERFACE"_s, u"D_INT"_s, u"0"_s);
    addColumn(c, u"KKT_LIST"_s, u"KL_INPUT_FN"_s, u"D_STR_250"_s, u"''"_s);
    // The 1 reaches only the rows already present; a row inserted later without this column gets
    // the default of D_BOOLEAN, which is 0.
    addColumn(c, u"KKT_LIST"_s, u"KL_INPUT_FD"_s, u"D_BOOLEAN"_s, u"1"_s);
    addColumn(c, u"KKT_LIST"_s, u"KL_OUTPUT_FN"_s, u"D_STR_250"_s, u"''"_s);
    addColumn(c, u"KKT_LIST"_s, u"KL_OUTPUT_FD"_s, u"D_BOOLEAN"_s, u"1"_s);
    addColumn(c, u"KKT_LIST"_s, u"KL_BASE_VER"_s, u"D_STR_25"_s, u"''"_s);
}

void step3(FbConnection& c)
{
    // Existing products get -1 here but 0 as excise. D_MONEY has no default, so later inserts must
    // give both values or they are null.
    addColumn(c, u"PRODUCTS"_s, u"PROD_TAX_VALUE"_s, u"D_MONEY"_s, u"-1"_s);
    addColumn(c, u"PRODUCTS"_s, u"PROD_EXCIZE_VALUE"_s, u"D_MONEY"_s, u"0"_s);
    addColumn(c, u"KKT_LIST"_s, u"KL_IP_ADDR"_s, u"D_STR_25"_s, u"''"_s);
    addColumn(c, u"KKT_LIST"_s, u"KL_USER_NAME"_s, u"D_STR_80"_s, u"''"_s);
    addColumn(c, u"KKT_LIST"_s, u"KL_USER_PASS"_s, u"D_STR_80"_s, u"''"_s);
}

void step4(FbConnection& c)
{
    addColumn(c, u"KKT_LIST"_s, u"KL_FTP_KKT_ID"_s, u"D_STR_25"_s, u"''"_s);
}

void step5(FbConnection& c)
{
    addColumn(c, u"KKT_LIST"_s, u"KL_PORT_TYPE"_s, u"D_STR_25"_s, u"'COM'"_s);
    // The procedure is made in its old form, since the column is still PROD_KKT_ID here. It also
    // reads PROD_MARKING, PROD_TAX_VALUE and PROD_EXCIZE_VALUE, so steps 2 and 3 must have run.
    if (!procedureExists(c, u"SPC_REP_REPEAT_PRODUCT"_s)) {
        try {
            createRepeatProcedure(c, u"PROD_KKT_ID"_s, u"D_STR_80"_s);
        } catch (const FbError&) {
            // The label procedure is optional: a file without it still works.
        }
    }
}

void step6(FbConnection& c)
{
    // No fill is given, so these two are null for products entered before this step and readers
    // must expect that.
    addColumn(c, u"PRODUCTS"_s, u"PROD_CUSTOMS_DECLARATION"_s, u"D_STR_80"_s);
    addColumn(c, u"PRODUCTS"_s, u"PROD_COUNTRY_OF_ORIGIN"_s, u"D_STR_25"_s);
}

void step7(FbConnection& c)
{
    addColumn(c, u"KKT_LIST"_s, u"KL_EXT_FTP"_s, u"D_BOOLEAN"_s, u"0"_s);
    addColumn(c, u"KKT_LIST"_s, u"KL_SAM_NUM"_s, u"D_STR_25"_s);
}

void step8(FbConnection& c)
{
    addColumn(c, u"PRODUCTS"_s, u"PROD_UNIT_UZ"_s, u"D_INT"_s, u"0"_s);
    addColumn(c, u"PRODUCTS"_s, u"PROD_CMTR_INN_UZ"_s, u"D_STR_25"_s, u"''"_s);
}

void step9(FbConnection& c)
{
    addColumn(c, u"PRODUCTS"_s, u"PROD_UNIT_OF_MEASURE"_s, u"D_INT"_s, u"0"_s);
    addColumn(c, u"PRODUCTS"_s, u"PROD_PARTS_COUNT"_s, u"D_INT"_s, u"0"_s);
    addColumn(c, u"PRODUCTS"_s, u"PROD_PART_PRICE"_s, u"D_MONEY"_s, u"0"_s);
}

void step10(FbConnection& c)
{
    addColumn(c, u"PRODUCTS"_s, u"PROD_UNIT_KZ"_s, u"D_INT"_s, u"796"_s);
}

void step11(FbConnection& c)
{
    addColumn(c, u"PRODUCTS"_s, u"PROD_ICPU_UZ"_s, u"D_STR_25"_s);
    // Declared as NUMERIC(18,0) without a domain, because the widest whole-number domain of step 0
    // holds 14 digits. The product store reads it as a 64-bit integer.
    addColumn(c, u"PRODUCTS"_s, u"PROD_PACK_CODE_UZ"_s, u"NUMERIC(18,0)"_s, u"0"_s);
    addColumn(c, u"PRODUCTS"_s, u"PROD_PACK_NAME_UZ"_s, u"D_STR_80"_s);
    addColumn(c, u"PRODUCTS"_s, u"PROD_CHECK_DT_UZ"_s, u"D_DATETIME"_s);
    if (!tableExists(c, u"PACK_NAMES_UZ"_s)) {
        // This table has no ID column, so it needs neither a generator nor an ID trigger; rows are
        // found through the index on the code.
        c.executeDdl(u"CREATE TABLE PACK_NAMES_UZ (PNU_CODE D_NUM_14, PNU_NAME D_STR_80)"_s);
        createIndexes(c, u"PACK_NAMES_UZ"_s, {{u"PACK_NAMES_UZ_IDX1"_s, u"PNU_CODE"_s}});
    }
}

void step12(FbConnection& c)
{
    // Default and fill serve different rows: the default applies to inserts from now on, while
    // rows already stored would read as null without the fill.
    addColumn(c, u"PRODUCTS"_s, u"PROD_BLOCKED"_s, u"D_BOOLEAN DEFAULT 0"_s, u"0"_s);
}

void step13(FbConnection& c)
{
    addColumn(c, u"KKT_LIST"_s, u"KL_FTP_FILE_TYPE"_s, u"D_INT"_s, u"0"_s);
}

// Every register gets a product base of its own, with the register's ID, so that the products that belonged to
// the register (PROD_KKT_ID, now PROD_BASE_ID) belong to that base.
void makeBasePerRegister(FbConnection& c)
{
    FbTransaction tra(c);
    FbStatement count(tra, u"SELECT COUNT(*) AS CNT FROM PROD_BASE_LIST"_s);
    count.execute();
    count.fetch();
    // Any existing base means the split was made before; the function leaves without writing, so
    // bases are not created twice and the generator stays as it is.
    if (count.getInt(u"CNT") > 0)
        return;
    count.close();

    struct Reg {
        int id;
        QString name;
        QString baseVer;
    };
    // All registers are read into memory first, because the loop below updates the same KKT_LIST
    // rows that the query reads.
    QList<Reg> regs;
    FbStatement sel(tra, u"SELECT KL_ID, KL_NAME, KL_BASE_VER FROM KKT_LIST ORDER BY KL_ID"_s);
    sel.execute();
    while (sel.fetch())
        regs.append({sel.getInt(u"KL_ID"), sel.getString(u"KL_NAME"), sel.getString(u"KL_BASE_VER")});

    FbStatement has(tra, u"SELECT 1 AS X FROM PROD_BASE_LIST WHERE PBL_ID = :ID"_s);
    FbStatement ins(tra, u"INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME, PBL_BASE_VER) VALUES (:ID, :NAME, :VER)"_s);
    FbStatement upd(tra, u"UPDATE KKT_LIST SET KL_BASE_ID = :BASE_ID WHERE KL_ID = :ID"_s);
    int lastId = 0;
    for (const Reg& r : regs) {
        // The index on KL_ID is not unique, so two registers may share an ID. The first creates
        // the base, and its update by KL_ID reaches both rows; the second finds the base and is
        // skipped. The cursor is closed each time so that the statement can run again.
        has.bind(u"ID", r.id).execute();
        const bool found = has.fetch();
        has.close();
        if (found)
            continue;
        ins.bind(u"ID", r.id).bind(u"NAME", u"База товаров ККТ \"%1\""_s.arg(r.name)).bind(u"VER", r.baseVer);
        ins.execute();
        upd.bind(u"BASE_ID", r.id).bind(u"ID", r.id);
        upd.execute();
        lastId = r.id;
    }
    tra.commit();
    // The bases got their IDs explicitly, so the generator has not moved. The registers were read
    // in order of ID, which makes the last new one the highest: registers 2 and 5 give bases 2 and
    // 5, and the generator is set to 5. Without registers it is set to 0.
    c.executeDdl(u"ALTER SEQUENCE GEN_PROD_BASE_LIST_ID RESTART WITH %1"_s.arg(lastId));
}

// Moves products from registers to product bases. The procedure, the index and the trigger that
// use PROD_KKT_ID are dropped first, because Firebird refuses to rename a column that procedures
// or triggers depend on. After the rename they are made again around PROD_BASE_ID.
void step14(FbConnection& c)
{
    if (procedureExists(c, u"SPC_REP_REPEAT_PRODUCT"_s))
        c.executeDdl(u"DROP PROCEDURE SPC_REP_REPEAT_PRODUCT"_s);
    if (indexExists(c, u"PRODUCTS"_s, u"PRODUCTS_IDX1"_s))
        c.executeDdl(u"DROP INDEX PRODUCTS_IDX1"_s);
    // This trigger is not made again on KKT_LIST: from here on deleting a register leaves its
    // products, and PROD_BASE_LIST_BD0 deletes them together with their base.
    if (triggerExists(c, u"KKT_LIST_BD0"_s))
        c.executeDdl(u"DROP TRIGGER KKT_LIST_BD0"_s);
    // The rename keeps the stored numbers, so each product still holds the ID of its former
    // register. The check lets a repeated step pass over a column that already has its new name.
    if (columnExists(c, u"PRODUCTS"_s, u"PROD_KKT_ID"_s))
        c.executeDdl(u"ALTER TABLE PRODUCTS ALTER COLUMN PROD_KKT_ID TO PROD_BASE_ID"_s);
    createIndexes(c, u"PRODUCTS"_s, {{u"PRODUCTS_IDX1"_s, u"PROD_BASE_ID"_s}});
    if (!procedureExists(c, u"SPC_REP_REPEAT_PRODUCT"_s)) {
        try {
            // PROD_NAME goes out with the full 250 characters of the column (step 15 widens the column).
            createRepeatProcedure(c, u"PROD_BASE_ID"_s, u"D_STR_250"_s);
        } catch (const FbError&) {
        }
    }
    addColumn(c, u"KKT_LIST"_s, u"KL_BASE_ID"_s, u"D_INT"_s);
    if (!tableExists(c, u"PROD_BASE_LIST"_s)) {
        c.executeDdl(u"CREATE TABLE PROD_BASE_LIST (PBL_ID D_ID, PBL_NAME D_STR_80, PBL_BASE_VER D_STR_25)"_s);
        createGenerator(c, u"GEN_PROD_BASE_LIST_ID"_s);
        createIndexes(c, u"PROD_BASE_LIST"_s, {{u"PROD_BASE_LIST_IDX1"_s, u"PBL_ID"_s}});
        createIdTrigger(c, u"PROD_BASE_LIST_BI0"_s, u"PROD_BASE_LIST"_s, u"PBL_ID"_s, u"GEN_PROD_BASE_LIST_ID"_s);
        createCascadeTrigger(c, u"PROD_BASE_LIST_BD0"_s, u"PROD_BASE_LIST"_s, 0, u"PRODUCTS"_s, u"PROD_BASE_ID"_s,
                             u"PBL_ID"_s);
    }
    // Comes last because it fills PROD_BASE_LIST and KKT_LIST.KL_BASE_ID, both created just above.
    makeBasePerRegister(c);
}

void step15(FbConnection& c)
{
    // The engine refuses writes to the catalogue (RDB$RELATION_FIELDS): the column changes its domain by
    // ALTER COLUMN … TYPE, with the same result.
    if (columnDomain(c, u"PRODUCTS"_s, u"PROD_NAME"_s) != u"D_STR_250"_s)
        c.executeDdl(u"ALTER TABLE PRODUCTS ALTER COLUMN PROD_NAME TYPE D_STR_250"_s);
    // The label procedure was compiled against the narrower column: compile it again so that a long name passes.
    repairRepeatProcedure(c);
    // As in step 12, the default serves later inserts and the fill the rows already stored.
    addColumn(c, u"PRODUCTS"_s, u"PROD_ALC"_s, u"D_BOOLEAN DEFAULT 0"_s, u"0"_s);
}

// Creates the sales journal from the bottom up: SALES, then CHECKS, then SHIFTS. Each cascade
// trigger names the table below it, which must exist by then. Deleting a shift removes its checks,
// and each check removes its sales in turn.
void step16(FbConnection& c)
{
    if (!tableExists(c, u"SALES"_s)) {
        c.executeDdl(
            u"CREATE TABLE SALES (SL_ID D_ID, SL_CH_ID D_ID, SL_PROD_CODE D_INT, SL_PROD_NAME D_STR_250, "
            u"SL_QTY D_NUM_10_3, SL_MEASURE_UNIT D_INT, SL_SECTION D_INT, SL_TAX_CODE D_INT, "
            u"SL_PRICE D_MONEY, SL_PROD_TYPE_CODE D_INT, SL_PAYMENT_FORM_CODE D_INT, SL_TAX_SUM D_MONEY, "
            u"SL_SUM D_MONEY, SL_EXCISE_AMOUNT D_MONEY, SL_CUSTOM_DECL D_STR_80, "
            u"SL_COUNTRY_OF_ORIGIN D_STR_25, SL_IA_ID_FOIV D_STR_25, SL_IA_DOC_DATE D_DATETIME, "
            u"SL_IA_DOC_NUM D_STR_80, SL_IA_VALUE D_STR_250, SL_MCINFO_GOODS_ID D_STR_80, "
            u"SL_MCINFO_TYPE D_INT, SL_MCINFO_CRC D_INT, SL_MCINFO_CRW D_INT, SL_MCINFO_PART_NUM D_INT, "
            u"SL_MCINFO_PART_DENOM D_INT)"_s);
        createGenerator(c, u"GEN_SALES_ID"_s);
        // The index on SL_CH_ID also serves the cascade from CHECKS, which looks up the sales of a
        // check by that column.
        createIndexes(c, u"SALES"_s,
                      {{u"PROD_SALES_IDX1"_s, u"SL_ID"_s},
                       {u"PROD_SALES_IDX2"_s, u"SL_CH_ID"_s},
                       {u"PROD_SALES_IDX3"_s, u"SL_PROD_CODE"_s}});
        createIdTrigger(c, u"SALES_BI0"_s, u"SALES"_s, u"SL_ID"_s, u"GEN_SALES_ID"_s);
    }
    if (!tableExists(c, u"CHECKS"_s)) {
        c.executeDdl(
            u"CREATE TABLE CHECKS (CH_ID D_ID, CH_SHIFT_ID D_ID, CH_ANNULLED D_BOOLEAN, CH_FD_NUM D_INT, "
            u"CH_FISCAL_SIGN D_STR_80, CH_DATE_TIME D_DATETIME, CH_CHECK_NUM D_INT, CH_CHECK_TYPE D_INT, "
            u"CH_TAX_SYSTEM D_INT, CH_ADD_PROPS D_STR_25, CH_SEND_CHECK_TO D_STR_80, "
            u"CH_BUYER_NAME D_STR_80, CH_BUYER_INN D_STR_25, CH_CORR_TYPE D_INT, "
            u"CH_CORR_CAUSE_DOC_DATE D_DATETIME, CH_CORR_CAUSE_DOC_NUM D_STR_80, CH_TOTAL_SUM D_MONEY, "
            u"CH_CASH_SUM D_MONEY, CH_ECASH_SUM D_MONEY, CH_PREPAY_SUM D_MONEY, CH_CREDIT_SUM D_MONEY, "
            u"CH_CONSID_SUM D_MONEY)"_s);
        createGenerator(c, u"GEN_CHECKS_ID"_s);
        createIndexes(c, u"CHECKS"_s,
                      {{u"PROD_CHECKS_IDX1"_s, u"CH_ID"_s},
                       {u"PROD_CHECKS_IDX2"_s, u"CH_SHIFT_ID"_s},
                       {u"PROD_CHECKS_IDX3"_s, u"CH_FD_NUM"_s},
                       {u"PROD_CHECKS_IDX4"_s, u"CH_DATE_TIME"_s},
                       {u"PROD_CHECKS_IDX5"_s, u"CH_CHECK_NUM"_s}});
        createIdTrigger(c, u"CHECKS_BI0"_s, u"CHECKS"_s, u"CH_ID"_s, u"GEN_CHECKS_ID"_s);
        createCascadeTrigger(c, u"CHECKS_BD0"_s, u"CHECKS"_s, 0, u"SALES"_s, u"SL_CH_ID"_s, u"CH_ID"_s);
    }
    if (!tableExists(c, u"SHIFTS"_s)) {
        c.executeDdl(
            u"CREATE TABLE SHIFTS (SH_ID D_ID, SH_KKT_ID D_ID, SH_KKT_REG_NUM D_STR_25, "
            u"SH_KKT_NUM D_STR_25, SH_OWNER_INN D_STR_25, SH_FFD_VER D_STR_25, SH_SALES_VER D_STR_25, "
            u"SH_KKT_PROG_DATE D_DATETIME, SH_SHIFT_NUM D_INT, SH_FN_NUM D_STR_25, SH_OPEN_FD_NUM D_INT, "
            u"SH_OPEN_FISCAL_SIGN D_STR_80, SH_OPEN_DATE_TIME D_DATETIME, SH_OPEN_CASHIER_NAME D_STR_80, "
            u"SH_OPEN_CASHIER_INN D_STR_25, SH_CLOSE_FD_NUM D_INT, SH_CLOSE_FISCAL_SIGN D_STR_80, "
            u"SH_CLOSE_DATE_TIME D_DATETIME, SH_CLOSE_CASHIER_NAME D_STR_80, "
            u"SH_CLOSE_CASHIER_INN D_STR_25)"_s);
        createGenerator(c, u"GEN_SHIFTS_ID"_s);
        // SH_KKT_ID is the column by which the trigger on KKT_LIST finds the shifts of a deleted
        // register, so it is indexed along with the numbers and times.
        createIndexes(c, u"SHIFTS"_s,
                      {{u"SHIFTS_IDX1"_s, u"SH_ID"_s},
                       {u"SHIFTS_IDX2"_s, u"SH_KKT_ID"_s},
                       {u"SHIFTS_IDX3"_s, u"SH_KKT_REG_NUM"_s},
                       {u"SHIFTS_IDX4"_s, u"SH_KKT_NUM"_s},
                       {u"SHIFTS_IDX5"_s, u"SH_SHIFT_NUM"_s},
                       {u"SHIFTS_IDX6"_s, u"SH_FN_NUM"_s},
                       {u"SHIFTS_IDX7"_s, u"SH_OPEN_FD_NUM"_s},
                       {u"SHIFTS_IDX8"_s, u"SH_OPEN_DATE_TIME"_s},
                       {u"SHIFTS_IDX9"_s, u"SH_CLOSE_FD_NUM"_s},
                       {u"SHIFTS_IDX10"_s, u"SH_CLOSE_DATE_TIME"_s}});
        createIdTrigger(c, u"SHIFTS_BI0"_s, u"SHIFTS"_s, u"SH_ID"_s, u"GEN_SHIFTS_ID"_s);
        createCascadeTrigger(c, u"SHIFTS_BD0"_s, u"SHIFTS"_s, 0, u"CHECKS"_s, u"CH_SHIFT_ID"_s, u"SH_ID"_s);
    }
    try {
        // Stands outside the table checks because CREATE OR ALTER can be repeated. It tops the
        // chain: a deleted register takes its shifts with it, and through them the checks and
        // sales.
        createCascadeTrigger(c, u"KKT_LIST_BD1"_s, u"KKT_LIST"_s, 1, u"SHIFTS"_s, u"SH_KKT_ID"_s, u"KL_ID"_s);
    } catch (const FbError&) {
        // Without it deleting a register leaves its sales journal; the file still works.
    }
}

void step17(FbConnection& c)
{
    addColumn(c, u"PRODUCTS"_s, u"PROD_DMDK"_s, u"D_BOOLEAN DEFAULT 0"_s, u"0"_s);
    // Needs the SALES table of step 16. Sales already stored get no value and hold null here.
    addColumn(c, u"SALES"_s, u"SL_UIN_DMDK"_s, u"D_STR_25"_s);
}

void step18(FbConnection& c)
{
    // Registers and bases whose goods use the VAT codes 7 to 10 need the ".1" base version: registers first
    // (found through the version of their base), then the bases; each query in a transaction of its own.
    const auto registers = [&](const QString& from, const QString& to) {
        // The IDs are collected before the first update, so the query is not reading KKT_LIST
        // while its rows change. The chosen registers take the new version whatever KL_BASE_VER
        // they held; only the version of their base was compared.
        FbTransaction tra(c);
        FbStatement sel(tra,
                        u"SELECT DISTINCT K.KL_ID FROM KKT_LIST K "
                        u"JOIN PROD_BASE_LIST B ON K.KL_BASE_ID = B.PBL_ID "
                        u"WHERE B.PBL_BASE_VER = :VER AND EXISTS (SELECT 1 FROM PRODUCTS P "
                        u"WHERE P.PROD_BASE_ID = B.PBL_ID AND P.PROD_TAX_CODE BETWEEN 7 AND 10)"_s);
        sel.bind(u"VER", from).execute();
        QList<int> ids;
        while (sel.fetch())
            ids.append(sel.getInt(u"KL_ID"));
        FbStatement upd(tra, u"UPDATE KKT_LIST SET KL_BASE_VER = :VER WHERE KL_ID = :ID"_s);
        for (int id : ids)
            upd.bind(u"VER", to).bind(u"ID", id).execute();
        tra.commit();
    };
    // Uses the same condition as the registers, but a single UPDATE is enough because the version
    // compared and the version written are in the same table. BETWEEN includes both ends, so codes
    // 7 and 10 count.
    const auto bases = [&](const QString& from, const QString& to) {
        FbTransaction tra(c);
        FbStatement upd(tra,
                        u"UPDATE PROD_BASE_LIST B SET B.PBL_BASE_VER = :TO_VER WHERE B.PBL_BASE_VER = "
                        u":FROM_VER AND EXISTS (SELECT 1 FROM PRODUCTS P WHERE P.PROD_BASE_ID = B.PBL_ID "
                        u"AND P.PROD_TAX_CODE BETWEEN 7 AND 10)"_s);
        upd.bind(u"TO_VER", to).bind(u"FROM_VER", from).execute();
        tra.commit();
    };
    // A base of version 0.3 with a product of tax code 8 first lifts its registers to 0.3.1 and
    // then itself. With the bases first, the search for 0.3 would no longer find that base and its
    // registers would keep the old number.
    registers(u"0.3"_s, u"0.3.1"_s);
    registers(u"0.5"_s, u"0.5.1"_s);
    bases(u"0.3"_s, u"0.3.1"_s);
    bases(u"0.5"_s, u"0.5.1"_s);
    // Unlike the versions above, this change does not depend on tax codes. The whole text is
    // compared, so '0.6.0' is not matched again.
    c.executeDdl(u"UPDATE KKT_LIST SET KL_BASE_VER = '0.6.0' WHERE KL_BASE_VER = '0.6'"_s);
    c.executeDdl(u"UPDATE PROD_BASE_LIST SET PBL_BASE_VER = '0.6.0' WHERE PBL_BASE_VER = '0.6'"_s);
}

}  // namespace

QString versionTooNewMessage(int version)
{
    return u"Файл базы данных имеет версию "_s + QString::number(version) + u". "_s +
           u"Для работы с этим файлом необходимо обновление программы."_s;
}

// Returns -1 when the table is missing, has no row or holds null. That differs from 0, which says
// that step 0 is done: with -1 upgrade begins at step 0, with 0 at step 1.
int readVersion(FbConnection& c)
{
    if (!tableExists(c, u"BASE_VER"_s))
        return -1;
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra, u"SELECT VERSION FROM BASE_VER"_s);
    st.execute();
    if (!st.fetch())
        return -1;
    return st.isNull(u"VERSION") ? -1 : st.getInt(u"VERSION");
}

void runStep(FbConnection& c, int step)
{
    using StepFn = void (*)(FbConnection&);
    // The step number is the index, so the entries must stay in order. There are 19 of them, 0 to
    // 18; CurrentVersion bounds the index and must not exceed the last one, so a new step needs
    // both an entry here and a higher CurrentVersion.
    static const StepFn steps[] = {step0,  step1,  step2,  step3,  step4,  step5,  step6,  step7,  step8, step9,
                                   step10, step11, step12, step13, step14, step15, step16, step17, step18};
    if (step < 0 || step > CurrentVersion)
        throw FbError(u"Неизвестный шаг обновления базы данных: %1"_s.arg(step));
    // The version is not written here; a caller that runs a single step must record it itself, as
    // upgrade does.
    steps[step](c);
}

// Runs the steps the file still lacks, up to the one named in the options. A file at version 13
// with a stop after 15 runs 14 and 15 and ends at 15. An exception from a step or from beforeStep
// ends the upgrade and goes to the caller.
void upgrade(FbConnection& c, const UpgradeOptions& options)
{
    const int version = readVersion(c);
    // Checked before anything is written, so a file from a newer program is left unchanged.
    if (version > CurrentVersion)
        throw FbError(versionTooNewMessage(version));
    const int last = std::min(options.stopAfterStep, CurrentVersion);
    for (int k = 0; k <= last; ++k) {
        if (version >= k)
            continue;
        // The callback comes before the step changes anything and gets the numbers before and
        // after, such as 13 and 14. Step 0 has no earlier version to name and runs without it.
        if (k >= 1 && options.beforeStep)
            options.beforeStep(k - 1, k);
        runStep(c, k);
        // Written after each step and not once at the end, so that the next run continues from the
        // step that failed.
        writeVersion(c, k);
    }
    // Also runs for a file that was already current, where the loop did nothing. An upgrade
    // stopped early is left out, since before step 14 the column PROD_BASE_ID does not exist.
    if (last == CurrentVersion && repeatProcedureNameDomain(c) != u"D_STR_250"_s)
        repairRepeatProcedure(c);
}

// RDB$RELATIONS lists views as well as tables, so a view of this name also counts.
bool tableExists(FbConnection& c, const QString& table)
{
    return exists(c, u"SELECT 1 AS X FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N"_s, {{u"N"_s, table}});
}

bool columnExists(FbConnection& c, const QString& table, const QString& column)
{
    return exists(c, u"SELECT 1 AS X FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :F"_s,
                  {{u"T"_s, table}, {u"F"_s, column}});
}

bool domainExists(FbConnection& c, const QString& domain)
{
    return exists(c, u"SELECT 1 AS X FROM RDB$FIELDS WHERE RDB$FIELD_NAME = :N"_s, {{u"N"_s, domain}});
}

bool procedureExists(FbConnection& c, const QString& procedure)
{
    return exists(c, u"SELECT 1 AS X FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :N"_s, {{u"N"_s, procedure}});
}

// Table and index name must both match; an index of that name on another table gives false.
bool indexExists(FbConnection& c, const QString& table, const QString& index)
{
    return exists(c, u"SELECT 1 AS X FROM RDB$INDICES WHERE RDB$RELATION_NAME = :T AND RDB$INDEX_NAME = :N"_s,
                  {{u"T"_s, table}, {u"N"_s, index}});
}

bool triggerExists(FbConnection& c, const QString& trigger)
{
    return exists(c, u"SELECT 1 AS X FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :N"_s, {{u"N"_s, trigger}});
}

bool generatorExists(FbConnection& c, const QString& generator)
{
    return exists(c, u"SELECT 1 AS X FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :N"_s, {{u"N"_s, generator}});
}

// A column declared with a plain type, such as PROD_BARCODE, yields the RDB$ name that Firebird
// made for it. A missing column yields an empty string.
QString columnDomain(FbConnection& c, const QString& table, const QString& column)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra,
                   u"SELECT RDB$FIELD_SOURCE AS SRC FROM RDB$RELATION_FIELDS "
                   u"WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :F"_s);
    st.bind(u"T", table).bind(u"F", column).execute();
    return st.fetch() ? st.getString(u"SRC") : QString();
}

// The system flag may be null, which COALESCE counts as 0, a user object. Views are left out
// through their stored definition. No order is asked for, so callers must not rely on one.
QStringList userTables(FbConnection& c)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra,
                   u"SELECT RDB$RELATION_NAME AS N FROM RDB$RELATIONS "
                   u"WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL"_s);
    st.execute();
    QStringList names;
    while (st.fetch())
        names.append(st.getString(u"N"));
    return names;
}

// Lists the columns by their position in the table; an unknown table gives an empty list.
QStringList tableColumns(FbConnection& c, const QString& table)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra,
                   u"SELECT RDB$FIELD_NAME AS N FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                   u"ORDER BY RDB$FIELD_POSITION"_s);
    st.bind(u"T", table).execute();
    QStringList names;
    while (st.fetch())
        names.append(st.getString(u"N"));
    return names;
}

QStringList userGenerators(FbConnection& c)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    // The flag keeps out the generators that Firebird holds for itself.
    FbStatement st(tra, u"SELECT RDB$GENERATOR_NAME AS N FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0"_s);
    st.execute();
    QStringList names;
    while (st.fetch())
        names.append(st.getString(u"N"));
    return names;
}

// The name is trimmed because the catalogue may pad it with blanks, and isUtf8 compares it
// exactly. Without a value the result is empty and counts as not UTF8.
QString defaultCharSet(FbConnection& c)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra, u"SELECT RDB$CHARACTER_SET_NAME AS CS FROM RDB$DATABASE"_s);
    st.execute();
    return st.fetch() ? st.getString(u"CS").trimmed() : QString();
}

}  // namespace vestrola::db::schema

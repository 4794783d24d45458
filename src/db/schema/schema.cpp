#include "db/schema/schema.h"

#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/schema/schemacatalog.h"
#include "db/schema/schemarights.h"
#include "util/faultpoint.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace vestrola::db::schema {

namespace {

// All names that reach SQL text below are constants of this file.

bool exists(FbConnection& c, const QString& sql, const QList<QPair<QString, QString>>& params)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra, sql);
    for (const auto& p : params)
        st.bind(p.first, p.second);
    st.execute();
    return st.fetch();
}

bool isUtf8(FbConnection& c)
{
    return defaultCharSet(c) == u"UTF8"_s;
}

void createIndexes(FbConnection& c, const QString& table, const QList<QPair<QString, QString>>& indexes)
{
    for (const auto& [name, column] : indexes)
        if (!indexExists(c, table, name))
            c.executeDdl(u"CREATE INDEX %1 ON %2 (%3)"_s.arg(name, table, column));
}

// The label procedure in its product-base form with the full 250 characters of PROD_NAME; files whose procedure
// still gives out 80 characters (or is missing) get it made again. A failure is swallowed: the file works
// without it.
void repairRepeatProcedure(FbConnection& c)
{
    try {
        createRepeatProcedure(c, u"PROD_BASE_ID"_s, u"D_STR_250"_s);
    } catch (const FbError&) {
    }
}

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

// Every step builds each of its objects on its own, after a look at the catalogue, so that a step cut short (a
// killed process, a full disk) is finished by the next connect: its version is written only once it is whole.

void step0(FbConnection& c)
{
    const bool utf8 = isUtf8(c);
    for (const QString& d : domainDefinitions())
        if (!domainExists(c, d.section(u' ', 0, 0)))
            c.executeDdl(domainDdl(d, utf8));
    ensureTable(c, tableDef(u"BASE_VER"_s));
}

void step1(FbConnection& c)
{
    ensureTable(c, tableDef(u"CONFIG"_s));
    // PRODUCTS in its first shape: the base column still named after the register, the name of 80 characters.
    if (!tableExists(c, u"PRODUCTS"_s)) {
        c.executeDdl(
            u"CREATE TABLE PRODUCTS (PROD_KKT_ID D_ID, PROD_ID D_ID, PROD_MARKED D_BOOLEAN, "
            u"PROD_CODE D_INT, PROD_BARCODE VARCHAR(250), PROD_NAME D_STR_80, PROD_PRICE D_MONEY, "
            u"PROD_SECTION D_INT, PROD_TYPE_CODE D_INT, PROD_UNDIVIDED D_BOOLEAN, PROD_TAX_SYSTEM D_INT, "
            u"PROD_TAX_CODE D_INT, PROD_AGENT D_INT)"_s);
    }
    ensureGenerator(c, u"GEN_PRODUCTS_ID"_s, u"PRODUCTS"_s, u"PROD_ID"_s);
    createIndexes(c, u"PRODUCTS"_s,
                  {{u"PRODUCTS_IDX1"_s, u"PROD_KKT_ID"_s},
                   {u"PRODUCTS_IDX2"_s, u"PROD_ID"_s},
                   {u"PRODUCTS_IDX3"_s, u"PROD_MARKED"_s},
                   {u"PRODUCTS_IDX4"_s, u"PROD_CODE"_s},
                   {u"PRODUCTS_IDX5"_s, u"PROD_BARCODE"_s},
                   {u"PRODUCTS_IDX6"_s, u"PROD_NAME"_s}});
    if (!triggerExists(c, u"PRODUCTS_BI0"_s))
        createIdTrigger(c, u"PRODUCTS_BI0"_s, u"PRODUCTS"_s, u"PROD_ID"_s, u"GEN_PRODUCTS_ID"_s);
    ensureTable(c, tableDef(u"KKT_LIST"_s));
    // Deleting a register deleted its products until product bases came (step 14 drops it).
    if (!triggerExists(c, u"KKT_LIST_BD0"_s))
        createCascadeTrigger(c, {u"KKT_LIST_BD0"_s, 0, u"PRODUCTS"_s, u"PROD_KKT_ID"_s, u"KL_ID"_s, 1}, u"KKT_LIST"_s);
}

void step5(FbConnection& c)
{
    addStepColumns(c, 5);
    if (!procedureExists(c, u"SPC_REP_REPEAT_PRODUCT"_s)) {
        try {
            createRepeatProcedure(c, u"PROD_KKT_ID"_s, u"D_STR_80"_s);
        } catch (const FbError&) {
            // The label procedure is optional: a file without it still works.
        }
    }
}

void step11(FbConnection& c)
{
    addStepColumns(c, 11);
    ensureTable(c, tableDef(u"PACK_NAMES_UZ"_s));
}

// Every register gets a product base of its own, with the register's ID, so that the products that belonged to
// the register (PROD_KKT_ID, now PROD_BASE_ID) belong to that base.
void makeBasePerRegister(FbConnection& c)
{
    FbTransaction tra(c);
    FbStatement count(tra, u"SELECT COUNT(*) AS CNT, COALESCE(MAX(PBL_ID), 0) AS TOP_ID FROM PROD_BASE_LIST"_s);
    count.execute();
    count.fetch();
    if (count.getInt(u"CNT") > 0) {
        // The bases were made by a run that stopped before the generator was moved past them.
        const qint64 top = count.getInt64(u"TOP_ID");
        count.close();
        tra.commit();
        FbTransaction read(c, FbTransaction::ReadOnly);
        FbStatement gen(read, u"SELECT GEN_ID(GEN_PROD_BASE_LIST_ID, 0) AS V FROM RDB$DATABASE"_s);
        gen.execute();
        gen.fetch();
        if (gen.getInt64(u"V") < top)
            c.executeDdl(u"ALTER SEQUENCE GEN_PROD_BASE_LIST_ID RESTART WITH %1"_s.arg(top));
        return;
    }
    count.close();

    struct Reg {
        int id;
        QString name;
        QString baseVer;
    };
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
    c.executeDdl(u"ALTER SEQUENCE GEN_PROD_BASE_LIST_ID RESTART WITH %1"_s.arg(lastId));
}

void step14(FbConnection& c)
{
    if (procedureExists(c, u"SPC_REP_REPEAT_PRODUCT"_s))
        c.executeDdl(u"DROP PROCEDURE SPC_REP_REPEAT_PRODUCT"_s);
    if (indexExists(c, u"PRODUCTS"_s, u"PRODUCTS_IDX1"_s))
        c.executeDdl(u"DROP INDEX PRODUCTS_IDX1"_s);
    if (triggerExists(c, u"KKT_LIST_BD0"_s))
        c.executeDdl(u"DROP TRIGGER KKT_LIST_BD0"_s);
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
    addStepColumns(c, 14);
    ensureTable(c, tableDef(u"PROD_BASE_LIST"_s));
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
    addStepColumns(c, 15);
}

void step16(FbConnection& c)
{
    ensureTable(c, tableDef(u"SALES"_s));
    ensureTable(c, tableDef(u"CHECKS"_s));
    ensureTable(c, tableDef(u"SHIFTS"_s));
    try {
        createCascadeTrigger(c, tableDef(u"KKT_LIST"_s).cascades.front(), u"KKT_LIST"_s);
    } catch (const FbError&) {
        // Without it deleting a register leaves its sales journal; the file still works.
    }
}

void step18(FbConnection& c)
{
    // Registers and bases whose goods use the VAT codes 7 to 10 need the ".1" base version: registers first
    // (found through the version of their base), then the bases; each query in a transaction of its own.
    const auto registers = [&](const QString& from, const QString& to) {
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
    const auto bases = [&](const QString& from, const QString& to) {
        FbTransaction tra(c);
        FbStatement upd(tra,
                        u"UPDATE PROD_BASE_LIST B SET B.PBL_BASE_VER = :TO_VER WHERE B.PBL_BASE_VER = "
                        u":FROM_VER AND EXISTS (SELECT 1 FROM PRODUCTS P WHERE P.PROD_BASE_ID = B.PBL_ID "
                        u"AND P.PROD_TAX_CODE BETWEEN 7 AND 10)"_s);
        upd.bind(u"TO_VER", to).bind(u"FROM_VER", from).execute();
        tra.commit();
    };
    registers(u"0.3"_s, u"0.3.1"_s);
    registers(u"0.5"_s, u"0.5.1"_s);
    bases(u"0.3"_s, u"0.3.1"_s);
    bases(u"0.5"_s, u"0.5.1"_s);
    c.executeDdl(u"UPDATE KKT_LIST SET KL_BASE_VER = '0.6.0' WHERE KL_BASE_VER = '0.6'"_s);
    c.executeDdl(u"UPDATE PROD_BASE_LIST SET PBL_BASE_VER = '0.6.0' WHERE PBL_BASE_VER = '0.6'"_s);
}

// Several operators on one file: the operators' role with its rights, and the unique index of product codes.
// A file whose bases repeat codes finishes the step without the index (nothing of its rows is changed); the
// index comes at a later connect, once the repeats are mended, and meanwhile every connect says so.
void step19(FbConnection& c)
{
    ensureOperatorRights(c);
    ensureCodeIndex(c);
}

}  // namespace

QString versionTooNewMessage(int version)
{
    return u"Файл базы данных имеет версию "_s + QString::number(version) + u". "_s +
           u"Для работы с этим файлом необходимо обновление программы."_s;
}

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
    // Steps 2 to 4, 6 to 10, 12, 13 and 17 only add columns.
    static const StepFn steps[] = {step0,
                                   step1,
                                   [](FbConnection& c) { addStepColumns(c, 2); },
                                   [](FbConnection& c) { addStepColumns(c, 3); },
                                   [](FbConnection& c) { addStepColumns(c, 4); },
                                   step5,
                                   [](FbConnection& c) { addStepColumns(c, 6); },
                                   [](FbConnection& c) { addStepColumns(c, 7); },
                                   [](FbConnection& c) { addStepColumns(c, 8); },
                                   [](FbConnection& c) { addStepColumns(c, 9); },
                                   [](FbConnection& c) { addStepColumns(c, 10); },
                                   step11,
                                   [](FbConnection& c) { addStepColumns(c, 12); },
                                   [](FbConnection& c) { addStepColumns(c, 13); },
                                   step14,
                                   step15,
                                   step16,
                                   [](FbConnection& c) { addStepColumns(c, 17); },
                                   step18,
                                   step19};
    if (step < 0 || step > CurrentVersion)
        throw FbError(u"Неизвестный шаг обновления базы данных: %1"_s.arg(step));
    steps[step](c);
}

void upgrade(FbConnection& c, const UpgradeOptions& options)
{
    const int version = readVersion(c);
    if (version > CurrentVersion)
        throw FbError(versionTooNewMessage(version));
    const int last = std::min(options.stopAfterStep, CurrentVersion);
    for (int k = 0; k <= last; ++k) {
        if (version >= k)
            continue;
        if (k >= 1 && options.beforeStep)
            options.beforeStep(k - 1, k);
        runStep(c, k);
        util::faultPoint("schema.step-done");
        writeVersion(c, k);
    }
    if (last < CurrentVersion)
        return;
    if (repeatProcedureNameDomain(c) != u"D_STR_250"_s)
        repairRepeatProcedure(c);
    // The finished file is held against the objects of the current schema: a file that an older program left
    // incomplete (a step cut short and its version written all the same) is completed, and one that cannot be
    // completed is refused rather than failing later at every read.
    if (!missingObjects(c).isEmpty()) {
        completeSchema(c);
        const QStringList missing = missingObjects(c);
        if (!missing.isEmpty())
            throw FbError(incompleteSchemaMessage(missing));
    }
}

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

QString columnDomain(FbConnection& c, const QString& table, const QString& column)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra,
                   u"SELECT RDB$FIELD_SOURCE AS SRC FROM RDB$RELATION_FIELDS "
                   u"WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :F"_s);
    st.bind(u"T", table).bind(u"F", column).execute();
    return st.fetch() ? st.getString(u"SRC") : QString();
}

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
    FbStatement st(tra, u"SELECT RDB$GENERATOR_NAME AS N FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0"_s);
    st.execute();
    QStringList names;
    while (st.fetch())
        names.append(st.getString(u"N"));
    return names;
}

QString defaultCharSet(FbConnection& c)
{
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra, u"SELECT RDB$CHARACTER_SET_NAME AS CS FROM RDB$DATABASE"_s);
    st.execute();
    return st.fetch() ? st.getString(u"CS").trimmed() : QString();
}

}  // namespace vestrola::db::schema

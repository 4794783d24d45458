/*
 * Takes Firebird files of older schema versions up the upgrade ladder and checks what comes out at
 * version 19. The usual path is fileAtStep, which stops a new file at an older step, then raw
 * inserts in that older shape, then a connect with a fresh TDBHelper, which runs the remaining
 * steps. reconnect can record the versions each step reports, and expectVersion13Converted holds
 * the checks shared by the tests that start from version 13. The later tests go through
 * CopyContentFromDatabase and OpenDatabaseFile, covering a change of character set, backups before
 * an update and creation of an absent file.
 */
#include "db/dbtestutil.h"
#include "db/files/datadir.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/schema/schema.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::freshDbPath;
using vestrola::test::newConnectedDb;
using vestrola::test::scalar;

namespace {

// A file brought only up to `step`, still connected, ready to be filled in that older shape.
std::unique_ptr<TDBHelper> fileAtStep(const QString& name, int step, const QString& charset = u"UTF8"_s)
{
    const QString path = freshDbPath(name);
    {
        // The raw connection lives only in this block, so it is gone before DBConnect opens the
        // same file. The charset has to be given here because it becomes the default of the file
        // at creation.
        FbConnection c;
        c.create(path, FbApi::defaultPassword(), 8192, charset);
    }
    auto db = std::make_unique<TDBHelper>();
    // The stop must be set before DBConnect, since the steps run inside that call; without it the
    // file would go on to version 19.
    db->setStopAfterStepForTests(step);
    // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which does not
    // compile in a function that returns a pointer. After a failure the test therefore goes on
    // with this helper.
    EXPECT_TRUE(succeeded(db->DBConnect(path)));
    EXPECT_EQ(db->schemaVersion(), step);
    return db;
}

// One call of OnDBUpdate, reduced to the version before and after the step. The defaulted
// comparison lets a test check a whole list, order included, in a single EXPECT_EQ.
struct Notification {
    int from;
    int to;
    friend bool operator==(const Notification&, const Notification&) = default;
};

// Connects a second time, as the program does, and records the update notifications.
std::unique_ptr<TDBHelper> reconnect(TDBHelper& old, QList<Notification>* notes = nullptr)
{
    // One test passes a helper that is already disconnected, so this relies on databasePath
    // outliving the connection and on a second disconnect doing no harm.
    const QString path = old.databasePath();
    old.disconnect();
    auto db = std::make_unique<TDBHelper>();
    if (notes) {
        // The handler has to be in place before DBConnect, which calls it for each step. It takes
        // db by reference to look at the very helper that is connecting; db and notes are both
        // alive for the whole of that call.
        db->OnDBUpdate = [notes, path, &db](const QString& p, int from, int to) {
            EXPECT_EQ(p, path);
            EXPECT_FALSE(db->isConnected());  // the file is closed while the handler copies it
            notes->append({from, to});
        };
    }
    EXPECT_TRUE(succeeded(db->DBConnect(path)));
    return db;
}

// In this older shape a product hangs on a register through PROD_KKT_ID. The register ids 1 and 3
// leave a gap, so a conversion that numbered the bases anew instead of keeping the ids would be
// noticed.
void fillVersion13(FbConnection& c)
{
    c.executeDdl(
        u"INSERT INTO KKT_LIST (KL_ID, KL_NAME, KL_BASE_VER, KL_PORT_TYPE) VALUES (1, 'Касса 1', '0.3', 'COM')"_s);
    c.executeDdl(
        u"INSERT INTO KKT_LIST (KL_ID, KL_NAME, KL_BASE_VER, KL_PORT_TYPE) VALUES (3, 'Касса 3', '0.6', 'USB')"_s);
    // An insert with an explicit id does not by itself move a sequence, so it is set by hand to
    // the highest id in use.
    c.executeDdl(u"ALTER SEQUENCE GEN_KKT_LIST_ID RESTART WITH 3"_s);
    // Tax code 8 decides the outcome for register 1: its version '0.3' becomes '0.3.1'. Register 3
    // holds only a product of tax code 1, and its '0.6' becomes '0.6.0'.
    c.executeDdl(
        u"INSERT INTO PRODUCTS (PROD_KKT_ID, PROD_CODE, PROD_NAME, PROD_TAX_CODE, PROD_PRICE) "
        u"VALUES (1, 1, 'Сыр', 8, 100.50)"_s);
    c.executeDdl(u"INSERT INTO PRODUCTS (PROD_KKT_ID, PROD_CODE, PROD_NAME, PROD_TAX_CODE) VALUES (1, 2, 'Хлеб', 1)"_s);
    c.executeDdl(u"INSERT INTO PRODUCTS (PROD_KKT_ID, PROD_CODE, PROD_NAME, PROD_TAX_CODE) VALUES (3, 1, 'Чай', 1)"_s);
}

// Expects exactly the rows of fillVersion13. The check changes the file, renaming a product and
// deleting register 1 at the end, so it can run only once per file. A failed ASSERT leaves just
// this function; the calling test goes on.
void expectVersion13Converted(TDBHelper& db)
{
    FbConnection& c = db.connection();
    EXPECT_EQ(db.schemaVersion(), 19);
    // A failed read turns into an empty list, and the count assertion then stops the function
    // before bases[0] is touched.
    const TProdBaseCollection bases = db.GetProdBaseList().value_or(TProdBaseCollection());
    ASSERT_EQ(bases.Count(), 2);
    EXPECT_EQ(bases[0], (TProdBase{1, u"База товаров ККТ \"Касса 1\""_s, u"0.3.1"_s}));
    EXPECT_EQ(bases[1], (TProdBase{3, u"База товаров ККТ \"Касса 3\""_s, u"0.6.0"_s}));
    // GetKkt can fail or find no row. Both cases become nullopt here, and the ASSERT below guards
    // the dereferences.
    const auto k1 = db.GetKkt(1).value_or(std::nullopt);
    const auto k3 = db.GetKkt(3).value_or(std::nullopt);
    ASSERT_TRUE(k1 && k3);
    EXPECT_EQ(k1->BaseID, 1);
    EXPECT_EQ(k1->KktBaseVer, u"0.3.1"_s);  // its base holds a product of tax code 8
    EXPECT_EQ(k1->BaseName, u"База товаров ККТ \"Касса 1\""_s);
    EXPECT_EQ(k3->BaseID, 3);
    EXPECT_EQ(k3->KktBaseVer, u"0.6.0"_s);
    EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM PRODUCTS WHERE PROD_BASE_ID = 1"_s).toInt(), 2);
    EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM PRODUCTS WHERE PROD_BASE_ID = 3"_s).toInt(), 1);
    // GEN_ID with an increment of 0 reads the generator without moving it. Standing at 3, the
    // highest base id, it cannot hand out an id that is already taken.
    EXPECT_EQ(scalar(c, u"SELECT GEN_ID(GEN_PROD_BASE_LIST_ID, 0) FROM RDB$DATABASE"_s).toLongLong(), 3);
    EXPECT_EQ(scalar(c, u"SELECT PROD_PRICE FROM PRODUCTS WHERE PROD_NAME = 'Сыр'"_s).value<Currency>(),
              *Currency::parse(u"100.50"));
    // Columns added after the data was there got their fill.
    EXPECT_EQ(
        scalar(c, u"SELECT COUNT(*) FROM PRODUCTS WHERE PROD_ALC = 0 AND PROD_DMDK = 0 AND PROD_BLOCKED = 0"_s).toInt(),
        3);
    EXPECT_EQ(schema::columnDomain(c, u"PRODUCTS"_s, u"PROD_NAME"_s), u"D_STR_250"_s);
    EXPECT_FALSE(schema::triggerExists(c, u"KKT_LIST_BD0"_s));
    EXPECT_FALSE(schema::columnExists(c, u"PRODUCTS"_s, u"PROD_KKT_ID"_s));

    // The label procedure passes a long name on an upgraded file too.
    const QString longName = QString(250, u'Ы');
    {
        // Both statements share this transaction, so the procedure sees the new name without a
        // commit. Ы takes two bytes in UTF-8, so the 250 characters make 500 bytes, and a limit
        // counted in bytes on the way would show up here.
        FbTransaction tra(c);
        FbStatement upd(tra, u"UPDATE PRODUCTS SET PROD_NAME = :NAME WHERE PROD_CODE = 2 AND PROD_BASE_ID = 1"_s);
        upd.bind(u"NAME", longName).execute();
        // The second argument is the number of repeats: 2 for one product must give two rows, each
        // with the whole name.
        FbStatement rep(tra,
                        u"SELECT P.PROD_NAME FROM PRODUCTS X, SPC_REP_REPEAT_PRODUCT(X.PROD_ID, 2) P "
                        u"WHERE X.PROD_CODE = 2 AND X.PROD_BASE_ID = 1"_s);
        rep.execute();
        int rows = 0;
        while (rep.fetch()) {
            ++rows;
            EXPECT_EQ(rep.getString(u"PROD_NAME"), longName);
        }
        EXPECT_EQ(rows, 2);
    }
    // Deleting a register no longer deletes the products: they belong to the base.
    ASSERT_TRUE(db.DeleteKKT(1));
    EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM PRODUCTS WHERE PROD_BASE_ID = 1"_s).toInt(), 2);
}

}  // namespace

TEST(Ladder, Version13WithTwoRegistersGetsOneBasePerRegister)
{
    auto old = fileAtStep(u"v13"_s, 13);
    fillVersion13(old->connection());
    EXPECT_TRUE(schema::procedureExists(old->connection(), u"SPC_REP_REPEAT_PRODUCT"_s));
    QList<Notification> notes;
    auto db = reconnect(*old, &notes);
    // Each step is announced on its own, so going from 13 to 19 gives six pairs, each starting
    // where the one before ended.
    EXPECT_EQ(notes, (QList<Notification>{{13, 14}, {14, 15}, {15, 16}, {16, 17}, {17, 18}, {18, 19}}));
    expectVersion13Converted(*db);
    EXPECT_TRUE(db->connection().forcedWrites());
}

// With BASE_VER gone the ladder starts from the bottom, although the objects of the first 13 steps
// are there. Those steps have to pass over what exists and keep the rows, so the result must equal
// that of the plain upgrade from version 13.
TEST(Ladder, FileWithoutVersionTableRunsEveryStepOverExistingObjects)
{
    auto old = fileAtStep(u"vnone"_s, 13);
    fillVersion13(old->connection());
    old->disconnect();
    {
        FbConnection c;  // a connection that has not used the table yet
        c.attach(old->databasePath(), FbApi::defaultPassword());
        c.executeDdl(u"DROP TABLE BASE_VER"_s);
        // An absent version table reads as -1, yet the ladder counts from 0: the first
        // notification below is 0 to 1.
        EXPECT_EQ(schema::readVersion(c), -1);
    }
    QList<Notification> notes;
    auto db = reconnect(*old, &notes);
    // One notification per step from 0 to 19. ASSERT, because front and back must not be called on
    // an empty list.
    ASSERT_EQ(notes.size(), 19);
    EXPECT_EQ(notes.front(), (Notification{0, 1}));
    EXPECT_EQ(notes.back(), (Notification{18, 19}));
    expectVersion13Converted(*db);
}

// The tax codes of the goods decide the new version of a base. Base 1 at '0.5' holds tax code 10
// and becomes '0.5.1'; base 2 holds codes 1 to 6 and stays '0.3'; base 4 has no goods and goes
// from '0.6' to '0.6.0'. Each register ends with the version of its base.
TEST(Ladder, Version17ConvertsBaseVersionsByTheirGoods)
{
    auto old = fileAtStep(u"v17"_s, 17);
    FbConnection& c = old->connection();
    c.executeDdl(u"INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME, PBL_BASE_VER) VALUES (1, 'Алкоголь', '0.5')"_s);
    c.executeDdl(u"INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME, PBL_BASE_VER) VALUES (2, 'Хлеб', '0.3')"_s);
    c.executeDdl(u"INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME, PBL_BASE_VER) VALUES (4, 'Пустая', '0.6')"_s);
    c.executeDdl(u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_TAX_CODE) VALUES (1, 1, 10)"_s);
    // QString::arg replaces both places of %1, so the product code equals the tax code and no code
    // repeats within base 2.
    for (int tax = 1; tax <= 6; ++tax)
        c.executeDdl(u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_TAX_CODE) VALUES (2, %1, %1)"_s.arg(tax));
    // KL_ID is left out, so the registers are numbered in the order of insertion. That is why base
    // 4 is paired with register 3 in the cases below.
    c.executeDdl(u"INSERT INTO KKT_LIST (KL_NAME, KL_BASE_VER, KL_BASE_ID) VALUES ('К1', '0.5', 1)"_s);
    c.executeDdl(u"INSERT INTO KKT_LIST (KL_NAME, KL_BASE_VER, KL_BASE_ID) VALUES ('К2', '0.3', 2)"_s);
    c.executeDdl(u"INSERT INTO KKT_LIST (KL_NAME, KL_BASE_VER, KL_BASE_ID) VALUES ('К3', '0.6', 4)"_s);
    QList<Notification> notes;
    auto db = reconnect(*old, &notes);
    EXPECT_EQ(notes, (QList<Notification>{{17, 18}, {18, 19}}));
    const struct {
        int base;
        const char16_t* baseVer;
        int kkt;
        const char16_t* kktVer;
    } cases[] = {{1, u"0.5.1", 1, u"0.5.1"}, {2, u"0.3", 2, u"0.3"}, {4, u"0.6.0", 3, u"0.6.0"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.base);
        EXPECT_EQ(db->GetProdBaseVer(k.base), QString::fromUtf16(k.baseVer));
        EXPECT_EQ(db->GetKktBaseVer(k.kkt), QString::fromUtf16(k.kktVer));
    }
    // The step adds the newest columns and keeps the rows.
    EXPECT_EQ(scalar(db->connection(), u"SELECT COUNT(*) FROM PRODUCTS"_s).toInt(), 7);
}

// A step can fail halfway: part of its work stays in the file while the version remains 13. The
// next connect therefore starts step 14 from its beginning and has to accept the column that the
// failed run already added.
TEST(Ladder, FailedStepKeepsEarlierStepsAndResumesThere)
{
    auto old = fileAtStep(u"vfail"_s, 13);
    fillVersion13(old->connection());
    // An object in the way of step 14: a table of that name without the columns the step fills.
    old->connection().executeDdl(u"CREATE TABLE PROD_BASE_LIST (X INTEGER)"_s);
    const QString path = old->databasePath();
    old->disconnect();

    // reconnect cannot be used here, because it expects the connect to succeed.
    TDBHelper failing;
    const auto outcome = failing.DBConnect(path);
    EXPECT_FALSE(outcome);
    // The reason reaches the caller: the error names the column that the blocking table lacks.
    EXPECT_TRUE(outcome.error().contains(u"PBL_ID"_s));
    EXPECT_FALSE(failing.isConnected());
    {
        FbConnection c;
        c.attach(path, FbApi::defaultPassword());
        EXPECT_EQ(schema::readVersion(c), 13);
        EXPECT_TRUE(schema::columnExists(c, u"PRODUCTS"_s, u"PROD_BASE_ID"_s));  // part (d) of step 14 stays done
        c.executeDdl(u"DROP TABLE PROD_BASE_LIST"_s);
    }
    TDBHelper db;
    ASSERT_TRUE(succeeded(db.DBConnect(path)));
    expectVersion13Converted(db);
}

// The file is both in a single-byte charset and one step behind, so opening it has to convert the
// text and also end at version 19.
TEST(Ladder, SingleByteFileIsConvertedIntoANewFile)
{
    auto old = fileAtStep(u"win1251"_s, 18, u"WIN1251"_s);
    const QString path = old->databasePath();
    EXPECT_EQ(old->GetDefaultCharSetName(), u"WIN1251"_s);
    // InsertProdBase writes the new id back into base, and the register below needs it as its
    // BaseID.
    TProdBase base{0, u"Бакалея «Ёлка»"_s, u"0.6.1"_s};
    ASSERT_TRUE(old->InsertProdBase(&base));
    TQuarKKT k;
    k.Name = u"Касса в зале"_s;
    k.BaseID = base.ID;
    ASSERT_TRUE(old->InsertKKT(&k));
    FbConnection& oc = old->connection();
    // The literal 1 is the id of the base just inserted, the first in this file. The price does
    // not fit 32 bits, and the NULL has to arrive as NULL.
    oc.executeDdl(
        u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_NAME, PROD_PRICE, PROD_CHECK_DT_UZ) "
        u"VALUES (1, 7, 'Гречка ядрица', 12345678901.23, NULL)"_s);
    oc.executeDdl(u"INSERT INTO CONFIG (CFG_SECTION, CFG_PARAM, CFG_VALUE) VALUES ('ProdBase', 'BCPref', 'Ж')"_s);
    // The file holds a single product, so finding 50 after the conversion shows that the
    // generator's own value was carried over, not worked out from the rows.
    oc.executeDdl(u"ALTER SEQUENCE GEN_PRODUCTS_ID RESTART WITH 50"_s);
    old->disconnect();

    const QString dataDir = vestrola::test::testRootDir() + u"/data-win1251/"_s;
    TDBHelper db;
    int announced = 0;  // the window's "Обновление базы ..." comes once, before the copy
    const OpenDatabaseResult r = OpenDatabaseFile(db, path, dataDir, [&] { ++announced; });
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_TRUE(r.converted);
    EXPECT_EQ(announced, 1);
    // The single-byte file is kept, with .old appended to its full name, extension included.
    EXPECT_TRUE(QFile::exists(path + u".old"_s));
    EXPECT_EQ(db.GetDefaultCharSetName(), u"UTF8"_s);
    // The first dereference opens the result of the call, the second the optional row inside it.
    EXPECT_EQ((*db.GetProdBase(1))->Name, u"Бакалея «Ёлка»"_s);
    EXPECT_EQ((*db.GetKkt(k.ID))->Name, u"Касса в зале"_s);
    EXPECT_EQ((*db.GetKkt(k.ID))->BaseName, u"Бакалея «Ёлка»"_s);
    FbConnection& c = db.connection();
    EXPECT_EQ(scalar(c, u"SELECT PROD_NAME FROM PRODUCTS WHERE PROD_CODE = 7"_s).toString(), u"Гречка ядрица"_s);
    EXPECT_EQ(scalar(c, u"SELECT PROD_PRICE FROM PRODUCTS WHERE PROD_CODE = 7"_s).value<Currency>(),
              *Currency::parse(u"12345678901.23"));
    EXPECT_FALSE(scalar(c, u"SELECT PROD_CHECK_DT_UZ FROM PRODUCTS WHERE PROD_CODE = 7"_s).isValid());  // NULL
    EXPECT_EQ(scalar(c, u"SELECT CFG_VALUE FROM CONFIG"_s).toString(), u"Ж"_s);
    EXPECT_EQ(scalar(c, u"SELECT GEN_ID(GEN_PRODUCTS_ID, 0) FROM RDB$DATABASE"_s).toLongLong(), 50);
    EXPECT_EQ(scalar(c, u"SELECT GEN_ID(GEN_PROD_BASE_LIST_ID, 0) FROM RDB$DATABASE"_s).toLongLong(), 1);
    EXPECT_EQ(scalar(c, u"SELECT VERSION FROM BASE_VER"_s).toInt(), 19);
}

TEST(Ladder, CopyLeavesTablesTheSourceLacks)
{
    auto source = newConnectedDb(u"copysrc"_s);
    source->connection().executeDdl(u"DROP TABLE PACK_NAMES_UZ"_s);
    source->connection().executeDdl(
        u"INSERT INTO CONFIG (CFG_SECTION, CFG_PARAM, CFG_VALUE) VALUES ('A', 'B', NULL)"_s);
    const QString sourcePath = source->databasePath();
    source->disconnect();

    // The target gets one row in a table the source lacks and one in a table both have. The first
    // must survive the copy; the second must give way to the source's content.
    auto db = newConnectedDb(u"copydst"_s);
    db->connection().executeDdl(u"INSERT INTO PACK_NAMES_UZ (PNU_CODE, PNU_NAME) VALUES (1, 'Коробка')"_s);
    db->connection().executeDdl(u"INSERT INTO CONFIG (CFG_SECTION, CFG_PARAM, CFG_VALUE) VALUES ('X', 'Y', 'Z')"_s);
    ASSERT_TRUE(succeeded(db->CopyContentFromDatabase(sourcePath)));
    EXPECT_EQ(scalar(db->connection(), u"SELECT PNU_NAME FROM PACK_NAMES_UZ"_s).toString(), u"Коробка"_s);
    // A count of 1 means the X/Y row was replaced, not joined by the source's row, whose NULL
    // value is checked next.
    EXPECT_EQ(scalar(db->connection(), u"SELECT COUNT(*) FROM CONFIG"_s).toInt(), 1);
    EXPECT_FALSE(scalar(db->connection(), u"SELECT CFG_VALUE FROM CONFIG WHERE CFG_SECTION = 'A'"_s).isValid());

    // An absent source comes back as an error result that names the full path.
    const auto outcome2 = db->CopyContentFromDatabase(sourcePath + u".none"_s);
    EXPECT_FALSE(outcome2);
    EXPECT_EQ(outcome2.error(), u"Не найден файл "_s + sourcePath + u".none"_s);
}

// The version goes in before the first dot of the file name, so x.fdb.fdb becomes x_v3.fdb.fdb,
// and at the end when there is no dot. The directory is dropped and the case of the extension is
// kept.
TEST(DataDir, BackupNames)
{
    const struct {
        const char16_t* path;
        int from;
        const char16_t* name;
    } cases[] = {
        {u"/data/Vestrola.fdb", 5, u"Vestrola_v5.fdb"},
        {u"/data/Base.FDB", 0, u"Base_v0.FDB"},
        {u"/data/x.fdb.fdb", 3, u"x_v3.fdb.fdb"},
        {u"/data/noext", 2, u"noext_v2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.path).toStdString());
        EXPECT_EQ(backupFileName(QString::fromUtf16(c.path), c.from), QString::fromUtf16(c.name));
    }
}

TEST(DataDir, OpeningBacksUpExistingFilesBeforeEachStep)
{
    const QString dataDir = vestrola::test::testRootDir() + u"/data-backup/"_s;
    // The folder is made in advance only so that the stale copy can be put there.
    QDir().mkpath(dataDir + u"BackupBeforeUpdate"_s);
    auto old = fileAtStep(u"Vestrola"_s, 16);
    const QString path = old->databasePath();
    old->disconnect();
    // A stale copy of the same name is replaced.
    QFile stale(dataDir + u"BackupBeforeUpdate/Vestrola_v16.fdb"_s);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // These five bytes are not a database, so attaching to this name below can work only if the
    // backup has replaced the file.
    stale.write("stale");
    stale.close();

    TDBHelper db;
    const OpenDatabaseResult r = OpenDatabaseFile(db, path, dataDir);
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_FALSE(r.created);
    EXPECT_EQ(db.schemaVersion(), 19);
    db.disconnect();
    // A copy is taken before its step runs, so the number in the name is the version stored
    // inside: Vestrola_v16.fdb is the file as it was before the step from 16 to 17.
    const struct {
        const char16_t* name;
        int version;
    } copies[] = {{u"Vestrola_v16.fdb", 16}, {u"Vestrola_v17.fdb", 17}};
    for (const auto& k : copies) {
        SCOPED_TRACE(QString::fromUtf16(k.name).toStdString());
        FbConnection c;
        c.attach(dataDir + u"BackupBeforeUpdate/"_s + QString::fromUtf16(k.name), FbApi::defaultPassword());
        EXPECT_EQ(schema::readVersion(c), k.version);
    }
}

TEST(DataDir, MissingFileIsCreatedWithoutBackup)
{
    const QString dataDir = vestrola::test::testRootDir() + u"/data-new/"_s;
    const QString path = freshDbPath(u"created"_s);
    TDBHelper db;
    const OpenDatabaseResult r = OpenDatabaseFile(db, path, dataDir);
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_TRUE(r.created);
    EXPECT_EQ(db.schemaVersion(), 19);
    // With no earlier content to save, not even the backup folder appears.
    EXPECT_FALSE(QDir(dataDir + u"BackupBeforeUpdate"_s).exists());

    TDBHelper bad;
    // The parent directory does not exist, so the file cannot be created. Only the start of the
    // message is compared, since the text after the path gives the cause and may differ between
    // systems.
    const OpenDatabaseResult failed = OpenDatabaseFile(bad, u"/nonexistent-dir/x.fdb"_s, dataDir);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.errorText.startsWith(
        u"Не удается создать базу данных программы\r\n\r\n/nonexistent-dir/x.fdb\r\n\r\n"_s))
        << failed.errorText.toStdString();
}

// Structure updates, new files and conversions cut short at chosen points (the command-line program run as a
// separate process and stopped there as if killed), failed backups, and the schema check of finished files.
#include "db/dbtestutil.h"
#include "db/files/datadir.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/schema/schema.h"
#include "db/schema/schemacatalog.h"
#include "resultcheck.h"
#include "testsupport.h"
#include "util/faultpoint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::freshDbPath;
using vestrola::test::newConnectedDb;
using vestrola::test::scalar;

namespace {

struct StoppedRun {
    int code = -1;
    QString err;
};

// vestrola-cli --db path ARGS, stopped at `stopAt` (VESTROLA_FAULT_STOP) when given.
StoppedRun cliStopped(const QString& db, const QStringList& args, const QString& stopAt)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!stopAt.isEmpty())
        env.insert(u"VESTROLA_FAULT_STOP"_s, stopAt);
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(VESTROLA_CLI));
    p.setArguments(QStringList{u"--db"_s, db} + args);
    p.start();
    StoppedRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A closed file brought up to `step`, holding one register (ID 1) and two products in the shape of that step.
QString fileAtStep(const QString& name, int step, const QString& charset = u"UTF8"_s)
{
    const QString path = freshDbPath(name);
    FbConnection c;
    c.create(path, FbApi::defaultPassword(), 8192, charset);
    schema::UpgradeOptions options;
    options.stopAfterStep = step;
    schema::upgrade(c, options);
    if (step >= 1) {
        c.executeDdl(u"INSERT INTO KKT_LIST (KL_ID, KL_NAME) VALUES (1, 'Касса 1')"_s);
        c.executeDdl(u"ALTER SEQUENCE GEN_KKT_LIST_ID RESTART WITH 1"_s);
        if (step >= 14) {
            c.executeDdl(u"INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME) VALUES (1, 'База')"_s);
            c.executeDdl(u"ALTER SEQUENCE GEN_PROD_BASE_LIST_ID RESTART WITH 1"_s);
        }
        const QString baseColumn = step >= 14 ? u"PROD_BASE_ID"_s : u"PROD_KKT_ID"_s;
        for (const char16_t* product : {u"1, 'Гречка ядрица'", u"2, 'Чай'"})
            c.executeDdl(u"INSERT INTO PRODUCTS (%1, PROD_CODE, PROD_NAME) VALUES (1, %2)"_s.arg(
                baseColumn, QString::fromUtf16(product)));
    }
    return path;
}

// The journal tables take rows without identities (their triggers and generators stand).
void expectSalesWritable(FbConnection& c)
{
    c.executeDdl(u"INSERT INTO SHIFTS (SH_KKT_ID, SH_SHIFT_NUM) VALUES (1, 7)"_s);
    const int shift = scalar(c, u"SELECT MAX(SH_ID) FROM SHIFTS"_s).toInt();
    c.executeDdl(u"INSERT INTO CHECKS (CH_SHIFT_ID, CH_CHECK_NUM) VALUES (%1, 1)"_s.arg(shift));
    const int check = scalar(c, u"SELECT MAX(CH_ID) FROM CHECKS"_s).toInt();
    c.executeDdl(u"INSERT INTO SALES (SL_CH_ID, SL_PROD_CODE) VALUES (%1, 1)"_s.arg(check));
    EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM SALES WHERE SL_ID IS NOT NULL"_s).toInt(), 1);
}

}  // namespace

TEST(Durability, LadderBuildsEveryObjectOfTheSchema)
{
    // New files and files of older shapes reach the same set of objects that finished files are held against.
    for (int start : {-1, 5, 13}) {
        SCOPED_TRACE(start);
        const QString path = freshDbPath(u"catalogue"_s);
        FbConnection c;
        c.create(path, FbApi::defaultPassword());
        schema::UpgradeOptions options;
        options.stopAfterStep = start;
        schema::upgrade(c, options);
        options.stopAfterStep = schema::CurrentVersion - 1;
        schema::upgrade(c, options);
        schema::runStep(c, schema::CurrentVersion);
        EXPECT_EQ(schema::missingObjects(c), QStringList());
    }
}

TEST(Durability, InterruptedUpgradeResumesAndEndsWhole)
{
    const struct {
        int from;          // version of the file
        const char* stop;  // where the upgrade is cut short
    } cases[] = {
        {15, "schema.table-created@1"},  // SALES made, not yet its generator, triggers and indexes
        {15, "schema.table-created@3"},  // SHIFTS made, CHECKS whole
        {11, "schema.column-added@1"},   // PROD_BLOCKED added, its rows not yet filled
        {13, "schema.step-done@1"},      // product bases made, version 14 not yet written
        {-1, "schema.table-created@2"},  // a file without any table, cut short while CONFIG is built
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stop);
        const QString path = fileAtStep(u"resume"_s, k.from);
        const StoppedRun cut = cliStopped(path, {u"db"_s, u"info"_s}, QString::fromLatin1(k.stop));
        ASSERT_EQ(cut.code, vestrola::util::FaultStopExitCode) << cut.err.toStdString();

        TDBHelper db;
        ASSERT_TRUE(succeeded(db.DBConnect(path)));
        EXPECT_EQ(db.schemaVersion(), schema::CurrentVersion);
        FbConnection& c = db.connection();
        EXPECT_EQ(schema::missingObjects(c), QStringList());
        expectSalesWritable(c);
        if (k.from >= 1) {
            EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM PRODUCTS WHERE PROD_BASE_ID = 1"_s).toInt(), 2);
            EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM PRODUCTS WHERE PROD_BLOCKED = 0 AND PROD_ALC = 0"_s).toInt(), 2);
            EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM PROD_BASE_LIST"_s).toInt(), 1);
            EXPECT_GE(scalar(c, u"SELECT GEN_ID(GEN_PROD_BASE_LIST_ID, 0) FROM RDB$DATABASE"_s).toInt(), 1);
        }
    }
}

TEST(Durability, FileLeftIncompleteAtCurrentVersionIsCompleted)
{
    // What an interrupted update of an older program left: the current version, the journal without its generator,
    // identity trigger and an index, a column and the label procedure missing.
    auto old = newConnectedDb(u"incomplete"_s);
    FbConnection& oc = old->connection();
    oc.executeDdl(u"INSERT INTO SHIFTS (SH_ID, SH_KKT_ID, SH_SHIFT_NUM) VALUES (5, 1, 1)"_s);
    for (const char16_t* ddl : {u"DROP TRIGGER SHIFTS_BI0", u"DROP SEQUENCE GEN_SHIFTS_ID", u"DROP INDEX SHIFTS_IDX3",
                                u"DROP PROCEDURE SPC_REP_REPEAT_PRODUCT", u"ALTER TABLE SALES DROP SL_UIN_DMDK"})
        oc.executeDdl(QString::fromUtf16(ddl));
    EXPECT_EQ(schema::missingObjects(oc),
              (QStringList{u"столбец SALES.SL_UIN_DMDK"_s, u"генератор GEN_SHIFTS_ID"_s, u"триггер SHIFTS_BI0"_s,
                           u"индекс SHIFTS_IDX3"_s, u"процедура SPC_REP_REPEAT_PRODUCT"_s,
                           u"права роли VESTROLA_OPERATOR на генератор GEN_SHIFTS_ID"_s,
                           u"права роли VESTROLA_OPERATOR на процедуру SPC_REP_REPEAT_PRODUCT"_s}));
    const QString path = old->databasePath();
    old->disconnect();

    TDBHelper db;
    ASSERT_TRUE(succeeded(db.DBConnect(path)));
    FbConnection& c = db.connection();
    EXPECT_EQ(schema::missingObjects(c), QStringList());
    // The generator continues after the rows already stored.
    c.executeDdl(u"INSERT INTO SHIFTS (SH_KKT_ID, SH_SHIFT_NUM) VALUES (1, 2)"_s);
    EXPECT_EQ(scalar(c, u"SELECT SH_ID FROM SHIFTS WHERE SH_SHIFT_NUM = 2"_s).toInt(), 6);
}

TEST(Durability, NewFileAppearsOnlyWhenComplete)
{
    const char* stops[] = {"schema.table-created@3", "commit@60", "newfile.built"};
    const QString dataDir = vestrola::test::testRootDir() + u"/data-newfile/"_s;
    for (const char* stop : stops) {
        SCOPED_TRACE(stop);
        const QString path = freshDbPath(u"newfile"_s);
        const StoppedRun cut = cliStopped(path, {u"db"_s, u"info"_s}, QString::fromLatin1(stop));
        ASSERT_EQ(cut.code, vestrola::util::FaultStopExitCode) << cut.err.toStdString();
        EXPECT_FALSE(QFile::exists(path));

        TDBHelper db;
        const OpenDatabaseResult r = OpenDatabaseFile(db, path, dataDir);
        ASSERT_TRUE(r.ok) << r.errorText.toStdString();
        EXPECT_TRUE(r.created);
        EXPECT_EQ(db.schemaVersion(), schema::CurrentVersion);
        EXPECT_EQ(schema::missingObjects(db.connection()), QStringList());
        EXPECT_FALSE(QFile::exists(newFileBuildPath(path)));
    }
}

TEST(Durability, ConversionCutShortKeepsTheData)
{
    const struct {
        const char* stop;
        bool notice;  // the next start tells what it found
    } cases[] = {
        {"copy.table@2", false},    // the copy half made: the original is still in place
        {"convert.copied", false},  // the copy complete, not yet in place
        {"convert.renamed", true},  // the original moved to ".old", the copy not yet under the file's name
    };
    const QString dataDir = vestrola::test::testRootDir() + u"/data-convert/"_s;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.stop);
        const QString path = fileAtStep(u"legacy"_s, schema::CurrentVersion, u"WIN1251"_s);
        QFile::remove(path + u".old"_s);
        const StoppedRun cut = cliStopped(path, {u"db"_s, u"info"_s}, QString::fromLatin1(k.stop));
        ASSERT_EQ(cut.code, vestrola::util::FaultStopExitCode) << cut.err.toStdString();

        TDBHelper db;
        const OpenDatabaseResult r = OpenDatabaseFile(db, path, dataDir);
        ASSERT_TRUE(r.ok) << r.errorText.toStdString();
        EXPECT_EQ(r.notice.isEmpty(), !k.notice) << r.notice.toStdString();
        EXPECT_EQ(db.GetDefaultCharSetName(), u"UTF8"_s);
        FbConnection& c = db.connection();
        EXPECT_EQ(scalar(c, u"SELECT PROD_NAME FROM PRODUCTS WHERE PROD_CODE = 1"_s).toString(), u"Гречка ядрица"_s);
        EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM PRODUCTS"_s).toInt(), 2);
        EXPECT_EQ(schema::missingObjects(c), QStringList());
        EXPECT_TRUE(QFile::exists(path + u".old"_s));
        EXPECT_FALSE(QFile::exists(conversionBuildPath(path)));
    }
}

TEST(Durability, FailedBackupStopsTheUpgrade)
{
    const QString path = fileAtStep(u"Vestrola"_s, 16);
    // The backup folder cannot be made: a file stands in its place.
    const QString dataDir = vestrola::test::testRootDir() + u"/data-nobackup/"_s;
    QDir().mkpath(dataDir);
    QFile blocker(dataDir + u"BackupBeforeUpdate"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    TDBHelper db;
    const OpenDatabaseResult r = OpenDatabaseFile(db, path, dataDir);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.errorText.contains(u"резервную копию"_s)) << r.errorText.toStdString();
    EXPECT_FALSE(db.isConnected());
    {
        FbConnection c;
        c.attach(path, FbApi::defaultPassword());
        EXPECT_EQ(schema::readVersion(c), 16);
    }

    ASSERT_TRUE(QFile::remove(dataDir + u"BackupBeforeUpdate"_s));
    const OpenDatabaseResult again = OpenDatabaseFile(db, path, dataDir);
    ASSERT_TRUE(again.ok) << again.errorText.toStdString();
    EXPECT_EQ(db.schemaVersion(), schema::CurrentVersion);
    EXPECT_TRUE(QFile::exists(dataDir + u"BackupBeforeUpdate/Vestrola_v16.fdb"_s));
}

TEST(Durability, DataLeftInOldFileIsPointedOut)
{
    // An older program killed right after it moved the file aside: only ".old" holds the data. A new file is made
    // as for any missing file, and the start says where the data is.
    const QString path = fileAtStep(u"moved"_s, schema::CurrentVersion, u"WIN1251"_s);
    QFile::remove(path + u".old"_s);
    ASSERT_TRUE(QFile::rename(path, path + u".old"_s));
    TDBHelper db;
    const OpenDatabaseResult r = OpenDatabaseFile(db, path, vestrola::test::testRootDir() + u"/data-moved/"_s);
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_TRUE(r.created);
    EXPECT_TRUE(r.notice.contains(path + u".old"_s)) << r.notice.toStdString();
    EXPECT_TRUE(QFile::exists(path + u".old"_s));
}

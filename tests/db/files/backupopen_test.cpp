// Backups through the service manager, a backup opened as a database, and files of an older engine.
#include "db/files/backupopen.h"
#include "clirun.h"
#include "db/dbtestutil.h"
#include "db/files/datadir.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbservices.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <ibase.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::freshDbPath;
using vestrola::test::newConnectedDb;

namespace {

// Used for each backup and restore made through the service functions here; the old-file test
// attaches with the same default password.
ServiceLogin testLogin()
{
    return ServiceLogin{u"SYSDBA"_s, FbApi::defaultPassword()};
}

// Empties the folder before handing it out, because a restore refuses an existing target and a
// leftover file would fail the next run. Calling it twice with one name therefore deletes what the
// first caller put there.
QString workDir(const QString& name)
{
    const QString dir = vestrola::test::testRootDir() + u"/backupopen/"_s + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// A database made by the program with one base of three products (one with a Cyrillic name), disconnected.
QString databaseWithProducts(const QString& name)
{
    auto db = newConnectedDb(name);
    TProdBase base;
    base.Name = u"Склад"_s;
    base.BaseVer = u"1"_s;
    // The base goes in first, since the products refer to it through base.ID.
    EXPECT_TRUE(succeeded(db->InsertProdBase(&base)));
    for (int code = 1; code <= 3; ++code) {
        TProduct p;
        p.BaseID = base.ID;
        p.Code = code;
        p.Name = u"Товар №"_s + QString::number(code);
        // Twelve fixed digits plus a one-digit code make 13 characters: code 2 gives
        // 4600000000002. The strings in expectedProducts depend on this.
        p.Barcode = u"460000000000"_s + QString::number(code);
        EXPECT_TRUE(succeeded(db->InsertProduct(&p)));
    }
    const QString path = db->databasePath();
    // An open helper holds the file and another process would be refused, so the connection is
    // closed before gbak or the command line program gets the path.
    db->disconnect();
    return path;
}

// A backup file `fbk` of a new database made by databaseWithProducts(); false when the backup failed.
bool backupWithProducts(const QString& name, const QString& fbk)
{
    QString error;
    // keepMessage turns the result into a bool and leaves the failure text in error. The outcome
    // is both recorded here and returned, so that a caller can stop its test with ASSERT_TRUE.
    const bool made = keepMessage(backupDatabaseToFile(databaseWithProducts(name), fbk, testLogin(), {}), error);
    EXPECT_TRUE(made) << error.toStdString();
    return made;
}

// Flattens each product to "code name barcode", so one list comparison checks all three fields of
// every row.
QStringList productNames(TDBHelper& db)
{
    QStringList names;
    const TProdBaseCollection bases = db.GetProdBaseList().value_or(TProdBaseCollection());
    EXPECT_EQ(bases.Count(), 1);
    // EXPECT_EQ does not stop the function, and bases[0] would be out of range on an empty list. A
    // failed read also ends here, because it was replaced by an empty collection.
    if (bases.Count() != 1)
        return names;
    TProductCollection list;
    // Sorting by CODE fixes the order; the comparison with expectedProducts depends on it.
    EXPECT_TRUE(succeeded(db.GetProdList(bases[0].ID, list, {}, false, u"CODE"_s, false)));
    for (const TProduct& p : list)
        names << QString::number(p.Code) + u' ' + p.Name + u' ' + p.Barcode;
    return names;
}

const QStringList expectedProducts{u"1 Товар №1 4600000000001"_s, u"2 Товар №2 4600000000002"_s,
                                   u"3 Товар №3 4600000000003"_s};

// gbak of the installed engine, for a backup made outside the program.
QString gbakProgram()
{
    // Returns an empty string when gbak is not on the PATH.
    return QStandardPaths::findExecutable(u"gbak"_s);
}

}  // namespace

TEST(BackupOpen, BackupRestoredAsNewDatabaseKeepsProducts)
{
    // The backup made by the program's own service call, and one made by gbak as a user would.
    for (const bool byGbak : {false, true}) {
        SCOPED_TRACE(byGbak ? "gbak" : "service");
        const QString dir = workDir(byGbak ? u"gbak"_s : u"service"_s);
        // Each pass has its own source name and work folder, so neither pass meets the files of
        // the other.
        const QString source = databaseWithProducts(byGbak ? u"restore-src-gbak"_s : u"restore-src-svc"_s);
        const QString fbk = dir + u"/Магазин.fbk"_s;
        if (byGbak) {
            // Without gbak only this pass is skipped; the service pass has already run, as false
            // comes first in the loop.
            if (gbakProgram().isEmpty())
                continue;
            QProcess gbak;
            gbak.start(gbakProgram(), {u"-b"_s, u"-user"_s, u"SYSDBA"_s, source, fbk});
            // False here means that gbak did not start or did not end within 60 seconds, and then
            // the exit code would mean nothing.
            ASSERT_TRUE(gbak.waitForFinished(60000));
            ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();
        } else {
            QStringList progress;
            QString error;
            ASSERT_TRUE(keepMessage(
                backupDatabaseToFile(source, fbk, testLogin(), [&](const QString& s) { progress << s; }), error))
                << error.toStdString();
            EXPECT_FALSE(progress.isEmpty());
            // A finished backup leaves no .part file beside it; the failed backup below is held to
            // the same rule.
            EXPECT_FALSE(QFileInfo::exists(fbk + u".part"_s));
        }
        ASSERT_TRUE(QFileInfo(fbk).size() > 0);
        ASSERT_TRUE(isBackupFilePath(fbk));
        const QString target = restoredDatabasePath(fbk);
        // The default target stays in the folder of the backup and only the extension changes.
        EXPECT_EQ(target, dir + u"/Магазин.fdb"_s);

        QStringList lines;
        QString error;
        ASSERT_TRUE(keepMessage(
            restoreBackupAsDatabase(fbk, target, testLogin(), [&](const QString& l) { lines << l; }), error))
            << error.toStdString();
        EXPECT_FALSE(lines.isEmpty());  // the restore reports what it does
        // The build path must be gone after success, just as it must be after a failed restore.
        EXPECT_FALSE(QFileInfo::exists(restoreBuildPath(target)));

        TDBHelper db;
        const OpenDatabaseResult r = OpenDatabaseFile(db, target, dir + u'/');
        ASSERT_TRUE(r.ok) << r.errorText.toStdString();
        // OpenDatabaseFile can also make a new database, so created must be false to show that the
        // restored file itself was opened.
        EXPECT_FALSE(r.created);
        EXPECT_EQ(productNames(db), expectedProducts);
    }
}

TEST(BackupOpen, BackupFileNames)
{
    struct Case {
        QString path;
        bool backup;
    };
    // The extension is compared without regard to case and must come last, so Vestrola.fbk.old is
    // no backup. A host prefix rules the path out even when the extension fits.
    const Case cases[] =
        {
            {u"/data/Vestrola.fbk"_s, true},        {u"/data/VESTROLA.FBK"_s, true},
            {u"/data/Vestrola.fdb"_s, false},       {u"/data/Vestrola.fbk.old"_s, false},
            {u"server:/srv/Vestrola.fbk"_s, false},  // a server's file is not restored from this computer
        };
    for (const Case& c : cases)
        EXPECT_EQ(isBackupFilePath(c.path), c.backup) << c.path.toStdString();
    // Only the final extension is replaced and the other dots stay in the name.
    EXPECT_EQ(restoredDatabasePath(u"/data/Копия.от.мая.fbk"_s), u"/data/Копия.от.мая.fdb"_s);
}

TEST(BackupOpen, ExistingTargetIsNeverReplaced)
{
    const QString dir = workDir(u"exists"_s);
    const QString fbk = dir + u"/copy.fbk"_s;
    ASSERT_TRUE(backupWithProducts(u"restore-exists-src"_s, fbk));
    QString error;
    const QString target = dir + u"/copy.fdb"_s;
    {
        // The inner scope closes the file, so its text is on disk before the restore looks at the
        // target.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own file");
    }
    EXPECT_FALSE(keepMessage(restoreBackupAsDatabase(fbk, target, testLogin(), {}), error));
    EXPECT_EQ(error, restoreTargetExistsMessage(target));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the bytes shows more than existence would: a file replaced by a restored database
    // would also exist.
    EXPECT_EQ(f.readAll(), QByteArray("the user's own file"));
    // The service call under it refuses an existing file too.
    EXPECT_FALSE(keepMessage(restoreDatabaseFromFile(fbk, target, testLogin(), {}), error));
}

TEST(BackupOpen, FailedRestoreLeavesNoFile)
{
    const QString dir = workDir(u"failed"_s);
    const QString whole = dir + u"/whole.fbk"_s;
    ASSERT_TRUE(backupWithProducts(u"restore-failed-src"_s, whole));
    QString error;
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // A real backup is read whole, so that the first case can begin as a valid file and break off
    // halfway.
    const QByteArray bytes = in.readAll();

    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"cut in the middle", bytes.left(bytes.size() / 2)},
        {"not a backup", QByteArray(4096, 'x')},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fbk = dir + u"/bad.fbk"_s;
        QFile out(fbk);
        // All cases reuse bad.fbk. Truncating drops the previous content, so the empty case really
        // has 0 bytes.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.content);
        // Closing flushes the bytes; the restore opens the file by its path and must see all of
        // them.
        out.close();
        const QString target = restoredDatabasePath(fbk);
        // Cleared so that the text check below cannot pass on the message of the previous case.
        error.clear();
        QStringList lines;
        EXPECT_FALSE(keepMessage(
            restoreBackupAsDatabase(fbk, target, testLogin(), [&](const QString& l) { lines << l; }), error))
            << lines.join(u'\n').toStdString();
        EXPECT_TRUE(error.startsWith(u"Не удается восстановить базу данных из резервной копии"_s))
            << error.toStdString();
        // The cases share one target, so a file left behind would also make the next case fail for
        // the wrong reason.
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(QFileInfo::exists(restoreBuildPath(target)));
    }
    error.clear();
    EXPECT_FALSE(
        keepMessage(restoreBackupAsDatabase(dir + u"/missing.fbk"_s, dir + u"/missing.fdb"_s, testLogin(), {}), error));
    // The message has to name the backup that could not be found.
    EXPECT_TRUE(error.contains(u"missing.fbk"_s)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + u"/missing.fdb"_s));
}

TEST(BackupOpen, FailedBackupSaysWhyAndLeavesNoFile)
{
    const QString dir = workDir(u"backupfail"_s);
    const QString source = databaseWithProducts(u"backup-fail-src"_s);
    QString error;
    // A database that is not there: the engine's reason.
    EXPECT_FALSE(keepMessage(backupDatabaseToFile(dir + u"/none.fdb"_s, dir + u"/none.fbk"_s, testLogin(), {}), error));
    // The wording comes from the engine, so the test only asks that there is some.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir + u"/none.fbk"_s));
    EXPECT_FALSE(QFileInfo::exists(dir + u"/none.fbk.part"_s));
    // A folder that cannot be written.
    error.clear();
    // The source is a valid database here, which leaves the missing folder as the only cause of
    // failure.
    EXPECT_FALSE(keepMessage(backupDatabaseToFile(source, dir + u"/no/such/folder/x.fbk"_s, testLogin(), {}), error));
    EXPECT_TRUE(error.startsWith(u"Не удается создать файл"_s)) << error.toStdString();
}

TEST(BackupOpen, ServiceManagerOfAPath)
{
    struct Case {
        QString path;
        QString manager;
        QString database;
    };
    const Case cases[] = {
        {u"server:/srv/db/Vestrola.fdb"_s, u"server:service_mgr"_s, u"/srv/db/Vestrola.fdb"_s},
        {u"server/3051:/srv/Vestrola.fdb"_s, u"server/3051:service_mgr"_s, u"/srv/Vestrola.fdb"_s},
        {u"inet://10.0.0.5:3052/vestrola"_s, u"10.0.0.5/3052:service_mgr"_s, u"vestrola"_s},
        {u"[::1]/3050:C:\\Data\\V.fdb"_s, u"[::1]/3050:service_mgr"_s, u"C:\\Data\\V.fdb"_s},
        {u"/tmp/x/../Vestrola.fdb"_s, u"service_mgr"_s, u"/tmp/Vestrola.fdb"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(serviceManagerName(c.path), c.manager);
        EXPECT_EQ(serviceDatabaseName(c.path), c.database);
    }
}

// Firebird 3 opens only files of its own on-disk structure (ODS 12). A file of Firebird 2.x is played by a file
// whose header says ODS 11.
TEST(OldDatabaseFile, MessageTellsToOpenABackup)
{
    const QString path = databaseWithProducts(u"ods11"_s);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Header page: page header (16 bytes), page size (2), ODS version (2; the high bit marks Firebird).
        ASSERT_TRUE(f.seek(18));
        const QByteArray version = f.read(2);
        // Checking for 12 first proves that the offset is right before anything is overwritten;
        // otherwise the test would damage some other field.
        ASSERT_EQ(quint8(version[0]), 12);
        // The read moved the position to 20, so it has to go back to 18.
        ASSERT_TRUE(f.seek(18));
        // Low byte first, these two bytes read as 0x800B: version 11 with the high bit set.
        const char ods11[] = {11, char(0x80)};
        ASSERT_EQ(f.write(ods11, 2), 2);
    }
    FbConnection c;
    try {
        c.attach(path, FbApi::defaultPassword());
        // Reached only when attach did not throw; FAIL also ends the test.
        FAIL() << "an ODS 11 file was opened";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.hasCode(isc_wrong_ods)) << e.message().toStdString();
        EXPECT_TRUE(e.message().startsWith(fbOldOdsMessage(path))) << e.message().toStdString();
    }
    TDBHelper db;
    // This work folder is apart from the folder of the database file, so emptying it does not
    // remove the file under test.
    const OpenDatabaseResult r = OpenDatabaseFile(db, path, workDir(u"ods11"_s) + u'/');
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.errorText.contains(fbOldOdsMessage(path))) << r.errorText.toStdString();
    // The file itself is left as it was for the old engine.
    EXPECT_TRUE(QFileInfo::exists(path));

    const QString text = fbOldOdsMessage(u"/data/old.fdb"_s);
    for (const QString& part : {u"\"/data/old.fdb\""_s, u"gbak -b"_s, u"*.fbk"_s, u"восстановлен в новый файл"_s})
        EXPECT_TRUE(text.contains(part)) << part.toStdString();
}

namespace {

using vestrola::test::CliRun;

// The command runs in a process of its own, so the files it is given must not be held open by the
// test.
CliRun runCli(const QStringList& args)
{
    return vestrola::test::runCliProcess(args, {{}, 120'000, {}});
}

}  // namespace

TEST(BackupOpen, CommandLineRestoresIntoANewFileOnce)
{
    const QString dir = workDir(u"cli"_s);
    const QString fbk = dir + u"/Склад 1.fbk"_s;
    ASSERT_TRUE(backupWithProducts(u"restore-cli-src"_s, fbk));
    const QString target = dir + u"/Склад 1.fdb"_s;

    // No target is given, so the program has to derive it. The space in the name also shows that
    // the path travels as one argument.
    const CliRun first = runCli({u"db"_s, u"restore"_s, fbk});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // The resulting path goes to standard output, while the progress lines go to standard error.
    EXPECT_TRUE(first.out.contains(target)) << first.out.toStdString();
    EXPECT_TRUE(first.err.contains(u"finishing, closing, and going home"_s));  // the restore's report line by line
    {
        TDBHelper db;
        ASSERT_TRUE(succeeded(db.DBConnect(target)));
        EXPECT_EQ(productNames(db), expectedProducts);
    }

    // Once the file is there, a second restore never touches it.
    const QDateTime written = QFileInfo(target).lastModified();
    const CliRun again = runCli({u"db"_s, u"restore"_s, fbk});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(u"уже существует"_s)) << again.err.toStdString();
    // An unchanged modification time shows that the refusal came before any write.
    EXPECT_EQ(QFileInfo(target).lastModified(), written);

    // Another name given on the command line.
    const CliRun named = runCli({u"db"_s, u"restore"_s, fbk, dir + u"/other.fdb"_s});
    EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + u"/other.fdb"_s));

    // A backup given as the database: told how to restore it, nothing made.
    const CliRun asDb = runCli({u"--db"_s, dir + u"/x.fbk"_s, u"db"_s, u"info"_s});
    EXPECT_EQ(asDb.exitCode, 1);
    EXPECT_TRUE(asDb.err.contains(u"db restore"_s)) << asDb.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + u"/x.fdb"_s));
}

/*
 * Exercises the connection layer against real database files: who may hold a file, what happens on
 * an interrupt, and which message a failed open or create gives. Engine behaviour between
 * processes is tested by starting a separate probe program on the same path and comparing its exit
 * code and output. The tests that need a free file disconnect first, because the file stays held
 * as long as the helper is connected.
 */
#include "db/dbtestutil.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "resultcheck.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::freshDbPath;
using vestrola::test::newConnectedDb;

namespace {

// Runs the probe program on `path` and returns (exit code, output).
std::pair<int, QString> probe(const QString& path, const QString& mode = {})
{
    QProcess p;
    p.setProgram(QStringLiteral(DB_ATTACH_PROBE));
    // Without a mode the argument is left out altogether, so the probe does not receive an empty
    // second argument.
    p.setArguments(mode.isEmpty() ? QStringList{path} : QStringList{path, mode});
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    // A probe that hangs is killed after 90 seconds and reported as -1, so a lock that waits
    // forever shows up as a failed check instead of a stuck test run.
    if (!p.waitForFinished(90000)) {
        p.kill();
        p.waitForFinished(5000);
        return {-1, u"timeout"_s};
    }
    // Line ends are brought to a plain newline because the messages use CRLF; the expected text
    // gets the same treatment before the comparison.
    return {p.exitCode(), QString::fromUtf8(p.readAll()).trimmed().replace(u"\r\n"_s, u"\n"_s)};
}

}  // namespace

TEST(FbLayer, LockFolderIsSetBeforeTheEngineStarts)
{
    EXPECT_FALSE(FbApi::lockDir().isEmpty());
    EXPECT_EQ(FbApi::lockDir(), qEnvironmentVariable("FIREBIRD_LOCK"));
}

TEST(FbLayer, SecondProcessGetsAClearMessageNotAHang)
{
    auto db = newConnectedDb(u"held"_s);
    ASSERT_TRUE(db->isConnected());
    const QString path = db->databasePath();

    const auto [busyCode, busyText] = probe(path);
    EXPECT_EQ(busyCode, 1);
    EXPECT_EQ(busyText, fbFileInUseMessage(path).replace(u"\r\n"_s, u"\n"_s)) << busyText.toStdString();

    // Once this process lets go, the same probe on the same path must succeed, which shows that
    // the refusal came from the open connection.
    db->disconnect();
    const auto [freeCode, freeText] = probe(path);
    EXPECT_EQ(freeCode, 0) << freeText.toStdString();
    EXPECT_EQ(freeText, u"OK"_s);
}

TEST(FbLayer, InterruptEndsTheProcessAfterTheEngineClosedTheFile)
{
    auto db = newConnectedDb(u"sigint"_s);
    const QString path = db->databasePath();
    db->disconnect();
    const auto [code, text] = probe(path, u"sigint"_s);
    // 130 is the usual exit code after an interrupt: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(code, 130) << text.toStdString();
    EXPECT_FALSE(text.contains(u"still running"_s));
    // The file is closed and whole: it opens again.
    EXPECT_TRUE(succeeded(db->DBConnect(path)));
}

TEST(FbLayer, FileOfTheOlderOnDiskStructureIsExplained)
{
    const QString path = freshDbPath(u"ods11"_s);
    {
        // The inner scope ends the connection before the header is edited from outside.
        FbConnection c;
        c.create(path, FbApi::defaultPassword());
    }
    // The header page keeps the on-disk structure version at offset 18 (0x8000 | major): make it 11.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(18));
    // 0x8000 | 11 is 0x800B, stored low byte first: 0B, then 80.
    const char ods11[2] = {0x0B, char(0x80)};
    ASSERT_EQ(f.write(ods11, 2), 2);
    // Closing flushes the two bytes out of the QFile buffer, so the engine reads the changed
    // header.
    f.close();

    TDBHelper db;
    const auto outcome = db.DBConnect(path);
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().startsWith(fbOldOdsMessage(path)));
    EXPECT_TRUE(outcome.error().contains(u"gbak"_s));
    EXPECT_FALSE(db.isConnected());
}

TEST(FbLayer, MissingFileIsNamed)
{
    const QString path = freshDbPath(u"absent"_s);
    TDBHelper db;
    const auto outcome2 = db.DBConnect(path);
    EXPECT_FALSE(outcome2);
    EXPECT_EQ(outcome2.error(), u"Не найден файл "_s + path);
}

TEST(FbLayer, CreatingOverAnExistingFileFails)
{
    auto db = newConnectedDb(u"exists"_s);
    const QString path = db->databasePath();
    db->disconnect();
    TDBHelper other;
    const auto outcome3 = other.CreateDatabase(path);
    EXPECT_FALSE(outcome3);
    EXPECT_FALSE(outcome3.error().isEmpty());
    // The refused creation must not have harmed the existing database: it still opens.
    EXPECT_TRUE(succeeded(other.DBConnect(path)));
}

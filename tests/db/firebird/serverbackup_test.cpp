// Backups and the structure update of a database that the private test server holds (tests/support/fbserver.sh).
#include "db/dbtestutil.h"
#include "db/files/backupopen.h"
#include "db/files/datadir.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbservices.h"
#include "db/schema/serverupgrade.h"
#include "resultcheck.h"
#include "support/fbtestserver.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::FbTestServer;
using vestrola::test::newConnectedDb;

namespace {

// Runs the backup, restore and upgrade-preparation functions against a database that a test server
// holds, and checks the files they leave on the client's side and the messages they return. SetUp
// obtains the server and makes a client folder. A test then calls serverDatabase, which builds a
// file locally and copies it into the server's folder, and hands the returned path to the
// functions under test. attachThroughServer supplies the extra attachment that plays another
// operator.
class ServerBackup : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with
        // m_server unfilled.
        ASSERT_TRUE(vestrola::test::fbTestServer(&m_server, &why)) << why.toStdString();
        m_folder = vestrola::test::fbTestServerFolder(m_server);
        ASSERT_FALSE(m_folder.isEmpty());
        // The trailing slash is needed: tests append file names directly, as in m_client +
        // "streamed.fbk".
        m_client = vestrola::test::testRootDir() + u"/serverbackup-"_s + m_folder + u'/';
        QDir().mkpath(m_client);
    }

    ServiceLogin login() const { return ServiceLogin{m_server.user, m_server.password}; }

    // A database with one base of two products, made by the program and put in the server's folder.
    QString serverDatabase(const QString& name)
    {
        auto db = newConnectedDb(u"server-"_s + name);
        TProdBase base;
        base.Name = u"Зал"_s;
        EXPECT_TRUE(db->InsertProdBase(&base));
        // Codes 7 and 8 give the names "Товар 7" and "Товар 8", which the restore test compares.
        for (int code : {7, 8}) {
            TProduct p;
            p.BaseID = base.ID;
            p.Code = code;
            p.Name = u"Товар "_s + QString::number(code);
            EXPECT_TRUE(succeeded(db->InsertProduct(&p)));
        }
        const QString local = db->databasePath();
        // Disconnected before the copy, so that the file is complete on disk and this helper no
        // longer has it open; the path is read first.
        db->disconnect();
        const QString relative = m_folder + u'/' + name + u".fdb"_s;
        // QFile::copy does not overwrite, so a name can be used only once within m_folder.
        EXPECT_TRUE(QFile::copy(local, m_server.serverFilePath(relative)));
        return m_server.databasePath(relative);
    }

    // An attachment through the server, or nullptr when this build's connection cannot reach servers.
    std::unique_ptr<FbConnection> attachThroughServer(const QString& path)
    {
        auto c = std::make_unique<FbConnection>();
        c->setUser(m_server.user);
        try {
            c->attach(path, m_server.password);
        } catch (const FbError&) {
            // Any FbError ends here, a refused login as much as an unreachable server; the caller
            // learns only that there is no attachment.
            return nullptr;
        }
        return c;
    }

    FbTestServer m_server;
    QString m_folder;
    QString m_client;
};

}  // namespace

TEST_F(ServerBackup, BackupIsStreamedToThisComputerAndRestores)
{
    const QString path = serverDatabase(u"streamed"_s);
    const QString fbk = m_client + u"streamed.fbk"_s;
    QString error;
    ASSERT_TRUE(keepMessage(backupDatabaseToFile(path, fbk, login(), {}), error)) << error.toStdString();
    const QString target = restoredDatabasePath(fbk);
    ASSERT_TRUE(keepMessage(restoreBackupAsDatabase(fbk, target, login(), {}), error)) << error.toStdString();
    TDBHelper db;
    ASSERT_TRUE(succeeded(db.DBConnect(target)));
    const TProdBaseCollection bases = db.GetProdBaseList().value_or(TProdBaseCollection());
    ASSERT_EQ(bases.Count(), 1);
    TProductCollection list;
    // The names below are checked by position, so the list is asked for in code order: 7, then 8.
    ASSERT_TRUE(db.GetProdList(bases[0].ID, list, {}, false, u"CODE"_s, false));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].Name, u"Товар 7"_s);
    EXPECT_EQ(list[1].Name, u"Товар 8"_s);
}

TEST_F(ServerBackup, FailedBackupSaysWhyAndLeavesNoFile)
{
    const QString path = serverDatabase(u"refused"_s);
    struct Case {
        const char* name;
        QString dbPath;
        ServiceLogin login;
        QString file;
    };
    // Each case spoils one input and keeps the others valid: the password, the path on the server,
    // or the local folder.
    const Case cases[] = {
        {"wrong password", path, ServiceLogin{m_server.user, u"not-the-password"_s}, m_client + u"a.fbk"_s},
        {"no such database", m_server.databasePath(m_folder + u"/none.fdb"_s), login(), m_client + u"b.fbk"_s},
        {"folder missing here", path, login(), m_client + u"no/such/c.fbk"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(keepMessage(backupDatabaseToFile(c.dbPath, c.file, c.login, {}), error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains(u"not-the-password"_s));  // a password is never shown
        EXPECT_FALSE(QFileInfo::exists(c.file));
        // The ".part" name beside the target must be gone too, so that nothing half-written stays
        // behind.
        EXPECT_FALSE(QFileInfo::exists(c.file + u".part"_s));
    }
}

TEST_F(ServerBackup, UpgradeIsRefusedWhileOthersWorkAndStopsWhenTheBackupFails)
{
    const QString path = serverDatabase(u"upgrade"_s);
    auto other = attachThroughServer(path);
    if (!other)
        GTEST_SKIP() << "this build's connection does not attach through a server";

    // Another operator attached: refused, naming them.
    QString error;
    EXPECT_FALSE(keepMessage(prepareServerDatabaseUpgrade(m_client, path, 5, login()), error));
    EXPECT_TRUE(error.contains(u"монопольного доступа"_s)) << error.toStdString();
    // Firebird reports a user name given without quotes in upper case, hence toUpper.
    EXPECT_TRUE(error.contains(m_server.user.toUpper())) << error.toStdString();
    EXPECT_TRUE(error.contains(u"компьютер "_s)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_client + u"BackupBeforeUpdate/"_s + serverBackupFileName(path, 5)));

    // Alone, but the backup folder cannot be made (a file stands in its place): stopped with the reason.
    other.reset();
    // A folder of its own, so that the blocking file does not get in the way of the successful
    // backup into m_client below.
    const QString blocked = m_client + u"blocked/"_s;
    QDir().mkpath(blocked);
    QFile block(blocked + u"BackupBeforeUpdate"_s);
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    error.clear();
    EXPECT_FALSE(keepMessage(prepareServerDatabaseUpgrade(blocked, path, 5, login()), error));
    EXPECT_TRUE(error.startsWith(u"Не удается сохранить резервную копию базы данных"_s)) << error.toStdString();

    // Alone, with a folder: the backup lies in the client's folder, and the guard lets the step go on.
    error.clear();
    EXPECT_TRUE(keepMessage(prepareServerDatabaseUpgrade(m_client, path, 5, login()), error)) << error.toStdString();
    EXPECT_GT(QFileInfo(m_client + u"BackupBeforeUpdate/upgrade_v5.fbk"_s).size(), 0);
    // The guard is called twice with the same arguments, first alone and then with an attachment
    // open, so only that attachment can account for the FbError.
    EXPECT_NO_THROW(serverUpgradeGuard(m_client, login())(path, 6, 7));
    auto again = attachThroughServer(path);
    // A failure rather than a skip: the first attachment worked, and without this one the guard
    // would have nothing to refuse.
    ASSERT_TRUE(again);
    EXPECT_THROW(serverUpgradeGuard(m_client, login())(path, 6, 7), FbError);
}

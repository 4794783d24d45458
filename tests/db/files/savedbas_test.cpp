// "Сохранить базу данных как ..." and the safe file copy under it (a full disk played by a file-size limit).
#include "db/dbtestutil.h"
#include "db/files/dbfiles.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#endif

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::newConnectedDb;

namespace {

// An unopenable file gives the same empty array as an empty one, so this tells a kept file from a
// lost one only because the callers expect non-empty content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_* returns only from this helper: if the file cannot be written, the failure is recorded
// but the calling test runs on. The helper must return void for these macros to compile.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// The count starts at -1, so a read that never got as far as the query cannot be mistaken for an
// empty table, which gives 0.
int productCount(TDBHelper& db)
{
    int n = -1;
    EXPECT_TRUE(db.runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT COUNT(*) AS CNT FROM PRODUCTS"_s);
        st.execute();
        st.fetch();
        n = st.getInt(u"CNT");
    }));
    return n;
}

}  // namespace

TEST(SaveDatabaseAs, NeverOntoTheOpenFile)
{
    auto db = newConnectedDb(u"saveas-open"_s);
    const QString path = db->databasePath();
    const QString dir = QFileInfo(path).absolutePath();
    // The spelling "sub/.." can be resolved on disk only while the folder "sub" exists.
    QDir().mkpath(dir + u"/sub"_s);
    // Links left by an earlier run would make the creation of the new ones fail, because neither
    // call replaces an existing name.
    QFile::remove(dir + u"/saveas-link.fdb"_s);
    QFile::remove(dir + u"/saveas-hard.fdb"_s);
    ASSERT_TRUE(QFile::link(path, dir + u"/saveas-link.fdb"_s));
#ifndef Q_OS_WIN
    // A hard link is a second name of the same file with nothing in it that points back to the
    // first name. Resolving paths cannot reveal it; the identity of the file itself has to be
    // compared.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir + u"/saveas-hard.fdb"_s).constData()),
              0);
#endif
    const QString spellings[] = {
        path,
        dir + u"/sub/../saveas-open.fdb"_s,
        dir + u"/saveas-link.fdb"_s,
#ifndef Q_OS_WIN
        dir + u"/saveas-hard.fdb"_s,
#endif
    };
    for (const QString& target : spellings) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(checkSaveAsTarget(path, target), SaveAsTarget::OpenFile);
        // Consent to replace an existing file must not extend to the open database, so the refusal
        // and its text are the same for both values.
        for (bool replace : {false, true}) {
            QString error;
            EXPECT_FALSE(keepMessage(SaveDatabaseAs(*db, target, replace), error));
            EXPECT_EQ(error, saveAsOpenFileMessage());
            EXPECT_TRUE(db->isConnected());
            EXPECT_EQ(db->schemaVersion(), 19);
        }
    }
}

TEST(SaveDatabaseAs, CopiesTheOpenFileAndKeepsItOpen)
{
    auto db = newConnectedDb(u"saveas-src"_s);
    // This single row is what the counts of 1 below look for, in the open database and in the copy
    // alike.
    db->connection().executeDdl(u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_NAME) VALUES (1, 5, 'Соль')"_s);
    const QString dir = QFileInfo(db->databasePath()).absolutePath();
    const QString target = dir + u"/saveas-copy.fdb"_s;
    QFile::remove(target);

    const struct {
        const char* name;
        QByteArray before;  // content at the target first; empty: no file
        bool replace;
        bool ok;
        const char16_t* error;
    } cases[] = {
        {"free name", {}, false, true, u""},
        {"existing file kept", "older file", false, false, u"Указанный файл уже существует"},
        {"existing file replaced", "older file", true, true, u""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The case before may have left its file at the target, so the name is freed first;
        // otherwise "free name" and the cases after it would depend on their order.
        QFile::remove(target);
        if (!k.before.isEmpty())
            writeFile(target, k.before);
        QString error;
        EXPECT_EQ(keepMessage(SaveDatabaseAs(*db, target, k.replace), error), k.ok) << error.toStdString();
        EXPECT_EQ(error, QString::fromUtf16(k.error));
        EXPECT_TRUE(db->isConnected());
        EXPECT_EQ(productCount(*db), 1);
        // After a refusal the older bytes must be untouched. They are plain text and no database,
        // so the attach below is skipped.
        if (!k.ok) {
            EXPECT_EQ(readAll(target), k.before);
            continue;
        }
        // Attaching to the copy and counting its row shows that the result is a usable database
        // and not just a file of the right name.
        TDBHelper copy;
        ASSERT_TRUE(succeeded(copy.DBConnect(target)));
        EXPECT_EQ(productCount(copy), 1);
    }
    // The pattern ends in an asterisk to catch leftovers named after the target, such as a
    // temporary or set-aside file with a suffix. Only the copy itself may remain.
    EXPECT_EQ(QDir(dir).entryList({u"saveas-copy.fdb*"_s}, QDir::Files), QStringList{u"saveas-copy.fdb"_s});

#ifndef Q_OS_WIN
    // Root is not bound by permission bits, so under it the save would succeed and the case would
    // prove nothing.
    if (::geteuid() != 0) {
        // A folder that does not let the older file go.
        const QString locked = dir + u"/locked"_s;
        QDir().mkpath(locked);
        writeFile(locked + u"/x.fdb"_s, "older file");
        // Removing or renaming a file needs write permission on its folder, not on the file.
        // Without it the older file cannot be moved out of the way.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QString error;
        EXPECT_FALSE(keepMessage(SaveDatabaseAs(*db, locked + u"/x.fdb"_s, true), error));
        EXPECT_EQ(error, saveAsNoAccessMessage());
        // Write permission comes back so that a later run or a cleanup can delete the folder's
        // content.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
#endif
}

#ifndef Q_OS_WIN
TEST(SafeCopy, FullDiskLeavesTheOlderTargetWhole)
{
    const QString dir = vestrola::test::testRootDir() + u"/fulldisk"_s;
    QDir().mkpath(dir);
    const QString source = dir + u"/source.bin"_s;
    const QString target = dir + u"/target.bin"_s;
    // 3 << 20 is 3145728 bytes, three times the limit set below, so the copy is sure to hit it
    // midway. The fill covers the whole buffer because the size divides by 4.
    QByteArray data(3 << 20, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    writeFile(source, data);
    writeFile(target, "older copy");

    // Files of this process may not grow beyond 1 MiB: writes past it fail as on a full disk.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
    // error that the copy can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit drops. The hard one stays, which is what lets an unprivileged process
    // raise the soft limit again afterwards.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    const bool copied = keepMessage(copyFileSafely(source, target), error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit is lifted before the handler comes back; in the other order a large write in
    // between could end the process. Both are restored ahead of the checks, whose early exit would
    // otherwise leave them changed for later tests.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(copied);
    EXPECT_TRUE(error.startsWith(u"Не удается записать файл "_s + target)) << error.toStdString();
    EXPECT_EQ(readAll(target), QByteArray("older copy"));
    // Hidden files are listed too, so a half-written temporary file with a leading dot would also
    // be noticed.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{u"source.bin"_s, u"target.bin"_s}));

    // The same copy succeeds once the limit is gone, which ties the failure above to the limit and
    // shows that it left nothing in the way of a retry.
    ASSERT_TRUE(keepMessage(copyFileSafely(source, target), error)) << error.toStdString();
    EXPECT_EQ(readAll(target), data);
}
#endif

// vestrola-cli database commands, run as separate processes on files of this test program.
#include "db/datadir.h"
#include "db/fbstatement.h"
#include "db/fbtransaction.h"
#include "dbtestutil.h"
#include "testsupport.h"
#include "util/commonhelper.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::freshDbPath;

namespace {

// A code of -1 means that the run did not finish and -2 that it crashed; neither equals an exit
// code expected in these tests. json() yields a null document when stdout is not valid JSON, and
// lookups in it then return their defaults.
struct CliResult {
    int code = -1;
    QString out;
    QString err;
    QJsonDocument json() const { return QJsonDocument::fromJson(out.toUtf8()); }
};

// Blocks until the program ends, for at most a minute. The child inherits the environment of this
// test program, which the test of the default database relies on.
CliResult cli(const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(VESTROLA_CLI));
    p.setArguments(args);
    p.start();
    CliResult r;
    // waitForFinished also returns false when the program could not be started, so that case ends
    // up here too. The second wait lets the killed process go before the QProcess is destroyed.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = u"timeout"_s;
        return r;
    }
    // exitCode() is meaningful only after a normal exit, hence the separate value for a crash.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Prepends in reverse order: first the path, then the option, so that the command reads --db,
// path, args. The list is taken by value and the caller's copy stays unchanged.
CliResult cliDb(const QString& db, QStringList args)
{
    args.prepend(db);
    args.prepend(u"--db"_s);
    return cli(args);
}

}  // namespace

TEST(CliDb, InfoCreatesAMissingFile)
{
    const QString db = freshDbPath(u"cli-info"_s);
    const CliResult first = cliDb(db, {u"db"_s, u"info"_s});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains(u"Создан новый файл базы данных: "_s + db)) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(u"Версия схемы: 18\n"_s)) << first.out.toStdString();

    // The same path again: the file now exists, so the notice about a new file must be gone and
    // stderr empty.
    const CliResult again = cliDb(db, {u"--json"_s, u"db"_s, u"info"_s});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.isEmpty());
    const QJsonObject o = again.json().object();
    EXPECT_EQ(o.value(u"path"_s).toString(), db);
    EXPECT_EQ(o.value(u"schemaVersion"_s).toInt(), 18);
    EXPECT_EQ(o.value(u"charset"_s).toString(), u"UTF8"_s);
    // The default of -1 makes a missing key fail; with plain toInt() it would read as 0 and pass.
    for (const char16_t* key : {u"bases", u"registers", u"products", u"shifts"})
        EXPECT_EQ(o.value(QString::fromUtf16(key)).toInt(-1), 0);
}

TEST(CliDb, BasesAreAddedChangedAndDeleted)
{
    const QString db = freshDbPath(u"cli-base"_s);
    // Each call is a process of its own, so what a later call sees has gone through the database
    // file. On success stdout holds just the new ID, ready for use in a script.
    const CliResult add = cliDb(db, {u"base"_s, u"add"_s, u"Бакалея"_s, u"0.6.1"_s});
    ASSERT_EQ(add.code, 0) << add.err.toStdString();
    EXPECT_EQ(add.out, u"1\n"_s);
    const CliResult bad = cliDb(db, {u"base"_s, u"add"_s, u"Склад"_s, u"0.9"_s});
    // An unacceptable argument gives 2, while a record that does not exist gives 1, as for base 5
    // below.
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains(u"Неизвестная версия базы: 0.9"_s));
    // The name holds a quote, a semicolon and an SQL comment mark. Pasted into a statement as
    // text, the quote would end the literal early; the list below must return the name unchanged.
    ASSERT_EQ(cliDb(db, {u"base"_s, u"update"_s, u"1"_s, u"--name"_s, u"Чай'; --"_s, u"--version"_s, u"0.5"_s}).code,
              0);
    const CliResult list = cliDb(db, {u"--json"_s, u"base"_s, u"list"_s});
    ASSERT_EQ(list.code, 0);
    // Comparing the whole array also shows that the refused base left no row behind.
    EXPECT_EQ(list.json().array(),
              (QJsonArray{QJsonObject{{u"ID"_s, 1}, {u"Name"_s, u"Чай'; --"_s}, {u"BaseVer"_s, u"0.5"_s}}}));
    EXPECT_EQ(cliDb(db, {u"base"_s, u"update"_s, u"5"_s, u"--name"_s, u"X"_s}).code, 1);
    ASSERT_EQ(cliDb(db, {u"base"_s, u"delete"_s, u"1"_s}).code, 0);
    EXPECT_EQ(cliDb(db, {u"base"_s, u"list"_s}).out, QString());
    EXPECT_EQ(cliDb(db, {u"base"_s, u"delete"_s, u"1"_s}).code, 1);
}

TEST(CliDb, RegistersKeepTheirBaseAndAScrambledPassword)
{
    const QString db = freshDbPath(u"cli-kkt"_s);
    // No --base is given, only a version, so the command creates a goods base for the register by
    // itself. It reports that on stderr, which keeps stdout down to the new ID.
    const CliResult add =
        cliDb(db, {u"kkt"_s, u"add"_s, u"--name"_s, u"Касса 1"_s, u"--factory-num"_s, u"0012345"_s, u"--base-ver"_s,
                   u"0.3"_s, u"--interface"_s, u"2"_s, u"--ftp-address"_s, u"127.0.0.1"_s, u"--ftp-user"_s, u"kassa"_s,
                   u"--ftp-password"_s, u"пароль-1"_s, u"--ftp-file-type"_s, u"1"_s});
    ASSERT_EQ(add.code, 0) << add.err.toStdString();
    EXPECT_EQ(add.out, u"1\n"_s);
    EXPECT_TRUE(add.err.contains(u"Создана база товаров 1: База товаров ККТ \"Касса 1\""_s)) << add.err.toStdString();

    const CliResult list = cliDb(db, {u"--json"_s, u"kkt"_s, u"list"_s});
    ASSERT_EQ(list.code, 0);
    const QJsonObject k = list.json().array().at(0).toObject();
    EXPECT_EQ(k.value(u"Name"_s).toString(), u"Касса 1"_s);
    EXPECT_EQ(k.value(u"InterfaceType"_s).toInt(), 2);
    EXPECT_EQ(k.value(u"FtpFileType"_s).toInt(), 1);
    EXPECT_EQ(k.value(u"BaseID"_s).toInt(), 1);
    EXPECT_EQ(k.value(u"KktBaseVer"_s).toString(), u"0.3"_s);
    // The list shows a mask in place of the password; the next check searches the whole raw
    // output, so the password may not appear under another key either.
    EXPECT_EQ(k.value(u"UserPass"_s).toString(), u"********"_s);
    EXPECT_FALSE(list.out.contains(u"пароль-1"_s));

    // A marked product of the 0.3 base becomes subject type 33 when the register moves to 0.4.
    {
        // Reads the file within this process. The block must end before the next command runs,
        // because a file held open here is refused to another process.
        TDBHelper h;
        ASSERT_TRUE(h.DBConnect(db)) << h.ErrorMessage().toStdString();
        const auto stored = h.GetKkt(1);
        ASSERT_TRUE(stored);
        // The leading character 0x0002 shows that the stored text is not the password as typed;
        // unscrambling must give that back exactly.
        EXPECT_TRUE(stored->UserPass.startsWith(QChar(0x0002)));
        EXPECT_EQ(TCommonHelper::UnscramblePassword(stored->UserPass), u"пароль-1"_s);
        h.connection().executeDdl(
            u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_TYPE_CODE, PROD_MARKING) VALUES (1, 1, 1, 1)"_s);
    }
    ASSERT_EQ(cliDb(db, {u"kkt"_s, u"update"_s, u"1"_s, u"--base-ver"_s, u"0.4"_s}).code, 0);
    {
        // A new connection, again limited to its block, reads what the command wrote.
        TDBHelper h;
        ASSERT_TRUE(h.DBConnect(db));
        EXPECT_EQ(h.GetProdBaseVer(1), u"0.4"_s);  // the base follows its only register
        FbTransaction tra(h.connection(), FbTransaction::ReadOnly);
        FbStatement st(tra, u"SELECT PROD_TYPE_CODE FROM PRODUCTS"_s);
        st.execute();
        ASSERT_TRUE(st.fetch());
        EXPECT_EQ(st.getInt(u"PROD_TYPE_CODE"), 33);
    }
    // A base used by two registers cannot get another version through either of them.
    ASSERT_EQ(cliDb(db, {u"kkt"_s, u"add"_s, u"--name"_s, u"Касса 2"_s, u"--base"_s, u"1"_s}).code, 0);
    // Register 2 was added on base 1, which is now at 0.4, so asking for 0.5 through it would also
    // change the base under register 1.
    const CliResult clash = cliDb(db, {u"kkt"_s, u"update"_s, u"2"_s, u"--base-ver"_s, u"0.5"_s});
    EXPECT_EQ(clash.code, 1);
    EXPECT_TRUE(clash.err.contains(u"так как она уже используется другими ККТ."_s)) << clash.err.toStdString();
    const CliResult used = cliDb(db, {u"base"_s, u"delete"_s, u"1"_s});
    EXPECT_EQ(used.code, 1);
    EXPECT_TRUE(used.err.startsWith(u"Удаление невозможно."_s));
    // The refusal lists the registers that use the base. The factory number keeps its leading
    // zeros, 0012345.
    EXPECT_TRUE(used.err.contains(u"Касса 1 №0012345\n"_s));

    EXPECT_EQ(
        cliDb(db, {u"kkt"_s, u"add"_s, u"--name"_s, u"X"_s, u"--base-ver"_s, u"0.6.1"_s, u"--interface"_s, u"2"_s})
            .code,
        2);  // FTP without a password
    ASSERT_EQ(cliDb(db, {u"kkt"_s, u"delete"_s, u"2"_s}).code, 0);
    EXPECT_EQ(cliDb(db, {u"kkt"_s, u"delete"_s, u"2"_s}).code, 1);
    // The list prints one line per register, so a single line end means that only register 1 is
    // left and that the refused "X" was not stored.
    EXPECT_EQ(cliDb(db, {u"kkt"_s, u"list"_s}).out.count(u'\n'), 1);
}

TEST(CliDb, SettingsOfTheDatabase)
{
    const QString db = freshDbPath(u"cli-settings"_s);
    // The quotes in the value would change the meaning of a statement built by joining text; it
    // must come back character for character, in plain and in JSON output.
    ASSERT_EQ(cliDb(db, {u"settings"_s, u"set"_s, u"DriverKKT"_s, u"Host"_s, u"x' OR '1'='1"_s}).code, 0);
    const CliResult get = cliDb(db, {u"settings"_s, u"get"_s, u"DriverKKT"_s, u"Host"_s});
    EXPECT_EQ(get.code, 0);
    EXPECT_EQ(get.out, u"x' OR '1'='1\n"_s);
    const CliResult json = cliDb(db, {u"--json"_s, u"settings"_s, u"get"_s, u"DriverKKT"_s, u"Host"_s});
    EXPECT_EQ(json.json().object().value(u"value"_s).toString(), u"x' OR '1'='1"_s);
    // Port was never set. An absent setting is an error with code 1 and a message, not an empty
    // line on stdout.
    const CliResult missing = cliDb(db, {u"settings"_s, u"get"_s, u"DriverKKT"_s, u"Port"_s});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, u"Параметр Port раздела DriverKKT не задан\n"_s);
}

TEST(CliDb, DefaultDatabaseComesFromTheDataFolder)
{
    // The test environment gives this program a private XDG_DATA_HOME.
    const QString data = dataDir();
    // cleanPath drops a trailing slash, so exactly one is added back; the file name can then be
    // appended to the folder directly.
    EXPECT_EQ(data, QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME") + u"/Orbelix/Vestrola"_s) + u'/');
    // Uses cli() rather than cliDb(), since --db would override the default under test.
    const CliResult plain = cli({u"--json"_s, u"db"_s, u"info"_s});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.json().object().value(u"path"_s).toString(), data + u"Vestrola.fdb"_s);

    const QString other = freshDbPath(u"cli-from-ini"_s);
    {
        // The block matters: QSettings writes pending changes when it is destroyed, and the child
        // process must find the entry on disk.
        QSettings ini(localSettingsPath(data), QSettings::IniFormat);
        ini.setValue(u"Common/Database"_s, other);
    }
    const CliResult fromIni = cli({u"--json"_s, u"db"_s, u"info"_s});
    ASSERT_EQ(fromIni.code, 0) << fromIni.err.toStdString();
    EXPECT_EQ(fromIni.json().object().value(u"path"_s).toString(), other);
    // Without this, later runs that give no --db would still be sent to the other file.
    QFile::remove(localSettingsPath(data));
}

TEST(CliDb, FileHeldByAnotherProcessIsNamed)
{
    // Stays alive to the end of the test, so this process has the database open while the command
    // tries to reach it.
    auto held = vestrola::test::newConnectedDb(u"cli-held"_s);
    const CliResult r = cliDb(held->databasePath(), {u"db"_s, u"info"_s});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"уже открыт другой программой"_s)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(held->databasePath()));
}

TEST(CliDb, EngineLockFolderIsPerUserWhenNotGiven)
{
    // A runtime folder of the test's own, so the lock folder checked below is not the one in the
    // user's session.
    const QString runtime = vestrola::test::testRootDir() + u"/runtime-lock"_s;
    QDir().mkpath(runtime);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited FIREBIRD_LOCK would count as a given folder and the per-user choice would not
    // be exercised. The process is set up by hand here because cli() has no way to change the
    // environment.
    env.remove(u"FIREBIRD_LOCK"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(VESTROLA_CLI));
    p.setArguments({u"--db"_s, freshDbPath(u"cli-lock"_s), u"db"_s, u"info"_s});
    p.start();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QFileInfo lock(runtime + u"/vestrola-firebird"_s);
    EXPECT_TRUE(lock.isDir());
    // Masks out the owner's bits and requires the listed group and other bits to be clear: mode
    // 0700 passes, 0750 fails on ReadGroup.
    EXPECT_EQ(lock.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST(CliDb, SaveAsCopiesButNeverOntoTheOpenFile)
{
    const QString db = freshDbPath(u"cli-saveas"_s);
    ASSERT_EQ(cliDb(db, {u"base"_s, u"add"_s, u"Бакалея"_s, u"0.6.0"_s}).code, 0);
    const QString copy = freshDbPath(u"cli-saveas-copy"_s);
    // The rows depend on their order: the second creates the copy, the third finds it in the way
    // and the fourth replaces it. The first shows that --replace does not permit writing onto the
    // open database.
    const struct {
        const char* name;
        QString target;
        QStringList extra;
        int code;
        const char16_t* message;  // part of stderr
    } cases[] = {
        {"onto itself", db, {u"--replace"_s}, 1, u"является открытой базой данных"},
        {"a new name", copy, {}, 0, u""},
        {"an existing name without --replace", copy, {}, 1, u"Указанный файл уже существует"},
        {"an existing name replaced", copy, {u"--replace"_s}, 0, u""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const CliResult r = cliDb(db, QStringList{u"db"_s, u"save-as"_s, k.target} + k.extra);
        EXPECT_EQ(r.code, k.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf16(k.message))) << r.err.toStdString();
        if (k.code == 0) {
            // Opens the copy as a database of its own, so it must be usable and not merely
            // present.
            const CliResult bases = cliDb(copy, {u"base"_s, u"list"_s});
            EXPECT_TRUE(bases.out.contains(u"Бакалея"_s)) << bases.out.toStdString();
        }
        // Checked after refused and successful saves alike: the source must keep its contents.
        EXPECT_TRUE(cliDb(db, {u"base"_s, u"list"_s}).out.contains(u"Бакалея"_s));
    }
}

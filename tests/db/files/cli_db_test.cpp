// vestrola-cli database commands, run as separate processes on files of this test program.
#include "db/dbtestutil.h"
#include "db/files/datadir.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "resultcheck.h"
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

// The code stays -1 when the process did not finish in time and becomes -2 when it crashed. The
// commands themselves are expected to return 0, 1 or 2, so neither value can pass for a real exit
// code. Output that is not JSON gives a null document, whose object and array are empty.
struct CliResult {
    int code = -1;
    QString out;
    QString err;
    QJsonDocument json() const { return QJsonDocument::fromJson(out.toUtf8()); }
};

// Runs the program without --db, so it picks the database itself; cliDb adds the option for a
// given file.
CliResult cli(const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral(VESTROLA_CLI));
    p.setArguments(args);
    p.start();
    CliResult r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        // After kill the process still needs a moment to end; waiting keeps the QProcess from
        // being destroyed while its child runs.
        p.waitForFinished(5000);
        r.err = u"timeout"_s;
        return r;
    }
    // exitCode() has a meaning only after a normal exit, hence the separate value for a crash.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

CliResult cliDb(const QString& db, QStringList args)
{
    // Prepending works backwards: first the path, then the option, which gives --db, path,
    // command. The list is taken by value, so the caller's copy stays as it was.
    args.prepend(db);
    args.prepend(u"--db"_s);
    return cli(args);
}

// The same with standard input and extra environment variables.
CliResult cliDbWith(const QString& db, QStringList args, const QByteArray& input,
                    const QList<std::pair<QString, QString>>& env = {})
{
    args.prepend(db);
    args.prepend(u"--db"_s);
    QProcess p;
    // The child starts from the full environment of this process, so the private data folder and
    // engine settings stay in force. The pairs in env are added to it or replace values of the
    // same name.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env)
        e.insert(name, value);
    p.setProcessEnvironment(e);
    p.setProgram(QStringLiteral(VESTROLA_CLI));
    p.setArguments(args);
    p.start();
    p.write(input);
    // Closing the channel gives the child its end of input. Without it, a command reading to the
    // end would wait until the 60 seconds are over. With empty input the child meets the end at
    // once.
    p.closeWriteChannel();
    CliResult r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace

TEST(CliDb, InfoCreatesAMissingFile)
{
    // freshDbPath removes the file, so the first call has to create it and the second finds it in
    // place.
    const QString db = freshDbPath(u"cli-info"_s);
    const CliResult first = cliDb(db, {u"db"_s, u"info"_s});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains(u"Создан новый файл базы данных: "_s + db)) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(u"Версия схемы: 19\n"_s)) << first.out.toStdString();

    const CliResult again = cliDb(db, {u"--json"_s, u"db"_s, u"info"_s});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    // The notice about a new file is written to standard error, so silence here shows that nothing
    // was created the second time.
    EXPECT_TRUE(again.err.isEmpty());
    const QJsonObject o = again.json().object();
    EXPECT_EQ(o.value(u"path"_s).toString(), db);
    EXPECT_EQ(o.value(u"schemaVersion"_s).toInt(), 19);
    EXPECT_EQ(o.value(u"charset"_s).toString(), u"UTF8"_s);
    // The default of -1 tells a missing key from a real count of 0.
    for (const char16_t* key : {u"bases", u"registers", u"products", u"shifts"})
        EXPECT_EQ(o.value(QString::fromUtf16(key)).toInt(-1), 0);
}

TEST(CliDb, BasesAreAddedChangedAndDeleted)
{
    // The steps below build on each other: base 1 is added, changed, listed and deleted in this
    // one file.
    const QString db = freshDbPath(u"cli-base"_s);
    const CliResult add = cliDb(db, {u"base"_s, u"add"_s, u"Бакалея"_s, u"0.6.1"_s});
    ASSERT_EQ(add.code, 0) << add.err.toStdString();
    // Standard output carries just the new ID, which a script can read directly; notices go to
    // standard error.
    EXPECT_EQ(add.out, u"1\n"_s);
    const CliResult bad = cliDb(db, {u"base"_s, u"add"_s, u"Склад"_s, u"0.9"_s});
    // Exit code 2 stands for a refused argument, while 1 is returned when the command is valid but
    // cannot be carried out, as for the unknown base 5 below.
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains(u"Неизвестная версия базы: 0.9"_s));
    // The quote and the comment mark would end an SQL literal if the name were pasted into the
    // statement. The list below must return the name unchanged.
    ASSERT_EQ(cliDb(db, {u"base"_s, u"update"_s, u"1"_s, u"--name"_s, u"Чай'; --"_s, u"--version"_s, u"0.5"_s}).code,
              0);
    const CliResult list = cliDb(db, {u"--json"_s, u"base"_s, u"list"_s});
    ASSERT_EQ(list.code, 0);
    // The whole array is compared, so an extra key fails the test, and so would a base stored by
    // the refused add above.
    EXPECT_EQ(list.json().array(), (QJsonArray{QJsonObject{{u"ID"_s, 1},
                                                           {u"Name"_s, u"Чай'; --"_s},
                                                           {u"BaseVer"_s, u"0.5"_s},
                                                           {u"Used"_s, false},
                                                           {u"KktCount"_s, 0}}}));
    EXPECT_EQ(cliDb(db, {u"base"_s, u"update"_s, u"5"_s, u"--name"_s, u"X"_s}).code, 1);
    ASSERT_EQ(cliDb(db, {u"base"_s, u"delete"_s, u"1"_s}).code, 0);
    EXPECT_EQ(cliDb(db, {u"base"_s, u"list"_s}).out, QString());
    // The base is already gone, and deleting nothing counts as a failure.
    EXPECT_EQ(cliDb(db, {u"base"_s, u"delete"_s, u"1"_s}).code, 1);
}

TEST(CliDb, RegistersKeepTheirBaseAndAScrambledPassword)
{
    const QString db = freshDbPath(u"cli-kkt"_s);
    const CliResult add = cliDb(
        db, {u"kkt"_s,        u"add"_s,   u"--name"_s,         u"Касса 1"_s,  u"--factory-num"_s,   u"0012345"_s,
             u"--base-ver"_s, u"0.3"_s,   u"--interface"_s,    u"2"_s,        u"--ftp-address"_s,   u"127.0.0.1"_s,
             u"--ftp-user"_s, u"kassa"_s, u"--ftp-password"_s, u"пароль-1"_s, u"--ftp-file-type"_s, u"1"_s,
             u"--ftp-id"_s,   u"K1"_s});
    ASSERT_EQ(add.code, 0) << add.err.toStdString();
    EXPECT_EQ(add.out, u"1\n"_s);
    // No --base was given, so the program creates base 1 for the register and names it after the
    // register.
    EXPECT_TRUE(add.err.contains(u"Создана база товаров 1: База товаров ККТ \"Касса 1\""_s)) << add.err.toStdString();

    const CliResult list = cliDb(db, {u"--json"_s, u"kkt"_s, u"list"_s});
    ASSERT_EQ(list.code, 0);
    const QJsonObject k = list.json().array().at(0).toObject();
    EXPECT_EQ(k.value(u"Name"_s).toString(), u"Касса 1"_s);
    EXPECT_EQ(k.value(u"InterfaceType"_s).toInt(), 2);
    EXPECT_EQ(k.value(u"FtpFileType"_s).toInt(), 1);
    EXPECT_EQ(k.value(u"BaseID"_s).toInt(), 1);
    EXPECT_EQ(k.value(u"KktBaseVer"_s).toString(), u"0.3"_s);
    // The list shows a fixed mask, and the plain password must not turn up in any other field
    // either.
    EXPECT_EQ(k.value(u"UserPass"_s).toString(), u"********"_s);
    EXPECT_FALSE(list.out.contains(u"пароль-1"_s));

    // A marked product of the 0.3 base becomes subject type 33 when the register moves to 0.4.
    {
        // The helper lives only inside this block. While it is connected, the file is held and the
        // next command would be refused.
        TDBHelper h;
        ASSERT_TRUE(succeeded(h.DBConnect(db)));
        // GetKkt can fail or find nothing. Both end as an empty optional here, so the one
        // ASSERT_TRUE below covers both before the pointer access.
        const auto stored = h.GetKkt(1).value_or(std::nullopt);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->UserPass.startsWith(QChar(0x0002)));
        EXPECT_EQ(TCommonHelper::UnscramblePassword(stored->UserPass), u"пароль-1"_s);
        // The product is inserted by SQL with type code 1 and marking 1, the state that a change
        // from 0.3 to 0.4 has to convert.
        h.connection().executeDdl(
            u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_TYPE_CODE, PROD_MARKING) VALUES (1, 1, 1, 1)"_s);
    }
    // Only the register is named in this command, yet its base and the products of the base must
    // change along with it.
    ASSERT_EQ(cliDb(db, {u"kkt"_s, u"update"_s, u"1"_s, u"--base-ver"_s, u"0.4"_s}).code, 0);
    {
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
    const CliResult clash = cliDb(db, {u"kkt"_s, u"update"_s, u"2"_s, u"--base-ver"_s, u"0.5"_s});
    EXPECT_EQ(clash.code, 1);
    EXPECT_TRUE(clash.err.contains(u"так как она уже используется другими ККТ."_s)) << clash.err.toStdString();
    // The refusal lists the registers that use the base, with the factory number kept as text so
    // that its leading zeros survive.
    const CliResult used = cliDb(db, {u"base"_s, u"delete"_s, u"1"_s});
    EXPECT_EQ(used.code, 1);
    EXPECT_TRUE(used.err.startsWith(u"Удаление невозможно."_s));
    EXPECT_TRUE(used.err.contains(u"Касса 1 №0012345\n"_s));

    EXPECT_EQ(
        cliDb(db, {u"kkt"_s, u"add"_s, u"--name"_s, u"X"_s, u"--base-ver"_s, u"0.6.1"_s, u"--interface"_s, u"2"_s})
            .code,
        2);  // FTP without a password
    // No --yes is needed because this register has no sales; the test of a register with sales
    // covers the other case.
    ASSERT_EQ(cliDb(db, {u"kkt"_s, u"delete"_s, u"2"_s}).code, 0);
    EXPECT_EQ(cliDb(db, {u"kkt"_s, u"delete"_s, u"2"_s}).code, 1);
    // The plain list prints one line per register, so counting line ends counts the registers.
    EXPECT_EQ(cliDb(db, {u"kkt"_s, u"list"_s}).out.count(u'\n'), 1);
}

TEST(CliDb, SettingsOfTheDatabase)
{
    const QString db = freshDbPath(u"cli-settings"_s);
    // The value contains quotes that would change the meaning of a pasted SQL statement; it must
    // be stored and read back literally.
    ASSERT_EQ(cliDb(db, {u"settings"_s, u"set"_s, u"DriverKKT"_s, u"Host"_s, u"x' OR '1'='1"_s}).code, 0);
    const CliResult get = cliDb(db, {u"settings"_s, u"get"_s, u"DriverKKT"_s, u"Host"_s});
    EXPECT_EQ(get.code, 0);
    EXPECT_EQ(get.out, u"x' OR '1'='1\n"_s);
    const CliResult json = cliDb(db, {u"--json"_s, u"settings"_s, u"get"_s, u"DriverKKT"_s, u"Host"_s});
    EXPECT_EQ(json.json().object().value(u"value"_s).toString(), u"x' OR '1'='1"_s);
    const CliResult missing = cliDb(db, {u"settings"_s, u"get"_s, u"DriverKKT"_s, u"Port"_s});
    // A key that was never set is reported as an error instead of printing an empty line, so a
    // script can tell the two apart.
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, u"Параметр Port раздела DriverKKT не задан\n"_s);
}

TEST(CliDb, SettingsAreCheckedByTheirKey)
{
    const QString db = freshDbPath(u"cli-settings-checked"_s);
    ASSERT_EQ(cliDb(db, {u"db"_s, u"info"_s}).code, 0);  // the file is made here, not by a case below
    // Each row gives the arguments after settings set, the exit code and the exact error text. The
    // value 30 lies just past the range 20 to 29, and 70000 is above 65535. The last row shows
    // that an unknown key is accepted with a warning and exit code 0.
    const struct {
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        {{u"ProdBase"_s, u"BCPref"_s, u"30"_s},
         1,
         u"Недопустимое значение параметра BCPref раздела ProdBase: ожидается целое число от 20 до 29\n"_s},
        {{u"DriverKKT"_s, u"Port"_s, u"70000"_s},
         1,
         u"Недопустимое значение параметра Port раздела DriverKKT: ожидается целое число от 1 до 65535\n"_s},
        {{u"CsvExp"_s, u"Fields[2]"_s, u"PROD_X"_s},
         1,
         u"Недопустимое значение параметра Fields[2] раздела CsvExp: неизвестное поле PROD_X\n"_s},
        {{u"ProdBase"_s, u"BCPref"_s, u" 25"_s}, 0, {}},
        {{u"COMScaner"_s, u"Enabled"_s, u"true"_s}, 0, {}},
        {{u"Other"_s, u"Key"_s, u"v"_s}, 0, u"Внимание: параметр Key раздела Other программе не известен\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = cliDb(db, QStringList{u"settings"_s, u"set"_s} + c.args);
        EXPECT_EQ(r.code, c.code);
        // Standard error is compared in full. That is why the file is created beforehand: the
        // notice about a new file would otherwise be part of the first result.
        EXPECT_EQ(r.err, c.err);
    }
    // Accepted values are stored in a normal form: " 25" comes back as 25 and "true" as 1.
    EXPECT_EQ(cliDb(db, {u"settings"_s, u"get"_s, u"ProdBase"_s, u"BCPref"_s}).out, u"25\n"_s);
    EXPECT_EQ(cliDb(db, {u"settings"_s, u"get"_s, u"COMScaner"_s, u"Enabled"_s}).out, u"1\n"_s);

    // The list shows every key as it applies: stored values and the defaults of the others.
    const CliResult list = cliDb(db, {u"settings"_s, u"list"_s});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
    // BCPref and Enabled were stored above; the other keys show defaults. Port is still 50009, so
    // the refused 70000 left nothing behind.
    for (const QString& line :
         {u"ProdBase/BCPref=25"_s, u"COMScaner/Enabled=1"_s, u"DriverKKT/Port=50009"_s, u"CsvExp/FieldCount=21"_s,
          u"CsvExp/Fields[0]=PROD_CODE"_s, u"CsvExpExtStr/Count=0"_s, u"Common/SelectedKktID=-1"_s})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    // The unknown key was accepted above, but the list does not show it.
    EXPECT_FALSE(lines.contains(u"Other/Key=v"_s));
}

TEST(CliDb, DefaultDatabaseComesFromTheDataFolder)
{
    // The test environment gives this program a private XDG_DATA_HOME.
    const QString data = dataDir();
    // cleanPath drops a trailing slash, so one is added back: the folder returned by dataDir()
    // ends in a slash, and file names are appended to it directly.
    EXPECT_EQ(data, QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME") + u"/Orbelix/Vestrola"_s) + u'/');
    const CliResult plain = cli({u"--json"_s, u"db"_s, u"info"_s});
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.json().object().value(u"path"_s).toString(), data + u"Vestrola.fdb"_s);

    const QString other = freshDbPath(u"cli-from-ini"_s);
    {
        // QSettings writes its changes at the latest when it is destroyed. The block ends before
        // the next command, so the child process finds the setting in the file.
        QSettings ini(localSettingsPath(data), QSettings::IniFormat);
        ini.setValue(u"Common/Database"_s, other);
    }
    const CliResult fromIni = cli({u"--json"_s, u"db"_s, u"info"_s});
    ASSERT_EQ(fromIni.code, 0) << fromIni.err.toStdString();
    EXPECT_EQ(fromIni.json().object().value(u"path"_s).toString(), other);
    // Removed so that a later command without --db uses the default database again.
    QFile::remove(localSettingsPath(data));
}

TEST(CliDb, FileHeldByAnotherProcessIsNamed)
{
    // The helper has to stay alive and connected while the command runs, since its connection is
    // what makes the file busy.
    auto held = vestrola::test::newConnectedDb(u"cli-held"_s);
    const CliResult r = cliDb(held->databasePath(), {u"db"_s, u"info"_s});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"уже открыт другой программой"_s)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(held->databasePath()));
}

TEST(CliDb, EngineLockFolderIsPerUserWhenNotGiven)
{
    const QString runtime = vestrola::test::testRootDir() + u"/runtime-lock"_s;
    QDir().mkpath(runtime);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited FIREBIRD_LOCK would take precedence over the folder this test looks for, so it
    // is taken out of the child's environment.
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
    // The mask keeps the read and write bits of group and others, and none may remain. Mode 0700
    // leaves nothing, while 0750 would leave ReadGroup and fail. Execute bits are not looked at.
    EXPECT_EQ(lock.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

// Found by trial: moving a register onto a 0.3 base while it stood at 0.6.1 wiped the marks of the base, and a
// version change in the base directory converted nothing.
TEST(CliDb, MarkedGoodsFollowTheBaseOwnVersion)
{
    const QString db = freshDbPath(u"cli-kkt-marking"_s);
    ASSERT_EQ(cliDb(db, {u"base"_s, u"add"_s, u"Старая"_s, u"0.3"_s}).code, 0);
    // The register gets a base of its own, so base 1 is the old one at 0.3 and base 2 belongs to
    // the register at 0.6.1. The IDs below rely on this order.
    ASSERT_EQ(cliDb(db, {u"kkt"_s, u"add"_s, u"--name"_s, u"Касса"_s, u"--base-ver"_s, u"0.6.1"_s}).code, 0);
    // Returns "type/marking" of the products of a base in code order, for example "33/1 33/1" for
    // two. Each call opens its own connection and drops it on return, so that the commands between
    // the calls can open the file.
    const auto marks = [&](int baseId) {
        TDBHelper h;
        EXPECT_TRUE(h.DBConnect(db));
        FbTransaction tra(h.connection(), FbTransaction::ReadOnly);
        FbStatement st(tra,
                       u"SELECT PROD_TYPE_CODE, PROD_MARKING FROM PRODUCTS WHERE PROD_BASE_ID = :B "
                       u"ORDER BY PROD_CODE"_s);
        st.bind(u"B", baseId).execute();
        QStringList parts;
        while (st.fetch())
            parts << u"%1/%2"_s.arg(st.getInt(u"PROD_TYPE_CODE")).arg(st.getInt(u"PROD_MARKING"));
        return parts.join(u' ');
    };
    {
        TDBHelper h;
        ASSERT_TRUE(h.DBConnect(db));
        for (int code = 1; code <= 5; ++code)
            h.connection().executeDdl(
                u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_TYPE_CODE, PROD_MARKING) "
                u"VALUES (1, %1, 1, 1)"_s.arg(code));
    }
    // The base and the version change in one command. Base 1 is already at 0.3, so its goods must
    // stay as they are, although the register itself comes from 0.6.1.
    const CliResult moved = cliDb(db, {u"kkt"_s, u"update"_s, u"1"_s, u"--base"_s, u"1"_s, u"--base-ver"_s, u"0.3"_s});
    ASSERT_EQ(moved.code, 0) << moved.err.toStdString();
    EXPECT_EQ(marks(1), u"1/1 1/1 1/1 1/1 1/1"_s);

    // The base is used now: its version changes only with the register, and then its goods follow.
    const CliResult refused = cliDb(db, {u"base"_s, u"update"_s, u"1"_s, u"--version"_s, u"0.4"_s});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(
        refused.err.startsWith(u"Версию базы товаров, которая используется в ККТ, можно изменить только в "
                               u"параметрах ККТ:\n\nКасса\n"_s))
        << refused.err.toStdString();
    // Now the version of base 1 itself goes from 0.3 to 0.4, and type 1 becomes 33 for all five
    // products.
    ASSERT_EQ(cliDb(db, {u"kkt"_s, u"update"_s, u"1"_s, u"--base-ver"_s, u"0.4"_s}).code, 0);
    EXPECT_EQ(marks(1), u"33/1 33/1 33/1 33/1 33/1"_s);

    // An unused base converts when its own version changes in the base directory.
    ASSERT_EQ(cliDb(db, {u"kkt"_s, u"update"_s, u"1"_s, u"--base"_s, u"2"_s}).code, 0);
    ASSERT_EQ(cliDb(db, {u"base"_s, u"update"_s, u"1"_s, u"--version"_s, u"0.3.2"_s}).code, 0);
    // The conversion also works backwards: going from 0.4 to 0.3.2 turns 33 into 1 again and keeps
    // the marking.
    EXPECT_EQ(marks(1), u"1/1 1/1 1/1 1/1 1/1"_s);
}

TEST(CliDb, RegisterValuesAreRefusedNeverCut)
{
    const QString db = freshDbPath(u"cli-kkt-values"_s);
    // Arguments shared by the FTP cases; each case adds the rest, with one value the program must
    // refuse.
    const QStringList ftp = {u"kkt"_s,         u"add"_s, u"--name"_s,        u"Касса"_s, u"--base-ver"_s, u"0.6.1"_s,
                             u"--interface"_s, u"2"_s,   u"--factory-num"_s, u"0012"_s,  u"--ftp-user"_s, u"kassa"_s};
    // The address has 24 characters before the port and 5 for ":2121", so 29 against a limit of
    // 25. For --port-num, 1000 is the first number past the range, and the accepted 999 is tried
    // after the loop.
    const struct {
        const char* name;
        QStringList args;
        int code;
        QString message;
    } cases[] = {
        {"address with its port beyond 25 characters",
         ftp + QStringList{u"--ftp-id"_s, u"K1"_s, u"--ftp-password"_s, u"p"_s, u"--ftp-address"_s,
                           u"ftp.kassy-magazina.local:2121"_s},
         2, u"Поле \"IP адрес [:Порт]\" не может быть длиннее 25 символов (указано 29)."_s},
        {"password too long when stored",
         ftp + QStringList{u"--ftp-id"_s, u"K1"_s, u"--ftp-address"_s, u"10.0.0.5"_s, u"--ftp-password"_s,
                           QString(60, u'x')},
         2, u"Пароль пользователя FTP сервера слишком длинный"_s},
        {"register ID leading out of its folder",
         ftp + QStringList{u"--ftp-id"_s, u"../../../evil"_s, u"--ftp-address"_s, u"10.0.0.5"_s, u"--ftp-password"_s,
                           u"p"_s},
         2, u"Поле \"ID кассы\" содержит недопустимые символы."_s},
        {"port number 1000",
         {u"kkt"_s, u"add"_s, u"--name"_s, u"К"_s, u"--base-ver"_s, u"0.4"_s, u"--port-num"_s, u"1000"_s},
         2,
         u"Неверное значение --port-num: 1000 (допустимо 0..999)"_s},
        {"port type outside the card's list",
         {u"kkt"_s, u"add"_s, u"--name"_s, u"К"_s, u"--base-ver"_s, u"0.4"_s, u"--port-type"_s, u"USB"_s},
         2,
         u"Неизвестный тип порта: USB (допустимы: COM, ttyUSB, ttyACM, ttyS, rfcomm)"_s},
        {"password from two sources", ftp + QStringList{u"--ftp-password"_s, u"p"_s, u"--ftp-password-env"_s}, 2,
         u"Укажите только одно из --ftp-password, --ftp-password-stdin и --ftp-password-env."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = cliDb(db, c.args);
        EXPECT_EQ(r.code, c.code);
        // Only part of the text is compared, because the command that creates the file also
        // reports that on standard error.
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    const CliResult list = cliDb(db, {u"kkt"_s, u"list"_s});
    EXPECT_EQ(list.out, QString());  // nothing was stored, not even a part

    const CliResult port = cliDb(db, {u"kkt"_s, u"add"_s, u"--name"_s, u"К"_s, u"--base-ver"_s, u"0.4"_s,
                                      u"--port-num"_s, u"999"_s, u"--port-type"_s, u"ttyACM"_s});
    ASSERT_EQ(port.code, 0) << port.err.toStdString();
    const QJsonObject k = cliDb(db, {u"--json"_s, u"kkt"_s, u"list"_s}).json().array().at(0).toObject();
    EXPECT_EQ(k.value(u"PortNum"_s).toInt(), 999);
    EXPECT_EQ(k.value(u"PortType"_s).toString(), u"ttyACM"_s);
}

TEST(CliDb, FtpPasswordFromStandardInputOrTheEnvironment)
{
    const QString db = freshDbPath(u"cli-kkt-password"_s);
    // Everything an FTP register needs except the password, so the outcome depends on the password
    // source alone.
    const QStringList ftp = {u"kkt"_s,         u"add"_s, u"--name"_s,        u"Касса"_s,   u"--base-ver"_s, u"0.6.1"_s,
                             u"--interface"_s, u"2"_s,   u"--factory-num"_s, u"0012"_s,    u"--ftp-user"_s, u"kassa"_s,
                             u"--ftp-id"_s,    u"K1"_s,  u"--ftp-address"_s, u"10.0.0.5"_s};
    // The line end belongs to the input and not to the password: the stored value must be Tajna-77
    // without it.
    const CliResult fromStdin = cliDbWith(db, ftp + QStringList{u"--ftp-password-stdin"_s}, QByteArray("Tajna-77\n"));
    ASSERT_EQ(fromStdin.code, 0) << fromStdin.err.toStdString();
    const CliResult fromEnv =
        cliDbWith(db, ftp + QStringList{u"--ftp-password-env"_s}, {}, {{u"VESTROLA_FTP_PASSWORD"_s, u"пароль-2"_s}});
    ASSERT_EQ(fromEnv.code, 0) << fromEnv.err.toStdString();
    const CliResult noEnv =
        cliDbWith(db, ftp + QStringList{u"--ftp-password-env"_s}, {}, {{u"VESTROLA_FTP_PASSWORD"_s, QString()}});
    // The variable is passed with an empty value, and the program treats that like a variable that
    // is not set.
    EXPECT_EQ(noEnv.code, 2);
    EXPECT_TRUE(noEnv.err.startsWith(u"Переменная окружения VESTROLA_FTP_PASSWORD не задана"_s));
    // With no bytes written, the command meets the end of input at once and must refuse instead of
    // storing an empty password.
    const CliResult emptyStdin = cliDbWith(db, ftp + QStringList{u"--ftp-password-stdin"_s}, {});
    EXPECT_EQ(emptyStdin.code, 2);

    TDBHelper h;
    ASSERT_TRUE(h.DBConnect(db));
    // The first star takes the value out of the result and the second takes the register out of
    // the optional. Registers 1 and 2 exist because both add commands were asserted above.
    EXPECT_EQ(TCommonHelper::UnscramblePassword((*h.GetKkt(1))->UserPass), u"Tajna-77"_s);
    EXPECT_EQ(TCommonHelper::UnscramblePassword((*h.GetKkt(2))->UserPass), u"пароль-2"_s);
    // The two refused commands must not have stored a register, so there is no third one.
    EXPECT_TRUE(foundNone(h.GetKkt(3)));
}

TEST(CliDb, FileRegisterUsesItsOwnFiles)
{
    const QString db = freshDbPath(u"cli-kkt-files"_s);
    ASSERT_EQ(cliDb(db, {u"kkt"_s, u"add"_s, u"--name"_s, u"Файловая"_s, u"--base-ver"_s, u"0.6.1"_s, u"--interface"_s,
                         u"1"_s, u"--output-file"_s, u"/tmp/out.cfg"_s, u"--input-file"_s, u"/tmp/in.cfg"_s,
                         u"--input-file-dialog"_s, u"1"_s})
                  .code,
              0);
    QJsonObject k = cliDb(db, {u"--json"_s, u"kkt"_s, u"list"_s}).json().array().at(0).toObject();
    EXPECT_EQ(k.value(u"OutputFileName"_s).toString(), u"/tmp/out.cfg"_s);
    // The output dialog was not mentioned in the command, while the input dialog was switched on
    // explicitly and must stay on even though a file is given.
    EXPECT_FALSE(k.value(u"OutputFileDialog"_s).toBool());  // a file given is a file to use
    EXPECT_EQ(k.value(u"InputFileName"_s).toString(), u"/tmp/in.cfg"_s);
    EXPECT_TRUE(k.value(u"InputFileDialog"_s).toBool());
    // Only the two dialog flags are passed, so each must change on its own, without its file being
    // named again.
    ASSERT_EQ(
        cliDb(db, {u"kkt"_s, u"update"_s, u"1"_s, u"--output-file-dialog"_s, u"1"_s, u"--input-file-dialog"_s, u"0"_s})
            .code,
        0);
    k = cliDb(db, {u"--json"_s, u"kkt"_s, u"list"_s}).json().array().at(0).toObject();
    EXPECT_TRUE(k.value(u"OutputFileDialog"_s).toBool());
    EXPECT_FALSE(k.value(u"InputFileDialog"_s).toBool());

    const CliResult help = cliDb(db, {u"kkt"_s, u"add"_s, u"--help"_s});
    EXPECT_TRUE(help.out.contains(u"Входящий файл (для чтения из кассы)"_s));
    // The placeholder in the search text matters: "--input-file" alone would also match
    // "--input-file-dialog".
    const qsizetype input = help.out.indexOf(u"--input-file <F>"_s);
    const qsizetype output = help.out.indexOf(u"--output-file <F>"_s);
    // Both positions are starting points for the searches below, so they must be real ones and not
    // the -1 of a failed search.
    ASSERT_GE(input, 0);
    ASSERT_GE(output, 0);
    // Searching from the option onwards, its description has to come before the next option; this
    // catches input and output texts that were swapped.
    EXPECT_LT(help.out.indexOf(u"Входящий файл"_s, input), help.out.indexOf(u"--input-file-dialog"_s, input));
    EXPECT_LT(help.out.indexOf(u"Исходящий файл"_s, output), help.out.indexOf(u"--output-file-dialog"_s, output));
    EXPECT_TRUE(help.out.contains(u"видят другие"_s));
}

TEST(CliDb, RegisterWithSalesIsDeletedOnlyWhenConfirmed)
{
    const QString db = freshDbPath(u"cli-kkt-delete"_s);
    ASSERT_EQ(cliDb(db, {u"kkt"_s, u"add"_s, u"--name"_s, u"Касса"_s, u"--base-ver"_s, u"0.6.1"_s}).code, 0);
    {
        TDBHelper h;
        ASSERT_TRUE(h.DBConnect(db));
        // One shift is enough for register 1 to count as having sales.
        h.connection().executeDdl(u"INSERT INTO SHIFTS (SH_KKT_ID, SH_SHIFT_NUM) VALUES (1, 1)"_s);
    }
    const CliResult asked = cliDb(db, {u"kkt"_s, u"delete"_s, u"1"_s});
    // Without --yes the command prints the question and ends with 1, and the register must still
    // be listed afterwards.
    EXPECT_EQ(asked.code, 1);
    EXPECT_TRUE(
        asked.err.startsWith(u"Из программы также будут удалены все данные о продажах, связанные с этой "
                             u"ККТ.\n\nУдалить выбранную ККТ?\n(--yes"_s))
        << asked.err.toStdString();
    EXPECT_EQ(cliDb(db, {u"kkt"_s, u"list"_s}).out.count(u'\n'), 1);

    const CliResult confirmed = cliDb(db, {u"kkt"_s, u"delete"_s, u"1"_s, u"--yes"_s});
    ASSERT_EQ(confirmed.code, 0) << confirmed.err.toStdString();
    EXPECT_TRUE(confirmed.err.contains(u"Удалены также все данные о продажах"_s));
    EXPECT_EQ(cliDb(db, {u"kkt"_s, u"list"_s}).out, QString());
    TDBHelper h;
    ASSERT_TRUE(h.DBConnect(db));
    const Result<bool> hasSales = h.CheckSales(1);
    // The result is checked before its value, so a failed query cannot be mistaken for a register
    // without sales.
    ASSERT_TRUE(hasSales);
    EXPECT_FALSE(*hasSales);
}

TEST(CliDb, SaveAsCopiesButNeverOntoTheOpenFile)
{
    const QString db = freshDbPath(u"cli-saveas"_s);
    ASSERT_EQ(cliDb(db, {u"base"_s, u"add"_s, u"Бакалея"_s, u"0.6.0"_s}).code, 0);
    const QString copy = freshDbPath(u"cli-saveas-copy"_s);
    // The order of the cases matters. The second creates the copy, and the third and fourth need
    // it to exist already. The first passes --replace to show that even this option does not
    // permit writing onto the open database.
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
            // The copy is opened by a command of its own, which shows that it is a working
            // database holding the base and not just a file of that name.
            const CliResult bases = cliDb(copy, {u"base"_s, u"list"_s});
            EXPECT_TRUE(bases.out.contains(u"Бакалея"_s)) << bases.out.toStdString();
        }
        // Checked after each case, refused ones included, because the source must come through all
        // of them unchanged.
        EXPECT_TRUE(cliDb(db, {u"base"_s, u"list"_s}).out.contains(u"Бакалея"_s));
    }
}

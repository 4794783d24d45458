// The database login: the user name setting, the password kept out of plain text, and what vestrola-cli takes.
#include "services/settings/databaselogin.h"
#include "services/mainwindow/shellrules.h"
#include "services/settings/localsettings.h"

#include "db/firebird/fbapi.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using services::LocalSettings;

namespace {

// Gives each test a folder named after it, so that no two tests of this suite meet in one ini or
// password file. It can only be called while a test runs, since outside of one gtest has no
// current test to name.
QString freshDataDir()
{
    const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QDir dir(vestrola::test::testRootDir() + u"/login/"_s + name);
    // What an earlier run left would otherwise answer for the defaults the tests expect.
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path() + u'/';
}

// Reads the folder through a new object, so that a value checked on the result came from disk and
// not from the memory of the object that set it. EXPECT is used because gtest's ASSERT macros need
// a function returning void; after a failed load the test is marked failed but goes on.
LocalSettings loaded(const QString& dataDir)
{
    LocalSettings s(dataDir);
    EXPECT_TRUE(s.load());
    return s;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(DatabaseLogin, UserNameDefaultsToSysdba)
{
    const QString dataDir = freshDataDir();
    LocalSettings s = loaded(dataDir);
    EXPECT_EQ(s.databaseUser(), u"SYSDBA"_s);
    // The blanks around the name are dropped before it is stored: the raw file is checked below
    // for KASSIR1 directly after the equals sign.
    s.setDatabaseUser(u"  KASSIR1 "_s);
    ASSERT_TRUE(s.save());
    EXPECT_EQ(loaded(dataDir).databaseUser(), u"KASSIR1"_s);
    EXPECT_TRUE(fileBytes(s.filePath()).contains("DatabaseUser=KASSIR1"));
    // A name of blanks alone counts as no name, so the default shows again at once, without a
    // save.
    s.setDatabaseUser(u" "_s);
    EXPECT_EQ(s.databaseUser(), u"SYSDBA"_s);
}

// A password set here is never written into Vestrola.ini as plain text; an older plain key is still read until
// a new password replaces it.
TEST(DatabaseLogin, PasswordIsKeptOutOfThePlainSettings)
{
    const QString dataDir = freshDataDir();
    LocalSettings s = loaded(dataDir);
    EXPECT_EQ(s.databasePassword(), vestrola::db::FbApi::defaultPassword());

    // The general setter puts the plain key there as an older settings file would have it;
    // setDatabasePassword is expected not to write this key.
    ASSERT_TRUE(s.setValue(u"Common"_s, u"DatabasePassword"_s, u"old-plain"_s));
    ASSERT_TRUE(s.save());
    EXPECT_EQ(loaded(dataDir).databasePassword(), u"old-plain"_s);

    QString error;
    ASSERT_TRUE(keepMessage(s.setDatabasePassword(u"Новый-пароль 1"_s), error)) << error.toStdString();
    ASSERT_TRUE(keepMessage(s.save(), error)) << error.toStdString();
    // The raw bytes are searched, because reading through LocalSettings would not tell where the
    // password came from. The old password, the new one and the plain key itself must all be gone.
    const QByteArray ini = fileBytes(s.filePath());
    EXPECT_FALSE(ini.contains("old-plain"));
    EXPECT_FALSE(ini.contains(u"Новый-пароль"_s.toUtf8()));
    EXPECT_FALSE(ini.contains("DatabasePassword="));
    EXPECT_EQ(loaded(dataDir).databasePassword(), u"Новый-пароль 1"_s);

#ifndef Q_OS_WIN
    // Outside Windows the password has a file of its own holding its bare UTF-8 bytes, so the
    // file's permissions are what keeps others out. The mask picks the group and other bits, and
    // none of them may be set; the owner's bits are not looked at.
    const QString file = services::storedPasswordFilePath(dataDir);
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                               QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(fileBytes(file), u"Новый-пароль 1"_s.toUtf8());
    EXPECT_FALSE(QFileInfo::exists(file + u".tmp"_s));
#endif

    // Replaced whole, and an empty password goes back to the default.
    ASSERT_TRUE(keepMessage(s.setDatabasePassword(u"short"_s), error));
    // There was no save() since the change: setDatabasePassword has to bring the password to disk
    // itself for a newly loaded object to see it.
    EXPECT_EQ(loaded(dataDir).databasePassword(), u"short"_s);
    ASSERT_TRUE(keepMessage(s.setDatabasePassword({}), error));
    ASSERT_TRUE(keepMessage(s.save(), error));
    EXPECT_EQ(loaded(dataDir).databasePassword(), vestrola::db::FbApi::defaultPassword());
#ifndef Q_OS_WIN
    // Going back to the default removes the file instead of leaving an empty one.
    EXPECT_FALSE(QFileInfo::exists(file));
#endif
}

TEST(DatabaseLogin, PasswordFileThatCannotBeWrittenIsAnError)
{
#ifndef Q_OS_WIN
    QString error;
    EXPECT_FALSE(keepMessage(services::writePasswordFile(u"/nonexistent-folder/DatabasePassword"_s, u"x"_s), error));
    EXPECT_TRUE(error.contains(u"/nonexistent-folder/DatabasePassword"_s)) << error.toStdString();
    // A bare "x" could not be searched for, since the folder's name in the message already has
    // one.
    EXPECT_FALSE(error.contains(u"x\n"_s));
#endif
    // No value stands for a file that could not be read, which keeps it apart from an empty
    // password.
    EXPECT_EQ(services::readPasswordFile(u"/nonexistent-folder/DatabasePassword"_s), std::nullopt);
    // Protecting and unprotecting must give back the same text, Cyrillic letters included.
    EXPECT_EQ(services::unprotectPassword(*services::protectPassword(u"пароль"_s)), u"пароль"_s);
}

// vestrola-cli: --db-user over the settings; the environment variable over the settings' password.
TEST(DatabaseLogin, CommandLineLogin)
{
    const QString dataDir = freshDataDir();
    LocalSettings s = loaded(dataDir);
    s.setDatabaseUser(u"KASSIR1"_s);
    // Nothing is saved here: cliDatabaseLogin is handed this same object and takes the kept login
    // from it.
    ASSERT_TRUE(s.setDatabasePassword(u"from-settings"_s));

    const struct {
        const char* name;
        QString userOption;
        // No value means the variable is not set, an empty string that it is set to nothing. Both
        // leave the settings' password in force, as the first and the last case show.
        std::optional<QString> variable;
        const char* user;
        const char* password;
    } cases[] = {
        {"settings", {}, std::nullopt, "KASSIR1", "from-settings"},
        {"--db-user", u" KASSIR2 "_s, std::nullopt, "KASSIR2", "from-settings"},
        {"variable", {}, u"from-env"_s, "KASSIR1", "from-env"},
        {"both", u"SYSDBA"_s, u"masterkey"_s, "SYSDBA", "masterkey"},
        {"empty variable", {}, u""_s, "KASSIR1", "from-settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // User and password are chosen independently: " KASSIR2 " as the option gives the user
        // KASSIR2, trimmed, together with the password from the settings.
        const services::DatabaseLogin login = services::cliDatabaseLogin(s, c.userOption, c.variable);
        EXPECT_EQ(login.user, QString::fromUtf8(c.user));
        EXPECT_EQ(login.password, QString::fromUtf8(c.password));
    }
    // An empty password drops the stored one, so that the test leaves none behind.
    ASSERT_TRUE(s.setDatabasePassword({}));
}

// The database menu's file checks leave a server's database alone: it is not a file of this computer.
TEST(DatabaseLogin, MenuChecksPassServerPaths)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(u"a.fdb"_s);
    // An empty file is enough, as the cases turn on whether the path exists and not on what it
    // holds.
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A new database is refused where a file already exists, an opened one where the file is
    // missing. The localhost case repeats the existing path behind a host name: the same file that
    // is refused above passes once a server is named.
    const struct {
        QString path;
        bool newRefused;
        bool openRefused;
    } cases[] = {
        {existing, true, false},
        {dir.filePath(u"missing.fdb"_s), false, true},
        {u"localhost:"_s + existing, false, false},
        {u"db-host/3051:/srv/missing.fdb"_s, false, false},
        {u"inet://db-host/srv/missing.fdb"_s, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The returned optional is filled when the path is refused and empty when it passes.
        EXPECT_EQ(services::checkNewDatabaseTarget(c.path).has_value(), c.newRefused);
        EXPECT_EQ(services::checkOpenDatabaseTarget(c.path).has_value(), c.openRefused);
    }
}

// A database on a server as typed in its window: the path must name a server; an empty user or password field
// means the kept ones.
TEST(DatabaseLogin, ServerDatabaseEntry)
{
    const QString dataDir = freshDataDir();
    LocalSettings s = loaded(dataDir);
    s.setDatabaseUser(u"KASSIR1"_s);
    ASSERT_TRUE(s.setDatabasePassword(u"kept"_s));

    // "C:\base\v.fdb" has a colon just as "db-host:/srv/v.fdb" has, but a single letter before it
    // is a drive and not a host, so it gets the same refusal as a local path.
    const struct {
        const char* name;
        QString path;
        QString user;
        QString password;
        const char* shownPath;  // nullptr: refused
        const char* error;      // the start of the message
        const char* wantUser;
        const char* wantPassword;
    } cases[] = {
        {"host and file", u" db-host:/srv/v.fdb "_s, u""_s, u""_s, "db-host:/srv/v.fdb", "", "KASSIR1", "kept"},
        {"port and login", u"db-host/3051:/srv/v.fdb"_s, u" OPER "_s, u"secret"_s, "db-host/3051:/srv/v.fdb", "",
         "OPER", "secret"},
        {"inet", u"inet://db-host/srv/v.fdb"_s, u""_s, u""_s, "inet://db-host/srv/v.fdb", "", "KASSIR1", "kept"},
        {"empty", u"  "_s, u""_s, u""_s, nullptr, "Не указана база данных на сервере", "", ""},
        {"local file", u"/home/user/v.fdb"_s, u""_s, u""_s, nullptr, "База данных на сервере указывается", "", ""},
        {"drive letter", u"C:\\base\\v.fdb"_s, u""_s, u""_s, nullptr, "База данных на сервере указывается", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<services::ServerDatabaseEntry> entry =
            services::checkServerDatabaseEntry({c.path, {c.user, c.password}}, s);
        const QString& error = entry.error();
        if (!c.shownPath) {
            EXPECT_FALSE(entry);
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
            // The refused rows end here, so their empty wantUser and wantPassword are not compared
            // with anything.
            continue;
        }
        ASSERT_TRUE(entry) << error.toStdString();
        EXPECT_EQ(entry->path, QString::fromUtf8(c.shownPath));
        // Typed text is trimmed (" OPER " gives OPER), and an empty field falls back by itself to
        // KASSIR1 or "kept".
        EXPECT_EQ(entry->login.user, QString::fromUtf8(c.wantUser));
        EXPECT_EQ(entry->login.password, QString::fromUtf8(c.wantPassword));
    }
    ASSERT_TRUE(s.setDatabasePassword({}));
}

// The login a database opened with is kept: the user in the settings, the password out of plain text.
TEST(DatabaseLogin, LoginOfAnOpenedDatabaseIsKept)
{
    const QString dataDir = freshDataDir();
    LocalSettings s = loaded(dataDir);
    QString error;
    ASSERT_TRUE(keepMessage(services::storeDatabaseLogin(s, {u"OPER"_s, u"Пароль-2"_s}), error)) << error.toStdString();
    // The user name is part of the ini and needs this save to reach the next object.
    ASSERT_TRUE(keepMessage(s.save(), error));
    LocalSettings again = loaded(dataDir);
    EXPECT_EQ(again.databaseUser(), u"OPER"_s);
    EXPECT_EQ(again.databasePassword(), u"Пароль-2"_s);
    EXPECT_FALSE(fileBytes(s.filePath()).contains(u"Пароль-2"_s.toUtf8()));

    // The default login keeps nothing but the user.
    ASSERT_TRUE(
        keepMessage(services::storeDatabaseLogin(again, {u"SYSDBA"_s, vestrola::db::FbApi::defaultPassword()}), error));
    EXPECT_EQ(again.databasePassword(), vestrola::db::FbApi::defaultPassword());
#ifndef Q_OS_WIN
    // The file written for "Пароль-2" must be gone: the default password is kept by storing none
    // at all.
    EXPECT_FALSE(QFileInfo::exists(services::storedPasswordFilePath(dataDir)));
#endif
}

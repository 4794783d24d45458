// vestrola-cli on databases that the private test Firebird server holds (tests/support/fbserver.sh): paths of the
// form host/port:path, the login from the settings, --db-user and VESTROLA_DB_PASSWORD, several processes at once.
#include "db/firebird/fbconnection.h"
#include "db/schema/schema.h"
#include "db/store/tdbhelper.h"
#include "resultcheck.h"
#include "services/settings/databaselogin.h"
#include "services/settings/localsettings.h"
#include "support/fbtestserver.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using vestrola::test::FbTestServer;

namespace {

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// The user made for the operator tests; it has no rights of its own on the test databases.
const QString kOperator = u"VESTROLA_TEST_OPERATOR"_s;
const QString kOperatorPassword = u"op-secret-1"_s;

class RemoteCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!vestrola::test::fbTestServer(&m_server, &why))
            GTEST_SKIP() << why.toStdString();
        m_folder = vestrola::test::fbTestServerFolder(m_server);
        ASSERT_FALSE(m_folder.isEmpty());
    }

    // "host/port:/…/name" on the test server.
    QString remotePath(const QString& name) const { return m_server.databasePath(m_folder + u'/' + name); }
    QString serverFile(const QString& name) const { return m_server.serverFilePath(m_folder + u'/' + name); }
    QString serverName() const { return u"%1/%2"_s.arg(m_server.host).arg(m_server.port); }

    QProcessEnvironment environment(const std::optional<QString>& password) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QString::fromLatin1(services::CliPasswordVariable));
        if (password)
            env.insert(QString::fromLatin1(services::CliPasswordVariable), *password);
        return env;
    }

    std::unique_ptr<QProcess> start(const QStringList& args, const std::optional<QString>& password) const
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment(password));
        p->start(QStringLiteral(VESTROLA_CLI_PATH), args);
        p->closeWriteChannel();
        return p;
    }

    static CliResult finish(QProcess& p)
    {
        CliResult r;
        if (p.state() != QProcess::NotRunning && !p.waitForFinished(120'000)) {
            p.kill();
            p.waitForFinished(5000);
            r.err = u"timeout"_s;
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    CliResult run(const QStringList& args, const std::optional<QString>& password) const
    {
        auto p = start(args, password);
        return finish(*p);
    }

    CliResult runAsOwner(const QString& db, const QStringList& args) const
    {
        return run(QStringList{u"--db"_s, db} + args, m_server.password);
    }

    // A database made on the server through the program's own layer, with one product base per name.
    QList<int> makeDatabase(const QString& path, const QStringList& bases,
                            int stopAfterStep = vestrola::db::schema::CurrentVersion)
    {
        TDBHelper db;
        db.setUser(m_server.user);
        db.setPassword(m_server.password);
        db.setStopAfterStepForTests(stopAfterStep);
        EXPECT_TRUE(succeeded(db.CreateDatabase(path)));
        EXPECT_TRUE(succeeded(db.DBConnect(path)));
        QList<int> ids;
        for (const QString& name : bases) {
            TProdBase base;
            base.Name = name;
            EXPECT_TRUE(succeeded(db.InsertProdBase(&base)));
            ids.append(base.ID);
        }
        return ids;
    }

    // Runs statements as SYSDBA on a database of the server.
    void executeAsOwner(const QString& path, const QStringList& statements)
    {
        vestrola::db::FbConnection c;
        c.attach(path, m_server.password);
        for (const QString& sql : statements)
            c.executeDdl(sql);
    }

    void makeOperator(const QString& path)
    {
        executeAsOwner(path,
                       {u"CREATE OR ALTER USER %1 PASSWORD '%2' USING PLUGIN Srp"_s.arg(kOperator, kOperatorPassword)});
    }

    // A CSV file of `count` products with codes from `firstCode` (the format of the import options below).
    QString writeCsv(const QString& name, int firstCode, int count)
    {
        const QString path = vestrola::test::testRootDir() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray data("\xEF\xBB\xBF");
        for (int i = 0; i < count; ++i)
            data += u"\"%1\";\"Товар %1\"\r\n"_s.arg(firstCode + i).toUtf8();
        f.write(data);
        return path;
    }

    static QStringList importArgs(int base, const QString& csv)
    {
        return {
            u"products"_s,    u"import-csv"_s, QString::number(base), csv,   u"--fields"_s, u"PROD_CODE,PROD_NAME"_s,
            u"--separator"_s, u";"_s,          u"--codepage"_s,       u"2"_s};
    }

    static int listedCount(const CliResult& r) { return int(QJsonDocument::fromJson(r.out.toUtf8()).array().size()); }

    FbTestServer m_server;
    QString m_folder;
};

// A missing database on the server is created through it, under the path as written (never made a local
// path); the next run opens it. Every form of a server's path works.
TEST_F(RemoteCliTest, CreatesAMissingDatabaseThenOpensIt)
{
    struct Form {
        const char* name;
        QString path;
    };
    const QString folder = m_server.serverFilePath(m_folder);
    const Form forms[] = {
        {"host/port", u"%1/%2:%3/a.fdb"_s.arg(m_server.host).arg(m_server.port).arg(folder)},
        {"localhost", u"localhost/%1:%2/b.fdb"_s.arg(m_server.port).arg(folder)},
        {"inet url", u"inet://%1:%2/%3/c.fdb"_s.arg(m_server.host).arg(m_server.port).arg(folder)},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        CliResult r = runAsOwner(form.path, {u"db"_s, u"info"_s});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(u"Создан новый файл базы данных: "_s + form.path)) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(u"Файл: "_s + form.path)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(u"Версия схемы: %1"_s.arg(vestrola::db::schema::CurrentVersion)));

        r = runAsOwner(form.path, {u"base"_s, u"add"_s, u"Склад"_s, u"0.6.0"_s});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(u"Создан"_s)) << r.err.toStdString();
        r = runAsOwner(form.path, {u"--json"_s, u"base"_s, u"list"_s});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(u"Склад"_s)) << r.out.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(folder + u"/a.fdb"_s));
    EXPECT_TRUE(QFileInfo::exists(folder + u"/c.fdb"_s));
}

// Failures name the server and say what to check; nothing is created when the login fails.
TEST_F(RemoteCliTest, FailuresNameTheServer)
{
    const QString missing = remotePath(u"never.fdb"_s);
    CliResult r = run({u"--db"_s, missing, u"db"_s, u"info"_s}, u"wrong-password"_s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.contains(u"Сервер Firebird %1 не принял имя пользователя \"SYSDBA\" или пароль"_s.arg(serverName())))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(m_server.password)) << "the password is never shown";
    EXPECT_FALSE(QFileInfo::exists(serverFile(u"never.fdb"_s)));

    // A user the server does not know.
    r = run({u"--db"_s, missing, u"--db-user"_s, u"nobody_here"_s, u"db"_s, u"info"_s}, m_server.password);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"не принял имя пользователя \"nobody_here\""_s)) << r.err.toStdString();

    // No server listens there.
    const QString nowhere = u"127.0.0.1/1:%1"_s.arg(serverFile(u"x.fdb"_s));
    r = run({u"--db"_s, nowhere, u"db"_s, u"info"_s}, m_server.password);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"Нет связи с сервером Firebird 127.0.0.1/1"_s)) << r.err.toStdString();

    // A folder the server does not serve: refused, not created.
    r = run({u"--db"_s, u"%1:/tmp/vestrola-outside.fdb"_s.arg(serverName()), u"db"_s, u"info"_s}, m_server.password);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(serverName())) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(u"/tmp/vestrola-outside.fdb"_s));
}

// Without the environment variable the password of the settings is used; the variable wins over them.
TEST_F(RemoteCliTest, PasswordFromTheSettingsOrTheEnvironment)
{
    const QString db = remotePath(u"login.fdb"_s);
    makeDatabase(db, {u"Основная"_s});
    services::LocalSettings settings = services::LocalSettings::forUser();
    ASSERT_TRUE(settings.load());
    QString error;
    ASSERT_TRUE(keepMessage(settings.setDatabasePassword(m_server.password), error)) << error.toStdString();
    ASSERT_TRUE(keepMessage(settings.save(), error)) << error.toStdString();

    CliResult r = run({u"--db"_s, db, u"base"_s, u"list"_s}, std::nullopt);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"Основная"_s)) << r.out.toStdString();
    r = run({u"--db"_s, db, u"base"_s, u"list"_s}, u"not-this-one"_s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(serverName())) << r.err.toStdString();

    ASSERT_TRUE(keepMessage(settings.setDatabasePassword({}), error));
    ASSERT_TRUE(keepMessage(settings.save(), error));
}

// Creating a database and upgrading its structure are for its owner (or SYSDBA): an operator is told so.
TEST_F(RemoteCliTest, OwnerOnlyActionsSaySoWhenRefused)
{
    const QString old = remotePath(u"old.fdb"_s);
    makeDatabase(old, {}, vestrola::db::schema::CurrentVersion - 1);
    makeOperator(old);
    // The operator may read the version, not change the structure.
    executeAsOwner(old, {u"GRANT SELECT ON BASE_VER TO USER %1"_s.arg(kOperator)});

    CliResult r = run({u"--db"_s, old, u"--db-user"_s, kOperator, u"db"_s, u"info"_s}, kOperatorPassword);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.contains(u"Обновить структуру базы данных может только владелец базы данных или "
                       u"администратор сервера (SYSDBA)"_s))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(kOperator)) << r.err.toStdString();

    const QString fresh = remotePath(u"fresh.fdb"_s);
    r = run({u"--db"_s, fresh, u"--db-user"_s, kOperator, u"db"_s, u"info"_s}, kOperatorPassword);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.contains(u"Создать базу данных может только владелец базы данных или администратор "
                       u"сервера (SYSDBA)"_s))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(serverFile(u"fresh.fdb"_s)));

    // The owner upgrades it.
    r = runAsOwner(old, {u"db"_s, u"info"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"Версия схемы: %1"_s.arg(vestrola::db::schema::CurrentVersion)));
}

// A file that the server holds is not opened as a local file beside it: the message says who holds it.
TEST_F(RemoteCliTest, AFileTheServerHoldsIsReportedInUse)
{
    const QString db = remotePath(u"held.fdb"_s);
    makeDatabase(db, {u"Основная"_s});
    vestrola::db::FbConnection held;
    held.attach(db, m_server.password);
    const CliResult r = run({u"--db"_s, serverFile(u"held.fdb"_s), u"base"_s, u"list"_s}, m_server.password);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"уже открыт другой программой"_s)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"сервером Firebird"_s)) << r.err.toStdString();
}

// Two processes at once import into two bases of one database: both succeed, each base holds its own file.
TEST_F(RemoteCliTest, TwoImportsAtOnceIntoDifferentBases)
{
    const QString db = remotePath(u"two.fdb"_s);
    const QList<int> bases = makeDatabase(db, {u"Первая"_s, u"Вторая"_s});
    ASSERT_EQ(bases.size(), 2);
    const QString first = writeCsv(u"first.csv"_s, 1, 3000);
    const QString second = writeCsv(u"second.csv"_s, 5001, 2000);

    auto a = start(QStringList{u"--db"_s, db} + importArgs(bases[0], first), m_server.password);
    auto b = start(QStringList{u"--db"_s, db} + importArgs(bases[1], second), m_server.password);
    const CliResult ra = finish(*a);
    const CliResult rb = finish(*b);
    EXPECT_EQ(ra.exitCode, 0) << ra.err.toStdString();
    EXPECT_EQ(rb.exitCode, 0) << rb.err.toStdString();
    EXPECT_TRUE(ra.out.contains(u"Сохранено товаров: 3000"_s)) << ra.out.toStdString();
    EXPECT_TRUE(rb.out.contains(u"Сохранено товаров: 2000"_s)) << rb.out.toStdString();

    const struct {
        int base;
        int count;
        int firstCode;
    } expected[] = {{bases[0], 3000, 1}, {bases[1], 2000, 5001}};
    for (const auto& e : expected) {
        const CliResult list = runAsOwner(db, {u"--json"_s, u"products"_s, u"list"_s, QString::number(e.base)});
        ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
        const QJsonArray rows = QJsonDocument::fromJson(list.out.toUtf8()).array();
        ASSERT_EQ(rows.size(), e.count);
        EXPECT_EQ(rows.first().toObject().value(u"Code"_s).toInt(), e.firstCode);
    }
}

// Two processes at once append the same codes to one base: the database itself keeps codes unique, so whatever
// way the two imports interleave no code is stored twice; each import ends with its result or the message.
TEST_F(RemoteCliTest, TwoAppendsOfTheSameCodesNeverStoreADuplicate)
{
    const QString db = remotePath(u"same.fdb"_s);
    const QList<int> bases = makeDatabase(db, {u"Общая"_s});
    ASSERT_EQ(bases.size(), 1);
    const QString csv = writeCsv(u"same.csv"_s, 1, 3000);
    auto a = start(QStringList{u"--db"_s, db} + importArgs(bases[0], csv), m_server.password);
    auto b = start(QStringList{u"--db"_s, db} + importArgs(bases[0], csv), m_server.password);
    for (const CliResult& r : {finish(*a), finish(*b)}) {
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err.toStdString();  // never a crash
        if (r.exitCode != 0) {
            EXPECT_TRUE(r.err.contains(u"другим оператором"_s)) << r.err.toStdString();
        }
    }
    const CliResult list = runAsOwner(db, {u"--json"_s, u"products"_s, u"list"_s, QString::number(bases[0])});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    QSet<int> codes;
    for (const QJsonValue& row : QJsonDocument::fromJson(list.out.toUtf8()).array()) {
        const int code = row.toObject().value(u"Code"_s).toInt();
        if (code != 0) {
            EXPECT_FALSE(codes.contains(code)) << "code stored twice: " << code;
        }
        codes.insert(code);
    }
    EXPECT_EQ(codes.size() - int(codes.contains(0)), 3000);
}

// A list while another process imports shows the last committed state: the products before the import, or all
// of them after it — never a part.
TEST_F(RemoteCliTest, AListDuringAnImportSeesTheCommittedState)
{
    const QString db = remotePath(u"during.fdb"_s);
    const QList<int> bases = makeDatabase(db, {u"Основная"_s});
    ASSERT_EQ(bases.size(), 1);
    const QString before = writeCsv(u"before.csv"_s, 1, 5);
    CliResult r = runAsOwner(db, importArgs(bases[0], before));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString big = writeCsv(u"big.csv"_s, 1001, 10000);

    auto import = start(QStringList{u"--db"_s, db} + importArgs(bases[0], big), m_server.password);
    QList<int> seen;
    while (import->state() != QProcess::NotRunning && seen.size() < 20) {
        const CliResult list = runAsOwner(db, {u"--json"_s, u"products"_s, u"list"_s, QString::number(bases[0])});
        ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
        seen.append(listedCount(list));
        import->waitForFinished(100);
    }
    const CliResult done = finish(*import);
    ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_FALSE(seen.isEmpty());
    for (int count : seen)
        EXPECT_TRUE(count == 5 || count == 10005) << count;
    const CliResult after = runAsOwner(db, {u"--json"_s, u"products"_s, u"list"_s, QString::number(bases[0])});
    EXPECT_EQ(listedCount(after), 10005);
}

}  // namespace

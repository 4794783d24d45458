// The command-line program stopped as if killed at chosen moments of each long operation (an upgrade, a new file, a
// conversion, a CSV import, a base file read): the next start opens the file with the old or the new data and a
// whole schema.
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
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::freshDbPath;

namespace {

// Exit code of vestrola-cli --db path ARGS, stopped at `stopAt` when given.
int runCli(const QString& db, const QStringList& args, const QString& stopAt, QString* err = nullptr)
{
    QProcess p;
    // The child gets the whole environment of the test plus the stop variable, because
    // setProcessEnvironment replaces the environment instead of adding to it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!stopAt.isEmpty())
        env.insert(u"VESTROLA_FAULT_STOP"_s, stopAt);
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(VESTROLA_CLI));
    p.setArguments(QStringList{u"--db"_s, db} + args);
    p.start();
    // Also false when the program could not be started, so -1 means "never started" as well as
    // "still running after two minutes"; err is then left untouched.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    // A planned stop is a normal exit with its own code. A real crash becomes -2 and cannot pass
    // for one.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

QString folder()
{
    const QString dir = vestrola::test::testRootDir() + u"/crash"_s;
    QDir().mkpath(dir);
    return dir;
}

// Returns void because ASSERT_TRUE needs it; a failed open leaves only this function, and the
// caller goes on. The file is closed on return, before the program reads it.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Product names of base 1 in code order.
QStringList productNames(TDBHelper& db)
{
    QStringList names;
    EXPECT_TRUE(db.runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, u"SELECT PROD_NAME FROM PRODUCTS WHERE PROD_BASE_ID = 1 ORDER BY PROD_CODE"_s);
        st.execute();
        while (st.fetch())
            names.append(st.getString(u"PROD_NAME"));
    }));
    return names;
}

// In code order, matching the rows that oldFile inserts. The two lists share no name, so a
// half-done import equals neither.
const QStringList oldNames{u"Гречка"_s, u"Чай"_s};
const QStringList newNames{u"Кофе"_s, u"Мёд"_s, u"Соль"_s};

// A file at `version` (in `charset`) with base 1 ("0.6.0") holding the old products.
QString oldFile(const QString& name, int version, const QString& charset = u"UTF8"_s)
{
    const QString path = freshDbPath(name);
    // The conversion moves the original to ".old", and this name is used again for each stop, so
    // the leftover of the previous run has to go.
    QFile::remove(path + u".old"_s);
    FbConnection c;
    c.create(path, FbApi::defaultPassword(), 8192, charset);
    schema::UpgradeOptions options;
    options.stopAfterStep = version;
    schema::upgrade(c, options);
    // From version 14 products belong to a product base, before that to a row of KKT_LIST. Either
    // owner gets ID 1, so productNames can look for base 1 after the upgrade as well.
    if (version >= 14) {
        c.executeDdl(u"INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME, PBL_BASE_VER) VALUES (1, 'База', '0.6.0')"_s);
        // The row above names its ID outright instead of drawing it from the sequence, so the
        // sequence is set separately.
        c.executeDdl(u"ALTER SEQUENCE GEN_PROD_BASE_LIST_ID RESTART WITH 1"_s);
    } else {
        c.executeDdl(u"INSERT INTO KKT_LIST (KL_ID, KL_NAME, KL_BASE_VER) VALUES (1, 'Касса', '0.6')"_s);
        c.executeDdl(u"ALTER SEQUENCE GEN_KKT_LIST_ID RESTART WITH 1"_s);
    }
    // Version 13 gives PROD_KKT_ID, version 16 gives PROD_BASE_ID.
    const QString baseColumn = version >= 14 ? u"PROD_BASE_ID"_s : u"PROD_KKT_ID"_s;
    c.executeDdl(u"INSERT INTO PRODUCTS (%1, PROD_CODE, PROD_NAME) VALUES (1, 1, 'Гречка')"_s.arg(baseColumn));
    c.executeDdl(u"INSERT INTO PRODUCTS (%1, PROD_CODE, PROD_NAME) VALUES (1, 2, 'Чай')"_s.arg(baseColumn));
    return path;
}

// The number after "@" says at which passing of the point to stop: "write@1" stops at the first
// write. An entry without the second value has done = false, so the old products are expected
// after it.
struct Stop {
    QString point;      // VESTROLA_FAULT_STOP
    bool done = false;  // the stop comes after the change was committed
};

// prepare runs again for every stop, so no run inherits the file of the one before. args leaves
// out "--db", which runCli puts in front.
struct Scenario {
    const char* name;
    std::function<QString()> prepare;  // the file before the command
    QStringList args;
    std::vector<Stop> stops;  // moments the command is stopped at, one run each
    bool changesProducts;     // the command, when it completes, leaves the new products
};

}  // namespace

TEST(Crash, KilledCommandLeavesOldOrNewDataAndAWholeSchema)
{
    const QString csv = folder() + u"/new.csv"_s;
    // Codes 1 and 2 are also the codes of the old products, so the import has to replace those and
    // add a third. The JSON below holds the same three products, which lets both imports be
    // checked against newNames.
    writeFile(csv, QStringLiteral("1;Кофе\n2;Мёд\n3;Соль\n").toUtf8());
    const QString json = folder() + u"/new.json"_s;
    writeFile(json, QStringLiteral(R"({"baseVer":"0.6.0","base":[{"code":1,"name":"Кофе"},{"code":2,"name":"Мёд"},)"
                                   R"({"code":3,"name":"Соль"}]})")
                        .toUtf8());
    const QString dataDir = vestrola::test::testRootDir() + u"/data-crash/"_s;

    // "db info" changes no products by itself; opening the file is what sets off the long
    // operation. A version 13 file is upgraded, a missing one is built, and one in WIN1251 is
    // converted to UTF8. That is why these scenarios have changesProducts = false and only the two
    // imports have true.
    const Scenario scenarios[] = {
        {"upgrade",
         [] { return oldFile(u"crash-upgrade"_s, 13); },
         {u"db"_s, u"info"_s},
         {{u"commit@2"_s},
          {u"commit@25"_s},
          {u"commit@60"_s},
          {u"schema.table-created@2"_s},
          {u"schema.step-done@3"_s}},
         false},
        {"new file",
         [] { return freshDbPath(u"crash-new"_s); },
         {u"db"_s, u"info"_s},
         {{u"commit@1"_s}, {u"commit@50"_s}, {u"commit@100"_s}, {u"newfile.built"_s}},
         false},
        {"conversion",
         [] { return oldFile(u"crash-convert"_s, schema::CurrentVersion, u"WIN1251"_s); },
         {u"db"_s, u"info"_s},
         {{u"commit@40"_s}, {u"copy.table@3"_s}, {u"convert.copied"_s}, {u"convert.renamed"_s}},
         false},
        {"CSV import",
         [] { return oldFile(u"crash-csv"_s, schema::CurrentVersion); },
         {u"products"_s, u"import-csv"_s, u"1"_s, csv, u"--clear"_s, u"--unquoted"_s, u"--separator"_s, u";"_s,
          u"--fields"_s, u"PROD_CODE,PROD_NAME"_s, u"--codepage"_s, u"2"_s},
         {{u"write@1"_s}, {u"write.done@1"_s, true}},
         true},
        {"base file read",
         [] { return oldFile(u"crash-json"_s, schema::CurrentVersion); },
         {u"products"_s, u"import-json"_s, u"1"_s, json},
         {{u"write@1"_s}, {u"write.done@1"_s, true}},
         true},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        for (const Stop& stop : s.stops) {
            SCOPED_TRACE(stop.point.toStdString());
            const QString path = s.prepare();
            QString err;
            // Proves that the stop was reached. A point that is never passed would let the command
            // finish normally, and the checks below would then say nothing about an interruption.
            ASSERT_EQ(runCli(path, s.args, stop.point, &err), vestrola::util::FaultStopExitCode) << err.toStdString();

            TDBHelper db;
            // Plays the next start of the program: it has to finish or redo whatever the stopped
            // run left.
            const OpenDatabaseResult r = OpenDatabaseFile(db, path, dataDir);
            ASSERT_TRUE(r.ok) << r.errorText.toStdString();
            EXPECT_EQ(db.schemaVersion(), schema::CurrentVersion);
            EXPECT_EQ(db.GetDefaultCharSetName(), u"UTF8"_s);
            EXPECT_EQ(schema::missingObjects(db.connection()), QStringList());
            // A file made by this start has none of oldFile's products to compare.
            if (!r.created) {
                // For the imports, "write@1" must leave the two old products and "write.done@1"
                // the three new ones; no mixture is accepted.
                EXPECT_EQ(productNames(db), stop.done ? newNames : oldNames);
            }
            // Released here because the command below opens the same file from another process.
            db.disconnect();

            // The command run again to its end leaves the new data.
            ASSERT_EQ(runCli(path, s.args, {}, &err), 0) << err.toStdString();
            ASSERT_TRUE(succeeded(db.DBConnect(path)));
            if (!r.created) {
                // After "write.done@1" the import runs a second time over its own result and must
                // still leave three products, not six.
                EXPECT_EQ(productNames(db), s.changesProducts ? newNames : oldNames);
            }
        }
    }
}

TEST(Crash, ImportsWriteInOneTransaction)
{
    // The stop before the first write of an import is the stop before its only one: nothing else is written.
    const QString csv = folder() + u"/once.csv"_s;
    writeFile(csv, QByteArrayLiteral("1;A\n"));
    const QString path = oldFile(u"crash-once"_s, schema::CurrentVersion);
    const QStringList args{u"products"_s, u"import-csv"_s, u"1"_s,
                           csv,           u"--unquoted"_s, u"--separator"_s,
                           u";"_s,        u"--fields"_s,   u"PROD_CODE,PROD_NAME"_s};
    // A second write would end the program with the stop's exit code; 0 shows that the point was
    // never passed.
    EXPECT_EQ(runCli(path, args, u"write@2"_s), 0);
}

#ifndef Q_OS_WIN
TEST(Crash, FullDiskLeavesNoBrokenFile)
{
    // The command runs with a file-size limit: writes past it fail as on a full disk.
    const auto runLimited = [](const QString& db, const QStringList& args, int limitKb, QString& err) {
        QProcess p;
        p.setProgram(u"/bin/sh"_s);
        // Ignoring XFSZ survives exec, so a write past the limit returns an error instead of
        // killing the program. The program's path arrives as $0 and its arguments as "$@", which
        // spares any quoting, and exec makes the exit code the program's own.
        p.setArguments(QStringList{u"-c"_s, u"trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\""_s.arg(limitKb),
                                   QStringLiteral(VESTROLA_CLI), u"--db"_s, db} +
                       args);
        p.start();
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished(5000);
            return -1;
        }
        err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    };
    const QString dataDir = vestrola::test::testRootDir() + u"/data-fulldisk/"_s;

    {
        SCOPED_TRACE("new file");
        const QString path = freshDbPath(u"full-new"_s);
        QString err;
        // 1 means that the program noticed the failed write and reported it; a crash would give
        // -2.
        EXPECT_EQ(runLimited(path, {u"db"_s, u"info"_s}, 2560, err), 1);
        EXPECT_TRUE(err.contains(u"Не удается создать базу данных программы"_s)) << err.toStdString();
        EXPECT_FALSE(QFile::exists(path));
        // The file under construction has a name of its own and must be removed too.
        EXPECT_FALSE(QFile::exists(newFileBuildPath(path)));
        TDBHelper db;
        // This process has no size limit, so the same path must now work, with nothing left over
        // to hinder it.
        const OpenDatabaseResult r = OpenDatabaseFile(db, path, dataDir);
        EXPECT_TRUE(r.ok && r.created) << r.errorText.toStdString();
    }
    {
        SCOPED_TRACE("backup before an upgrade");
        // A version 16 file still needs an upgrade, and the backup is made before that.
        const QString path = oldFile(u"full-upgrade"_s, 16);
        {
            // A file larger than the limit, so that its copy cannot be made.
            FbConnection c;
            c.attach(path, FbApi::defaultPassword());
            FbTransaction tra(c);
            // Base 2 keeps codes 0 to 11999 from meeting codes 1 and 2 of base 1.
            FbStatement ins(tra, u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_NAME) VALUES (2, :C, :N)"_s);
            for (int i = 0; i < 12000; ++i)
                ins.bind(u"C", i).bind(u"N", QString(200, QChar(u'А' + i % 32))).execute();
            tra.commit();
        }
        // 6 << 20 is 6,291,456 bytes. The limit of 4096 blocks is lower whether the shell counts
        // 512 bytes (2 MiB) or 1024 bytes (4 MiB) to a block.
        ASSERT_GT(QFileInfo(path).size(), 6 << 20);
        QString err;
        EXPECT_EQ(runLimited(path, {u"db"_s, u"info"_s}, 4096, err), 1);
        EXPECT_TRUE(err.contains(u"резервную копию"_s)) << err.toStdString();
        FbConnection c;
        // Attached directly, since TDBHelper::DBConnect would upgrade the file and hide the
        // version it was left at.
        c.attach(path, FbApi::defaultPassword());
        EXPECT_EQ(schema::readVersion(c), 16);  // nothing changed without its backup
    }
}
#endif

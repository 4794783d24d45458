// vestrola-cli products export-json|export-cfg|import-json|import-cfg and sales list, run as a separate program on
// a database file the test prepares (and closes: one process at a time opens a file) and the driver emulator.

#include "clirun.h"
#include "db/store/tdbhelper.h"
#include "db/store/tdbinifile.h"
#include "emulatorprocess.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using CliResult = vestrola::test::CliRun;

CliResult runCli(const QStringList& arguments)
{
    return vestrola::test::runCliProcess(arguments);
}

// Builds a check with one line of quantity 1, so price, sum and total are equal. The number
// decides the rest: check 3 gets document number 103 and a total of 30.
TCheck check(int num, QDate day, QTime time, bool annulled, const QString& product, int code)
{
    TCheck c;
    c.CheckNum = num;
    c.FDNum = 100 + num;
    c.CheckType = 1;
    c.Annulled = annulled;
    c.DateTime = TDateTime::fromDateTime(day, time);
    c.TotalSum = Currency::fromUnits(num * 10);
    TSale s;
    s.ProdCode = code;
    s.ProdName = product;
    s.Qty = Currency::fromUnits(1);
    s.Price = c.TotalSum;
    s.Sum = c.TotalSum;
    c.Sales.push_back(s);
    return c;
}

// Each test starts from a new database with three product bases, one register and one shift of
// sales. The IDs are kept as strings because the tests pass them on as command line arguments.
class BaseFilesCli : public ::testing::Test {
protected:
    // A failed ASSERT here ends the preparation, and GoogleTest then skips the body of the test.
    void SetUp() override
    {
        // The test name in the path gives each test its own folder, so their databases do not
        // meet.
        m_dir = vestrola::test::testRootDir() + u"/basefiles-cli/"_s +
                QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run left, so that the database can be created anew and no old
        // export file is taken for a fresh one.
        QDir(m_dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_dir));
        m_dbPath = m_dir + u"/db.fdb"_s;
        TDBHelper db;
        ASSERT_TRUE(db.CreateDatabase(m_dbPath)) << db.ErrorMessage().toStdString();
        ASSERT_TRUE(db.DBConnect(m_dbPath)) << db.ErrorMessage().toStdString();
        // The order matters to the tests: base 0 is the source and gets the products, base 1 is an
        // empty target of the same version, and base 2 has another version for the refusal.
        for (const char* version : {"0.6.1", "0.6.1", "0.5"}) {
            TProdBase base;
            base.Name = u"База"_s;
            base.BaseVer = QString::fromUtf8(version);
            ASSERT_TRUE(db.InsertProdBase(&base));
            m_bases << QString::number(base.ID);
        }
        for (int code : {1, 2, 3}) {
            TProduct p;
            p.BaseID = m_bases[0].toInt();
            p.Code = code;
            // The codes have one digit, which keeps the barcodes at 13 digits.
            p.Name = u"Товар %1"_s.arg(code);
            p.Barcode = u"460000000000%1"_s.arg(code);
            p.Price = Currency::fromUnits(code);
            ASSERT_TRUE(db.InsertProduct(&p));
        }
        TQuarKKT kkt;
        kkt.Name = u"Касса"_s;
        kkt.KktBaseVer = u"0.6.1"_s;
        ASSERT_TRUE(db.InsertKKT(&kkt)) << db.ErrorMessage().toStdString();
        m_kkt = QString::number(kkt.ID);

        // One shift with checks around the day 2026-03-01.
        TQuarSalesData journal;
        TShift shift;
        shift.ShiftNum = 7;
        shift.FNNum = u"9999078900001234"_s;
        const QDate day(2026, 3, 1);
        // Checks 1 and 4 fall on the last millisecond of a day, 2 and 5 on midnight, so a period
        // off by a moment at either end changes the result. Code 10 occurs twice, on the days
        // before and after.
        shift.Checks.push_back(check(1, day.addDays(-1), QTime(23, 59, 59, 999), false, u"Хлеб"_s, 10));
        shift.Checks.push_back(check(2, day, QTime(0, 0), false, u"Молоко"_s, 11));
        shift.Checks.push_back(check(3, day, QTime(12, 30), true, u"МОЛОКО ТОПЛЁНОЕ"_s, 12));
        shift.Checks.push_back(check(4, day, QTime(23, 59, 59, 999), false, u"Сыр"_s, 13));
        shift.Checks.push_back(check(5, day.addDays(1), QTime(0, 0), false, u"Хлеб"_s, 10));
        journal.Shifts.push_back(shift);
        ASSERT_TRUE(db.SaveSales(kkt.ID, journal)) << db.ErrorMessage().toStdString();
        // Has to stay the last step, since the tests start the program on this file next.
        db.disconnect();
    }

    // The second prepend lands in front of the first, so the line begins with --db, the path and
    // then the command.
    CliResult run(QStringList args)
    {
        args.prepend(m_dbPath);
        args.prepend(u"--db"_s);
        return runCli(args);
    }

    // Only builds the path; the file need not exist.
    QString file(const QString& name) const { return m_dir + u'/' + name; }

    QString m_dir;
    QString m_dbPath;
    QStringList m_bases;
    QString m_kkt;
};

}  // namespace

TEST_F(BaseFilesCli, JsonExportAndImport)
{
    const QString json = file(u"base.json"_s);
    const CliResult exported = run({u"products"_s, u"export-json"_s, m_bases[0], json, u"--sort"_s, u"PROD_CODE"_s});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, u"Экспорт успешно завершен (товаров: 3)\n"_s);

    // Base 1 was empty before, so the products listed from it afterwards can only come from this
    // import.
    const CliResult imported = run({u"--json"_s, u"products"_s, u"import-json"_s, m_bases[1], json});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(imported.out.toUtf8()).object().value(u"products"_s).toInt(), 3);
    const CliResult listed = run({u"products"_s, u"list"_s, m_bases[1]});
    EXPECT_TRUE(listed.out.contains(u"Товар 2"_s)) << listed.out.toStdString();

    // The file has version 0.6.1 and base 2 has 0.5. The whole error text is compared, with both
    // versions in it.
    const CliResult refused = run({u"products"_s, u"import-json"_s, m_bases[2], json});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              u"Не удается прочитать базу товаров из JSON файла\n\nВерсия базы товаров в JSON файле (0.6.1) "
              u"не совпадает\nс версией базы в параметрах ККТ программы (0.5)\n"_s);

    // Exit code 2 stands for a wrong command line, here a file argument left out, and 1 for a
    // command that was understood but failed.
    const CliResult usage = run({u"products"_s, u"export-json"_s, m_bases[0]});
    EXPECT_EQ(usage.exitCode, 2);
    // A sort value that is no field name is refused as a usage error.
    const CliResult badSort = run({u"products"_s, u"export-json"_s, m_bases[0], json, u"--sort"_s, u"X; DROP"_s});
    EXPECT_EQ(badSort.exitCode, 2);
}

TEST_F(BaseFilesCli, CfgThroughTheDriverOfTheSettingsOrOfTheCommandLine)
{
    // Declared at the top of the test, so it serves every command below.
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start()) << emulator.error().toStdString();
    {
        // The inner block closes this connection before the program opens the file. The settings
        // object is declared after the database and so goes before it.
        TDBHelper db;
        ASSERT_TRUE(db.DBConnect(m_dbPath));
        auto ini = TDBIniFile::create(db.connection());
        ASSERT_TRUE(ini);
        // The stored port is how the commands without --driver find the emulator.
        ASSERT_TRUE(ini->WriteInteger(u"DriverKKT"_s, u"Port"_s, emulator.port()));
    }
    const QString cfg = file(u"base.cfg"_s);
    const CliResult exported = run({u"products"_s, u"export-cfg"_s, m_bases[0], cfg});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(QFileInfo(cfg).size() > 0);
    const CliResult imported =
        run({u"products"_s, u"import-cfg"_s, m_bases[1], cfg, u"--driver"_s, u"127.0.0.1:%1"_s.arg(emulator.port())});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, u"Импорт успешно завершен (товаров: 3)\n"_s);

    QFile junk(file(u"junk.cfg"_s));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("garbage");
    // Closed so that the content is on disk when the program reads it.
    junk.close();
    const CliResult bad = run({u"products"_s, u"import-cfg"_s, m_bases[1], junk.fileName()});
    EXPECT_EQ(bad.exitCode, 1);
    // Only the program's own heading is compared; the reason after it is left open.
    EXPECT_TRUE(bad.err.startsWith(u"Не удается прочитать базу товаров из CFG файла\n\n"_s)) << bad.err.toStdString();

    // The folder is never created, so the file cannot be opened for writing.
    const QString unwritable = file(u"missing-folder/base.cfg"_s);
    const CliResult cannotWrite = run({u"products"_s, u"export-cfg"_s, m_bases[0], unwritable});
    EXPECT_EQ(cannotWrite.exitCode, 1);
    EXPECT_TRUE(cannotWrite.err.startsWith(u"Не удается записать базу товаров в CFG файл\n\n"_s + unwritable))
        << cannotWrite.err.toStdString();

    // The part after the colon is no number, which makes it a usage error and not a failed
    // connection.
    const CliResult badAddress = run({u"products"_s, u"import-cfg"_s, m_bases[1], cfg, u"--driver"_s, u"host:port"_s});
    EXPECT_EQ(badAddress.exitCode, 2);
}

TEST_F(BaseFilesCli, SalesListTakesWholeDaysAndFlagsAnnulledChecks)
{
    // Uses EXPECT because ASSERT returns without a value and cannot stand in a lambda that returns
    // a list. The comparison of the lists also covers the order of the checks.
    const auto checkNumbers = [&](const QStringList& extra) {
        const CliResult r = run(QStringList{u"--json"_s, u"sales"_s, u"list"_s, m_kkt} + extra);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QList<int> numbers;
        for (const QJsonValue& v : QJsonDocument::fromJson(r.out.toUtf8()).array())
            numbers << v.toObject().value(u"CH_CHECK_NUM"_s).toInt();
        return numbers;
    };
    // One day takes checks 2 to 4, from midnight to the last millisecond. Code 10 finds 1 and 5,
    // and the lower-case name also finds the upper-case line of check 3. A code that is no number
    // and a period that ends before it begins give an empty list with exit code 0, not an error.
    const struct {
        const char* name;
        QStringList options;
        QList<int> checks;
    } cases[] = {
        {"one day", {u"--from"_s, u"2026-03-01"_s, u"--to"_s, u"2026-03-01"_s}, {2, 3, 4}},
        {"three days", {u"--from"_s, u"2026-02-28"_s, u"--to"_s, u"2026-03-02"_s}, {1, 2, 3, 4, 5}},
        {"by code", {u"--from"_s, u"2026-02-28"_s, u"--to"_s, u"2026-03-02"_s, u"--code"_s, u"10"_s}, {1, 5}},
        {"code that is no number", {u"--from"_s, u"2026-02-28"_s, u"--to"_s, u"2026-03-02"_s, u"--code"_s, u"x"_s}, {}},
        {"by name", {u"--from"_s, u"2026-03-01"_s, u"--to"_s, u"2026-03-01"_s, u"--name"_s, u"молоко"_s}, {2, 3}},
        {"empty period", {u"--from"_s, u"2026-03-03"_s, u"--to"_s, u"2026-03-01"_s}, {}},
    };
    for (const auto& c : cases) {
        // Adds the name of the case to a failure message, which would otherwise not tell the rows
        // apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkNumbers(c.options), c.checks);
    }

    const CliResult json =
        run({u"--json"_s, u"sales"_s, u"list"_s, m_kkt, u"--from"_s, u"2026-03-01"_s, u"--to"_s, u"2026-03-01"_s});
    const QJsonArray checks = QJsonDocument::fromJson(json.out.toUtf8()).array();
    // An ASSERT, because the lines below read elements by position: 0 is check 2 and 1 is the
    // annulled check 3.
    ASSERT_EQ(checks.size(), 3);
    EXPECT_TRUE(checks[1].toObject().value(u"CH_ANNULLED"_s).toBool());
    EXPECT_FALSE(checks[0].toObject().value(u"CH_ANNULLED"_s).toBool());
    const QJsonArray lines = checks[1].toObject().value(u"SALES"_s).toArray();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toObject().value(u"SL_PROD_NAME"_s).toString(), u"МОЛОКО ТОПЛЁНОЕ");

    const CliResult text =
        run({u"sales"_s, u"list"_s, m_kkt, u"--from"_s, u"2026-03-01"_s, u"--to"_s, u"2026-03-01"_s});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(u"[аннулирован]"_s));
    // The total counts the annulled check too: 2, 3 and 4 make three.
    EXPECT_TRUE(text.out.endsWith(u"Чеков: 3\n"_s)) << text.out.toStdString();

    // A register that does not exist is a failed command, while a date in another notation and
    // code given together with name are errors of the command line.
    EXPECT_EQ(run({u"sales"_s, u"list"_s, u"999"_s}).exitCode, 1);
    EXPECT_EQ(run({u"sales"_s, u"list"_s, m_kkt, u"--from"_s, u"01.03.2026"_s}).exitCode, 2);
    EXPECT_EQ(run({u"sales"_s, u"list"_s, m_kkt, u"--code"_s, u"1"_s, u"--name"_s, u"a"_s}).exitCode, 2);
}

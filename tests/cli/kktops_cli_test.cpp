// vestrola-cli kkt write-base | read-base | read-sales, run as a separate program (stdin not a terminal, so no
// question is asked) against the driver emulator.

#include "clirun.h"
#include "db/store/salesjournal.h"
#include "db/store/tdbhelper.h"
#include "emulatorprocess.h"
#include "testsupport.h"
#include "util/faultpoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

using namespace Qt::StringLiterals;

namespace {

using CliResult = vestrola::test::CliRun;

// `stopAt`: the moment the program ends as if killed (a fault point with its pass, "write@1").
CliResult runCli(const QStringList& arguments, const QString& stopAt = {})
{
    // Without `stopAt` the variable is not added at all, so the program runs to its own end.
    vestrola::test::RunOptions options;
    if (!stopAt.isEmpty())
        options.environment.append({u"VESTROLA_FAULT_STOP"_s, stopAt});
    return vestrola::test::runCliProcess(arguments, options);
}

// Names of the requests the emulator has logged, in order, repeats included. The log holds one
// JSON object per line; the line end after the last one leaves an empty piece, which is skipped. A
// log that cannot be opened gives an empty list, so a count of 0 alone does not prove that the log
// was written.
QStringList requestedCommands(const QString& logPath)
{
    QFile f(logPath);
    QStringList commands;
    if (!f.open(QIODevice::ReadOnly))
        return commands;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty())
            commands << QJsonDocument::fromJson(line).object().value(u"command"_s).toString();
    }
    return commands;
}

// Each test works in a folder of its own on a fresh database with one product base and one
// register. `m_db` is open between the runs, for preparing data and checking results, and closed
// while a child process is started or the program runs. Both startEmulator() and run() put a new
// helper into `m_db`, so no pointer or reference into the old one may be kept across them.
class KktOpsCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = vestrola::test::testRootDir() + u"/kktops-cli/"_s +
                QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run go first: tests check that output files exist, or do not
        // exist, and the database is created anew at the same path.
        QDir(m_dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_dir));
        m_dbPath = m_dir + u"/db.fdb"_s;
        ASSERT_TRUE(m_db->CreateDatabase(m_dbPath)) << m_db->ErrorMessage().toStdString();
        ASSERT_TRUE(m_db->DBConnect(m_dbPath)) << m_db->ErrorMessage().toStdString();
        TProdBase base;
        base.Name = u"База"_s;
        base.BaseVer = u"0.6.1"_s;
        ASSERT_TRUE(m_db->InsertProdBase(&base));
        // The insert has filled in the ID; the register below and the product calls of the tests
        // refer to the base by it.
        m_baseId = base.ID;
        TQuarKKT kkt;
        kkt.Name = u"Касса"_s;
        kkt.KktBaseVer = u"0.6.1"_s;
        kkt.BaseID = base.ID;
        kkt.PortType = u"COM"_s;
        kkt.PortNum = 3;
        ASSERT_TRUE(m_db->InsertKKT(&kkt)) << m_db->ErrorMessage().toStdString();
        // Copied after the insert, so that it carries the register's ID. Tests pass this ID on the
        // command line and use the copy as a pattern for further registers.
        m_kkt = kkt;
    }

    // Adds products with the codes 1 to `count` to the base. Every value follows from the number:
    // product 2 is "Товар 2" with the barcode "2900000002" ("29" and the number padded to eight
    // digits) and the price of 2 units. ASSERT_TRUE returns from the function it stands in, so
    // this helper has to stay void.
    void addProducts(int count)
    {
        TProductCollection list;
        for (int i = 1; i <= count; ++i) {
            TProduct p;
            p.Code = i;
            p.Name = u"Товар %1"_s.arg(i);
            p.Barcode = u"29%1"_s.arg(i, 8, 10, QChar(u'0'));
            p.Price = Currency::fromUnits(i);
            list.Add(p);
        }
        ASSERT_TRUE(m_db->SaveProducts(m_baseId, list)) << m_db->ErrorMessage().toStdString();
    }

    // A child started while the file is open inherits the engine's descriptor of it (and its lock): the emulator
    // is started with the file closed.
    void startEmulator(EmulatorProcess& emulator, const QStringList& arguments = {})
    {
        m_db.reset();
        ASSERT_TRUE(emulator.start({}, arguments)) << emulator.error().toStdString();
        m_db = std::make_unique<TDBHelper>();
        ASSERT_TRUE(m_db->DBConnect(m_dbPath)) << m_db->ErrorMessage().toStdString();
    }

    // The database is closed while the program runs (one process at a time opens the file).
    CliResult run(QStringList args, const QString& stopAt = {})
    {
        // The helper has to go before the program starts, and data a test prepares has to be saved
        // before this call.
        m_db.reset();
        // Prepending reverses the order: the path goes in first and "--db" before it, which gives
        // "--db <path> kkt ...". A global switch such as "--json" at the head of `args` then
        // follows the path.
        args.prepend(m_dbPath);
        args.prepend(u"--db"_s);
        CliResult r = runCli(args, stopAt);
        m_db = std::make_unique<TDBHelper>();
        // EXPECT and not ASSERT, because ASSERT needs a function returning void and this one
        // returns the result.
        EXPECT_TRUE(m_db->DBConnect(m_dbPath)) << m_db->ErrorMessage().toStdString();
        return r;
    }

    QString m_dir;
    QString m_dbPath;
    std::unique_ptr<TDBHelper> m_db = std::make_unique<TDBHelper>();
    int m_baseId = 0;
    TQuarKKT m_kkt;
};

}  // namespace

// One register goes through three runs: products to the register, back from it into an emptied
// base, and at last to a file. The emulator lives through all of them, so the second run reads
// what the first one wrote.
TEST_F(KktOpsCli, WriteBaseAndReadItBack)
{
    addProducts(3);
    EmulatorProcess emulator;
    const QString log = m_dir + u"/requests.jsonl"_s;
    startEmulator(emulator, {u"--request-log"_s, log});
    const QString driver = u"127.0.0.1:%1"_s.arg(emulator.port());
    const QString id = QString::number(m_kkt.ID);

    const CliResult written = run({u"kkt"_s, u"write-base"_s, id, u"--driver"_s, driver});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_EQ(written.out, u"Операция успешно завершена\n"_s);
    EXPECT_TRUE(requestedCommands(log).contains(u"writeGoodsBase"_s));

    // With the base emptied, the count of 3 after the reading can only come from the register.
    ASSERT_TRUE(m_db->DeleteProducts(m_baseId, false));
    const CliResult read = run({u"kkt"_s, u"read-base"_s, id, u"--driver"_s, driver});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(m_db->GetProductsCount(m_baseId), 3);
    const QStringList commands = requestedCommands(log);
    EXPECT_TRUE(commands.contains(u"readGoodsBase"_s));
    // The log covers both runs so far, so this compares the sessions opened and closed by the
    // writing and the reading together.
    EXPECT_EQ(commands.count(u"OpenSession"_s), commands.count(u"CloseSession"_s));

    const QString cfg = m_dir + u"/out.cfg"_s;
    const CliResult toFile = run({u"kkt"_s, u"write-base"_s, id, u"--file"_s, cfg, u"--driver"_s, driver});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    EXPECT_GT(QFileInfo(cfg).size(), 0);
}

// Found by trial: a file register's own output file could never be used ("Укажите файл"), its file dialog being on.
TEST_F(KktOpsCli, FileRegisterWritesItsOwnOutputFile)
{
    addProducts(2);
    EmulatorProcess emulator;
    startEmulator(emulator);
    const QString id = QString::number(m_kkt.ID);
    const QString cfg = m_dir + u"/own.cfg"_s;
    // The path is stored with the register here. The next run names no file, so its output can
    // reach `cfg` only through the stored setting.
    const CliResult set = run({u"kkt"_s, u"update"_s, id, u"--interface"_s, u"1"_s, u"--output-file"_s, cfg});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    const CliResult written =
        run({u"kkt"_s, u"write-base"_s, id, u"--yes"_s, u"--driver"_s, u"127.0.0.1:%1"_s.arg(emulator.port())});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_GT(QFileInfo(cfg).size(), 0);

    // With its dialog switched on the command line has to name the file.
    ASSERT_EQ(run({u"kkt"_s, u"update"_s, id, u"--output-file-dialog"_s, u"1"_s}).exitCode, 0);
    // Code 2 is the one for a wrong command line, as opposed to 1 for an operation that was
    // refused or failed.
    EXPECT_EQ(run({u"kkt"_s, u"write-base"_s, id, u"--yes"_s}).exitCode, 2);
}

// No emulator is started and no driver address is given, so each refusal has to come from the
// program's own checks. The steps depend on their order: the first needs the base still empty, the
// later ones a base with sound products, and the last changes the stored register for good.
TEST_F(KktOpsCli, ChecksBeforeSendingEndWithTheirMessage)
{
    const QString id = QString::number(m_kkt.ID);
    const CliResult empty = run({u"kkt"_s, u"write-base"_s, id});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, u"Нет товаров для загрузки\n"_s);

    addProducts(2);
    // addProducts(2) made the codes 1 and 2, so this product repeats the 2. Its name and barcode
    // are its own, which leaves the code as the only clash.
    TProduct dup;
    dup.BaseID = m_baseId;
    dup.Code = 2;
    dup.Name = u"Повтор"_s;
    dup.Barcode = u"2900009999"_s;
    m_db->connection().executeDdl(u"DROP INDEX PRODUCTS_CODE_UNQ"_s);  // an older file may hold a code twice
    ASSERT_TRUE(m_db->InsertProduct(&dup));
    const CliResult duplicate = run({u"kkt"_s, u"write-base"_s, id});
    EXPECT_EQ(duplicate.exitCode, 1);
    // after the notice that names the repeated code at the opening
    EXPECT_TRUE(duplicate.err.endsWith(
        u"Для загрузки базы требуется\nуникальность кодов товаров\n\nКод товара 2 не уникален\n"_s))
        << duplicate.err.toStdString();
    ASSERT_TRUE(m_db->DeleteProduct(dup.ID));  // mended: the checks below see a sound base

    // SetUp() gives the register no factory number, and the FTP way needs one. The products are in
    // order by now, so this check is the one that speaks.
    const CliResult ftp = run({u"kkt"_s, u"write-base"_s, id, u"--ftp"_s});
    EXPECT_EQ(ftp.exitCode, 1);
    EXPECT_EQ(ftp.err, u"В параметрах выбранной ККТ не указан заводской номер\n"_s);

    // Writing can go by FTP, reading cannot: choosing that port ends both kinds of reading, each
    // with its own message.
    const CliResult readFtp = run({u"kkt"_s, u"read-base"_s, id, u"--port"_s, u"FTP-сервер"_s});
    EXPECT_EQ(readFtp.exitCode, 1);
    EXPECT_EQ(readFtp.err, u"Операция чтения базы товаров недоступна для FTP-сервера\n"_s);
    const CliResult salesFtp = run({u"kkt"_s, u"read-sales"_s, id, u"--port"_s, u"FTP-сервер"_s});
    EXPECT_EQ(salesFtp.err, u"Операция чтения журнала продаж недоступна для FTP-сервера\n"_s);

    // Two destinations at once are a mistake in the command line, hence 2. An unknown register is
    // told by the message.
    EXPECT_EQ(run({u"kkt"_s, u"write-base"_s, id, u"--ftp"_s, u"--file"_s, u"x.cfg"_s}).exitCode, 2);
    EXPECT_EQ(run({u"kkt"_s, u"write-base"_s, u"999"_s}).err, u"Необходимо выбрать кассу\n"_s);

    // A version of "0" counts as not given. This comes last because the changed register stays in
    // the database.
    m_kkt.KktBaseVer = u"0"_s;
    ASSERT_TRUE(m_db->UpdateKKT(&m_kkt));
    const CliResult noVersion = run({u"kkt"_s, u"read-sales"_s, id});
    EXPECT_EQ(noVersion.exitCode, 1);
    EXPECT_TRUE(noVersion.err.startsWith(u"В настройке программы в параметрах ККТ\nне указана версия базы товаров."_s));
}

// The limit is 10000, so 10001 products are the smallest base that exceeds it. Without a terminal
// the question cannot be answered: the program prints it as an error and ends with 1, and the
// switch gives the consent in advance.
TEST_F(KktOpsCli, MoreThanTenThousandProductsNeedsTheFirstTenThousandSwitch)
{
    addProducts(10001);
    // No emulator is running yet; the driver address only fills the command line, since the
    // refusal has to come before the driver is needed.
    const CliResult refused = run({u"kkt"_s, u"write-base"_s, QString::number(m_kkt.ID), u"--file"_s,
                                   m_dir + u"/big.cfg"_s, u"--driver"_s, u"127.0.0.1:1"_s});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(
        refused.err.startsWith(u"Количество загружаемых в ККТ товаров превышает\nдопустимый размер базы - 10000 "
                               u"товаров\n\nЗагрузить только первые 10000 товаров?"_s))
        << refused.err.toStdString();
    // Has to be checked before the second run, which creates this very file.
    EXPECT_FALSE(QFileInfo::exists(m_dir + u"/big.cfg"_s));

    EmulatorProcess emulator;
    startEmulator(emulator);
    const CliResult first =
        run({u"kkt"_s, u"write-base"_s, QString::number(m_kkt.ID), u"--file"_s, m_dir + u"/big.cfg"_s,
             u"--first-10000"_s, u"--driver"_s, u"127.0.0.1:%1"_s.arg(emulator.port())});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(m_dir + u"/big.cfg"_s));
}

#ifdef Q_OS_UNIX
// run() returns only when the program has ended, so this test drives its own QProcess to be able
// to send a signal in the middle of the write.
TEST_F(KktOpsCli, InterruptStopsTheWriteAndClosesTheSession)
{
    addProducts(3);
    EmulatorProcess emulator;
    const QString log = m_dir + u"/requests.jsonl"_s;
    // Closed by hand, because startEmulator() passes no configuration. It stays closed while the
    // program runs, which opens the same file.
    m_db.reset();
    // Slow progress: the write is still running when the interrupt arrives.
    const QJsonObject config{
        {u"timing"_s, QJsonObject{{u"progressStepMs"_s, 1000}, {u"progressStep"_s, 1}}},
        {u"registers"_s, QJsonArray{QJsonObject{{u"ports"_s, QJsonArray{u"COM3"_s}}, {u"baseVer"_s, u"0.6.1"_s}}}}};
    // The port COM3 and the version 0.6.1 of the configuration are those of the register that
    // SetUp() stored; the two have to be changed together.
    ASSERT_TRUE(emulator.start(config, {u"--request-log"_s, log})) << emulator.error().toStdString();

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(vestrola::test::binaryDir() + u"/src/cli/vestrola-cli"_s,
                  {u"--db"_s, m_dbPath, u"kkt"_s, u"write-base"_s, QString::number(m_kkt.ID), u"--driver"_s,
                   u"127.0.0.1:%1"_s.arg(emulator.port())});
    ASSERT_TRUE(process.waitForStarted(30000));
    QByteArray err;
    // Waits up to 600 times 100 ms, about a minute, for the progress text. The bytes are gathered
    // and searched undecoded, because one read may end in the middle of a UTF-8 character. Should
    // the program end early, the waits return at once and the assertion below shows what it
    // printed.
    for (int i = 0; i < 600 && !err.contains("Загрузка данных"); ++i) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Загрузка данных")) << err.toStdString();
    // Sent only after the progress text was seen; an earlier signal could hit the program before
    // the operation began and would test something else.
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(60000));
    err += process.readAllStandardError();
    // A program that leaves SIGINT to its default action is ended by the signal, which Qt reports
    // as CrashExit. NormalExit with code 1 shows that it handled the interrupt and ended by
    // itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(err).contains(u"Операция прервана."_s)) << err.toStdString();
    const QStringList commands = requestedCommands(log);
    // The interrupt has to reach the driver as a request of its own, and the session has to be
    // closed after it; ending the program alone would leave both out of the log.
    EXPECT_TRUE(commands.contains(u"breakOperation"_s)) << commands.join(u' ').toStdString();
    EXPECT_EQ(commands.count(u"OpenSession"_s), commands.count(u"CloseSession"_s));
    m_db = std::make_unique<TDBHelper>();
}
#endif

// kkt group-write: the named registers in the directory's order, one result line each; a failed register does
// not stop the others, and the exit code says whether all were written.
TEST_F(KktOpsCli, GroupWritePrintsEachRegistersResult)
{
    addProducts(2);
    const QString cfg = m_dir + u"/group.cfg"_s;
    // Copies of the stored register with the ID set to 0 are inserted as new ones and get their
    // own IDs. This one shares the base with products but writes to a file.
    TQuarKKT fileKkt = m_kkt;
    fileKkt.ID = 0;
    fileKkt.Name = u"Файловая"_s;
    fileKkt.InterfaceType = kitFile;
    fileKkt.OutputFileName = cfg;
    ASSERT_TRUE(m_db->InsertKKT(&fileKkt));
    // A base without products makes its register the one that fails.
    TProdBase empty{0, u"Пустая"_s, u"0.6.1"_s};
    ASSERT_TRUE(m_db->InsertProdBase(&empty));
    TQuarKKT emptyKkt = m_kkt;
    emptyKkt.ID = 0;
    emptyKkt.Name = u"Без товаров"_s;
    emptyKkt.BaseID = empty.ID;
    ASSERT_TRUE(m_db->InsertKKT(&emptyKkt));

    EmulatorProcess emulator;
    const QString log = m_dir + u"/requests.jsonl"_s;
    startEmulator(emulator, {u"--request-log"_s, log});
    const QString driver = u"127.0.0.1:%1"_s.arg(emulator.port());
    // The failing register is named first, yet its line is expected last: named as empty, first,
    // file, they come back as first, file, empty. Two of the three succeed, and the exit code is
    // still 1.
    const CliResult r = run({u"kkt"_s, u"group-write"_s, QString::number(emptyKkt.ID), QString::number(m_kkt.ID),
                             QString::number(fileKkt.ID), u"--driver"_s, driver});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.out,
              u"%1\tКасса\tВыполнено\n%2\tФайловая\tВыполнено\n%3\tБез товаров\tСписок товаров для "
              u"загрузки в ККТ пуст\n"_s.arg(m_kkt.ID)
                  .arg(fileKkt.ID)
                  .arg(emptyKkt.ID));
    EXPECT_GT(QFileInfo(cfg).size(), 0);
    // Only "Касса" sends its products by this request; the file register and the one without
    // products add none. The log goes on growing, so the count has to be taken before the next run
    // writes the same register again.
    EXPECT_EQ(requestedCommands(log).count(u"writeGoodsBase"_s), 1);

    // The same operation for one register in JSON: a success is status 1 with the text that the
    // plain output shows in its third column.
    const CliResult json =
        run({u"--json"_s, u"kkt"_s, u"group-write"_s, QString::number(m_kkt.ID), u"--driver"_s, driver});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(u"status"_s).toInt(), 1);
    EXPECT_EQ(rows[0].toObject().value(u"text"_s).toString(), u"Выполнено"_s);

    // Naming no register is a wrong command line (2); naming one that does not exist is a failed
    // operation (1).
    EXPECT_EQ(run({u"kkt"_s, u"group-write"_s}).exitCode, 2);
    const CliResult unknown = run({u"kkt"_s, u"group-write"_s, u"999"_s});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, u"ККТ 999 не найдена в справочнике касс\n"_s);
}

TEST_F(KktOpsCli, BaseListTellsWhichBasesRegistersUse)
{
    // No register refers to this base, while SetUp() tied one to the first. That gives the counts
    // 0 and 1 and both values of "Used".
    TProdBase unused{0, u"Склад"_s, u"0.4"_s};
    ASSERT_TRUE(m_db->InsertProdBase(&unused));
    const CliResult json = run({u"--json"_s, u"base"_s, u"list"_s});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonArray expected{QJsonObject{{u"ID"_s, m_baseId},
                                          {u"Name"_s, u"База"_s},
                                          {u"BaseVer"_s, u"0.6.1"_s},
                                          {u"Used"_s, true},
                                          {u"KktCount"_s, 1}},
                              QJsonObject{{u"ID"_s, unused.ID},
                                          {u"Name"_s, u"Склад"_s},
                                          {u"BaseVer"_s, u"0.4"_s},
                                          {u"Used"_s, false},
                                          {u"KktCount"_s, 0}}};
    // Whole arrays are compared, so a missing or additional field fails the test. The order of the
    // fields within an object does not matter here, the order of the bases does.
    EXPECT_EQ(QJsonDocument::fromJson(json.out.toUtf8()).array(), expected) << json.out.toStdString();

    const CliResult text = run({u"base"_s, u"list"_s});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    // The plain columns are ID, version, name and number of registers, an order other than that of
    // the JSON fields above.
    EXPECT_EQ(text.out, u"%1\t0.6.1\tБаза\t1\n%2\t0.4\tСклад\t0\n"_s.arg(m_baseId).arg(unused.ID));
}

// A read killed before its data is committed leaves the old data; killed after, the new. The register's journal is
// cleared only by a run that stored it whole, and reading it again never stores a check twice.
TEST_F(KktOpsCli, KilledReadsLeaveOldOrNewDataAndTheJournalInTheRegister)
{
    EmulatorProcess emulator;
    const QString log = m_dir + u"/requests.jsonl"_s;
    startEmulator(emulator, {u"--request-log"_s, log});
    const QString driver = u"127.0.0.1:%1"_s.arg(emulator.port());
    const QString id = QString::number(m_kkt.ID);
    // The century-wide range of dates takes in whatever dates the emulator gives its checks. The
    // lambda reaches `m_db` through the fixture at each call, so it works with the helper that the
    // latest run() has opened.
    const auto storedChecks = [&] {
        TSalesJournalQuery query;
        query.kktId = m_kkt.ID;
        query.begin = QDate(2000, 1, 1);
        query.end = QDate(2100, 1, 1);
        QList<TSalesJournalRow> checks;
        EXPECT_TRUE(m_db->GetSalesJournalChecks(query, checks)) << m_db->ErrorMessage().toStdString();
        return checks.size();
    };
    const auto clearsSent = [&] { return requestedCommands(log).count(u"ClearSales"_s); };

    // The first point stops the program before the data is committed, the second just after. The
    // order matters: the uncommitted pass has to find no stored checks, and the committed one
    // leaves the checks that the final run reads again.
    const struct {
        const char* stop;
        bool committed;
    } stops[] = {{"write@1", false}, {"write.done@1", true}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.stop);
        // Each pass starts from three products of the test's own. The emulator's register holds
        // five, so the count alone tells old data (3) from new (5).
        ASSERT_TRUE(m_db->DeleteProducts(m_baseId, false));
        addProducts(3);
        const CliResult base = run({u"kkt"_s, u"read-base"_s, id, u"--driver"_s, driver}, QString::fromUtf8(stop.stop));
        // This code shows that the fault point was reached; a run that failed earlier would leave
        // the old data too and prove nothing.
        ASSERT_EQ(base.exitCode, vestrola::util::FaultStopExitCode) << base.err.toStdString();
        EXPECT_EQ(m_db->GetProductsCount(m_baseId), stop.committed ? 5 : 3);

        const qsizetype before = storedChecks();
        const CliResult sales =
            run({u"kkt"_s, u"read-sales"_s, id, u"--driver"_s, driver}, QString::fromUtf8(stop.stop));
        ASSERT_EQ(sales.exitCode, vestrola::util::FaultStopExitCode) << sales.err.toStdString();
        // The journal in the emulator holds 4 checks. The first pass keeps the number from before
        // the run, the second has all 4.
        EXPECT_EQ(storedChecks(), stop.committed ? 4 : before);
        // Even in the committed pass the program ends before it asks the register to clear its
        // journal, so the checks are then in both places and none is lost.
        EXPECT_EQ(clearsSent(), 0);
    }

    // Run to its end, the read stores the journal once more without doubling a check, then clears the register.
    const CliResult whole = run({u"kkt"_s, u"read-sales"_s, id, u"--driver"_s, driver});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    // The second pass has already stored these 4 checks; storing them again without recognising
    // them would make 8.
    EXPECT_EQ(storedChecks(), 4);
    // The log covers all runs of the test, so this 1 is the request of the last run alone.
    EXPECT_EQ(clearsSent(), 1);
}

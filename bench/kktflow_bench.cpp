// Register workflows end to end (pauses scaled to zero) against the sum of their parts measured alone:
//  - WriteBase of 10,000 products to a register: reading the products from the database + the driver exchange
//    (writeGoodsBase and polling until done);
//  - ReadBase of 10,000 products into a base: the driver exchange (readGoodsBase, polling, getGoodsBase) +
//    SaveProducts of the same list;
//  - ReadSales of a sales file with 100,000 sale lines: ConvertSalesFromBin + SaveSales of the same journal.
// The driver is the emulator on loopback, the database a temporary embedded file.

#include "db/store/tdbhelper.h"
#include "kkt/flows/kktflowconvert.h"
#include "kkt/flows/tkkthelper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Measures three register workflows of TKKTHelper against hand-written sequences of the driver and
// database calls they are compared with. World sets up the shared surroundings: emulator, sales
// file, database with one base and one register, and the helper joined to them; the steps reach it
// through g_world, which stays null if the setup fails. A step is a plain function returning a
// Result, so the same one serves the warm-up, the benchmarks through timed, and the paired runs.
// The reporter's times give one set of ratios, and printPairedRatio measures a second set for the
// write and the read of a base.
constexpr int kProducts = 10'000;
constexpr int kShifts = 100, kChecks = 100, kLines = 10;  // 100,000 sale lines
const QString kSerial = u"00106700000001"_s;
const QString kPort = u"ttyUSB0"_s;

QJsonObject salesJournal()
{
    QJsonArray shifts;
    for (int s = 1; s <= kShifts; ++s) {
        QJsonArray checks;
        for (int c = 1; c <= kChecks; ++c) {
            QJsonArray goods;
            for (int l = 1; l <= kLines; ++l)
                goods.append(QJsonObject{{u"code"_s, l},
                                         {u"productName"_s, u"Товар "_s + QString::number(l)},
                                         {u"qty"_s, 10000},
                                         {u"price"_s, 100 * l},
                                         {u"sum"_s, 100 * l},
                                         {u"taxCode"_s, 6},
                                         {u"section"_s, 1},
                                         {u"measureUnit"_s, 0},
                                         {u"productTypeCode"_s, 1},
                                         {u"paymentFormCode"_s, 4}});
            // The total and the cash are the sum of the lines above: 100 * (1 + 2 + ... + 10) =
            // 5500. The figure is written out, so a change to kLines or to the line sums must be
            // carried over here.
            checks.append(QJsonObject{{u"annulled"_s, false},
                                      {u"checkType"_s, 1},
                                      {u"dateTime"_s, u"2026-02-01 10:00:00"_s},
                                      {u"fiscalDocNum"_s, c},
                                      {u"fiscalSign"_s, QString::number(1000000 + c)},
                                      {u"num"_s, c},
                                      {u"payment"_s, QJsonObject{{u"cash"_s, 5500}}},
                                      {u"taxSystem"_s, 1},
                                      {u"total"_s, 5500},
                                      {u"goods"_s, goods}});
        }
        // Check numbers and fiscal signs start again in each shift, so within this journal a check
        // is told apart by the shift number together with its own.
        shifts.append(QJsonObject{{u"num"_s, s}, {u"fnNum"_s, u"9999078900005678"_s}, {u"checks"_s, checks}});
    }
    return QJsonObject{{u"salesVer"_s, u"1.0"_s}, {u"shifts"_s, shifts}};
}

// An empty string stands for a build without an emulator path; World::start gives up on it before
// doing anything else.
QString emulatorProgram()
{
#ifdef VESTROLA_EMULATOR_PATH
    return QStringLiteral(VESTROLA_EMULATOR_PATH);
#else
    return {};
#endif
}

// The order of the members matters, as they are destroyed in reverse: the helper goes before the
// database it points to, and the folder goes last, after the database and the emulator that have
// files in it.
struct World {
    QTemporaryDir dir;
    QProcess emulator;
    int port = 0;
    TDBHelper db;
    TQuarKKT kkt;
    TKKTHelper helper;
    QString salesFile;

    // Works in dependent steps: config file, sales file made from it, emulator and its port,
    // database, base, register, products, and last the helper, which needs the port and the
    // database. The first failure returns false and leaves what was already started as it is; main
    // stops the emulator in that case too.
    bool start()
    {
        if (emulatorProgram().isEmpty())
            return false;
        const QJsonObject reg{{u"ports"_s, QJsonArray{kPort}},
                              {u"serialNumber"_s, kSerial},
                              {u"baseVer"_s, u"0.6.1"_s},
                              {u"sales"_s, salesJournal()}};
        const QJsonObject config{{u"timing"_s, QJsonObject{{u"progressStepMs"_s, 0}, {u"progressStep"_s, 100}}},
                                 {u"registers"_s, QJsonArray{reg}}};
        const QString configFile = dir.path() + u"/config.json"_s;
        QFile f(configFile);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QJsonDocument(config).toJson(QJsonDocument::Compact));
        f.close();
        salesFile = dir.path() + u"/sales.bin"_s;
        // Runs the emulator program once to its end, to turn the journal in the config into the
        // binary sales file. A program that can't be started or crashes gives a negative code, so
        // the test against 0 covers that as well.
        if (QProcess::execute(emulatorProgram(), {u"--config"_s, configFile, u"--make-sales-bin"_s, salesFile}) != 0)
            return false;
        const QString portFile = dir.path() + u"/port"_s;
        emulator.start(emulatorProgram(), {u"--listen"_s, u"127.0.0.1:0"_s, u"--port-file"_s, portFile, u"--quiet"_s,
                                           u"--max-frame"_s, u"268435456"_s, u"--config"_s, configFile});
        // The start itself is not checked: a process that never came up shows as a port still 0
        // when the 20 seconds are over.
        const QDeadlineTimer limit(20'000);
        while (!limit.hasExpired() && port == 0) {
            QFile pf(portFile);
            if (pf.open(QIODevice::ReadOnly))
                port = pf.readAll().trimmed().toInt();
            if (port == 0)
                QThread::msleep(20);
        }
        if (port == 0)
            return false;

        const QString dbPath = dir.path() + u"/bench.fdb"_s;
        if (!db.CreateDatabase(dbPath) || !db.DBConnect(dbPath))
            return false;
        TProdBase base{0, u"Bench"_s, u"0.6.1"_s};
        if (!db.InsertProdBase(&base))
            return false;
        kkt.FactoryNum = kSerial;
        kkt.KktBaseVer = u"0.6.1"_s;
        // The register refers to the base by its ID, so the base has to be inserted first. The
        // products saved below go under the same ID and are what the write steps read.
        kkt.BaseID = base.ID;
        if (!db.InsertKKT(&kkt))
            return false;
        if (!db.SaveProducts(base.ID, products()))
            return false;
        helper.applyDefaults();
        helper.setDriverPort(port);
        // The helper is given the address of the member, so the World must stay where it is; main
        // keeps it on the heap.
        helper.setDBHelper(&db);
        helper.setAppDataDir(dir.path());
        helper.setDriverTimeouts(5000, 60'000, 60'000);
        return true;
    }

    static TProductCollection products()
    {
        TProductCollection list;
        for (int i = 1; i <= kProducts; ++i) {
            TProduct p;
            p.Code = i;
            p.Barcode = QString::number(4'600'000'000'000LL + i);
            p.Name = u"Товар №"_s + QString::number(i) + u" «Молоко пастеризованное 3,2%» 930 мл"_s;
            p.Price = Currency::fromKopecks(1000 + i);
            p.TaxSystem = 0;
            list.Add(p);
        }
        return list;
    }

    // A client with an open session on the register.
    Result<> openSession(TPQQuarionOfflineProtocol& client)
    {
        // Connect, driver info, session and base version run in this order, and the first error is
        // handed back unchanged. The caller closes the session.
        if (Result<> done = client.Connect(u"127.0.0.1"_s, port, 5000, 60'000, 60'000); !done)
            return done;
        if (Result<> done = client.GetDriverInfo(); !done)
            return done;
        if (Result<> done = client.OpenSession(0, kSerial, 0, 0, u"ttyUSB"_s, 115200); !done)
            return done;
        return client.GetBaseVer();
    }
    // Polls without sleeping, so the limit contains no idle time of its own. Status -1 means go
    // on, 0 is success, and another value becomes a Failure with the driver's description. After
    // 100,000 polls without an end it fails too.
    static Result<> waitDone(TPQQuarionOfflineProtocol& client)
    {
        for (int i = 0; i < 100'000; ++i) {
            const Result<TProgressInfo> answer = client.GetProgress();
            if (!answer)
                return failureOf(answer);
            if (answer->OperStatus != -1)
                return answer->OperStatus == 0 ? Result<>() : Result<>(Failure(answer->Description));
        }
        return Failure(u"the operation did not end"_s);
    }
};

World* g_world = nullptr;

// Times step with its own clock and reports the seconds through SetIterationTime, so the
// benchmarks using it must be registered with UseManualTime. The clock is read before the result
// is tested, and a failed step ends the loop without its time being reported.
template <typename F>
void timed(benchmark::State& state, F&& step)
{
    if (!g_world) {
        state.SkipWithError("emulator or database not available");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const Result<> done = step();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        if (!done) {
            state.SkipWithError(done.error().toUtf8().constData());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// The step of a limit: a failure of the client's part is marked as such.
Result<> limitStep(const Result<>& done)
{
    // The suffix tells a failure of the limit's driver calls from the same error raised inside the
    // workflow, as both end up in the same output.
    if (!done)
        return Failure(done.error() + u" (limit)"_s);
    return {};
}

Result<> stepWriteBase()
{
    return g_world->helper.WriteBase(&g_world->kkt, kPort, {});
}

void BM_WriteBase(benchmark::State& state)
{
    timed(state, stepWriteBase);
}

Result<> stepWriteBaseLimit()
{
    // The reading from the database and the conversion to driver products belong to the limit, so
    // they lie inside the timed step, as do the connection and the session below.
    const Result<TProductCollection> list =
        g_world->db.GetProdList(g_world->kkt.BaseID, {}, false, u"PROD_CODE"_s, false);
    if (!list)
        return failureOf(list);
    TQuarProductCollection goods;
    for (const TProduct& p : *list)
        goods.Add(kkt::flow::toQuarProduct(p));
    TPQQuarionOfflineProtocol client;
    if (Result<> done = limitStep(g_world->openSession(client)); !done)
        return done;
    if (Result<> done = limitStep(client.WriteProducts(goods)); !done)
        return done;
    if (Result<> done = limitStep(World::waitDone(client)); !done)
        return done;
    (void)client.CloseSession();
    client.Disconnect();
    return {};
}

void BM_WriteBase_Limit(benchmark::State& state)
{
    timed(state, stepWriteBaseLimit);
}

Result<> stepReadBase()
{
    return g_world->helper.ReadBase(&g_world->kkt, kPort, {});
}

void BM_ReadBase(benchmark::State& state)
{
    timed(state, stepReadBase);
}

Result<> stepReadBaseLimit()
{
    TPQQuarionOfflineProtocol client;
    std::optional<TQuarProductCollection> goods;
    if (Result<> done = limitStep(g_world->openSession(client)); !done)
        return done;
    if (Result<> done = limitStep(client.ReadProducts()); !done)
        return done;
    if (Result<> done = limitStep(World::waitDone(client)); !done)
        return done;
    // A call that succeeds but leaves goods empty is a failure too, since the list is dereferenced
    // below. The conditional then makes an error of its own, because done holds none.
    if (Result<> done = limitStep(client.GetProducts(goods)); !done || !goods)
        return done ? Result<>(Failure(u" (limit)"_s)) : done;
    (void)client.CloseSession();
    client.Disconnect();
    // The save comes after the session is closed but still counts towards the step's time.
    return g_world->db.SaveProducts(g_world->kkt.BaseID, kkt::flow::toProducts(*goods));
}

void BM_ReadBase_Limit(benchmark::State& state)
{
    timed(state, stepReadBaseLimit);
}

Result<> stepReadSalesFile()
{
    return g_world->helper.ReadSales(&g_world->kkt, TKKTHelper::filePortName(), g_world->salesFile);
}

void BM_ReadSalesFile(benchmark::State& state)
{
    timed(state, stepReadSalesFile);
}

Result<> stepReadSalesFileLimit()
{
    QFile f(g_world->salesFile);
    if (!f.open(QIODevice::ReadOnly))
        return Failure(f.errorString());
    TPQQuarionOfflineProtocol client;
    std::optional<TQuarSalesData> sales;
    // The conversion is requested over a bare connection: this step opens no session, unlike the
    // two limits above.
    if (Result<> done = limitStep(client.Connect(u"127.0.0.1"_s, g_world->port, 5000, 60'000, 60'000)); !done)
        return done;
    // The file's bytes are sent as Base64 text, 4 characters for 3 bytes, and both the reading and
    // the encoding are inside the timed step.
    if (Result<> done = limitStep(client.ConvertSalesFromBin(QString::fromLatin1(f.readAll().toBase64()), sales));
        !done || !sales)
        return done ? Result<>(Failure(u" (limit)"_s)) : done;
    client.Disconnect();
    return g_world->db.SaveSales(g_world->kkt.ID, *sales);
}

void BM_ReadSalesFile_Limit(benchmark::State& state)
{
    timed(state, stepReadSalesFileLimit);
}

// A fixed iteration count keeps the library from repeating these long steps until it has enough
// time. It also lengthens the reported name, to BM_WriteBase/iterations:3/manual_time, which is
// why printRatio matches on prefixes.
BENCHMARK(BM_WriteBase)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBase_Limit)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBase)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBase_Limit)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSalesFile)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSalesFile_Limit)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With manual timing the real time of a run is what timed handed over, per iteration and
        // here in milliseconds. Failed runs are left out.
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatio(const RatioReporter& r, const std::string& prefix, const char* what)
{
    std::string ours, limit;
    for (const auto& [name, time] : r.times) {
        // The slash keeps the two sides apart: BM_WriteBase_Limit/iterations:3 begins with
        // BM_WriteBase but not with BM_WriteBase/, so it can't be taken for the workflow.
        if (name.rfind(prefix + "/", 0) == 0 || name == prefix)
            ours = name;
        if (name.rfind(prefix + "_Limit", 0) == 0)
            limit = name;
    }
    if (ours.empty() || limit.empty() || r.times.at(limit) <= 0)
        return;
    std::printf("%-52s %9.1f / %9.1f ms = %5.2fx\n", what, r.times.at(ours), r.times.at(limit),
                r.times.at(ours) / r.times.at(limit));
}

// The workflow against its limit in pairs run back to back, the order alternating from pair to pair, so that a
// busy machine or a cold cache weighs on both sides alike; the median of the pairs' ratios.
void printPairedRatio(Result<> (*ours)(), Result<> (*limit)(), int pairs, const char* what)
{
    if (!g_world)
        return;
    std::vector<double> ratios;
    std::vector<double> oursMs;
    std::vector<double> limitMs;
    for (int i = 0; i < pairs; ++i) {
        double t[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            // In pair 0 the workflow runs first and the limit second; in pair 1 it is the other
            // way round.
            const bool runOurs = (i + k) % 2 == 0;
            QElapsedTimer timer;
            timer.start();
            const Result<> done = runOurs ? ours() : limit();
            if (!done) {
                std::fprintf(stderr, "%s: %s\n", what, done.error().toUtf8().constData());
                return;
            }
            // Slot 0 is the workflow and slot 1 the limit, whichever ran first.
            t[runOurs ? 0 : 1] = double(timer.nsecsElapsed()) / 1e6;
        }
        oursMs.push_back(t[0]);
        limitMs.push_back(t[1]);
        // The ratio is taken within a pair, so the printed one need not equal the two printed
        // medians divided. With 10, 20, 30 ms against 10, 10, 30 ms the ratios are 1, 2, 1 and
        // their median is 1, while the medians give 20 / 10 = 2.
        ratios.push_back(t[0] / t[1]);
    }
    // Sorts its own copy, so the vectors keep their order. An odd count gives the middle value,
    // index 3 of 7; an even one the mean of the two in the middle. At least one value is needed.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("%-52s %9.1f / %9.1f ms = %5.2fx (median of %d alternating pairs)\n", what, median(oursMs),
                median(limitMs), median(ratios), pairs);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("VESTROLA_PAUSE_SCALE", "0");  // before the first pause reads it
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto world = std::make_unique<World>();
    if (world->start()) {
        g_world = world.get();
        // One untimed run of each operation and of its limit: the first contact of each kind (the emulator's
        // buffers, the database's page cache) is paid here, not by whichever benchmark happens to run first.
        for (const auto step : {stepWriteBase, stepWriteBaseLimit, stepReadBase, stepReadBaseLimit}) {
            // A failed warm-up is only reported; the benchmarks still run and meet the error
            // themselves.
            if (const Result<> done = step(); !done)
                std::fprintf(stderr, "warm-up: %s\n", done.error().toUtf8().constData());
        }
    } else
        std::fprintf(stderr, "emulator or database not available: the workflows are skipped\n");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nWorkflows (pauses scaled to 0) vs the sum of their parts:\n");
    printRatio(reporter, "BM_WriteBase", "WriteBase 10,000 products");
    printRatio(reporter, "BM_ReadBase", "ReadBase 10,000 products into a base");
    printRatio(reporter, "BM_ReadSalesFile", "ReadSales file, 100,000 sale lines");
    std::printf("\nThe same, paired (goal for the write: at most 1.5x):\n");
    // These run the steps afresh, outside the benchmark library, so the emulator and the database
    // must still be up at this point.
    printPairedRatio(stepWriteBase, stepWriteBaseLimit, 7, "WriteBase 10,000 products");
    printPairedRatio(stepReadBase, stepReadBaseLimit, 5, "ReadBase 10,000 products into a base");
    // Tests the process and not g_world, because start can fail after the emulator was launched,
    // for example when the database can't be created.
    if (world->emulator.state() != QProcess::NotRunning) {
        world->emulator.kill();
        world->emulator.waitForFinished(5000);
    }
    benchmark::Shutdown();
    return 0;
}

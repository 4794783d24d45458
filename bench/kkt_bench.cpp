// Driver client figures, each against its measured limit:
//  - goods-base JSON of 10,000 products: our mapping + serialisation vs serialising the finished document;
//    parsing + our mapping vs parsing alone (goal: at most 2x);
//  - one "writeGoodsBase" round trip of a 10,000-product base to the driver emulator on loopback vs sending the
//    same request bytes and reading the answer on a plain socket.

#include "kkt/protocol/offlineprotocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Times the goods-base mapping and the network write of the offline protocol client, pairing each
// benchmark with a twin that does the bare minimum and has _Limit added to its name. The four JSON
// benchmarks run in memory from one shared product list. The two round trips talk to an emulator
// process: main starts it and publishes it through g_emulator, and they skip themselves when that
// pointer is null. A round trip is followed by polling, with the timing paused, until the write is
// reported finished. RatioReporter collects the times by name, and printRatio divides the pairs
// once the runs are over.
constexpr int kProducts = 10'000;
const QString kBaseVer = u"0.6.1"_s;

// Takes remainders of i, so the rows differ from one another yet are the same on each run. Section
// cycles through 1 to 16 (i = 15 gives 16, i = 16 gives 1), TaxCode through 1 to 10, and Undivided
// is false on multiples of 7.
TQuarProductCollection makeProducts()
{
    TQuarProductCollection list;
    list.reserve(kProducts);
    for (int i = 1; i <= kProducts; ++i) {
        TQuarProduct p;
        p.Code = i;
        p.Barcode = QString::number(4'600'000'000'000LL + i);
        p.Name = u"Товар №"_s + QString::number(i) + u" «Молоко пастеризованное 3,2%» 930 мл"_s;
        p.Price = Currency::fromKopecks(1000 + i);
        p.Section = 1 + i % 16;
        p.TypeCode = 1;
        p.Undivided = i % 7 != 0;
        p.TaxSystem = 0;
        p.TaxCode = 1 + i % 10;
        p.CountryOfOrigin = u"643"_s;
        p.UnitOfMeasure = 0;
        list.Add(p);
    }
    return list;
}

const TQuarProductCollection& products()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const TQuarProductCollection list = makeProducts();
    return list;
}

QJsonObject goodsObject()
{
    QJsonObject json;
    TPQQuarionOfflineProtocol::ProductsToJson(products(), kBaseVer, json);
    return json;
}

void BM_GoodsToJsonText(benchmark::State& state)
{
    for (auto _ : state) {
        // A new object on each iteration, so the mapping starts from empty and is paid for in
        // full.
        QJsonObject json;
        TPQQuarionOfflineProtocol::ProductsToJson(products(), kBaseVer, json);
        QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_GoodsToJsonText)->Unit(benchmark::kMillisecond);

void BM_GoodsToJsonText_Limit(benchmark::State& state)
{
    // The document is finished before the loop, which leaves toJson as the timed work; the
    // indented format is the same as in the benchmark it is compared with.
    const QJsonDocument doc(goodsObject());
    for (auto _ : state) {
        QByteArray text = doc.toJson(QJsonDocument::Indented);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_GoodsToJsonText_Limit)->Unit(benchmark::kMillisecond);

void BM_GoodsFromJsonText(benchmark::State& state)
{
    const QByteArray text = QJsonDocument(goodsObject()).toJson(QJsonDocument::Indented);
    for (auto _ : state) {
        TQuarProductCollection list;
        TPQQuarionOfflineProtocol::ProductsFromJson(QJsonDocument::fromJson(text).object(), kBaseVer, list);
        if (list.Count() != kProducts)
            state.SkipWithError("wrong product count");
        benchmark::DoNotOptimize(list.items().data());
    }
}
BENCHMARK(BM_GoodsFromJsonText)->Unit(benchmark::kMillisecond);

void BM_GoodsFromJsonText_Limit(benchmark::State& state)
{
    const QByteArray text = QJsonDocument(goodsObject()).toJson(QJsonDocument::Indented);
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_GoodsFromJsonText_Limit)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------------------------
// Round trip to the emulator

struct Emulator {
    // Declared before the process and so destroyed after it: the folder with the config and port
    // file outlives the emulator.
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;

    // Writes a config, launches the emulator and waits for the port number it leaves in a file.
    // False means no emulator path was compiled in, the config could not be written, or the
    // process or its port did not appear in time. The process may still be running then; the
    // destructor ends it.
    bool start()
    {
#ifdef VESTROLA_EMULATOR_PATH
        const QString config = dir.path() + u"/config.json"_s;
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const QJsonObject reg{{u"ports"_s, QJsonArray{u"ttyUSB0"_s}}, {u"baseVer"_s, kBaseVer}};
        f.write(
            QJsonDocument(QJsonObject{{u"timing"_s, QJsonObject{{u"progressStepMs"_s, 0}, {u"progressStep"_s, 100}}},
                                      {u"registers"_s, QJsonArray{reg}}})
                .toJson());
        // Closing flushes the buffered text to disk, which must happen before the process below
        // reads the file.
        f.close();
        const QString portFile = dir.path() + u"/port"_s;
        // Port 0 lets the system pick a free port, so the number to connect to is known only from
        // the port file.
        process.start(QStringLiteral(VESTROLA_EMULATOR_PATH), {u"--listen"_s, u"127.0.0.1:0"_s, u"--port-file"_s,
                                                               portFile, u"--quiet"_s, u"--config"_s, config});
        if (!process.waitForStarted(5000))
            return false;
        const QDeadlineTimer limit(10'000);
        while (!limit.hasExpired()) {
            QFile pf(portFile);
            if (pf.open(QIODevice::ReadOnly)) {
                // An empty or non-numeric file converts to 0, which counts as not ready and leads
                // to another try after 20 ms.
                port = quint16(pf.readAll().trimmed().toUInt());
                if (port != 0)
                    return true;
            }
            QThread::msleep(20);
        }
#endif
        return false;
    }
    ~Emulator()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// Does not own the object: main keeps it and sets this pointer only after start has succeeded.
Emulator* g_emulator = nullptr;

// Waits (outside the timing) until the started write has finished, so that the next one is accepted.
bool waitForWrite(TPQQuarionOfflineProtocol& client)
{
    for (int i = 0; i < 2000; ++i) {
        const Result<TProgressInfo> answer = client.GetProgress();
        if (!answer)
            return false;
        // -1 is taken as still running, 0 as a good end and any other value as a failure. Running
        // out of the 2000 polls, at least 2 seconds, also gives false.
        if (answer->OperStatus != -1)
            return answer->OperStatus == 0;
        QThread::msleep(1);
    }
    return false;
}

void BM_WriteGoodsBaseRoundTrip(benchmark::State& state)
{
    if (!g_emulator) {
        state.SkipWithError("emulator not available");
        return;
    }
    TPQQuarionOfflineProtocol client;
    // The || chain stops at the first failure, so the calls run in exactly this order and none is
    // made after a failed one.
    if (!client.Connect(u"127.0.0.1"_s, g_emulator->port, 3000, 30'000, 30'000) || !client.GetDriverInfo() ||
        !client.OpenSession(0, {}, 0, 0, u"ttyUSB"_s, 115200) || !client.GetBaseVer()) {
        state.SkipWithError("no session on the emulator");
        return;
    }
    for (auto _ : state) {
        if (const Result<> sent = client.WriteProducts(products()); !sent) {
            state.SkipWithError(sent.error().toUtf8().constData());
            break;
        }
        // The wait for the write to end is not part of the round trip. Timing is resumed before
        // the result is tested, because the benchmark loop must come to its end with the timer
        // running.
        state.PauseTiming();
        const bool done = waitForWrite(client);
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("write did not finish");
            break;
        }
    }
    (void)client.CloseSession();
    client.Disconnect();
}
BENCHMARK(BM_WriteGoodsBaseRoundTrip)->Unit(benchmark::kMillisecond);

// The same request bytes on a plain socket: send, then read the framed answer.
void BM_WriteGoodsBaseRoundTrip_Limit(benchmark::State& state)
{
    if (!g_emulator) {
        state.SkipWithError("emulator not available");
        return;
    }
    TPQQuarionOfflineProtocol client;
    if (!client.Connect(u"127.0.0.1"_s, g_emulator->port, 3000, 30'000, 30'000) || !client.GetDriverInfo() ||
        !client.OpenSession(0, {}, 0, 0, u"ttyUSB"_s, 115200) || !client.GetBaseVer() ||
        !client.WriteProducts(products()) || !waitForWrite(client)) {
        state.SkipWithError("no session on the emulator");
        return;
    }
    // The request exactly as the client sent it (same session key).
    QJsonObject request;
    TPQQuarionOfflineProtocol::ProductsToJson(products(), client.KktBaseVer(), request);
    request.insert(u"command"_s, u"writeGoodsBase"_s);
    request.insert(u"sessionKey"_s, client.Session().SessionKey);
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Indented);
    // A frame is a 4-byte big-endian length followed by the body: 300 bytes of JSON are preceded
    // by 00 00 01 2C. The header may start uninitialised because the next line fills its four
    // bytes.
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<qint32>(qint32(body.size()), frame.data());
    frame += body;

    // A second connection beside the client's own, which stays open to poll the progress between
    // the raw requests. The session key in the body is the client's.
    QTcpSocket raw;
    raw.connectToHost(u"127.0.0.1"_s, g_emulator->port);
    if (!raw.waitForConnected(3000)) {
        state.SkipWithError("raw connect failed");
        return;
    }
    for (auto _ : state) {
        raw.write(frame);
        // No event loop is running, so these waits do the sending of what write has queued. A
        // timeout or a lost connection ends the loop.
        while (raw.bytesToWrite() > 0 && raw.waitForBytesWritten(30'000)) {
        }
        // TCP may deliver the answer in pieces, so the header is gathered until four bytes are
        // there. After a timeout read returns fewer, which the size test catches.
        while (raw.bytesAvailable() < 4 && raw.waitForReadyRead(30'000)) {
        }
        const QByteArray header = raw.read(4);
        if (header.size() != 4) {
            state.SkipWithError("no answer");
            break;
        }
        const qint32 length = qFromBigEndian<qint32>(header.constData());
        while (raw.bytesAvailable() < length && raw.waitForReadyRead(30'000)) {
        }
        const QByteArray answer = raw.read(length);
        benchmark::DoNotOptimize(answer.data());
        state.PauseTiming();
        const bool done = waitForWrite(client);
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("write did not finish");
            break;
        }
    }
    (void)client.CloseSession();
    client.Disconnect();
}
BENCHMARK(BM_WriteGoodsBaseRoundTrip_Limit)->Unit(benchmark::kMillisecond);

// Keeps every run's real and CPU time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Failed runs stay out of the map, so no ratio is printed from them; a later run of the same
    // name replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred)
                times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> times;
};

// Real-time ratio, and the CPU-time ratio of this process (steadier on a shared machine; for the round trip the
// driver's time is not in it, so only the real time counts there).
void printRatio(const RatioReporter& r, const std::string& name, const char* what, bool withGoal)
{
    // The limit is looked up under the same name plus _Limit. A benchmark that was filtered out or
    // failed is missing here, and then no line is printed; a limit of zero is turned away before
    // the division.
    const auto ours = r.times.find(name);
    const auto limit = r.times.find(name + "_Limit");
    if (ours == r.times.end() || limit == r.times.end() || limit->second.first <= 0)
        return;
    const double real = ours->second.first / limit->second.first;
    std::printf("%-48s real %8.2f / %8.2f ms = %5.2fx", what, ours->second.first, limit->second.first, real);
    // Both ratios must be at most 2: 30 ms against 20 ms real is 1.50x, yet with a CPU ratio of
    // 2.10x the line still says NOT met.
    if (withGoal && limit->second.second > 0) {
        const double cpu = ours->second.second / limit->second.second;
        std::printf("   cpu %7.2f / %7.2f ms = %5.2fx   goal <= 2x: %s", ours->second.second, limit->second.second, cpu,
                    real <= 2.0 && cpu <= 2.0 ? "met" : "NOT met");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // Created first and so destroyed last, after the emulator object with its QProcess.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto emulator = std::make_unique<Emulator>();
    if (emulator->start())
        g_emulator = emulator.get();
    else
        std::fprintf(stderr, "korvanex-emulator not available: the round trips are skipped\n");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios against the limit (%d products, base %s):\n", kProducts, qPrintable(kBaseVer));
    printRatio(reporter, "BM_GoodsToJsonText", "ProductsToJson + serialise vs serialise only", true);
    printRatio(reporter, "BM_GoodsFromJsonText", "parse + ProductsFromJson vs parse only", true);
    printRatio(reporter, "BM_WriteGoodsBaseRoundTrip", "writeGoodsBase round trip vs raw send/receive", false);
    benchmark::Shutdown();
    return 0;
}

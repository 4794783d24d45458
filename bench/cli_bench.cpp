// vestrola-cli --json products list of 100,000 products against the floor: the same rows read by one prepared
// select ordered by code, every column typed by position, in an open connection (rawfetch.h). The command runs as
// its own process with its output going to a file; each figure is the median of three runs. Beside it the same
// read in no order: the command reads so and orders the rows itself, since the engine's sort of whole records
// costs more than the read.

#include "db/store/productstore.h"
#include "db/store/tdbhelper.h"
#include "rawfetch.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Fills a temporary Firebird database with generated products and times three ways of reading them
// all: an ordered fetch in this process, the same fetch without order, and the command line
// program run as a child process. Each benchmark takes its own time, appends it to its global
// vector and reports it as manual time. After the run main turns the vectors into medians and
// ratios. The order in main matters: the folder and the database path come first, then the fill,
// which also sets the base id the benchmarks read with.
constexpr int kProducts = 100'000;

QString g_dir;
QString g_dbPath;
int g_baseId = 0;
std::vector<double> g_floor;
std::vector<double> g_floorNoOrder;
std::vector<double> g_cli;

double timeIt(const std::function<void()>& work)
{
    // The steady clock does not jump when the system time is adjusted, so a run cannot come out
    // negative.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> runs)
{
    // Sorts its own copy, so the caller's vector keeps its run order. Three runs give index 3 / 2
    // = 1, the middle one; an even count gives the upper of the two middle values.
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0.0 : runs[runs.size() / 2];
}

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", what.toUtf8().constData());
    std::exit(1);
}

// A step's outcome: a failure ends the benchmark with `what` and the message.
template <typename T>
void require(const Result<T>& outcome, const QString& what)
{
    if (!outcome)
        fail(what + outcome.error());
}

// A base of generated products: Cyrillic names, barcodes, prices, one transaction.
void fillDatabase()
{
    TDBHelper db;
    require(db.CreateDatabase(g_dbPath), u"connect: "_s);
    require(db.DBConnect(g_dbPath), u"connect: "_s);
    TProdBase base{0, u"Бенчмарк"_s, u"0.6.1"_s};
    require(db.InsertProdBase(&base), u"base: "_s);
    // The id went in as 0 and is read back from the record after the insert; every product and
    // every later fetch uses it.
    g_baseId = base.ID;
    static const char16_t* nouns[] = {u"Молоко", u"Хлеб", u"Сыр", u"Колбаса", u"Чай", u"Кофе"};
    const Result<> ok = db.runInTransaction([](vestrola::db::FbTransaction& tra) {
        productstore::BulkInserter inserter(tra);
        for (int i = 1; i <= kProducts; ++i) {
            TProduct p;
            p.BaseID = g_baseId;
            p.Code = i;
            // The number is padded to 11 digits, so i = 123 gives 4600000000123: always 13
            // characters and different for each product.
            p.Barcode = u"46%1"_s.arg(i, 11, 10, QChar(u'0'));
            // The quotation marks in the name make the JSON output escape them, as real product
            // names would.
            p.Name = QString::fromUtf16(nouns[i % 6]) + u" \"отборный\" № "_s + QString::number(i);
            // Raw values run from 990,000 to 5,989,900 and start over at i = 50,000, so prices
            // repeat across the base.
            p.Price = Currency::fromRaw(qint64(i % 50'000) * 100 + 990'000);
            p.Section = 1 + i % 16;
            p.TaxCode = 1 + i % 6;
            inserter.insert(p);
        }
        inserter.finish();
    });
    require(ok, u"fill: "_s);
}

void BM_RawFetch(benchmark::State& state)
{
    TDBHelper db;
    require(db.DBConnect(g_dbPath), u"connect: "_s);
    for (auto _ : state) {
        std::size_t rows = 0;
        // The fetched rows are a temporary inside the timed call, so freeing them counts towards
        // the figure too.
        const double s = timeIt([&] { rows = rawFetch(db, g_baseId).size(); });
        if (rows != std::size_t(kProducts))
            fail(u"raw fetch gave %1 rows"_s.arg(rows));
        g_floor.push_back(s);
        state.SetIterationTime(s);
    }
}

void BM_RawFetchNoOrder(benchmark::State& state)
{
    TDBHelper db;
    require(db.DBConnect(g_dbPath), u"connect: "_s);
    for (auto _ : state) {
        std::size_t rows = 0;
        const double s = timeIt([&] { rows = rawFetch(db, g_baseId, false).size(); });
        if (rows != std::size_t(kProducts))
            fail(u"raw fetch gave %1 rows"_s.arg(rows));
        g_floorNoOrder.push_back(s);
        state.SetIterationTime(s);
    }
}

void BM_CliJsonList(benchmark::State& state)
{
    const QString out = g_dir + u"/list.json"_s;
    for (auto _ : state) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets its own data folder inside the temporary one, which keeps the user's
        // files out of the measurement.
        env.insert(u"XDG_DATA_HOME"_s, g_dir + u"/xdg"_s);
        cli.setProcessEnvironment(env);
        cli.setStandardOutputFile(out);
        cli.setStandardErrorFile(QProcess::nullDevice());
        // The time covers the whole life of the process, from its start to its exit, whereas the
        // floor works on a connection opened before the loop.
        const double s = timeIt([&] {
            cli.start(QStringLiteral(VESTROLA_CLI_PATH),
                      {u"--db"_s, g_dbPath, u"--json"_s, u"products"_s, u"list"_s, QString::number(g_baseId)});
            cli.waitForFinished(-1);
        });
        if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
            fail(u"vestrola-cli failed with %1"_s.arg(cli.exitCode()));
        QFile file(out);
        file.open(QIODevice::ReadOnly);
        const QByteArray json = file.readAll();
        // Counts the opening of each product object; quotes inside names are escaped in JSON, so a
        // name cannot add to the count.
        if (!json.startsWith('[') || json.count("{\"BaseID\":") != kProducts)
            fail(u"vestrola-cli gave %1 bytes, not the whole list"_s.arg(json.size()));
        g_cli.push_back(s);
        state.SetIterationTime(s);
    }
}

}  // namespace

BENCHMARK(BM_RawFetch)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFetchNoOrder)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliJsonList)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = dir.path();
    // Set before the first database call, and inherited by the child through the system
    // environment.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(g_dir + u"/fblock"_s));
    QDir().mkpath(g_dir + u"/fblock"_s);
    QDir().mkpath(g_dir + u"/xdg"_s);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_dbPath = g_dir + u"/list.fdb"_s;
    fillDatabase();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double floor = median(g_floor);
    const double cli = median(g_cli);
    std::printf("\ncli_json_list_100k_s: %.3f s\n", cli);
    std::printf("raw_fetch_100k_s: %.3f s\n", floor);
    std::printf("raw_fetch_no_order_100k_s: %.3f s\n", median(g_floorNoOrder));
    std::printf(
        "cli_json_list_ratio: %.3f x (goal <= 1.5; floor: typed fetch of the same rows ordered by code, "
        "connection open)\n",
        cli / floor);
    std::printf("cli_json_list_ratio_no_order: %.3f x (against the same fetch in no order)\n",
                cli / median(g_floorNoOrder));
    return 0;
}

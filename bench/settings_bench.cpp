// Loading the database settings: every key plus a CSV export layout of 20,000 columns, against the floor of one
// plain SELECT of the whole settings table. Medians of several runs, printed as "name: value" lines and ratios.
//   build/bench/settings_bench

#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/tdbhelper.h"
#include "db/store/tdbinifile.h"
#include "services/settings/dbsettings.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

namespace {

// Fills two temporary databases, one with the long export layout and one with the default layouts,
// and times four ways of reading them. Each benchmark passes its work to measure(), which files
// the median in g_seconds under a name that printFigures() later looks up. The databases must be
// open and filled before the benchmarks start, and the figures are printed after the last one
// ends. A failed create, connect, save or load ends the process through fail().
constexpr int layoutColumns = 20'000;
constexpr int runs = 15;

std::unique_ptr<TDBHelper> g_db;
std::unique_ptr<TDBHelper> g_usualDb;
// Medians in seconds by benchmark name; the entry "rows" is a row count instead.
std::map<std::string, double> g_seconds;

[[noreturn]] void fail(const QString& what, const QString& message)
{
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(what), message.toUtf8().constData());
    std::exit(1);
}

double timeIt(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median of `runs` timings, each handed to the benchmark as its iteration time.
void measure(benchmark::State& state, const std::string& name, const std::function<void()>& work)
{
    std::vector<double> times;
    for (auto _ : state) {
        const double s = timeIt(work);
        state.SetIterationTime(s);
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    // Needs at least one iteration: 15 timings give index 7 of the sorted list, the single
    // key-by-key timing gives index 0.
    g_seconds[name] = times[times.size() / 2];
}

// Every key changed from its default, the export layout with 20,000 columns, a few extra lines; and a second
// database with every key and the default layouts.
void prepareSettings()
{
    services::DbSettings s;
    s.driver = {u"192.168.1.20"_s, 50010, true};
    s.prodBase.bcPref = 25;
    s.prodBase.font = {u"Arial"_s, 11, true};
    s.scanner = {true, 3};
    s.csvImport.beginStr = 2;
    s.csvImport.separator = u";"_s;
    s.csvExport.fields.clear();
    // The default fields repeat in turn until the layout is full: with 21 of them, column 21 takes
    // field 0 again and column 22 field 1.
    for (int i = 0; i < layoutColumns; ++i)
        s.csvExport.fields.append(csv::defaultFieldList()[i % csv::defaultFieldList().size()]);
    s.csvExport.extraLines = {u"Магазин"_s, u"Прайс-лист"_s};
    s.common = {true, false, 3};
    if (const Result<> done = services::saveDbSettings(*g_db, s, services::allDbSettingsParts); !done)
        fail(u"save"_s, done.error());
    // Only the field list is swapped in the same object, so the second database is given the same
    // other settings, the extra lines included.
    s.csvExport.fields = csv::defaultFieldList();
    if (const Result<> done = services::saveDbSettings(*g_usualDb, s, services::allDbSettingsParts); !done)
        fail(u"save"_s, done.error());
}

void BM_RawFetch(benchmark::State& state)
{
    measure(state, "raw_fetch", [] {
        FbTransaction tra(g_db->connection(), FbTransaction::ReadOnly);
        FbStatement st(tra, u"SELECT CFG_SECTION, CFG_PARAM, CFG_VALUE FROM CONFIG"_s);
        st.execute();
        std::vector<QString> texts;
        while (st.fetch()) {
            texts.push_back(st.getString(u"CFG_SECTION"));
            texts.push_back(st.getString(u"CFG_PARAM"));
            texts.push_back(st.getString(u"CFG_VALUE"));
        }
        benchmark::DoNotOptimize(texts.data());
        g_seconds["rows"] = double(texts.size() / 3);
    });
}

void BM_SettingsLoad(benchmark::State& state)
{
    measure(state, "load", [] {
        services::DbSettings s;
        if (const Result<> done = services::loadDbSettings(*g_db, s); !done)
            fail(u"load"_s, done.error());
        // A load that returned fewer columns would look fast, so the length is checked within each
        // run.
        if (s.csvExport.fields.size() != layoutColumns)
            fail(u"load"_s, u"wrong layout length"_s);
        benchmark::DoNotOptimize(s.csvExport.fields.data());
    });
}

// The export layout read key by key, as it was read before: one query per column. Timed for the first
// `keyByKeyColumns` columns and scaled to the whole layout (the full run takes minutes).
constexpr int keyByKeyColumns = 1'000;

void BM_KeyByKey(benchmark::State& state)
{
    measure(state, "key_by_key", [] {
        Result<std::unique_ptr<TDBIniFile>> created = TDBIniFile::create(g_db->connection());
        if (!created)
            fail(u"key by key"_s, created.error());
        const std::unique_ptr<TDBIniFile> ini = std::move(created).value();
        // A stored count of 20,000 is cut to 1,000; with no stored count the default 0 reads no
        // columns.
        const int count = std::min(ini->ReadInteger(u"CsvExp"_s, u"FieldCount"_s, 0), keyByKeyColumns);
        QStringList fields;
        for (int i = 0; i < count; ++i)
            fields.append(ini->ReadString(u"CsvExp"_s, u"Fields[%1]"_s.arg(i), u"NOT_USED"_s));
        benchmark::DoNotOptimize(fields.data());
    });
    // Replaces the median by its estimate for the whole layout: the factor is 20, so 0.2 s becomes
    // 4 s. The iteration time was handed to the benchmark before this and stays unscaled.
    g_seconds["key_by_key"] *= double(layoutColumns) / keyByKeyColumns;
}

// All keys with the default 21-column layouts: what a usual database holds.
void BM_SettingsLoadUsual(benchmark::State& state)
{
    // Made once outside the timed work and loaded into again on each run, while BM_SettingsLoad
    // builds a new object every time.
    services::DbSettings usual;
    const std::unique_ptr<TDBHelper>& db = g_usualDb;
    measure(state, "load_usual", [&] {
        if (const Result<> done = services::loadDbSettings(*db, usual); !done)
            fail(u"load"_s, done.error());
        benchmark::DoNotOptimize(usual.csvExport.fields.data());
    });
}

void printFigures()
{
    // Looking up a name that was not measured adds it with 0, so a benchmark left out by a filter
    // reads as 0 here.
    const auto s = [](const char* name) { return g_seconds[name]; };
    std::printf("\n");
    std::printf("settings_rows: %d\n", int(s("rows")));
    std::printf("settings_load_ms: %.2f ms (goal <= 50 ms)\n", s("load") * 1000);
    std::printf("settings_raw_fetch_ms: %.2f ms\n", s("raw_fetch") * 1000);
    std::printf("settings_load_ratio: %.2f x (against one plain SELECT of the table)\n", s("load") / s("raw_fetch"));
    std::printf("settings_key_by_key_ms: %.1f ms (one query per key, scaled from %d keys; %.0f x the load)\n",
                s("key_by_key") * 1000, keyByKeyColumns, s("key_by_key") / s("load"));
    std::printf("settings_load_usual_ms: %.2f ms (every key, the default layouts; goal <= 50 ms)\n",
                s("load_usual") * 1000);
}

}  // namespace

BENCHMARK(BM_RawFetch)->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsLoad)->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsLoadUsual)->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyByKey)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // Firebird takes the place of its lock files from this variable, so it is set, and the
    // directory made, before the first database is opened.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(dir.path() + u"/fblock"_s));
    QDir().mkpath(dir.path() + u"/fblock"_s);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    g_db = std::make_unique<TDBHelper>();
    g_usualDb = std::make_unique<TDBHelper>();
    // The first element names std::pair so that the list's type can be deduced; the second then
    // needs only braces.
    for (const auto& [db, name] : {std::pair{g_db.get(), u"/settings.fdb"_s}, {g_usualDb.get(), u"/usual.fdb"_s}}) {
        Result<> connected = db->CreateDatabase(dir.path() + name);
        // Connecting is tried only after a successful creation; otherwise the creation's error is
        // the one reported below.
        if (connected)
            connected = db->DBConnect(dir.path() + name);
        if (!connected)
            fail(u"connect"_s, connected.error());
    }
    prepareSettings();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printFigures();
    // The helpers are globals and would outlive main's locals, so they are released here, while
    // the application object and the temporary directory still exist.
    g_db.reset();
    g_usualDb.reset();
    return 0;
}

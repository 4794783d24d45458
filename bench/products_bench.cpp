// Group handling of products against the plain database floor: pasting 1,000 products into a base of 10,000 (free
// codes from one read of the base) against one prepared insert of 1,000 rows, and setting one field on 10,000 chosen
// products against one UPDATE of all rows of the base. Each work and its floor run in pairs, the order turning each
// time; the figures are medians, the ratio the median of the pairs:
//   build-rel/bench/products_bench

#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/productgroups.h"
#include "db/store/productsql.h"
#include "db/store/productstore.h"
#include "db/store/tdbhelper.h"
#include "rawfetch.h"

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

constexpr int baseRows = 10'000;
constexpr int pasteRows = 1'000;
constexpr int runs = 9;

QString g_dir;
std::map<std::string, std::vector<double>> g_seconds;

double timeIt(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void record(benchmark::State& state, const std::string& name, double seconds)
{
    state.SetIterationTime(seconds);
    g_seconds[name].push_back(seconds);
}

double median(const std::string& name)
{
    std::vector<double> v = g_seconds[name];
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Ends the benchmark with the message of a failed step.
[[noreturn]] void fail(const QString& message, const char* what)
{
    std::fprintf(stderr, "%s failed: %s\n", what, message.toUtf8().constData());
    std::exit(1);
}

// The step's outcome: a failure ends the benchmark.
template <typename T>
void require(const Result<T>& outcome, const char* what)
{
    if (!outcome)
        fail(outcome.error(), what);
}

// A database with one base of `baseRows` test products.
struct Fixture {
    std::unique_ptr<TDBHelper> db;
    int baseId = 0;
    QList<int> ids;

    explicit Fixture(const QString& name)
    {
        db = std::make_unique<TDBHelper>();
        const QString path = g_dir + u'/' + name + u".fdb"_s;
        QFile::remove(path);
        require(db->CreateDatabase(path), "connect");
        require(db->DBConnect(path), "connect");
        newBase();
    }

    // A new base of `baseRows` products becomes the fixture's base.
    void newBase()
    {
        TProdBase base;
        base.Name = u"Бенчмарк"_s;
        base.BaseVer = u"0.6.1"_s;
        require(db->InsertProdBase(&base), "base");
        baseId = base.ID;
        require(productgroups::CreateTestBase(*db, baseId, baseRows, false), "test base");
        TProductCollection list;
        require(db->GetProdList(baseId, list, {}, false, {}, false), "list");
        ids.clear();
        for (const TProduct& p : list)
            ids.append(p.ID);
    }
};

std::unique_ptr<Fixture> g_paste;
std::unique_ptr<Fixture> g_group;

Fixture& pasteFixture()
{
    if (!g_paste)
        g_paste = std::make_unique<Fixture>(u"paste"_s);
    return *g_paste;
}

Fixture& groupFixture()
{
    if (!g_group)
        g_group = std::make_unique<Fixture>(u"group"_s);
    return *g_group;
}

// A clipboard whose codes are all taken in the base: every product needs a free code.
TProductCollection clipboard()
{
    TProductCollection products;
    for (int i = 1; i <= pasteRows; ++i)
        products.Add(productgroups::testBaseProduct(0, i));
    return products;
}

// One pair per iteration, the order turning each time (floor first, then the work first), so that a cache warmed
// or a neighbour's load falls on both alike; the ratio printed is the median of the pairs' ratios.
void timePair(benchmark::State& state, const std::string& name, const std::function<void()>& floor,
              const std::function<void()>& work, int iteration)
{
    double floorSeconds = 0;
    double workSeconds = 0;
    if (iteration % 2 == 0) {
        floorSeconds = timeIt(floor);
        workSeconds = timeIt(work);
    } else {
        workSeconds = timeIt(work);
        floorSeconds = timeIt(floor);
    }
    g_seconds[name + "_limit"].push_back(floorSeconds);
    g_seconds[name + "_ratio"].push_back(workSeconds / floorSeconds);
    record(state, name, workSeconds);
}

void BM_Paste(benchmark::State& state)
{
    Fixture& f = pasteFixture();
    int code = 2'000'000;
    int iteration = 0;
    for (auto _ : state) {
        // Every pair pastes into a base of the same size: a base grown by the pairs before would weigh on the later
        // pastes alone, as they read its codes.
        state.PauseTiming();
        f.newBase();
        state.ResumeTiming();
        // The floor's codes are known beforehand: it neither reads the base nor looks for free codes.
        const TProductCollection source = clipboard();
        std::vector<TProduct> rows(source.begin(), source.end());
        for (TProduct& p : rows)
            p.Code = code++;
        TProductCollection products = clipboard();
        timePair(
            state, "paste", [&] { rawInsertRows(*f.db, f.baseId, rows); },
            [&] { require(productgroups::InsertPastedProducts(*f.db, f.baseId, products), "paste"); }, iteration++);
    }
}

void BM_GroupUpdate(benchmark::State& state)
{
    Fixture& f = groupFixture();
    int section = 1;
    int iteration = 0;
    for (auto _ : state) {
        int changed = 0;
        const auto floor = [&] {
            section = section % 16 + 1;
            FbTransaction tra(f.db->connection());
            FbStatement st(tra, u"UPDATE PRODUCTS SET PROD_SECTION = :VALUE WHERE PROD_BASE_ID = :BASE_ID"_s);
            st.bind(u"VALUE", section);
            st.bind(u"BASE_ID", f.baseId);
            st.execute();
            tra.commit();
        };
        const auto work = [&] {
            section = section % 16 + 1;
            const Result<int> updated =
                productgroups::UpdateFieldValueForIds(*f.db, f.baseId, ProductColumn::Section, section, f.ids);
            require(updated, "group update");
            changed = *updated;
        };
        timePair(state, "group_update", floor, work, iteration++);
        if (changed != baseRows)
            std::fprintf(stderr, "group update changed %d rows\n", changed);
    }
}

void printFigures()
{
    auto line = [](const char* name, double value, const char* unit) {
        std::printf("%s: %.4f%s\n", name, value, unit);
    };
    std::printf("\n");
    line("paste_1000_median_s", median("paste"), " s");
    line("paste_limit_1000_median_s", median("paste_limit"), " s");
    line("paste_ratio", median("paste_ratio"), " x (median of paired runs; goal <= 2)");
    line("group_update_10k_ids_median_s", median("group_update"), " s");
    line("group_update_limit_all_rows_median_s", median("group_update_limit"), " s");
    line("group_update_ratio", median("group_update_ratio"), " x (median of paired runs; goal <= 2)");
}

}  // namespace

BENCHMARK(BM_Paste)->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupUpdate)->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = dir.path();
    qputenv("FIREBIRD_LOCK", QFile::encodeName(g_dir + u"/fblock"_s));
    QDir().mkpath(g_dir + u"/fblock"_s);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printFigures();
    g_paste.reset();  // disconnect while the engine and the folder are still there
    g_group.reset();
    return 0;
}

// The main window's product table over 100,000 products, offscreen: opening the base until the table is painted,
// a filter keystroke, a sort by a title, scrolling one page and a scanned barcode, each until the rows are painted
// again. Every figure is the median of several runs; the opening is printed beside the core list read of the same
// rows (ordered by code) and its ratio, the others in milliseconds against their goals:
//   build/bench/producttable_bench

#include "db/store/productgroups.h"
#include "db/store/tdbhelper.h"
#include "products/frozentableview.h"
#include "products/producttable.h"
#include "products/producttablemodel.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"
#include "startup/appenvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int productCount = 100'000;
constexpr int runs = 5;

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double middle(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double median(const std::function<void()>& work, int n = runs)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(seconds(work));
    return middle(std::move(v));
}

// The median of the times a step measures itself (its preparation left out).
double medianTimed(const std::function<double()>& timedStep, int n = runs)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(timedStep());
    return middle(std::move(v));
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

void goal(const char* name, double seconds, double limit)
{
    std::printf("%-32s %8.1f ms   goal <= %.0f ms   %s\n", name, seconds * 1000, limit * 1000,
                seconds <= limit ? "met" : "MISSED");
}

// The table's time beside the core's read of the same rows: the ratio and what the table adds, against its goal.
void line(const char* name, double table, double core, double addedLimit)
{
    std::printf("%-28s table %8.4f s   core list %8.4f s   ratio %.2f\n", name, table, core,
                core > 0 ? table / core : 0.0);
    goal("  added by the table", table - core, addedLimit);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prepareApplication(app);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"table.fdb"_s);
    TDBHelper db;
    require(db.CreateDatabase(path), "connect");
    require(db.DBConnect(path), "connect");
    TProdBase base{0, u"Бенчмарк"_s, u"0.6.1"_s};
    require(db.InsertProdBase(&base), "base");
    require(productgroups::CreateTestBase(db, base.ID, productgroups::testBaseMaxCount, false), "test base");
    TProduct last = productgroups::testBaseProduct(base.ID, productCount);
    require(db.InsertProduct(&last), "insert");

    services::LocalSettings local(dir.path() + u'/');
    services::DbSettings settings;
    ProductTableHost host;
    host.database = [&db] { return &db; };
    host.operationRunning = [] { return false; };
    host.hasRegister = [] { return true; };
    host.local = [&local] { return &local; };
    host.settings = [&settings] { return &settings; };
    ProductTable table(host);
    table.resize(1024, 700);
    table.applySettings();
    table.show();
    (void)QTest::qWaitForWindowExposed(&table);
    auto paint = [&] { table.view()->viewport()->repaint(); };

    auto coreList = [&](const QString& filter, const QString& sortField, bool descending, int n = runs) {
        return median(
            [&] {
                TProductCollection list;
                require(db.GetProdList(base.ID, list, filter, false, sortField, descending), "list");
            },
            n);
    };

    std::printf("Product table, %d products (median of %d runs)\n", productCount, runs);
    // The opening and the core read take turns, so that both meet the same state of the machine and its caches.
    // The table reads the rows in no order and sorts them itself; that read is printed too.
    std::vector<double> opens;
    std::vector<double> reads;
    std::vector<double> unorderedReads;
    for (int i = 0; i < runs; ++i) {
        opens.push_back(seconds([&] {
            table.RefreshProdList(-1);
            table.RefreshProdList(base.ID);
            paint();
        }));
        reads.push_back(coreList({}, u"PROD_CODE"_s, false, 1));
        unorderedReads.push_back(coreList({}, QString(), false, 1));
    }
    if (table.model()->rowCount() != productCount)
        std::fprintf(stderr, "rows shown: %d\n", table.model()->rowCount());
    line("open base -> painted", middle(opens), middle(reads), 0.150);
    std::printf("%-32s %8.1f ms   (the table's open %.1f ms over it)\n", "  core list in no order",
                middle(unorderedReads) * 1000, (middle(opens) - middle(unorderedReads)) * 1000);

    // A keystroke after the timer: the filter over the rows read, the model reset and the repaint. The first one
    // right after a read, before the window had any idle time to prepare the rows, and after the filter timer's
    // half second, as when the user types.
    table.RefreshProdList(base.ID);
    const double unprepared = seconds([&] {
        table.filterField()->setText(u"Товар 0001"_s);
        table.applyFilterNow();
        paint();
    });
    table.filterField()->clear();
    table.RefreshProdList(base.ID);
    QTest::qWait(500);
    const double firstFilter = seconds([&] {
        table.filterField()->setText(u"Товар 0001"_s);
        table.applyFilterNow();
        paint();
    });
    const double filter = median([&] {
        table.filterField()->setText(u"Товар 0002"_s);
        table.applyFilterNow();
        paint();
        table.filterField()->setText(u"Товар 00021"_s);
        table.applyFilterNow();
        paint();
    });
    const double clearFilter = medianTimed([&] {
        table.filterField()->setText(u"Товар 0001"_s);
        table.applyFilterNow();
        table.filterField()->clear();
        return seconds([&] {
            table.applyFilterNow();
            paint();
        });
    });
    goal("filter keystroke -> painted", filter / 2, 0.100);
    goal("first keystroke, 0.5 s after read", firstFilter, 0.100);
    goal("  same with no idle time", unprepared, 0.100);
    goal("keystroke clearing the filter", clearFilter, 0.100);
    std::printf("%-32s %8.1f ms\n", "  core list query with filter",
                coreList(u"Товар 0001"_s, u"PROD_CODE"_s, false) * 1000);
    table.filterField()->clear();
    table.applyFilterNow();

    const int name = table.model()->columnOf(ProductColumn::Name);
    const int code = table.model()->columnOf(ProductColumn::Code);
    // The first sort by name after a read in another order: with the idle time after the read, and without.
    local.setProductGridSort({u"PROD_CODE"_s, false});
    table.RefreshProdList(base.ID);
    QTest::qWait(1000);
    const double firstSort = seconds([&] {
        Q_EMIT table.view()->horizontalHeader()->sectionClicked(name);
        paint();
    });
    local.setProductGridSort({u"PROD_CODE"_s, false});
    table.RefreshProdList(base.ID);
    const double unpreparedSort = seconds([&] {
        Q_EMIT table.view()->horizontalHeader()->sectionClicked(name);
        paint();
    });
    goal("first name sort, 1 s after read", firstSort, 0.150);
    goal("  same with no idle time", unpreparedSort, 0.150);
    // Each click inverts the direction.
    const double sortName = median([&] {
        Q_EMIT table.view()->horizontalHeader()->sectionClicked(name);
        paint();
    });
    const double sortCode = median([&] {
        Q_EMIT table.view()->horizontalHeader()->sectionClicked(code);
        paint();
    });
    goal("sort by name title -> painted", sortName, 0.150);
    goal("sort by code title -> painted", sortCode, 0.150);
    std::printf("%-32s %8.1f ms\n", "  core list ORDER BY name",
                (coreList({}, u"PROD_NAME"_s, false) + coreList({}, u"PROD_NAME"_s, true)) / 2 * 1000);

    QScrollBar* bar = table.view()->verticalScrollBar();
    bar->setValue(0);
    const double scroll = median(
        [&] {
            bar->setValue(bar->value() + bar->pageStep());
            paint();
        },
        51);
    goal("scroll one page -> painted", scroll, 0.016);

    // A scanned barcode of a product far down the table: found among the shown rows, and with a filter set that
    // hides it (the whole base is shown for it).
    const QString barcode = table.model()->row(table.model()->rowCount() - 7).Barcode;
    const double scanShown = median([&] {
        table.view()->setCurrentIndex(table.model()->index(0, name));
        table.takeScannedBarcode(barcode);
        paint();
    });
    const double scanFiltered = medianTimed([&] {
        table.filterField()->setText(u"Товар 0001"_s);
        table.applyFilterNow();
        return seconds([&] {
            table.takeScannedBarcode(barcode);
            paint();
        });
    });
    if (table.currentProductId() == 0 || table.model()->row(table.view()->currentIndex().row()).Barcode != barcode)
        std::fprintf(stderr, "scanned barcode not made current\n");
    goal("scanned code -> current row", scanShown, 0.200);
    goal("scanned code, filter set", scanFiltered, 0.200);
    return 0;
}

// Start of the desktop program: the real `vestrola` started as its own process (offscreen display) on a database
// of 100,000 products with a register that shows them, until its main window has painted for the first time, and
// the resident memory at that moment. The program reports the moment and its memory itself when the environment
// names a probe file (startup/startupprobe.h) and then ends. Each figure is the median of the runs, printed
// against its goal (start 1.5 s, resident memory 200 MB):
//   build/bench/appstart_bench --benchmark_min_time=0.2
// The start includes the splash picture's 0.6 s.

#include "db/firebird/fbtransaction.h"
#include "db/store/productstore.h"
#include "db/store/tdbhelper.h"
#include "services/registers/registersave.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProducts = 100'000;
constexpr double kStartGoalSeconds = 1.5;
constexpr double kMemoryGoalMb = 200.0;

QString g_dir;
std::vector<double> g_start;
std::vector<double> g_rssMb;
std::vector<double> g_peakMb;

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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

QString dataDir()
{
    return g_dir + u"/xdg/Orbelix/Vestrola/"_s;
}

// The user's files of the measured program: a database with one base of products, a register that uses it and
// is the selected one, and Vestrola.ini naming the database.
void prepareUser()
{
    QDir().mkpath(dataDir());
    QDir().mkpath(g_dir + u"/run"_s);
    QFile::setPermissions(g_dir + u"/run"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString dbPath = dataDir() + u"Vestrola.fdb"_s;
    TDBHelper db;
    require(db.CreateDatabase(dbPath), u"connect: "_s);
    require(db.DBConnect(dbPath), u"connect: "_s);
    TProdBase base{0, u"Бенчмарк"_s, u"0.6.1"_s};
    require(db.InsertProdBase(&base), u"base: "_s);
    static const char16_t* nouns[] = {u"Молоко", u"Хлеб", u"Сыр", u"Колбаса", u"Чай", u"Кофе"};
    const int baseId = base.ID;
    const Result<> filled = db.runInTransaction([baseId](vestrola::db::FbTransaction& tra) {
        productstore::BulkInserter inserter(tra);
        for (int i = 1; i <= kProducts; ++i) {
            TProduct p;
            p.BaseID = baseId;
            p.Code = i;
            p.Barcode = u"46%1"_s.arg(i, 11, 10, QChar(u'0'));
            p.Name = QString::fromUtf16(nouns[i % 6]) + u" \"отборный\" № "_s + QString::number(i);
            p.Price = Currency::fromRaw(qint64(i % 50'000) * 100 + 990'000);
            p.Section = 1 + i % 16;
            inserter.insert(p);
        }
        inserter.finish();
    });
    require(filled, u"fill: "_s);
    TQuarKKT kkt = services::newRegisterRecord();
    kkt.Name = u"Касса"_s;
    kkt.KktBaseVer = u"0.6.1"_s;
    kkt.BaseID = baseId;
    require(db.InsertKKT(&kkt), u"register: "_s);
    services::DbSettings settings;
    settings.common.selectedKktId = kkt.ID;
    require(services::saveDbSettings(db, settings, services::DbSettingsPart::Common), u"settings: "_s);
    db.disconnect();

    services::LocalSettings ini(dataDir());
    (void)ini.load();
    ini.setDatabasePath(dbPath);
    require(ini.save(), u"ini: "_s);
}

qint64 probeValue(const QByteArray& line, const QByteArray& key)
{
    for (const QByteArray& part : line.trimmed().split(' ')) {
        if (part.startsWith(key + '='))
            return part.mid(key.size() + 1).toLongLong();
    }
    return -1;
}

void BM_AppStart(benchmark::State& state)
{
    const QString probe = g_dir + u"/probe.txt"_s;
    for (auto _ : state) {
        QFile::remove(probe);
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"XDG_DATA_HOME"_s, g_dir + u"/xdg"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, g_dir + u"/run"_s);
        env.insert(u"VESTROLA_STARTUP_PROBE"_s, probe);
        app.setProcessEnvironment(env);
        app.setStandardOutputFile(QProcess::nullDevice());
        app.setStandardErrorFile(QProcess::nullDevice());
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        app.start(QStringLiteral(VESTROLA_APP_PATH), {});
        if (!app.waitForFinished(120'000))
            fail(u"the program did not end"_s);
        QFile f(probe);
        if (!f.open(QIODevice::ReadOnly))
            fail(u"the program wrote no probe (exit code %1)"_s.arg(app.exitCode()));
        const QByteArray line = f.readAll();
        const qint64 painted = probeValue(line, "painted_ms");
        const double seconds = double(painted - started) / 1000.0;
        g_start.push_back(seconds);
        g_rssMb.push_back(double(probeValue(line, "rss_kb")) / 1024.0);
        g_peakMb.push_back(double(probeValue(line, "hwm_kb")) / 1024.0);
        state.SetIterationTime(seconds);
    }
}

}  // namespace

BENCHMARK(BM_AppStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        fail(u"no temporary folder"_s);
    g_dir = dir.path();
    prepareUser();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double start = median(g_start);
    const double rss = median(g_rssMb);
    std::printf("\napp_start_to_painted_median_s: %.3f s (goal %.1f s, ratio %.2f)\n", start, kStartGoalSeconds,
                start / kStartGoalSeconds);
    std::printf("app_rss_at_painted_median_mb: %.1f MB (peak %.1f MB; goal %.0f MB, ratio %.2f)\n", rss,
                median(g_peakMb), kMemoryGoalMb, rss / kMemoryGoalMb);
    return 0;
}

// Import of 100k products into an embedded file and into a database served by a Firebird server (loopback),
// the ratio printed. The server's database comes from the environment:
//   VESTROLA_BENCH_SERVER_DB=127.0.0.1/<port>:/path/bench.fdb VESTROLA_DB_PASSWORD=<password>
//   build/bench/remote_import_bench
// (tests/support/fbserver.sh starts such a server). Without it only the embedded import runs.

#include "db/csv/csvformat.h"
#include "db/store/tdbhelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int importRows = 100'000;

QByteArray csvText()
{
    QByteArray text = "\xEF\xBB\xBF";
    for (int i = 1; i <= importRows; ++i)
        text += u"\"%1\",\"46%2\",\"Товар \"\"отборный\"\" № %1\",\"%3.50\",\"%4\"\r\n"_s.arg(i)
                    .arg(i, 11, 10, QChar(u'0'))
                    .arg(i % 5000)
                    .arg(1 + i % 16)
                    .toUtf8();
    return text;
}

// Seconds of one import into a new database at `path`; negative on a failure (printed).
double importInto(const QString& path, const QString& csvFile, const QString& password)
{
    TDBHelper db;
    if (!password.isEmpty())
        db.setPassword(password);
    Result<> connected = db.CreateDatabase(path);
    if (connected)
        connected = db.DBConnect(path);
    if (!connected) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(connected.error()));
        return -1;
    }
    TProdBase base{0, u"Бенчмарк"_s, u"0.6.1"_s};
    (void)db.InsertProdBase(&base);
    QStringList errors;
    const auto start = std::chrono::steady_clock::now();
    const Result<int> stored = db.ImportFromCSV(
        base.ID, csvFile, {u"PROD_CODE"_s, u"PROD_BARCODE"_s, u"PROD_NAME"_s, u"PROD_PRICE"_s, u"PROD_SECTION"_s},
        u","_s, true, csv::CodePageUtf8, true, false, false, 1, errors);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!stored || *stored != importRows) {
        std::fprintf(stderr, "import into %s: %s (%d rows)\n", qPrintable(path), qPrintable(stored.error()),
                     stored.value_or(0));
        return -1;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString csvFile = dir.path() + u"/import.csv"_s;
    QFile f(csvFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(csvText()) < 0)
        return 1;
    f.close();
    const double embedded = importInto(dir.path() + u"/embedded.fdb"_s, csvFile, {});
    std::printf("import_embedded: %.3f s (%d rows)\n", embedded, importRows);
    const QString server = qEnvironmentVariable("VESTROLA_BENCH_SERVER_DB");
    if (server.isEmpty()) {
        std::printf("import_server: skipped (VESTROLA_BENCH_SERVER_DB not set)\n");
        return embedded < 0 ? 1 : 0;
    }
    const double remote = importInto(server, csvFile, qEnvironmentVariable("VESTROLA_DB_PASSWORD"));
    std::printf("import_server: %.3f s\n", remote);
    if (embedded > 0 && remote > 0)
        std::printf("import_server_ratio: %.2f x (goal <= 1.5)\n", remote / embedded);
    return embedded < 0 || remote < 0 ? 1 : 0;
}

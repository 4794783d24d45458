// The A4 price list of 10,000 products to PDF (template loaded, laid out, drawn) against the floor: a bare
// QPdfWriter loop drawing the same texts at the same places with the same fonts. Each figure is the median of
// three runs.

#include "reports/engine/reportlayout.h"
#include "reports/engine/reportrender.h"
#include "reports/reportdatamodule.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Two manually timed benchmarks share their results through the globals below. The engine run
// builds the report, writes it out and leaves the last one in g_prepared; the bare writer then
// replays that report's items page by page. The engine benchmark therefore has to run first,
// because with an empty g_prepared the floor draws no text. Both append seconds to their own
// vector, and main prints the medians and their ratio once the runs are over.
constexpr int kProducts = 10'000;
QString g_dir;
std::vector<double> g_engine, g_floor;
reports::PreparedReport g_prepared;  // the places the floor draws at

TProductCollection products()
{
    TProductCollection list;
    for (int i = 0; i < kProducts; ++i) {
        TProduct p;
        p.ID = i + 1;
        p.Code = 100000 + i;
        p.Name = u"Товар номер %1 с наименованием средней длины"_s.arg(i);
        // The number is padded to 11 digits after 46, so every barcode has 13 characters: i = 25
        // gives 4600000000025.
        p.Barcode = u"46%1"_s.arg(i, 11, 10, QLatin1Char('0'));
        p.Price = Currency::fromKopecks(1000 + i * 7);
        list.Add(p);
    }
    return list;
}

// Sorts its own copy, so the caller's vector keeps its order. An empty vector, left by a benchmark
// that completed no run, gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_EnginePriceList(benchmark::State& state)
{
    TReportDataModule dm(nullptr);
    dm.SetProducts(products());
    const QString form = QStringLiteral(VESTROLA_FORMS_DIR) + u"/Reports/Прайс-лист A4.fr3"_s;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        reports::PreparedReport report;
        QString error;
        if (!dm.BuildReport(form, report, error) ||
            !reports::writePdf(report, g_dir + u"/engine.pdf"_s, u"x"_s, error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        g_engine.push_back(s);
        // Moved only after the time is taken, so keeping the report adds nothing to the figure.
        g_prepared = std::move(report);
    }
}

void BM_BarePdfWriter(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QPdfWriter writer(g_dir + u"/floor.pdf"_s);
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF());
        QPainter p(&writer);
        // Dots per millimetre at 600 dpi, about 23.62: an item 10 mm from the left edge is drawn
        // at about 236 dots.
        const double k = 600 / 25.4;
        for (int i = 0; i < g_prepared.pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            for (const reports::PreparedItem& item : g_prepared.pages[i].items) {
                p.setFont(item.object.font.toQFont());
                const QRectF r(item.rect.x() * k, item.rect.y() * k, item.rect.width() * k, item.rect.height() * k);
                p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, item.object.text);
            }
        }
        // Ending the painter finishes the PDF, so that work is counted in the time read next.
        p.end();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        g_floor.push_back(s);
    }
}

}  // namespace

BENCHMARK(BM_EnginePriceList)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePdfWriter)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Set before the application object, which picks its platform plugin when constructed; a value
    // given from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = dir.path();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double engine = median(g_engine), floor = median(g_floor);
    std::printf("\nprice_list_10k_pdf_s: %.3f s (%lld pages)\n", engine, qlonglong(g_prepared.pages.size()));
    std::printf("bare_pdfwriter_same_texts_s: %.3f s\n", floor);
    std::printf("price_list_pdf_ratio: %.3f x (floor: QPdfWriter drawing the same texts at the same places)\n",
                floor > 0 ? engine / floor : 0.0);
    return 0;
}

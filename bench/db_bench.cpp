// Product storage, CSV import and sales storage against the plain database limit: one run, each figure once,
// printed as "name: value" lines and ratios. Run it from a Release build:
//   build-rel/bench/db_bench
// The data is generated deterministically (same rows on every run).

#include "db/csv/csvformat.h"
#include "db/csv/csvimportplan.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/productkeyindex.h"
#include "db/store/productmatch.h"
#include "db/store/productsql.h"
#include "db/store/productstore.h"
#include "db/store/salessql.h"
#include "db/store/tdbhelper.h"
#include "model/quarsales.h"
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

// Generates one CSV file and one sales journal, then times the storage layer's import, list,
// filter, sort and save calls beside plain prepared statements doing comparable work. The
// benchmarks leave their results under fixed names in g_seconds, and printFigures pairs those
// names into ratios once all have run. Benchmarks that write make a fresh database each, while
// those that list, filter or sort share one base that main fills beforehand. The file must be
// prepared first, because both the import and the planned rows come from it.
constexpr int importRows = 100'000;
// The row-by-row import is measured on this smaller part and scaled up by 100,000 / 5,000 = 20
// when printed.
constexpr int literalRows = 5'000;
constexpr int saveRows = 10'000;
constexpr int saleLines = 100'000;

QString g_dir;
// Keyed by figure name. The filter benchmarks also keep their row counts here, so not every value
// is a time.
std::map<std::string, double> g_seconds;

double timeIt(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0.0 : runs[runs.size() / 2];
}

// Stores a single value per name, so a later iteration would overwrite an earlier one. It suits
// the benchmarks registered with one iteration; the repeated ones collect their runs and store a
// median after the loop.
void record(benchmark::State& state, const std::string& name, double seconds)
{
    state.SetIterationTime(seconds);
    g_seconds[name] = seconds;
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

// Expects a statement with a RETURNING clause whose first column is the new id. The value is read
// while the transaction is still open, and the commit makes the row visible to the transactions
// that follow.
int insertReturningId(TDBHelper& db, const QString& sql)
{
    FbTransaction tra(db.connection());
    FbStatement st(tra, sql);
    st.execute();
    const int id = st.value(0).toInt();
    tra.commit();
    return id;
}

// Creates an empty database with one product base and hands the open helper to the caller, with
// the base's id in baseId. A file left under the same name is removed first, so a repeated
// iteration does not start on old rows. Callers do this outside their timed part.
std::unique_ptr<TDBHelper> newDb(const QString& name, int& baseId)
{
    auto db = std::make_unique<TDBHelper>();
    const QString path = g_dir + u'/' + name + u".fdb"_s;
    QFile::remove(path);
    require(db->CreateDatabase(path), "connect");
    require(db->DBConnect(path), "connect");
    baseId = insertReturningId(*db,
                               u"INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME) VALUES "
                               u"(GEN_ID(GEN_PROD_BASE_LIST_ID, 1), 'Бенчмарк') RETURNING PBL_ID"_s);
    return db;
}

// Gives the sales benchmarks a register row to hang their shifts on. The insert names no id, so
// the key has to come back from the database.
int newKkt(TDBHelper& db)
{
    return insertReturningId(db, u"INSERT INTO KKT_LIST (KL_NAME) VALUES ('Касса') RETURNING KL_ID"_s);
}

// Rows of the generated file: Cyrillic names, barcodes, every fifth row without a code.
QString generatedCsv(int rows)
{
    static const char* nouns[] = {"Молоко", "Хлеб",  "Сыр",    "Колбаса", "Чай",     "Кофе",
                                  "Сок",    "Масло", "Творог", "Кефир",   "Печенье", "Конфеты"};
    static const char* adjectives[] = {"свежий",  "ржаной",   "российский", "докторская", "чёрный",
                                       "молотый", "яблочный", "сливочное",  "домашний",   "отборный"};
    const QStringList defaults = csv::defaultFieldList();
    // The field list, the comma and the flag are the same ones later given to the import and to
    // the line parser; change them together, or the file will not be read back as it was written.
    const csv::LineFormatter formatter(defaults, u","_s, true);
    QString text;
    // Room for 140 characters a row, 14 million for the full file, so the string need not be
    // regrown and copied on the way. It is only a capacity, not a limit.
    text.reserve(qsizetype(rows) * 140);
    for (int i = 1; i <= rows; ++i) {
        TProduct p;
        // Rows 5, 10, 15 and so on get code 0, which makes 20,000 of the 100,000 rows go through
        // the assignment of free codes.
        p.Code = i % 5 == 0 ? 0 : i;
        // Each row has its own barcode, also those without a code, so no row is a duplicate by
        // barcode.
        p.Barcode = u"46%1"_s.arg(i, 11, 10, QChar(u'0'));
        // The adjective moves on only after all twelve nouns: i = 25 gives noun 1, adjective 25 /
        // 12 = 2 and volume 25. Nouns and adjectives repeat after 120 rows and volumes after 97,
        // so whole names recur every 11,640 rows and sorting by name meets equal names.
        p.Name = QString::fromUtf8(nouns[i % 12]) + u' ' + QString::fromUtf8(adjectives[(i / 12) % 10]) + u' ' +
                 QString::number(i % 97) + u"л"_s;
        p.Price = Currency::fromRaw(qint64(i % 50'000) * 100 + 990'000);
        p.Section = 1 + i % 16;
        p.TaxCode = 1 + i % 6;
        text += formatter.format(p) + u"\r\n"_s;
    }
    return text;
}

QString g_csvFile;
std::vector<TProduct> g_planned;  // the rows of the file as the import stores them

// Writes the file, reads it back and runs it through the import's own decoding and planning. The
// floor benchmarks can then insert the rows as the import would store them, with the parsing and
// the code assignment already done and outside their time.
void prepareFile()
{
    g_csvFile = g_dir + u"/generated.csv"_s;
    QFile f(g_csvFile);
    f.open(QIODevice::WriteOnly);
    // The three leading bytes are the UTF-8 byte order mark, so the decoder meets a file that
    // begins as many exported ones do.
    f.write("\xEF\xBB\xBF" + generatedCsv(importRows).toUtf8());
    // Closing flushes the buffered text; the file is opened again just below and must be complete
    // by then.
    f.close();
    QFile in(g_csvFile);
    in.open(QIODevice::ReadOnly);
    const std::vector<csv::TextLine> lines =
        csv::decodeLines(in.readAll(), csv::CodePageUtf8).value_or(std::vector<csv::TextLine>());
    csv::ImportRules rules;
    rules.fieldList = csv::defaultFieldList();
    // An empty index matches the fresh base that the import benchmark starts with, so no planned
    // row can clash with a stored product.
    ProductKeyIndex keys;
    g_planned = csv::planImport(lines, rules, 0, keys).products;
}

// The floor: the same rows through one prepared insert with typed binding in one transaction, nothing else.
double rawInsert(TDBHelper& db, int baseId, const std::vector<TProduct>& rows)
{
    return timeIt([&] { rawInsertRows(db, baseId, rows); });
}

void BM_ImportLimit(benchmark::State& state)
{
    for (auto _ : state) {
        int baseId = 0;
        // Creating the database stays outside the figure; only the inserts are timed.
        auto db = newDb(u"import_limit"_s, baseId);
        record(state, "import_limit", rawInsert(*db, baseId, g_planned));
    }
}

void BM_Import(benchmark::State& state)
{
    for (auto _ : state) {
        int baseId = 0;
        auto db = newDb(u"import"_s, baseId);
        QStringList errors;
        int stored = 0;
        const double s = timeIt([&] {
            const Result<int> imported = db->ImportFromCSV(baseId, g_csvFile, csv::defaultFieldList(), u","_s, true,
                                                           csv::CodePageUtf8, true, false, true, 1, errors);
            // A failed call ends the program here, while a wrong row count or reported row errors
            // only print a warning below and the figure is still recorded.
            require(imported, "import");
            stored = *imported;
        });
        if (stored != importRows || !errors.isEmpty())
            std::fprintf(stderr, "import stored %d rows, %lld errors\n", stored, qlonglong(errors.size()));
        record(state, "import", s);
    }
}

// The import step by step as first designed: a query per row for the code and the barcode, a free-code query for
// rows without a code, and an insert committed per row.
void BM_ImportLiteral(benchmark::State& state)
{
    for (auto _ : state) {
        int baseId = 0;
        auto db = newDb(u"import_literal"_s, baseId);
        QFile in(g_csvFile);
        in.open(QIODevice::ReadOnly);
        std::vector<csv::TextLine> lines =
            csv::decodeLines(in.readAll(), csv::CodePageUtf8).value_or(std::vector<csv::TextLine>());
        // Keeps the first 5,000 lines, of which 1,000 have no code and need the free-code query.
        lines.resize(literalRows);
        const csv::LineParser parser(csv::defaultFieldList(), u","_s, true);
        // Parsing is part of the time, as it is for the real import; reading and decoding the file
        // are not.
        record(state, "import_literal_5000", timeIt([&] {
                   for (const csv::TextLine& line : lines) {
                       csv::ParsedLine parsed = parser.parse(line.text);
                       TProduct& p = parsed.product;
                       p.BaseID = baseId;
                       // An id other than 0 means the code is already in the base, and the row is
                       // then skipped, not updated.
                       if (p.Code != 0 && db->GetProductIDByCode(baseId, p.Code).value_or(0) != 0)
                           continue;
                       // The free code is looked up in the base as it stands now, so the rows
                       // before this one must already be inserted. That is why this way cannot
                       // gather rows into a batch.
                       if (p.Code == 0)
                           p.Code = db->GetUniqueProductCode(baseId).value_or(0);
                       if (!p.Barcode.isEmpty() && db->GetProductIDByBarCode(baseId, p.Barcode).value_or(0) != 0)
                           continue;
                       require(db->InsertProduct(&p), "literal insert");
                   }
               }));
    }
}

// Opened and filled by main before the benchmarks run, only read by them, and released by main at
// the end.
std::unique_ptr<TDBHelper> g_listDb;
int g_listBase = 0;

void BM_ListLimit(benchmark::State& state)
{
    std::vector<double> runs;
    for (auto _ : state) {
        std::vector<TProduct> rows;
        // The rows live outside the timed call, so freeing them is not counted. The fetch orders
        // by code by default, which matches the list benchmark's request.
        const double s = timeIt([&] { rows = rawFetch(*g_listDb, g_listBase); });
        runs.push_back(s);
        state.SetIterationTime(s);
        if (rows.size() != std::size_t(importRows))
            std::fprintf(stderr, "raw fetch gave %zu rows\n", rows.size());
    }
    // Written after the loop, since the median needs all the runs.
    g_seconds["list_limit"] = median(runs);
}

void BM_List(benchmark::State& state)
{
    std::vector<double> runs;
    for (auto _ : state) {
        TProductCollection list;
        // The empty text means no filter, so the call has to return the whole base in code order,
        // the same rows as the floor.
        const double s =
            timeIt([&] { require(g_listDb->GetProdList(g_listBase, list, {}, false, u"PROD_CODE"_s, false), "list"); });
        runs.push_back(s);
        state.SetIterationTime(s);
        if (list.Count() != importRows)
            std::fprintf(stderr, "list gave %d rows\n", list.Count());
    }
    g_seconds["list"] = median(runs);
}

void BM_ListFilter(benchmark::State& state)
{
    std::vector<double> runs;
    int found = 0;
    for (auto _ : state) {
        TProductCollection list;
        const double s = timeIt([&] {
            // Here the database does the filtering, and each run pays for the query and for
            // building the result. The number of rows found is kept so that it can be compared
            // with the in-memory count.
            require(g_listDb->GetProdList(g_listBase, list, u"мол 1"_s, false, u"PROD_CODE"_s, false), "filter");
        });
        found = list.Count();
        runs.push_back(s);
        state.SetIterationTime(s);
    }
    g_seconds["filter_median"] = median(runs);
    g_seconds["filter_rows"] = found;
}

// The same filter over the rows already read (what the table does on a keystroke): the upper-cased names are made
// once per read, as the table keeps them.
void BM_ListFilterInMemory(benchmark::State& state)
{
    TProductCollection list;
    require(g_listDb->GetProdList(g_listBase, list, {}, false, u"PROD_CODE"_s, false), "list");
    // A reference into the collection: the list must stay alive and unchanged while rows is used.
    const std::vector<TProduct>& rows = list.items();
    std::vector<QString> upper;
    // Timed once and reported under its own name, apart from the filter runs. upper[i] belongs to
    // rows[i], so both must keep the same order.
    g_seconds["filter_upper_names"] = timeIt([&] {
        upper.reserve(rows.size());
        for (const TProduct& p : rows)
            upper.push_back(productstore::databaseUpper(p.Name));
    });
    std::vector<double> runs;
    int found = 0;
    for (auto _ : state) {
        std::vector<int> kept;
        const double s = timeIt([&] {
            // The filter is built inside the timed part, since a new text needs a new filter each
            // time.
            const productstore::ListFilter filter(u"мол 1"_s);
            // Collects row indexes instead of copying products, so the figure is mostly the cost
            // of matching.
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (filter.matches(rows[i], upper[i]))
                    kept.push_back(int(i));
        });
        found = int(kept.size());
        runs.push_back(s);
        state.SetIterationTime(s);
    }
    g_seconds["filter_memory_median"] = median(runs);
    g_seconds["filter_memory_rows"] = found;
}

// ORDER BY PROD_NAME of the whole base against the same order made in memory (collation keys made per sort).
void BM_SortByName(benchmark::State& state)
{
    TProductCollection list;
    require(g_listDb->GetProdList(g_listBase, list, {}, false, u"PROD_CODE"_s, false), "list");
    const std::vector<TProduct>& rows = list.items();
    std::vector<double> query;
    std::vector<double> memory;
    std::vector<double> keyTimes;
    for (auto _ : state) {
        TProductCollection sorted;
        // The query's time includes reading the whole base again, while the in-memory way starts
        // from rows that are already loaded.
        query.push_back(timeIt([&] {
            require(g_listDb->GetProdList(g_listBase, sorted, {}, false, u"PROD_NAME"_s, true), "sorted list");
        }));
        std::vector<QCollatorSortKey> keys;
        keys.reserve(rows.size());
        // The keys are timed apart so that their share can be shown. They are made in row order,
        // keys[i] for rows[i], which is how orderRows receives them.
        const double k = timeIt([&] {
            for (const TProduct& p : rows)
                keys.push_back(productstore::collationKey(p.Name));
        });
        // The in-memory figure is the keys plus the sort: keys of 80 ms and a sort of 40 ms would
        // count as 120 ms. The result is an order of indexes; the products themselves are not
        // moved.
        const double s = k + timeIt([&] {
                             const std::vector<int> order =
                                 productstore::orderRows(rows, ProductColumn::Name, true, &keys);
                             // Keeps the compiler from dropping a sort whose result is not used.
                             benchmark::DoNotOptimize(order.data());
                         });
        keyTimes.push_back(k);
        memory.push_back(s);
        // The library's own table shows the in-memory time only; the query's time reaches the
        // printed figures through g_seconds.
        state.SetIterationTime(s);
    }
    g_seconds["sort_name_query"] = median(query);
    g_seconds["sort_name_memory"] = median(memory);
    g_seconds["sort_name_keys"] = median(keyTimes);
}

void BM_SaveProductsLimit(benchmark::State& state)
{
    for (auto _ : state) {
        int baseId = 0;
        auto db = newDb(u"save_limit"_s, baseId);
        // The rows are copied before the timer starts, and they are the same first 10,000 that the
        // real save gets.
        const std::vector<TProduct> rows(g_planned.begin(), g_planned.begin() + saveRows);
        record(state, "save_products_limit", rawInsert(*db, baseId, rows));
    }
}

void BM_SaveProducts(benchmark::State& state)
{
    for (auto _ : state) {
        int baseId = 0;
        auto db = newDb(u"save"_s, baseId);
        TProductCollection goods(std::vector<TProduct>(g_planned.begin(), g_planned.begin() + saveRows));
        require(db->SaveProducts(baseId, goods), "save");  // first fill: the timed run replaces a full base
        // This run has to deal with 10,000 products already stored, while its floor inserts into
        // an empty base, so the ratio includes the cost of replacing.
        record(state, "save_products", timeIt([&] { require(db->SaveProducts(baseId, goods), "save"); }));
    }
}

// Builds 100,000 sale lines as 20 shifts of 1,000 checks with 5 lines each. The line counter runs
// through all shifts and every loop tests it, so the total is exact even for a count that does not
// divide evenly; the last check or shift would then be shorter.
TQuarSalesData generatedJournal()
{
    TQuarSalesData data;
    data.KktRegNum = u"0000000001012345"_s;
    const int linesPerCheck = 5;
    const int checksPerShift = 1'000;
    int line = 0;
    for (int s = 1; line < saleLines; ++s) {
        TShift shift;
        shift.ShiftNum = s;
        shift.FNNum = u"9999078900001234"_s;
        for (int c = 0; c < checksPerShift && line < saleLines; ++c) {
            TCheck check;
            check.CheckNum = c + 1;
            // Equals five lines of 100. Change it together with linesPerCheck or the line sum, or
            // the check no longer agrees with its lines.
            check.TotalSum = Currency::fromUnits(500);
            for (int l = 0; l < linesPerCheck && line < saleLines; ++l, ++line) {
                TSale sale;
                sale.ProdCode = 1 + line % 1000;
                sale.ProdName = u"Товар %1"_s.arg(sale.ProdCode);
                sale.Qty = Currency::fromUnits(1);
                sale.Price = Currency::fromUnits(100);
                sale.Sum = Currency::fromUnits(100);
                check.Sales.push_back(sale);
            }
            shift.Checks.push_back(check);
        }
        data.Shifts.push_back(shift);
    }
    return data;
}

// The floor: the same journal (shifts, checks, sale lines, every column) through one prepared insert per table
// with typed binding in one transaction, nothing else.
void BM_SaveSalesLimit(benchmark::State& state)
{
    // Built once before the loop, so generating the journal does not count.
    const TQuarSalesData data = generatedJournal();
    for (auto _ : state) {
        int baseId = 0;
        auto db = newDb(u"sales_limit"_s, baseId);
        const int kktId = newKkt(*db);
        record(state, "save_sales_limit", timeIt([&] {
                   FbTransaction tra(db->connection());
                   // Each statement is prepared once and reused for all its rows. Preparing is
                   // inside the timed part, and the statements are declared after the transaction,
                   // so they are destroyed before it.
                   FbStatement shiftSt(tra, QString::fromUtf16(salessql::insertShift));
                   FbStatement checkSt(tra, QString::fromUtf16(salessql::insertCheck));
                   FbStatement saleSt(tra, QString::fromUtf16(salessql::insertSaleColumns));
                   for (const TShift& sh : data.Shifts) {
                       // The counter gives each value its position, so the order of the calls must
                       // follow the column order of the SQL text. In a chain the increments run
                       // from left to right, which C++17 guarantees.
                       int i = 0;
                       shiftSt.bindAt(i++, kktId).bindAt(i++, data.KktRegNum).bindAt(i++, data.KktNum);
                       shiftSt.bindAt(i++, data.OwnerInn).bindAt(i++, data.FfdVer).bindAt(i++, data.SalesVer);
                       shiftSt.bindAt(i++, data.ProgramDate).bindAt(i++, sh.ShiftNum).bindAt(i++, sh.FNNum);
                       // The opening takes positions 9 to 13 and the closing 14 to 18, five values
                       // each in the same order.
                       for (const TCloseOpenShiftInfo* e : {&sh.OpenInfo, &sh.CloseInfo})
                           shiftSt.bindAt(i++, e->FDNum)
                               .bindAt(i++, e->FiscalSign)
                               .bindAt(i++, e->DateTime)
                               .bindAt(i++, e->CashierName)
                               .bindAt(i++, e->CashierINN);
                       shiftSt.execute();
                       // The shift's new id is read right after its insert, before the statement
                       // runs again, and becomes the first value of each of its checks. Checks
                       // pass their id to the sale lines in the same way.
                       const int shiftId = shiftSt.getInt(0);
                       for (const TCheck& c : sh.Checks) {
                           i = 0;
                           checkSt.bindAt(i++, shiftId).bindAt(i++, c.Annulled).bindAt(i++, c.FDNum);
                           checkSt.bindAt(i++, c.FiscalSign).bindAt(i++, c.DateTime).bindAt(i++, c.CheckNum);
                           checkSt.bindAt(i++, c.CheckType).bindAt(i++, c.TaxSystem).bindAt(i++, c.AdditionalProps);
                           checkSt.bindAt(i++, c.SendCheckTo).bindAt(i++, c.BuyerName).bindAt(i++, c.BuyerINN);
                           checkSt.bindAt(i++, c.CorrectionType).bindAt(i++, c.CorrectionCauseDocDate);
                           checkSt.bindAt(i++, c.CorrectionCauseDocNum).bindAt(i++, c.TotalSum);
                           checkSt.bindAt(i++, c.CashSum).bindAt(i++, c.ECashSum).bindAt(i++, c.PrepaymentSum);
                           checkSt.bindAt(i++, c.CreditSum).bindAt(i++, c.ConsiderationSum);
                           checkSt.execute();
                           const int checkId = checkSt.getInt(0);
                           for (const TSale& l : c.Sales) {
                               i = 0;
                               saleSt.bindAt(i++, checkId).bindAt(i++, l.ProdCode).bindAt(i++, l.ProdName);
                               saleSt.bindAt(i++, l.Qty).bindAt(i++, l.MeasureUnit).bindAt(i++, l.Section);
                               saleSt.bindAt(i++, l.TaxCode).bindAt(i++, l.Price).bindAt(i++, l.ProductTypeCode);
                               saleSt.bindAt(i++, l.PaymentFormCode).bindAt(i++, l.TaxSum).bindAt(i++, l.Sum);
                               saleSt.bindAt(i++, l.ExciseAmount).bindAt(i++, l.CustomsDeclaration);
                               saleSt.bindAt(i++, l.CountryOfOrigin).bindAt(i++, l.UinDmdk);
                               // Positions 16 to 19 have no value in this journal but must still
                               // be bound, so that the mcInfo values begin at position 20.
                               for (int k = 0; k < 4; ++k)
                                   saleSt.bindNullAt(i++);
                               saleSt.bindAt(i++, l.mcInfo.mcGoodsID).bindAt(i++, l.mcInfo.mcType);
                               saleSt.bindAt(i++, l.mcInfo.CRC).bindAt(i++, l.mcInfo.mcCheckResultRaw);
                               saleSt.bindAt(i++, l.mcInfo.PartNumerator).bindAt(i++, l.mcInfo.PartDenominator);
                               saleSt.execute();
                           }
                       }
                   }
                   // Inside the timed part, because the cost of making the rows permanent belongs
                   // to the floor as well.
                   tra.commit();
               }));
    }
}

void BM_SaveSales(benchmark::State& state)
{
    const TQuarSalesData data = generatedJournal();
    for (auto _ : state) {
        int baseId = 0;
        auto db = newDb(u"sales"_s, baseId);
        const int kktId = newKkt(*db);
        // One call stores the whole journal; the database and the register row are ready before
        // the timer starts.
        record(state, "save_sales", timeIt([&] { require(db->SaveSales(kktId, data), "sales"); }));
    }
}

void printFigures()
{
    // A benchmark left out on the command line has no entry and counts as 0. The count test also
    // keeps the lookup from adding an empty entry to the map.
    auto s = [](const char* name) { return g_seconds.count(name) ? g_seconds[name] : 0.0; };
    auto line = [](const char* name, double value, const char* unit) {
        std::printf("%s: %.3f%s\n", name, value, unit);
    };
    std::printf("\n");
    line("import_100k_s", s("import"), " s");
    line("import_limit_100k_s", s("import_limit"), " s");
    line("import_ratio", s("import") / s("import_limit"), " x (goal <= 1.5)");
    // If the 5,000 rows took 3 s, this gives 3 * 20 = 60 s. It assumes equal cost per row.
    const double literal = s("import_literal_5000") * (double(importRows) / literalRows);
    line("import_literal_5000_s", s("import_literal_5000"), " s");
    line("import_literal_100k_extrapolated_s", literal, " s (linear; the free-code query grows with the base)");
    line("import_speedup_vs_literal", literal / s("import"), " x");
    line("list_100k_s", s("list"), " s");
    line("list_limit_100k_s", s("list_limit"), " s");
    line("list_ratio", s("list") / s("list_limit"), " x (goal <= 1.3; floor: typed fetch of the same rows)");
    line("filter_mol_1_median_s", s("filter_median"), " s (goal <= 0.100)");
    // Row counts are stored as doubles beside the times and turned back into whole numbers here.
    std::printf("filter_mol_1_rows: %d\n", int(s("filter_rows")));
    line("filter_mol_1_in_memory_median_s", s("filter_memory_median"), " s (goal <= 0.100; the table's keystroke)");
    std::printf("filter_mol_1_in_memory_rows: %d\n", int(s("filter_memory_rows")));
    line("filter_upper_names_once_s", s("filter_upper_names"), " s (once per read of the base)");
    line("sort_name_desc_query_s", s("sort_name_query"), " s");
    line("sort_name_desc_in_memory_s", s("sort_name_memory"), " s (goal <= 0.150 with the repaint)");
    line("sort_name_collation_keys_s", s("sort_name_keys"), " s (part of the above; once per read in the table)");
    line("save_products_10k_s", s("save_products"), " s");
    line("save_products_limit_10k_s", s("save_products_limit"), " s");
    line("save_products_ratio", s("save_products") / s("save_products_limit"), " x");
    line("save_sales_100k_lines_s", s("save_sales"), " s");
    line("save_sales_limit_100k_lines_s", s("save_sales_limit"), " s");
    line("save_sales_ratio", s("save_sales") / s("save_sales_limit"),
         " x (goal <= 2; floor: the same rows, typed inserts, one transaction)");
}

}  // namespace

// The iteration count is fixed so that the library does not choose one itself. The writing
// benchmarks run once, as each iteration needs a new database; the reading ones repeat and use the
// median.
BENCHMARK(BM_ImportLimit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportLiteral)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLimit)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFilter)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFilterInMemory)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProductsLimit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProducts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSalesLimit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSales)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_dir = dir.path();
    // The lock folder has to be known before the first connection, which the list base below
    // opens.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(g_dir + u"/fblock"_s));
    QDir().mkpath(g_dir + u"/fblock"_s);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // Must come before the list import and before the benchmarks, which read g_csvFile and
    // g_planned.
    prepareFile();
    // The list and filter figures use one base filled by the import.
    g_listDb = newDb(u"list"_s, g_listBase);
    QStringList errors;
    // Filled through the real import with the same options as the timed one, but outside any
    // figure.
    require(g_listDb->ImportFromCSV(g_listBase, g_csvFile, csv::defaultFieldList(), u","_s, true, csv::CodePageUtf8,
                                    true, false, true, 1, errors),
            "list import");

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printFigures();
    // Released by hand, while the application object and the temporary folder with the database
    // file still exist; as a global it would otherwise outlive both.
    g_listDb.reset();
    return 0;
}

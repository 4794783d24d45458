/*
 * Supplies report templates with data and turns them into prepared reports. The module owns the
 * product and sales tables, the SQL object and the script query, and lends pointers to them
 * through the host and the layout. BuildReport loads a file and hands it to BuildTemplate, which
 * sets up a new evaluator and layout for each run; the tables should be filled before that. The
 * free functions locate and list the template files and prepare texts for the windows.
 */
#include "reports/reportdatamodule.h"

#include "db/firebird/fbconnection.h"
#include "model/productfields.h"

#include <QDir>
#include <QFileInfo>

TReportDataModule::TReportDataModule(vestrola::db::FbConnection* connection)
    : m_sql(connection ? std::make_unique<TDM>(*connection) : nullptr),
      m_query(std::make_unique<ReportScriptQuery>(connection))
{
    // The host only borrows these pointers. Without a connection sql is null, but the query object
    // exists all the same.
    m_host.sql = m_sql.get();
    m_host.query = m_query.get();
}

TReportDataModule::~TReportDataModule() = default;

void TReportDataModule::SetProducts(const TProductCollection& products)
{
    QStringList columns;
    for (const ProductColumnInfo& c : productColumns())
        columns << QString::fromUtf16(c.name);
    m_products.setColumns(columns);
    for (int i = 0; i < products.Count(); ++i) {
        QVariantList row;
        // The same column list gives the names and the values, which keeps each row aligned with
        // the header by position.
        for (const ProductColumnInfo& c : productColumns())
            row << reportValue(productValue(products.Items(i), c.column));
        m_products.addRow(row);
    }
}

void TReportDataModule::SetSalesChecks(const QList<TSalesJournalRow>& checks)
{
    // The first check names the columns for all rows, so every row has to carry its values in that
    // order. An empty list leaves no columns.
    m_sales.setColumns(checks.isEmpty() ? QStringList() : checks.first().columns);
    for (const TSalesJournalRow& r : checks) {
        QVariantList row;
        for (const QVariant& v : r.values)
            row << reportValue(v);
        m_sales.addRow(row);
    }
}

bool TReportDataModule::BuildReport(const QString& fileName, reports::PreparedReport& out, QString& error,
                                    const reports::LayoutOptions& options)
{
    // Cleared before the file check, so a missing file does not show the reason of an earlier
    // failed load.
    m_loadDetail.clear();
    if (!QFileInfo(fileName).isFile()) {
        error = QStringLiteral("Не найден файл отчета \"%1\"").arg(fileName);
        return false;
    }
    reports::ReportTemplate report;
    if (!report.loadFromFile(fileName, m_loadDetail)) {
        error = QStringLiteral("Не удается загрузить файл отчета \"%1\"").arg(fileName);
        return false;
    }
    return BuildTemplate(report, out, error, options);
}

namespace {

// The copy keeps the table's name and columns, so it can stand in for the full table. A count
// above the number of rows copies them all.
reports::ReportTable firstRows(const reports::ReportTable& table, int count)
{
    reports::ReportTable sample(table.name());
    sample.setColumns(table.columns());
    for (int i = 0; i < count && i < table.rows().size(); ++i)
        sample.addRow(table.rows()[i]);
    return sample;
}

}  // namespace

bool TReportDataModule::BuildTemplate(const reports::ReportTemplate& report, reports::PreparedReport& out,
                                      QString& error, const reports::LayoutOptions& options, int sampleRows)
{
    reports::Evaluator evaluator;
    AddUserFunctions(evaluator, m_host);
    reports::ReportLayout layout(report, evaluator);
    // Declared outside the branch because the layout receives their addresses and they must still
    // exist when prepare() runs.
    reports::ReportTable products, sales;
    if (sampleRows > 0) {
        products = firstRows(m_products, sampleRows);
        sales = firstRows(m_sales, sampleRows);
        layout.addDataSet(&products);
        layout.addDataSet(&sales);
    } else {
        layout.addDataSet(&m_products);
        layout.addDataSet(&m_sales);
    }
    layout.addDataSet(m_query.get());
    layout.setOptions(options);
    // The query object outlives a run, so what an earlier script opened or set is undone before
    // this template starts.
    m_query->close();
    m_query->setText(ReportScriptQuery::InitialText);
    const bool ok = layout.prepare(out, error);
    // Runs after a failed prepare() too, so a script that left the query open does not keep it
    // open between reports.
    m_query->close();
    return ok;
}

QString ReportDirPath(const QString& programDir, const QString& folder)
{
    const QString beside = QDir(programDir).filePath(folder);
    const QString shared = QDir::cleanPath(programDir + QStringLiteral("/../share/vestrola/") + folder);
    // The shared folder is taken only when the one beside the program is absent; if neither exists
    // the answer is the path beside the program.
    return !QFileInfo(beside).isDir() && QFileInfo(shared).isDir() ? shared : beside;
}

QStringList ListReportTemplates(const QString& dir)
{
    // QDir matches name filters without regard to case by default, so FORM.FR3 is listed too. A
    // missing folder gives an empty list.
    return QDir(dir).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QString NoReportTemplatesMessage(const QString& dir)
{
    return QStringLiteral("В каталоге\r\n\r\n%1\r\n\r\nне найдено печатных форм формата fr3").arg(dir);
}

int ReportListIndex(int storedIndex, int count)
{
    return storedIndex >= 0 && storedIndex < count ? storedIndex : 0;
}

QString ReportCaption(const QString& fileName)
{
    // Only the last extension is cut: "invoice.v2.fr3" becomes "invoice.v2".
    return QFileInfo(fileName).completeBaseName();
}

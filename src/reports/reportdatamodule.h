#pragma once

#include "db/store/salesjournal.h"
#include "model/records.h"
#include "reports/engine/reportdata.h"
#include "reports/engine/reportlayout.h"
#include "reports/reportfunctions.h"
#include "reports/reportquery.h"
#include "reports/tdm.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vestrola::db {
class FbConnection;
}

// The report data module: the tables print forms read, the SQL access of their scripts and the building of a
// report from a template file. The windows show what it builds; the command-line tool writes it to PDF.
class TReportDataModule {
public:
    static inline const QString ProductDataSetName = QStringLiteral("AJfrxDBDataset");
    static inline const QString SalesDataSetName = QStringLiteral("SalesFrxDBDataset");
    static inline const QString ProductReportDir = QStringLiteral("Reports");
    static inline const QString SalesReportDir = QStringLiteral("ReportsSales");

    // `connection` may be null: templates then run without SQL.
    explicit TReportDataModule(vestrola::db::FbConnection* connection);
    ~TReportDataModule();

    reports::ReportTable& Products() { return m_products; }
    reports::ReportTable& Sales() { return m_sales; }
    ReportHost& Host() { return m_host; }

    // Fills the product table with the structure of PRODUCTS and these rows.
    void SetProducts(const TProductCollection& products);
    // Fills the sales table with the check rows as the journal shows them.
    void SetSalesChecks(const QList<TSalesJournalRow>& checks);

    // Loads and prepares a template. Missing file: "Не найден файл отчета \"…\""; a file that is not a
    // template: "Не удается загрузить файл отчета \"…\""; a failure while preparing: its own text.
    bool BuildReport(const QString& fileName, reports::PreparedReport& out, QString& error,
                     const reports::LayoutOptions& options = {});
    // Prepares a template already loaded (the designer's preview). With `sampleRows` > 0 the product and sales
    // tables are cut to their first rows.
    bool BuildTemplate(const reports::ReportTemplate& report, reports::PreparedReport& out, QString& error,
                       const reports::LayoutOptions& options = {}, int sampleRows = 0);
    // The reason a template did not load, beyond the message above (for logs and the command line).
    const QString& LoadDetail() const { return m_loadDetail; }

private:
    reports::ReportTable m_products{ProductDataSetName};
    reports::ReportTable m_sales{SalesDataSetName};
    std::unique_ptr<TDM> m_sql;
    std::unique_ptr<ReportScriptQuery> m_query;
    ReportHost m_host;
    QString m_loadDetail;
};

// The folder of print forms: ProgramDir + folder, or the installed copy (../share/vestrola/folder) when only that
// exists.
QString ReportDirPath(const QString& programDir, const QString& folder);
// Template files ("*.fr3") of a folder by name.
QStringList ListReportTemplates(const QString& dir);
// The error when a folder holds no template; `dir` is ProgramDir + the folder name.
QString NoReportTemplatesMessage(const QString& dir);
// The list entry to select: the stored index, or 0 when it lies outside the list.
int ReportListIndex(int storedIndex, int count);
// Key of the chosen entry in the list window's section of the per-user settings file.
inline constexpr char16_t ReportListIndexKey[] = u"ListBox.ItemIndex";
// The preview caption: the file name without folder and extension.
QString ReportCaption(const QString& fileName);

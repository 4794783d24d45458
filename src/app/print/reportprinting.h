#pragma once

#include <QString>

class QWidget;
class TReportDataModule;
namespace services {
class LocalSettings;
}

// The callers' printing sequence: list the print forms of a folder ("Reports" or "ReportsSales" under the program
// folder); none: an error box; one: taken without asking; several: "Печатные формы" chooses (its index is kept in
// the settings). The chosen form is built with the module's data and previewed; a failure shows its text in an
// error box with the caption "Информация".
void printWithReportForms(QWidget* parent, TReportDataModule& module, const QString& programDir, const QString& folder,
                          services::LocalSettings& settings);

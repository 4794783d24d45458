#pragma once

#include <QString>

#include "reports/reportformfolders.h"

class QWidget;
class TReportDataModule;
namespace services {
class LocalSettings;
}

// The callers' printing sequence: list the print forms of a folder ("Reports" or "ReportsSales" under the program
// folder, and the user's copies of the same folder in the data folder); none: an error box; one: taken without
// asking; several: "Печатные формы" chooses (its index is kept in the settings). The chosen form is built with the
// module's data and previewed, or opened in the designer when Ctrl and Shift are held down; a failure shows its
// text in an error box with the caption "Информация".
void printWithReportForms(QWidget* parent, TReportDataModule& module, const QString& programDir, const QString& folder,
                          services::LocalSettings& settings);

// Opens a print form in the designer (its preview drawn from the module's data); edits are saved to the user's
// copy. A form that is missing or does not load shows its message in an error box; false then.
bool designReportForm(QWidget* parent, TReportDataModule& module, const ReportFormFolders& folders,
                      const QString& name);

/*
 * Runs one printing request from choosing a form to showing the result. The folders yield a list
 * of names; the chosen name is resolved to a file, built by the data module into a PreparedReport
 * and moved into a modal ReportPreview. Holding the design keys leads to the TemplateDesigner
 * instead, which the chooser's edit button also opens. Errors end the run after a message.
 */
#include "print/reportprinting.h"

#include "dialogs/appmessagebox.h"
#include "print/reportlistwindow.h"
#include "print/reportpreview.h"
#include "print/templatedesigner.h"
#include "reports/reportdatamodule.h"
#include "services/settings/localsettings.h"

#include <QApplication>
#include <QDir>

using namespace Qt::StringLiterals;

void printWithReportForms(QWidget* parent, TReportDataModule& module, const QString& programDir, const QString& folder,
                          services::LocalSettings& settings)
{
    const ReportFormFolders folders = reportFormFolders(programDir, settings.dataDir(), folder);
    const QStringList names = listReportForms(folders);
    if (names.isEmpty()) {
        showErrorBox(parent, NoReportTemplatesMessage(QDir(programDir).filePath(folder)), u"Информация"_s);
        return;
    }
    int index = 0;
    if (names.size() > 1) {
        const QString section = services::LocalSettings::ReportListForm;
        // The remembered index may come from a list of another length, so the current count is
        // passed along.
        ReportListWindow list(names,
                              ReportListIndex(settings.readInteger(section, QString::fromUtf16(ReportListIndexKey), 0),
                                              int(names.size())),
                              parent);
        list.editForm = [&](int i) { designReportForm(&list, module, folders, names[i]); };
        // A cancelled list leaves the stored index untouched; acceptance without a current row
        // counts as cancelling.
        if (list.exec() != QDialog::Accepted || list.selectedIndex() < 0)
            return;
        index = list.selectedIndex();
        settings.writeInteger(section, QString::fromUtf16(ReportListIndexKey), index);
    }
    // Asked after the list has closed, so the keys count as they are held at that moment, not when
    // printing was requested.
    const Qt::KeyboardModifiers keys = QApplication::queryKeyboardModifiers();
    if (reportDesignRequested(keys.testFlag(Qt::ControlModifier), keys.testFlag(Qt::ShiftModifier))) {
        designReportForm(parent, module, folders, names[index]);
        return;
    }
    const QString file = reportFormPath(folders, names[index]);
    reports::PreparedReport report;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool built = module.BuildReport(file, report, error);
    // Restored before any message box, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!built) {
        showErrorBox(parent, error, u"Информация"_s);
        return;
    }
    if (report.pages.isEmpty())
        return;  // nothing to show
    if (!report.warnings.isEmpty())
        showInfoBox(parent, report.warnings.join(u"\r\n"_s), u"Информация"_s);
    // The warnings are read before this point because the report's contents move into the preview
    // here.
    ReportPreview preview(std::move(report), ReportCaption(file), parent);
    preview.exec();
}

bool designReportForm(QWidget* parent, TReportDataModule& module, const ReportFormFolders& folders, const QString& name)
{
    TemplateDesigner designer(&module, parent);
    QString error;
    if (!designer.open(reportFormPath(folders, name), reportFormSavePath(folders, name), error)) {
        showErrorBox(parent, error, u"Информация"_s);
        return false;
    }
    designer.exec();
    return true;
}

#include "print/reportprinting.h"

#include "dialogs/appmessagebox.h"
#include "print/reportlistwindow.h"
#include "print/reportpreview.h"
#include "reports/reportdatamodule.h"
#include "services/localsettings.h"

#include <QApplication>
#include <QDir>

using namespace Qt::StringLiterals;

void printWithReportForms(QWidget* parent, TReportDataModule& module, const QString& programDir, const QString& folder,
                          services::LocalSettings& settings)
{
    const QString dir = ReportDirPath(programDir, folder);
    const QStringList names = ListReportTemplates(dir);
    if (names.isEmpty()) {
        showErrorBox(parent, NoReportTemplatesMessage(QDir(programDir).filePath(folder)), u"Информация"_s);
        return;
    }
    int index = 0;
    if (names.size() > 1) {
        const QString section = services::LocalSettings::ReportListForm;
        ReportListWindow list(names,
                              ReportListIndex(settings.readInteger(section, QString::fromUtf16(ReportListIndexKey), 0),
                                              int(names.size())),
                              parent);
        if (list.exec() != QDialog::Accepted || list.selectedIndex() < 0)
            return;
        index = list.selectedIndex();
        settings.writeInteger(section, QString::fromUtf16(ReportListIndexKey), index);
    }
    const QString file = QDir(dir).filePath(names[index]);
    reports::PreparedReport report;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool built = module.BuildReport(file, report, error);
    QApplication::restoreOverrideCursor();
    if (!built) {
        showErrorBox(parent, error, u"Информация"_s);
        return;
    }
    if (report.pages.isEmpty())
        return;  // nothing to show
    if (!report.warnings.isEmpty())
        showInfoBox(parent, report.warnings.join(u"\r\n"_s), u"Информация"_s);
    ReportPreview preview(std::move(report), ReportCaption(file), parent);
    preview.exec();
}

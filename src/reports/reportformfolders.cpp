/*
 * Joins the program's and the user's folder of print forms so that a form can be addressed by name
 * alone. reportFormFolders works out the two paths, and the other functions take that pair;
 * listing, reading and saving consult the user's folder first. The code only lists files and
 * builds paths, so creating the user's folder is left to the caller.
 */
#include "reports/reportformfolders.h"

#include "reports/reportdatamodule.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The file of the folder whose name matches without regard to case; empty when none.
QString findForm(const QString& dir, const QString& name)
{
    if (dir.isEmpty() || name.isEmpty())
        return {};
    // Searching the listing instead of testing a path finds "Invoice.fr3" for "invoice.FR3" on a
    // case-sensitive file system too, and returns the spelling on disk.
    for (const QString& file : ListReportTemplates(dir))
        if (file.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(dir).filePath(file);
    return {};
}

}  // namespace

ReportFormFolders reportFormFolders(const QString& programDir, const QString& dataDir, const QString& folder)
{
    ReportFormFolders f;
    f.program = ReportDirPath(programDir, folder);
    if (!dataDir.isEmpty())
        f.user = QDir(dataDir).filePath(folder);
    return f;
}

QStringList listReportForms(const ReportFormFolders& folders)
{
    QStringList names = folders.user.isEmpty() ? QStringList() : ListReportTemplates(folders.user);
    for (const QString& name : ListReportTemplates(folders.program)) {
        const bool known = std::any_of(names.cbegin(), names.cend(),
                                       [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
        if (!known)
            names.append(name);
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QString reportFormPath(const ReportFormFolders& folders, const QString& name)
{
    if (const QString user = findForm(folders.user, name); !user.isEmpty())
        return user;
    if (const QString program = findForm(folders.program, name); !program.isEmpty())
        return program;
    // Neither folder has the form; the path is returned anyway, so a caller such as BuildReport
    // can name the file it did not find.
    return QDir(folders.program).filePath(name);
}

QString reportFormSavePath(const ReportFormFolders& folders, const QString& name)
{
    if (folders.user.isEmpty())
        return reportFormPath(folders, name);
    if (const QString user = findForm(folders.user, name); !user.isEmpty())
        return user;
    // fileName() drops any folder part of the name, so the new copy lands directly in the user's
    // folder.
    return QDir(folders.user).filePath(QFileInfo(name).fileName());
}

bool isUserReportForm(const ReportFormFolders& folders, const QString& fileName)
{
    if (folders.user.isEmpty())
        return false;
    // Only the immediate parent folder is compared, so a file in a subfolder does not count as a
    // user's copy.
    return QFileInfo(QFileInfo(fileName).absolutePath()) == QFileInfo(QDir(folders.user).absolutePath());
}

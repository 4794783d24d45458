#pragma once

#include <QString>
#include <QStringList>

// Where print forms live: the program's folder ("Reports" or "ReportsSales" under the program folder, possibly
// read-only) and the user's folder of the same name in the data folder, where edited forms are saved. A form the
// user has saved wins over the program's copy of the same name; names are compared without regard to case.
struct ReportFormFolders {
    QString program;
    QString user;  // empty: no data folder, forms are edited in place
};

// The program's folder as ReportDirPath finds it and DataDir + folder.
ReportFormFolders reportFormFolders(const QString& programDir, const QString& dataDir, const QString& folder);

// The names of the forms ("*.fr3" in any case) of both folders, each name once (the user's spelling when both
// have it), sorted without regard to case.
QStringList listReportForms(const ReportFormFolders& folders);

// The file to read for a form name: the user's copy when there is one, otherwise the program's.
QString reportFormPath(const ReportFormFolders& folders, const QString& name);

// The file a designer saves a form to: the user's copy (made when there is none yet); the program's file only when
// there is no data folder.
QString reportFormSavePath(const ReportFormFolders& folders, const QString& name);

// Whether the file is a user's copy (lies in the user's folder).
bool isUserReportForm(const ReportFormFolders& folders, const QString& fileName);

// The chosen form is opened in the designer instead of being built when Ctrl and Shift are both held down.
inline bool reportDesignRequested(bool ctrl, bool shift)
{
    return ctrl && shift;
}

// The main window's help menu and the program's restart.
#include "mainwindow/mainwindow.h"

#include "dialogs/aboutwindow.h"
#include "dialogs/appmessagebox.h"
#include "services/mainwindow/childprocess.h"
#include "services/mainwindow/instanceguard.h"
#include "services/mainwindow/shellrules.h"

#include <QApplication>
#include <QDir>
#include <QSettings>

using namespace Qt::StringLiterals;

// 0 opens the user guide, any other value the history. The path is used even when the file was not
// found, to name it in the message.
void MainWindow::onOpenHelp(int which)
{
    const services::HelpFile file = which == 0 ? services::HelpFile::UserGuide : services::HelpFile::History;
    bool found = false;
    const QString path = services::helpFilePath(m_programDir, file, &found);
    if (!found) {
        showErrorBox(this, services::helpFileMissingText(path));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Result<> started = services::openWithDesktop(path);
    // Restored before a possible error box, which would otherwise show the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!started)
        showErrorBox(this, started.error());
}

void MainWindow::onAbout()
{
    AboutWindow about(this);
    about.exec();
}

// Compares the path in the local settings with the one that is open; without a switch it returns
// and nothing happens.
void MainWindow::restartIfDatabaseChanged()
{
    const QString fromSettings = m_settings.local().databasePath();
    if (!services::databaseSwitchedInSettings(fromSettings, m_databasePath))
        return;
    showInfoBox(this, services::restartNoticeText());
    if (!services::writeRestartFlag()) {
        services::takeRestartFlag();  // a stale flag of ours: the one written now replaces it
        (void)services::writeRestartFlag();
    }
    // Set before close(), which runs closeEvent at once, so the request is already visible there.
    m_restartRequested = true;
    close();
}

// The main window's "Настройка": the settings window and what follows its OK.
#include "dialogs/settingswindow.h"
#include "mainwindow/mainwindow.h"

#include <QAction>
#include <QComboBox>

void MainWindow::setupSettings()
{
    connect(m_actions.settings, &QAction::triggered, this, &MainWindow::openSettings);
    // Usable once a database is open (the window stays hidden until then).
    connect(this, &MainWindow::startupFinished, this, [this] { m_actions.settings->setEnabled(databaseOpen()); });
}

bool MainWindow::openSettings()
{
    if (!databaseOpen() || operationRunning())
        return false;
    SettingsWindow window(*m_db, m_settings.local(), m_dataDir, this);
    window.load(m_settings.db(), m_settings.local().readSalesSupported());
    if (window.exec() != QDialog::Accepted)
        return false;
    LoadSettings();
    // The register box again (the first entry when the stored one is gone) and the register-change handling.
    afterDirectoryChange();
    OpenScanner(true);
    restartIfDatabaseChanged();
    return true;
}

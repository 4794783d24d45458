// The main window's "Справочники": the register directory and the product-base directory.

#include "db/store/tdbhelper.h"
#include "dialogs/kktlistwindow.h"
#include "dialogs/prodbasewindows.h"
#include "mainwindow/mainwindow.h"

#include <QComboBox>

void MainWindow::openKktDirectory()
{
    if (!databaseOpen())
        return;
    KktListWindow directory(*m_db, m_settings.local(), this);
    directory.exec();
    if (directory.ChangeFlag)
        afterDirectoryChange();
}

void MainWindow::openProdBaseDirectory()
{
    if (!databaseOpen())
        return;
    ProdBaseListWindow directory(*m_db, m_settings.local(), this);
    directory.exec();
    if (directory.ChangeFlag)
        afterDirectoryChange();
}

// The register box is filled again at the stored register (the first one when that is gone), and the window
// follows the register as after a change of the box.
void MainWindow::afterDirectoryChange()
{
    RefreshKktList(m_settings.db().common.selectedKktId);
    if (SelectKktCombo->currentIndex() < 0 && SelectKktCombo->count() > 0)
        SelectKktCombo->setCurrentIndex(0);
    onRegisterChanged();
}

// The main window's database: the first opening at start-up, the database menu and the switch to another file.
#include "mainwindow/mainwindow.h"
#include "print/printarea.h"

#include "products/producttable.h"

#include "mainwindow/backuprestore.h"

#include "db/files/backupopen.h"
#include "db/files/datadir.h"
#include "db/files/dbfiles.h"
#include "db/firebird/dbpath.h"
#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/serverdatabasewindow.h"
#include "dialogs/splashwindow.h"
#include "services/mainwindow/instanceguard.h"
#include "services/mainwindow/shellrules.h"
#include "services/settings/appmessagestyle.h"
#include "services/settings/localsettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QTableView>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Qt keeps override cursors on a stack, so the destructor takes off exactly the one the
// constructor put on, also on an early return. The callers open a block of its own around it,
// which brings the normal cursor back before an error box appears.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QFileDialog* databaseDialog(QWidget* parent, const QString& title, const QString& folder, const QString& file,
                            QFileDialog::AcceptMode mode)
{
    // A folder that is gone (a database on a removed disk) gives way to the user's home folder.
    auto* dialog = new QFileDialog(parent, title, QFileInfo(folder).isDir() ? folder : QDir::homePath());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    // Opening accepts only a file that is there; saving takes a name that need not exist yet.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setNameFilter(mode == QFileDialog::AcceptOpen ? services::databaseOpenFileFilter()
                                                          : services::databaseFileFilter());
    dialog->setAccessibleName(title);
    if (mode == QFileDialog::AcceptSave) {
        // A name typed without an extension gets this one: "shop" comes back as "shop.fdb".
        dialog->setDefaultSuffix(u"fdb"_s);
        dialog->setOption(QFileDialog::DontConfirmOverwrite);  // the program asks itself
    }
    if (!file.isEmpty())
        dialog->selectFile(file);
    return dialog;
}

// Takes over the dialog and deletes it, so the caller must not touch the pointer afterwards. An
// empty result means the user cancelled; the callers rely on that instead of a separate flag.
QString runDialog(QFileDialog* dialog)
{
    QString chosen;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    delete dialog;
    return chosen;
}

}  // namespace

void MainWindow::applyStoredGeometry()
{
    // Without a screen to ask, 1024 x 768 stands in, so the bounds can still be worked out.
    const QSize screenSize = screen() ? screen()->geometry().size() : QSize(1024, 768);
    const services::WindowBounds bounds = services::mainWindowBounds(m_settings.local(), screenSize);
    // Width and height are raised separately: a stored 300 x 900 with a minimum of 640 x 480
    // becomes 640 x 900.
    resize(QSize(bounds.width, bounds.height).expandedTo(minimumSize()));
    move(bounds.left, bounds.top);
    // Taken before the window is maximised, so this is the rectangle of the normal state and not
    // that of the full screen.
    m_normalBounds = QRect(pos(), size());
    if (bounds.maximized())
        setWindowState(Qt::WindowMaximized);
}

// Tries to open a database until one opens or the user gives up. Both ways out emit
// startupFinished: endProgram with false, the last line here with true, when the window is shown
// and its lists are filled.
void MainWindow::firstIdle()
{
    applyStoredGeometry();
    const bool sales = m_settings.local().readSalesSupported();
    m_actions.salesJournal->setVisible(sales);
    m_actions.readSales->setVisible(sales);

    // The connection object and its login must exist before the loop, because OpenDatabaseFile
    // uses m_db without checking it.
    m_db = std::make_unique<TDBHelper>();
    m_db->setUser(m_settings.local().databaseUser());
    m_db->setPassword(m_settings.local().databasePassword());
    m_databasePath = m_settings.local().databasePath();
    for (;;) {
        Result<> opened;
        {
            WaitCursor wait;
            opened = OpenDatabaseFile(m_databasePath);
        }
        if (opened)
            break;
        showErrorBox(this, opened.error(), windowTitle());
        if (!askYesNo(this, services::anotherDatabaseQuestion(), windowTitle())) {
            endProgram();
            return;
        }
        const QString chosen = chooseAnotherDatabase(m_databasePath);
        if (chosen.isEmpty()) {
            endProgram();
            return;
        }
        // A path tried here is put into the local settings by afterDatabaseOpened, that is, after
        // it has opened.
        m_databasePath = chosen;
    }
    afterDatabaseOpened();
    // The splash goes before the window is shown. m_splash is a QPointer, so it turns null once
    // deleteLater has done its work, and later openings skip the splash code.
    if (m_splash) {
        m_splash->holdForMinimumTime();
        m_splash->close();
        m_splash->deleteLater();
    }
    show();
    m_table->setFocus();
    showOpenNotice();
    runRegisterChecks();
    OpenScanner(true);
    Q_EMIT startupFinished(true);
}

// Ends a start or a switch that has no database left to work with. m_closing is set ahead of
// close(), which runs closeEvent at once. The quit is queued with a zero timer, so the calling
// function returns first; it is needed because closing a window that was never shown does not by
// itself end the event loop.
void MainWindow::endProgram()
{
    if (m_splash) {
        m_splash->close();
        m_splash->deleteLater();
    }
    m_closing = true;
    Q_EMIT startupFinished(false);
    close();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// Drops the current connection before trying the new path, so a failure does not leave the earlier
// database open: the caller has to open something else or end the program. The function called
// below has the same name as this method and needs its namespace written out, or the method would
// hide it.
Result<> MainWindow::OpenDatabaseFile(const QString& path)
{
    if (m_db->isConnected())
        m_db->disconnect();
    const vestrola::db::OpenDatabaseResult r = vestrola::db::OpenDatabaseFile(*m_db, path, m_dataDir, [this] {
        if (m_splash && m_splash->isVisible()) {
            m_splash->showStatus(u"Обновление базы ..."_s);
            // The opening keeps the event loop waiting; without this call the splash would not
            // repaint with the new status.
            QApplication::processEvents();
        }
    });
    if (m_splash)
        m_splash->clearStatus();
    // Kept for showOpenNotice, because the window may still be hidden now. A failed attempt also
    // wipes the notice of an earlier one.
    m_openNotice = r.ok ? r.notice : QString();
    if (!r.ok)
        return Failure(r.errorText);
    return {};
}

void MainWindow::showOpenNotice()
{
    if (!m_openNotice.isEmpty())
        showNoticeBox(this, m_openNotice, windowTitle());
    m_openNotice.clear();
}

// Common last part of firstIdle and SwitchDatabase. The order matters: path and login are stored,
// the settings are loaded, the register box is filled at the register they name, and the product
// list then follows the register that was really selected.
void MainWindow::afterDatabaseOpened()
{
    if (m_printArea)
        m_printArea->databaseChanged();
    m_settings.local().setDatabasePath(m_databasePath);
    // The login the database opened with is the one kept from now on.
    Result<> kept = services::storeDatabaseLogin(m_settings.local(), {m_db->user(), m_db->password()});
    // The file is saved only when the login could be stored. A failure of either step is reported,
    // but the database stays open and the work goes on.
    if (kept)
        kept = m_settings.saveLocal();
    if (!kept)
        showErrorBox(this, kept.error());
    LoadSettings();
    m_products->restoreLayout();
    const int kktID = m_settings.db().common.selectedKktId;
    RefreshKktList(kktID);
    const std::optional<TQuarKKT> kkt = SelectedKkt();
    // Without a selected register the list is asked for base -1.
    RefreshProdList(kkt ? kkt->BaseID : -1);
}

void MainWindow::runRegisterChecks()
{
    if (SelectKktCombo->count() == 0) {
        if (ShowAppMessage(nullptr, services::registerSetupQuestion(), u"Информация"_s,
                           services::MbYesNo | services::MbIconQuestion) == services::MrYes)
            openKktDirectory();
    }
    // Read after the question above, since the register directory may have added or changed
    // registers in the meantime.
    const std::optional<TQuarKKT> kkt = SelectedKkt();
    if (kkt && baseVersionMissing(*kkt))
        showInfoBox(this, services::baseVersionMissingText());
}

// The callers open whatever path comes back. Empty means there is nothing to open.
QString MainWindow::chooseDatabaseToOpen(const QString& title, const QString& folder)
{
    const QString chosen = runDialog(databaseDialog(this, title, folder, {}, QFileDialog::AcceptOpen));
    // A backup is restored into a new file, which is then opened.
    if (vestrola::db::isBackupFilePath(chosen))
        return restoreBackupForOpening(this, chosen, m_settings.local().databasePassword());
    return chosen;
}

QString MainWindow::askServerDatabase(const QString& path)
{
    ServerDatabaseWindow window(m_settings.local(), path, this);
    if (window.exec() != QDialog::Accepted)
        return QString();
    // The login goes to the connection object alone; the local settings receive it in
    // afterDatabaseOpened. Whoever may need the old login must copy it before calling.
    m_db->setUser(window.entry().login.user);
    m_db->setPassword(window.entry().login.password);
    return window.entry().path;
}

QString MainWindow::chooseAnotherDatabase(const QString& failed)
{
    // A local file is chosen again starting in the folder of the failed one: for /data/shop.fdb
    // the dialog opens at /data.
    if (!vestrola::db::isRemoteDatabasePath(failed))
        return chooseDatabaseToOpen(u"Выбор файла базы данных"_s, QFileInfo(failed).path());
    return askServerDatabase(failed);
}

void MainWindow::openServerDatabase()
{
    // Copied before the server window, which overwrites the login on acceptance. SwitchDatabase
    // could otherwise only fall back to the new login.
    const services::DatabaseLogin previous{m_db->user(), m_db->password()};
    const QString path =
        askServerDatabase(vestrola::db::isRemoteDatabasePath(m_databasePath) ? m_databasePath : QString());
    if (!path.isEmpty())
        SwitchDatabase(path, &previous);
}

// With A open and B failing, the user may name another database. On declining, the loop runs once
// more with A and its earlier login; if A fails too and the user declines again, the program ends.
void MainWindow::SwitchDatabase(const QString& requested, const services::DatabaseLogin* loginBefore)
{
    const QString previous = m_databasePath;
    const services::DatabaseLogin previousLogin =
        loginBefore ? *loginBefore : services::DatabaseLogin{m_db->user(), m_db->password()};
    QString path = requested;
    // Done while the old connection still stands; afterDatabaseOpened loads the settings again.
    m_settings.forgetDb();
    for (;;) {
        Result<> opened;
        {
            WaitCursor wait;
            opened = OpenDatabaseFile(path);
        }
        if (opened)
            break;
        showErrorBox(this, opened.error(), windowTitle());
        QString chosen;
        if (askYesNo(this, services::anotherDatabaseQuestion(), windowTitle()))
            chosen = chooseAnotherDatabase(path);
        if (chosen.isEmpty()) {
            // This also holds at the first failure when the requested path is the current one, as
            // after a failed copy in onDatabaseMenu.
            if (path == previous) {
                endProgram();  // not even the previous file opens again
                return;
            }
            path = previous;
            m_db->setUser(previousLogin.user);
            m_db->setPassword(previousLogin.password);
        } else {
            path = chosen;
        }
    }
    // Changed only after success, so until here the member still names the database that was open
    // before.
    m_databasePath = path;
    afterDatabaseOpened();
    showOpenNotice();
    runRegisterChecks();
    OpenScanner(true);
}

void MainWindow::onDatabaseMenu(QAction* action)
{
    const QString folder = QFileInfo(m_databasePath).path();
    if (action == m_actions.newDatabase) {
        const QString file =
            runDialog(databaseDialog(this, u"Создать новую базу данных"_s, folder, {}, QFileDialog::AcceptSave));
        if (file.isEmpty())
            return;
        // The check returns the text of the objection, or nothing when the name can be used.
        if (const std::optional<QString> error = services::checkNewDatabaseTarget(file)) {
            showErrorBox(this, *error);
            return;
        }
        SwitchDatabase(file);
    } else if (action == m_actions.openDatabase) {
        const QString file = chooseDatabaseToOpen(u"Открыть базу данных"_s, folder);
        if (file.isEmpty())
            return;
        if (const std::optional<QString> error = services::checkOpenDatabaseTarget(file)) {
            showErrorBox(this, *error);
            return;
        }
        SwitchDatabase(file);
    } else if (action == m_actions.openServerDatabase) {
        openServerDatabase();
    } else if (action == m_actions.saveDatabaseAs) {
        // Asked before the dialog, so the user does not pick a name for a copy that is refused
        // anyway.
        if (const std::optional<QString> refusal = vestrola::db::checkSaveAsSource(m_databasePath)) {
            showErrorBox(this, *refusal);
            return;
        }
        const QString file = runDialog(databaseDialog(this, u"Сохранить базу данных как ..."_s, folder,
                                                      QFileInfo(m_databasePath).fileName(), QFileDialog::AcceptSave));
        if (file.isEmpty())
            return;
        // Links and other spellings of the open file are the open file: it is never copied onto itself. An older
        // file of the chosen name is replaced only by the complete copy.
        const vestrola::db::SaveAsTarget found = vestrola::db::checkSaveAsTarget(m_databasePath, file);
        if (found == vestrola::db::SaveAsTarget::OpenFile) {
            showErrorBox(this, vestrola::db::saveAsOpenFileMessage());
            return;
        }
        // The dialog's own overwrite question is switched off in databaseDialog, so this is the
        // place where the user agrees to replace a file.
        if (found == vestrola::db::SaveAsTarget::Exists && !askYesNo(this, vestrola::db::saveAsReplaceQuestion()))
            return;
        m_settings.forgetDb();
        Result<> copied;
        {
            WaitCursor wait;
            copied = services::copyOpenDatabase(*m_db, file);
        }
        if (!copied) {
            // The copy failed but the connection survived: the settings given up above are loaded
            // again and the work goes on with the same database.
            if (m_db->isConnected()) {
                (void)m_settings.loadDb(*m_db);
                showErrorBox(this, copied.error());
            } else {
                showErrorBox(this, copied.error());
                // The connection was lost during the copy, so the same file is opened anew.
                SwitchDatabase(m_databasePath);
            }
            return;
        }
        // After a successful copy the window works on the copy, no longer on the source.
        SwitchDatabase(file);
    }
}

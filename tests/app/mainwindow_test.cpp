/*
 * Runs the main window through start-up, its menus, closing and restart, on files in a temporary
 * data folder. A test prepares the folder and, where needed, the settings file, then builds the
 * window and calls runFirstIdle(), which starts it and answers the modal windows that come up, one
 * scripted step per window in order. After that the test compares what the windows said, the state
 * of the main window and what is left on disk. A database made in advance is created in an inner
 * block, so that its helper is gone before the main window is built.
 */
#include "apptest.h"
#include "modalscript.h"

#include "db/files/datadir.h"
#include "db/files/dbfiles.h"
#include "db/store/tdbhelper.h"
#include "dialogs/appmessagebox.h"
#include "mainwindow/mainwindow.h"
#include "resultmessage.h"
#include "services/mainwindow/instanceguard.h"
#include "services/mainwindow/shellrules.h"
#include "services/settings/localsettings.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// The path ends with a slash because a file name is appended to it directly, as in dataDir +
// "Vestrola.fdb".
QString freshDataDir(QTemporaryDir& dir)
{
    return dir.path() + u'/';
}

// Points the settings file at a database before the window exists. The stored settings are loaded
// first, so that the path is changed on top of them.
void writeDatabaseSetting(const QString& dataDir, const QString& path)
{
    services::LocalSettings ini(dataDir);
    ini.load();
    ini.setDatabasePath(path);
    QVERIFY(ini.save());
}

// Reads the settings anew from the folder, so a test sees what was really written rather than what
// the window holds in memory.
services::LocalSettings readSettings(const QString& dataDir)
{
    services::LocalSettings ini(dataDir);
    ini.load();
    return ini;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileThatCannotBeOpened_declined()
    {
        QTemporaryDir dir;
        const QString dataDir = freshDataDir(dir);
        const QString broken = dir.filePath(u"broken.fdb"_s);
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 8192 bytes of one letter: the file exists but is no database, which leads to the "cannot
        // open" message and not to the creation of a new file.
        f.write(QByteArray(8192, 'x'));
        f.close();
        writeDatabaseSetting(dataDir, broken);

        MainWindow window(dataDir);
        // OK closes the error message and "Нет" declines to choose another database. Start-up then
        // ends with false and the window stays hidden.
        const Started s = runFirstIdle(window, {ModalScript::press(u"OK"_s), ModalScript::press(u"Нет"_s)});
        QVERIFY(s.scriptDone);
        QVERIFY(!s.opened);
        QVERIFY(!window.isVisible());
        QCOMPARE(s.seen.size(), 2);
        QCOMPARE(s.seen[0].title, services::appTitle());
        QVERIFY2(s.seen[0].text.startsWith(u"Не удается открыть базу данных программы.\n\n"_s + broken),
                 qPrintable(s.seen[0].text));
        QCOMPARE(s.seen[1].title, services::appTitle());
        QCOMPARE(s.seen[1].text, services::anotherDatabaseQuestion());
        // Nothing was written over the file, and the setting still names it.
        QCOMPARE(QFileInfo(broken).size(), 8192);
        QCOMPARE(readSettings(dataDir).databasePath(), broken);
    }

    // "Да" to the start-up register question opens the register directory; a register added there is selected.
    void registerQuestionOpensTheDirectory()
    {
        QTemporaryDir dir;
        const QString dataDir = freshDataDir(dir);
        const QString good = dir.filePath(u"fresh.fdb"_s);
        {
            TDBHelper db;
            QVERIFY_RESULT(db.CreateDatabase(good));
        }
        writeDatabaseSetting(dataDir, good);
        MainWindow window(dataDir);
        // The second step is a function of its own: it checks the title and then queues reject(),
        // so that the step has returned before the directory closes.
        const Started s = runFirstIdle(
            window, {ModalScript::press(u"Да"_s), [](QWidget* directory) {
                         QCOMPARE(directory->windowTitle(), u"Справочники - Кассы"_s);
                         QTimer::singleShot(0, directory, [directory] { static_cast<QDialog*>(directory)->reject(); });
                     }});
        QVERIFY(s.scriptDone);
        QVERIFY(s.opened);
        QCOMPARE(s.seen.size(), 2);
        QCOMPARE(s.seen[1].title, u"Справочники - Кассы"_s);
    }

    // A file whose products repeat a code opens all the same; what repeats is told in a box that does not wait,
    // after the window has shown.
    void repeatedCodesAreToldWithoutWaiting()
    {
        QTemporaryDir dir;
        const QString dataDir = freshDataDir(dir);
        const QString file = dir.filePath(u"repeats.fdb"_s);
        {
            TDBHelper db;
            QVERIFY_RESULT(db.CreateDatabase(file));
            QVERIFY_RESULT(db.DBConnect(file));
            // The unique index would refuse the second product; without it both can be stored with
            // code 7.
            db.connection().executeDdl(u"DROP INDEX PRODUCTS_CODE_UNQ"_s);  // as in an older file
            TProdBase base{0, u"Бакалея"_s, u"0.6.1"_s};
            QVERIFY(db.InsertProdBase(&base));
            for (const QString& name : {u"Соль"_s, u"Сахар"_s}) {
                TProduct p;
                p.BaseID = base.ID;
                p.Code = 7;
                p.Name = name;
                QVERIFY_RESULT(db.InsertProduct(&p));
            }
        }
        writeDatabaseSetting(dataDir, file);
        MainWindow window(dataDir);
        // Only the register question is scripted. ModalScript looks at modal windows alone, so the
        // notice uses up no step.
        const Started s = runFirstIdle(window, {ModalScript::press(u"Нет"_s)});
        QVERIFY(s.opened);
        QVERIFY(s.scriptDone);
        // The notice is picked from the children of the window: a visible message box with the
        // application title as its accessible name.
        QMessageBox* notice = nullptr;
        for (QMessageBox* box : window.findChildren<QMessageBox*>())
            if (box->isVisible() && box->accessibleName() == services::appTitle())
                notice = box;
        QVERIFY(notice);
        QVERIFY(!notice->isModal());
        QVERIFY2(notice->text().contains(u"код 7"_s), qPrintable(notice->text()));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        notice->close();
    }

    void fileThatCannotBeOpened_anotherChosen()
    {
        QTemporaryDir dir;
        const QString dataDir = freshDataDir(dir);
        writeDatabaseSetting(dataDir, dir.filePath(u"no-folder/deeper/x.fdb"_s));  // cannot be created
        {
            services::LocalSettings ini = readSettings(dataDir);
            ini.setReadSalesSupported(true);
            QVERIFY(ini.save());
        }
        const QString good = dir.filePath(u"good.fdb"_s);
        {
            TDBHelper db;
            QVERIFY_RESULT(db.CreateDatabase(good));
        }

        MainWindow window(dataDir);
        // Four windows in order: the creation error, the offer of another database, the file
        // dialog, and the register question for the newly created database.
        const Started s = runFirstIdle(window, {ModalScript::press(u"OK"_s), ModalScript::press(u"Да"_s),
                                                ModalScript::chooseFile(good), ModalScript::press(u"Нет"_s)});
        QVERIFY(s.scriptDone);
        QVERIFY(s.opened);
        QVERIFY(window.isVisible());
        QCOMPARE(s.seen.size(), 4);
        // The file is missing here, so the text speaks of creating a database, where the damaged
        // file above gave a message about opening.
        QVERIFY2(s.seen[0].text.startsWith(u"Не удается создать базу данных программы\n\n"_s),
                 qPrintable(s.seen[0].text));
        QCOMPARE(s.seen[2].title, u"Выбор файла базы данных"_s);
        QCOMPARE(s.seen[3].title, u"Информация"_s);
        // The service text may hold \r\n while the label shows plain \n, so the line ends are made
        // equal before comparing.
        QCOMPARE(s.seen[3].text.trimmed(), services::registerSetupQuestion().replace(u"\r\n"_s, u"\n"_s));
        QCOMPARE(window.databasePath(), good);
        QVERIFY(window.databaseOpen());

        // The status bar, the tool bar and the window are named for screen readers.
        QCOMPARE(window.windowTitle(), services::appTitle());
        QStringList panels;
        for (QLabel* l : window.statusBar()->findChildren<QLabel*>())
            panels << l->accessibleName();
        QVERIFY2(panels.contains(u"Сканер ШК: отключен"_s), qPrintable(panels.join(u", "_s)));
        // Hidden buttons are skipped: a QToolBar has an overflow button of its own, which is
        // hidden while everything fits.
        for (QToolButton* b : window.findChild<QToolBar*>()->findChildren<QToolButton*>())
            if (b->isVisible())
                QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->toolTip()));
        QStringList menus;
        for (QAction* a : window.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList{u"Файл"_s, u"Товары"_s, u"Операции"_s, u"Справочники"_s, u"Справка"_s}));
        // "ReadSalesSupported" shows the sales journal items (hidden otherwise).
        QStringList salesItems;
        for (QAction* menu : window.menuBar()->actions())
            for (QAction* a : menu->menu()->actions())
                if (a->isVisible() && a->text().contains(u"журнал продаж"_s, Qt::CaseInsensitive))
                    salesItems << a->text();
        QCOMPARE(salesItems, (QStringList{u"Прочитать журнал продаж из ККТ"_s, u"Журнал продаж"_s}));

        // Closing keeps the window state and the database in Vestrola.ini; a running operation refuses it.
        window.setOperationRunning(true);
        QVERIFY(!window.close());
        window.setOperationRunning(false);
        QVERIFY(window.close());
        const services::LocalSettings ini = readSettings(dataDir);
        QCOMPARE(ini.databasePath(), good);
        QVERIFY(ini.valueExists(u"MainForm"_s, u"WindowState"_s));
        QVERIFY(ini.readInteger(u"MainForm"_s, u"Width"_s, 0) >= 800);
    }

    void databaseMenuChecksAndSaveAs()
    {
        QTemporaryDir dir;
        const QString dataDir = freshDataDir(dir);
        // No settings were written, so the window falls back to Vestrola.fdb in the data folder
        // and creates it; the register question is the one window to answer.
        MainWindow window(dataDir);
        const Started s = runFirstIdle(window, {ModalScript::press(u"Нет"_s)});
        QVERIFY(s.opened);
        const QString first = dataDir + u"Vestrola.fdb"_s;
        QCOMPARE(window.databasePath(), first);
        QVERIFY(QFileInfo::exists(first));

        QAction* saveAs = nullptr;
        QAction* create = nullptr;
        // Both actions are found by their captions in the first menu, so renaming either one makes
        // the check below fail.
        for (QAction* a : window.menuBar()->actions().first()->menu()->actions()) {
            if (a->text() == u"Сохранить базу данных как ..."_s)
                saveAs = a;
            if (a->text() == u"Новая база данных"_s)
                create = a;
        }
        QVERIFY(saveAs && create);

        // "New" on an existing name changes nothing.
        {
            // finished() is checked without waiting, which relies on trigger() returning only
            // after both modal windows have been answered.
            ModalScript script({ModalScript::chooseFile(first), ModalScript::press(u"OK"_s)});
            create->trigger();
            QVERIFY(script.finished());
            QCOMPARE(script.seen().last().text, u"Файл уже существует. Укажите другое имя файла."_s);
            QCOMPARE(window.databasePath(), first);
        }
        // "Save as" onto the open file itself: refused, nothing changes.
        {
            ModalScript script({ModalScript::chooseFile(first), ModalScript::press(u"OK"_s)});
            saveAs->trigger();
            QVERIFY(script.finished());
            QCOMPARE(script.seen().last().text, vestrola::db::saveAsOpenFileMessage().replace(u"\r\n"_s, u"\n"_s));
            QCOMPARE(window.databasePath(), first);
            QVERIFY(window.databaseOpen());
        }
        // "Save as" over an existing file: asked, replaced, and the copy becomes the open database.
        const QString copy = dir.filePath(u"copy.fdb"_s);
        // A three-byte file already has the chosen name. The size check further down, more than 3
        // bytes, tells that it was replaced.
        QFile old(copy);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        {
            ModalScript script(
                {ModalScript::chooseFile(copy), ModalScript::press(u"Да"_s), ModalScript::press(u"Нет"_s)});
            saveAs->trigger();
            QVERIFY(script.finished());
            QCOMPARE(script.seen()[1].text, vestrola::db::saveAsReplaceQuestion().replace(u"\r\n"_s, u"\n"_s));
        }
        QCOMPARE(window.databasePath(), copy);
        QVERIFY(window.databaseOpen());
        QVERIFY(QFileInfo(copy).size() > 3);
        QVERIFY(window.close());
        QCOMPARE(readSettings(dataDir).databasePath(), copy);
    }

    void databaseChangedInSettingsRestarts()
    {
        QTemporaryDir dir;
        const QString dataDir = freshDataDir(dir);
        MainWindow window(dataDir);
        QVERIFY(runFirstIdle(window, {ModalScript::press(u"Нет"_s)}).opened);
        // The flag path comes from the program and not from the temporary folder of the test, so a
        // file left by an earlier run is removed first; otherwise the check for it below could
        // pass by mistake.
        const QString flag = services::restartFlagPath();
        QFile::remove(flag);

        window.restartIfDatabaseChanged();  // the same file: nothing happens
        QVERIFY(!window.restartRequested());
        QVERIFY(window.isVisible());

        // The new path is set in the settings object the window itself holds. The test does not
        // create other.fdb, so the notice and the restart request do not need the file to exist.
        window.localSettings().setDatabasePath(dir.filePath(u"other.fdb"_s));  // as the settings window does
        ModalScript script({ModalScript::press(u"OK"_s)});
        window.restartIfDatabaseChanged();
        QVERIFY(script.finished());
        QCOMPARE(script.seen().first().text, services::restartNoticeText().replace(u"\r\n"_s, u"\n"_s));
        QVERIFY(window.restartRequested());
        QVERIFY(!window.isVisible());
        QVERIFY(QFileInfo(flag).isFile());
        QVERIFY(services::takeRestartFlag(flag));
    }
};

VESTROLA_QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"

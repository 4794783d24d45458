// The desktop program on a database of the private test Firebird server: it creates and opens it as the
// settings name it, and two copies of the program (two data folders) see each other's changes after a refresh.
#include "apptest.h"
#include "modalscript.h"

#include "db/firebird/dbpath.h"
#include "db/store/tdbhelper.h"
#include "mainwindow/mainwindow.h"
#include "products/producttable.h"
#include "products/producttablemodel.h"
#include "resultmessage.h"
#include "services/settings/localsettings.h"
#include "support/fbtestserver.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A data folder whose settings name the server's database and keep its login.
void writeSettings(const QString& dataDir, const QString& database, const vestrola::test::FbTestServer& server)
{
    services::LocalSettings ini(dataDir);
    ini.load();
    ini.setDatabasePath(database);
    ini.setDatabaseUser(server.user);
    QString error;
    QVERIFY2(keepMessage(ini.setDatabasePassword(server.password), error), qPrintable(error));
    QVERIFY2(keepMessage(ini.save(), error), qPrintable(error));
}

// The first idle; the register question of an empty database is answered "Нет".
bool startWindow(MainWindow& window)
{
    return runFirstIdle(window, {ModalScript::press(u"Нет"_s)}, 60000).opened;
}

// The field of a window by its accessible name (its label's text).
QLineEdit* field(QWidget* window, const QString& name)
{
    for (QLineEdit* e : window->findChildren<QLineEdit*>())
        if (e->accessibleName() == name)
            return e;
    return nullptr;
}

// The server window's step: the path it shows is noted, the given fields typed, then OK.
ModalScript::Step fillServerWindow(QString* shownPath, const QString& path, const QString& password)
{
    return [=](QWidget* window) {
        QLineEdit* pathField = field(window, u"База данных"_s);
        QLineEdit* passwordField = field(window, u"Пароль"_s);
        if (!pathField || !passwordField || !field(window, u"Пользователь"_s)) {
            qWarning("not the server window: %s", qPrintable(window->windowTitle()));
            return;
        }
        *shownPath = pathField->text();
        if (!path.isEmpty()) {
            pathField->clear();
            QTest::keyClicks(pathField, path);
        }
        passwordField->clear();
        QTest::keyClicks(passwordField, password);
        ModalScript::press(u"OK"_s)(window);
    };
}

QStringList names(const ProductTableModel& model)
{
    QStringList list;
    for (int r = 0; r < model.rowCount(); ++r)
        list.append(model.row(r).Name);
    return list;
}

}  // namespace

class RemoteDatabaseTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QString why;
        if (!vestrola::test::fbTestServer(&m_server, &why))
            QSKIP(qPrintable(why));
        m_folder = vestrola::test::fbTestServerFolder(m_server);
        QVERIFY(!m_folder.isEmpty());
    }

    void twoCopiesSeeEachOthersChanges()
    {
        const QString database = m_server.databasePath(m_folder + u"/shop.fdb"_s);
        QTemporaryDir first;
        QTemporaryDir second;
        writeSettings(first.path() + u'/', database, m_server);
        writeSettings(second.path() + u'/', database, m_server);

        // The first copy finds no database on the server and creates it there.
        MainWindow a(first.path() + u'/');
        QVERIFY(startWindow(a));
        QCOMPARE(a.databasePath(), database);
        QVERIFY(QFileInfo::exists(m_server.serverFilePath(m_folder + u"/shop.fdb"_s)));
        MainWindow b(second.path() + u'/');
        QVERIFY(startWindow(b));
        QCOMPARE(b.databasePath(), database);

        TProdBase base;
        base.Name = u"Магазин"_s;
        QVERIFY_RESULT(a.database()->InsertProdBase(&base));
        QVERIFY(a.products()->RefreshProdList(base.ID));
        QVERIFY(b.products()->RefreshProdList(base.ID));
        QCOMPARE(b.products()->model()->rowCount(), 0);

        // A product added by the first copy shows in the second after its refresh.
        TProduct milk;
        milk.BaseID = base.ID;
        milk.Code = 1;
        milk.Name = u"Молоко"_s;
        QVERIFY_RESULT(a.database()->InsertProduct(&milk));
        QVERIFY(b.products()->reloadKeepingPosition());
        QCOMPARE(names(*b.products()->model()), QStringList{u"Молоко"_s});

        // And the other way round: a change by the second copy shows in the first.
        TProduct renamed = milk;
        renamed.Name = u"Молоко 1л"_s;
        QVERIFY_RESULT(b.database()->UpdateProduct(&renamed));
        TProduct bread;
        bread.BaseID = base.ID;
        bread.Code = 2;
        bread.Name = u"Хлеб"_s;
        QVERIFY_RESULT(b.database()->InsertProduct(&bread));
        QVERIFY(a.products()->reloadKeepingPosition());
        QCOMPARE(names(*a.products()->model()), (QStringList{u"Молоко 1л"_s, u"Хлеб"_s}));
    }

    // A wrong password: the message names the server; the program offers another database.
    void wrongPasswordNamesTheServer()
    {
        const QString database = m_server.databasePath(m_folder + u"/locked.fdb"_s);
        QTemporaryDir dir;
        const QString dataDir = dataDirWithWrongPassword(dir, database);

        MainWindow window(dataDir);
        const Started s = runFirstIdle(window, {ModalScript::press(u"OK"_s), ModalScript::press(u"Нет"_s)}, 60000);
        QVERIFY(s.scriptDone);
        QVERIFY(!s.opened);
        const QString text = s.seen.first().text;
        const QString server = u"%1/%2"_s.arg(m_server.host).arg(m_server.port);
        QVERIFY2(text.contains(u"Сервер Firebird %1 не принял"_s.arg(server)), qPrintable(text));
        QVERIFY2(!text.contains(wrongPassword), "the password is never shown");
        QVERIFY(!QFileInfo::exists(m_server.serverFilePath(m_folder + u"/locked.fdb"_s)));
    }

    // After a refused password the server window offers the path again; the password typed there opens the
    // database and is kept, out of plain text.
    void refusedPasswordIsTypedAgain()
    {
        const QString database = m_server.databasePath(m_folder + u"/retyped.fdb"_s);
        QTemporaryDir dir;
        const QString dataDir = dataDirWithWrongPassword(dir, database);

        MainWindow window(dataDir);
        QString shownPath;
        const Started s =
            runFirstIdle(window,
                         {ModalScript::press(u"OK"_s), ModalScript::press(u"Да"_s),
                          fillServerWindow(&shownPath, {}, m_server.password), ModalScript::press(u"Нет"_s)},
                         60000);
        QVERIFY(s.scriptDone);
        QVERIFY(s.opened);
        QCOMPARE(shownPath, database);
        QCOMPARE(window.databasePath(), database);
        QCOMPARE(s.seen.at(2).title, u"База данных на сервере"_s);

        services::LocalSettings kept(dataDir);
        QVERIFY(kept.load());
        QCOMPARE(kept.databasePassword(), m_server.password);
        QFile ini(kept.filePath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().contains(m_server.password.toUtf8()));
    }

    // "Открыть базу данных на сервере" from a local file: a path that names no server is refused in the window;
    // the server's database then opens.
    void serverDatabaseFromTheMenu()
    {
        QTemporaryDir dir;
        const QString dataDir = dir.path() + u'/';
        {
            services::LocalSettings ini(dataDir);
            ini.load();
            ini.setDatabasePath(dir.filePath(u"local.fdb"_s));
            QVERIFY(ini.save());
        }
        MainWindow window(dataDir);
        QVERIFY(startWindow(window));
        const QString database = m_server.databasePath(m_folder + u"/menu.fdb"_s);
        QString shownPath;
        QString ignored;
        // The refusal's OK leads back to the server window, which the script then answers once more.
        const ModalScript::Step backToWindow = [](QWidget* box) {
            if (QWidget* owner = box->parentWidget())
                owner->window()->setProperty("modalScriptSeen", false);
            ModalScript::press(u"OK"_s)(box);
        };
        ModalScript script({fillServerWindow(&shownPath, dir.filePath(u"other.fdb"_s), m_server.password), backToWindow,
                            fillServerWindow(&ignored, database, m_server.password), ModalScript::press(u"Нет"_s)});
        window.actions().openServerDatabase->trigger();
        QVERIFY(script.finished());
        QCOMPARE(shownPath, QString());  // a local file is not offered as a server's database
        QVERIFY2(script.seen().at(1).text.contains(u"сервер[/порт]:путь"_s), qPrintable(script.seen().at(1).text));
        QCOMPARE(window.databasePath(), database);
        QVERIFY(window.database()->isConnected());
    }

private:
    static constexpr char16_t wrongPassword[] = u"not-the-password";

    // A data folder whose settings name `database` with the server's user and a password it refuses.
    QString dataDirWithWrongPassword(const QTemporaryDir& dir, const QString& database) const
    {
        const QString dataDir = dir.path() + u'/';
        vestrola::test::FbTestServer wrong = m_server;
        wrong.password = QString::fromUtf16(wrongPassword);
        writeSettings(dataDir, database, wrong);
        return dataDir;
    }

    vestrola::test::FbTestServer m_server;
    QString m_folder;
};

VESTROLA_QTEST_MAIN(RemoteDatabaseTest)
#include "remotedatabase_test.moc"

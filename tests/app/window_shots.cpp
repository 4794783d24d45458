// Pictures of the program's windows at their default sizes, for a person to look at: window_shots <folder>
#include "db/tdbhelper.h"
#include "dialogs/aboutwindow.h"
#include "dialogs/appmessagebox.h"
#include "dialogs/kktcardwindow.h"
#include "dialogs/kktlistwindow.h"
#include "dialogs/prodbasewindows.h"
#include "dialogs/progresswindow.h"
#include "dialogs/searchwindow.h"
#include "dialogs/selectkktwindow.h"
#include "dialogs/splashwindow.h"
#include "dialogs/textwindow.h"
#include "kkt/emulatorprocess.h"
#include "kkt/tkkthelper.h"
#include "mainwindow/mainwindow.h"
#include "registers/groupwritewindow.h"
#include "registers/registeroperations.h"
#include "services/dbsettings.h"
#include "services/localsettings.h"
#include "services/registersave.h"
#include "services/registerwindow.h"
#include "startup/appenvironment.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
void shoot(QWidget& w, const QString& folder, const QString& name)
{
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    QApplication::processEvents();
    w.grab().save(QDir(folder).filePath(name));
    w.hide();
}
// The group writing after a mixed run against the driver emulator: one register written, one over the size limit,
// one without a base version, one left out.
void shootGroupWrite(TDBHelper& db, const QString& dataDir, const QString& folder)
{
    qputenv("VESTROLA_PAUSE_SCALE", "0");
    EmulatorProcess emulator;
    const QJsonObject reg{{u"ports"_s, QJsonArray{u"\\\\.\\COM3"_s}},
                          {u"serialNumber"_s, u"00106700123456"_s},
                          {u"baseVer"_s, u"0.6.1"_s}};
    if (!emulator.start(QJsonObject{{u"timing"_s, QJsonObject{{u"progressStepMs"_s, 1}, {u"progressStep"_s, 50}}},
                                    {u"registers"_s, QJsonArray{reg}}})) {
        qWarning("group writing: the emulator does not start: %s", qPrintable(emulator.error()));
        return;
    }
    const auto addBase = [&](const QString& name, int count) {
        TProdBase base{0, name, u"0.6.1"_s};
        db.InsertProdBase(&base);
        TProductCollection list;
        for (int code = 1; code <= count; ++code) {
            TProduct p;
            p.Code = code;
            p.Name = u"Товар "_s + QString::number(code);
            list.Add(p);
        }
        db.SaveProducts(base.ID, list);
        return base.ID;
    };
    const int small = addBase(u"Зал"_s, 5);
    const int big = addBase(u"Склад"_s, 10001);
    const auto addKkt = [&](const QString& name, int baseID, const QString& version) {
        TQuarKKT k = services::newRegisterRecord();
        k.Name = name;
        k.FactoryNum = u"00106700123456"_s;
        k.PortNum = 3;
        k.KktBaseVer = version;
        k.BaseID = baseID;
        db.InsertKKT(&k);
        return k.ID;
    };
    addKkt(u"Касса 2"_s, small, u"0.6.1"_s);
    addKkt(u"Касса 3"_s, big, u"0.6.1"_s);
    addKkt(u"Касса 4"_s, small, QString());
    const int skipped = addKkt(u"Касса 5"_s, small, u"0.6.1"_s);
    services::LocalSettings settings(dataDir);
    settings.setGroupWriteChecked(skipped, false);
    services::DbSettings s;
    services::loadDbSettings(db, s);
    s.driver.port = emulator.port();
    TKKTHelper helper;
    services::configureKktHelper(helper, &db, dataDir, s, {});
    GroupWriteWindow window(db, helper, settings);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.execute();
    window.table()->selectRow(2);
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == u"Детали"_s)
            b->click();
    shoot(window, folder, u"group-write-mixed.png"_s);
}

}  // namespace

int main(int argc, char** argv)
{
    vestrola::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    prepareApplication(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);

    SplashWindow splash;
    shoot(splash, folder, u"splash.png"_s);
    AppMessageBox box(nullptr,
                      u"Порт COM3 сканера ШК недоступен               \r\n\r\nОтключить использование сканера?"_s,
                      u"Информация"_s, 35, true);
    box.setMessageFont(Qt::black, false, 9, u"Tahoma"_s);
    shoot(box, folder, u"message-box.png"_s);
    ProgressWindow progress;
    progress.begin(u"Запись базы товаров в ККТ"_s, ProgressWindow::Picture::Write);
    progress.setText(u"Загрузка данных в ККТ: 1200 из 5000"_s);
    progress.setProgress(1200, 5000);
    shoot(progress, folder, u"progress.png"_s);
    SearchWindow search;
    shoot(search, folder, u"search.png"_s);
    TextWindow text(nullptr, u"Дополнительные строки"_s);
    text.setLines({u"Первая строка"_s, u"Вторая строка"_s});
    shoot(text, folder, u"text.png"_s);
    AboutWindow about;
    shoot(about, folder, u"about.png"_s);
    QMessageBox question(QMessageBox::Question, u"Подтверждение"_s, u"Указанный файл уже существует\n\nЗаменить?"_s,
                         QMessageBox::Yes | QMessageBox::No);
    shoot(question, folder, u"question-box.png"_s);
    QFileDialog files(nullptr, u"Открыть базу данных"_s, QDir::homePath(), u"*.fdb (*.fdb);;*.* (*)"_s);
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.resize(640, 420);
    shoot(files, folder, u"file-dialog.png"_s);
    {
        // The directories over a small database of their own.
        const QString dataDir = QDir(vestrola::test::testRootDir()).filePath(u"shots/"_s);
        QDir().mkpath(dataDir);
        const QString path = QDir(dataDir).filePath(u"shots.fdb"_s);
        QFile::remove(path);
        TDBHelper db;
        if (!db.CreateDatabase(path) || !db.DBConnect(path))
            qFatal("%s", qPrintable(db.ErrorMessage()));
        services::LocalSettings settings(dataDir);
        TProdBase used{0, u"База товаров ККТ \"Касса в зале\""_s, u"0.6.1"_s};
        TProdBase spare{0, u"Запасная база"_s, u"0.3"_s};
        db.InsertProdBase(&used);
        db.InsertProdBase(&spare);
        TQuarKKT serial = services::newRegisterRecord();
        serial.Name = u"Касса в зале"_s;
        serial.FactoryNum = u"00106700123456"_s;
        serial.KktBaseVer = u"0.6.1"_s;
        serial.BaseID = used.ID;
        db.InsertKKT(&serial);
        TQuarKKT ftp = serial;
        ftp.ID = 0;
        ftp.Name = u"Касса на складе"_s;
        ftp.FactoryNum.clear();
        ftp.InterfaceType = kitFtp;
        ftp.IPAddr = u"10.0.0.5:2121"_s;
        db.InsertKKT(&ftp);

        KktListWindow kkts(db, settings);
        shoot(kkts, folder, u"kkt-list.png"_s);
        SelectKktWindow choice(db, settings);
        shoot(choice, folder, u"kkt-choice.png"_s);
        const char* cards[] = {"kkt-card-port.png", "kkt-card-file.png", "kkt-card-ftp.png"};
        for (int kind = 0; kind < 3; ++kind) {
            KktCardWindow card(db, settings);
            card.KKT = serial;
            card.KKT.InterfaceType = kind;
            if (kind == 2)
                card.KKT.BaseID = 0;
            shoot(card, folder, QString::fromLatin1(cards[kind]));
        }
        shootGroupWrite(db, dataDir, folder);
        ProdBaseListWindow bases(db, settings);
        shoot(bases, folder, u"prodbase-list.png"_s);
        ProdBaseCardWindow baseCard(db);
        baseCard.ProdBase = used;
        shoot(baseCard, folder, u"prodbase-card.png"_s);
    }
    MainWindow window(QDir(vestrola::test::testRootDir()).filePath(u"data/"_s));
    window.resize(1024, 768);
    shoot(window, folder, u"main-window-empty.png"_s);
    {
        // The progress window of the main window in the middle of a write, as its progress handler leaves it.
        ProgressWindow* p = window.registerOperations()->progressWindow();
        p->begin(u"Загрузка базы товаров в ККТ"_s, ProgressWindow::Picture::Write);
        p->setText(u"Загрузка данных в ККТ ..."_s);
        p->setProgress(40, 100);
        p->setStopEnabled(services::progressStopAllowed(u"Загрузка данных в ККТ ..."_s));
        shoot(*p, folder, u"progress-mid-write.png"_s);
    }
    return 0;
}

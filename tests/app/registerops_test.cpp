// The register operations of the main window against the driver emulator: which requests go out, which messages
// the operator sees, and what the database holds afterwards.

#include "apptest.h"
#include "registertestenv.h"
#include "resultmessage.h"

#include "dialogs/progresswindow.h"
#include "dialogs/selectkktwindow.h"
#include "mainwindow/mainwindow.h"
#include "registers/registeroperations.h"
#include "services/settings/localsettings.h"
#include "util/commonhelper.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;
using namespace regtest;

namespace {

QComboBox* portBox(MainWindow* w)
{
    for (QComboBox* box : w->findChildren<QComboBox*>())
        if (box->accessibleName() == u"Порт ККТ"_s)
            return box;
    return nullptr;
}

void choosePort(MainWindow* w, const QString& text)
{
    QComboBox* box = portBox(w);
    QVERIFY(box);
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
}

RegisterOperations& ops(MainWindow* w)
{
    RegisterOperations& r = *w->registerOperations();
    // The progress window is watched by the tests themselves, never answered as a question.
    r.progressWindow()->setProperty("modalScriptSeen", true);
    return r;
}

// Calls `onShown` once the progress window is up (polling, as a user would look).
class ProgressWatcher : public QObject {
public:
    ProgressWatcher(ProgressWindow* progress, std::function<bool(ProgressWindow*)> onShown)
        : m_progress(progress), m_onShown(std::move(onShown))
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            if (!m_done && m_progress->isVisible())
                m_done = m_onShown(m_progress);
        });
        timer->start(5);
    }
    bool done() const { return m_done; }

private:
    ProgressWindow* m_progress;
    std::function<bool(ProgressWindow*)> m_onShown;
    bool m_done = false;
};

QPushButton* stopButton(ProgressWindow* p)
{
    for (QPushButton* b : p->findChildren<QPushButton*>())
        if (b->text() == u"Прервать"_s)
            return b;
    return nullptr;
}

// A step for the base-file dialogs: checks the proposed name (when given), picks the filter entry and the file.
ModalScript::Step pickBaseFile(int filterIndex, const QString& path, QString* proposed = nullptr)
{
    return [=](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        QVERIFY(dialog);
        if (proposed)
            if (auto* edit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s))
                *proposed = edit->text();
        dialog->selectNameFilter(dialog->nameFilters().at(filterIndex));
        // The name given as a user types it; accepted directly (the completer of an open dialog would take the
        // Return key for an existing file).
        dialog->setDirectory(QFileInfo(path).absolutePath());
        dialog->selectFile(QFileInfo(path).fileName());
        if (auto* edit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s))
            edit->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

ModalScript::Step typeAndOk(const QString& text)
{
    return [text](QWidget* window) {
        auto* input = qobject_cast<QInputDialog*>(window);
        QVERIFY(input);
        input->setTextValue(text);
        input->accept();
    };
}

}  // namespace

class RegisterOpsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("VESTROLA_PAUSE_SCALE", "0");
        if (EmulatorProcess::program().isEmpty())
            QSKIP("korvanex-emulator is not built");
    }

    // The port box lists this computer's ports, the register's own port, "Файл" and "FTP-сервер"; the captions of
    // the write and read items and buttons follow it.
    void portBoxAndCaptions()
    {
        Fixture f;
        const int base = f.addBase(u"Магазин"_s, 2);
        const int id = f.addKkt(u"Касса"_s, base);
        TQuarKKT odd = f.kkt(f.addKkt(u"Другая"_s, base));
        odd.PortType = u"XYZ"_s;
        odd.PortNum = 4;
        f.updateKkt(odd);
        MainWindow* w = f.openWindow(id);
        QComboBox* box = portBox(w);
        QCOMPARE(box->currentText(), u"COM3"_s);
        QCOMPARE(box->itemText(box->count() - 2), u"Файл"_s);
        QCOMPARE(box->itemText(box->count() - 1), u"FTP-сервер"_s);
        const MainActions& a = w->actions();
        QVERIFY(a.writeBase->isEnabled() && a.readBase->isEnabled() && a.importBase->isEnabled() &&
                a.exportBase->isEnabled() && a.selectKkt->isEnabled() && a.groupWrite->isEnabled());
        const struct {
            QString port, write, read;
        } cases[] = {
            {u"Файл"_s, u"Записать базу товаров в CFG файл"_s, u"Прочитать базу товаров из CFG файла"_s},
            {u"FTP-сервер"_s, u"Загрузить базу товаров на FTP-сервер"_s, u"Прочитать базу товаров с FTP-сервера"_s},
            {u"COM3"_s, u"Загрузить базу товаров в ККТ"_s, u"Прочитать базу товаров из ККТ"_s},
        };
        QToolBar* bar = w->findChild<QToolBar*>();
        for (const auto& c : cases) {
            choosePort(w, c.port);
            QCOMPARE(a.writeBase->text(), c.write);
            QCOMPARE(a.readBase->text(), c.read);
            QCOMPARE(a.writeBaseButton->toolTip(), c.write);
            QCOMPARE(bar->widgetForAction(a.readBaseButton)->accessibleName(), c.read);
        }

        // F6: the other register; its stored port type is shown as it is.
        const auto seen = answering({[](QWidget* window) {
                                        auto* choice = qobject_cast<SelectKktWindow*>(window);
                                        QVERIFY(choice);
                                        choice->Table->selectRow(1);
                                        choice->accept();
                                    }},
                                    [&] { a.selectKkt->trigger(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(w->SelectedKkt()->ID, odd.ID);
        QVERIFY(box->findText(u"XYZ4"_s) >= 0);
        QCOMPARE(box->currentText(), u"XYZ4"_s);
    }

    // A register on a port: the confirmation, the progress window, the success message; the driver received the
    // base. Closing the main window and Esc in the progress window are refused while it runs.
    void writeToPort()
    {
        Fixture f;
        QVERIFY(f.startEmulator(emulatorConfig(20, 25)));
        const int base = f.addBase(u"Магазин"_s, 3);
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        RegisterOperations& r = ops(w);
        bool refusedClose = false;
        QString progressTitle;
        ProgressWatcher watcher(r.progressWindow(), [&](ProgressWindow* p) {
            progressTitle = p->findChildren<QLabel*>().at(1)->text();
            refusedClose = !w->close() && w->operationRunning() && !p->close();
            QTest::keyClick(p, Qt::Key_Escape);
            return true;
        });
        bool all = false;
        const auto seen = answering(
            {ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)}, [&] { w->actions().writeBase->trigger(); },
            &all);
        QVERIFY(all);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].title, u"Подтверждение"_s);
        QCOMPARE(shown(seen[0].text), u"Загрузить базу товаров в ККТ?"_s);
        QCOMPARE(shown(seen[1].text), u"Операция успешно завершена"_s);
        QVERIFY(watcher.done());
        QVERIFY(refusedClose);
        QCOMPARE(progressTitle, u"Загрузка базы товаров в ККТ"_s);
        QVERIFY(!r.progressWindow()->isVisible());
        QVERIFY(!w->operationRunning());
        QVERIFY(w->menuBar()->isEnabled());
        const QStringList commands = f.commands();
        QVERIFY2(commands.contains(u"writeGoodsBase"_s), qPrintable(commands.join(u' ')));
        QCOMPARE(commands.first(), u"GetDriverInfo"_s);
        QVERIFY(commands.indexOf(u"OpenSession"_s) < commands.indexOf(u"writeGoodsBase"_s));
        QCOMPARE(commands.last(), u"CloseSession"_s);
    }

    // A register with its output file set and its dialog off: no file dialog, the file is written.
    void writeToFileWithoutQuestions()
    {
        Fixture f;
        QVERIFY(f.startEmulator());
        const int base = f.addBase(u"Магазин"_s, 3);
        const QString out = f.path(u"out.cfg"_s);
        MainWindow* w = f.openWindow(f.addKkt(u"Файловая"_s, base, kitFile, out));
        ops(w);
        QCOMPARE(portBox(w)->currentText(), u"Файл"_s);
        // The register's own file is written after the "ConfirmWriteBase" question, without a file dialog.
        const auto seen = answering({ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)},
                                    [&] { w->actions().writeBase->trigger(); });
        QCOMPARE(seen.size(), 2);
        QCOMPARE(shown(seen[0].text), u"Записать базу товаров в CFG файл?"_s);
        QCOMPARE(shown(seen[1].text), u"Операция успешно завершена"_s);
        QVERIFY(QFile::exists(out));
        QVERIFY(f.commands().contains(u"ConvertBaseToBin"_s));
        QVERIFY(!f.commands().contains(u"OpenSession"_s));

        // Reading the sales journal and the base from FTP is refused before anything is sent.
        choosePort(w, u"FTP-сервер"_s);
        const int before = f.commands().size();
        const auto refused = answering({ModalScript::press(u"OK"_s)}, [&] { w->actions().readBase->trigger(); });
        QCOMPARE(refused.size(), 1);
        QCOMPARE(shown(refused[0].text), u"Операция чтения базы товаров недоступна для FTP-сервера"_s);
        QCOMPARE(f.commands().size(), before);
    }

    // A register on the FTP server: the base goes through the driver's conversion to the server's folder; a
    // register without an FTP user is refused first.
    void writeToFtpServer()
    {
        Fixture f;
        QVERIFY(f.startEmulator());
        const QString root = f.path(u"ftp"_s);
        QDir().mkpath(root);
        FtpServer ftp;
        if (!ftp.start(root, u"kassa"_s, u"Tajna-77"_s))
            QSKIP("the FTP test server (python3-pyftpdlib) does not start");
        const int base = f.addBase(u"Магазин"_s, 3);
        TQuarKKT k = f.kkt(f.addKkt(u"FTP"_s, base, kitFtp));
        k.IPAddr = u"127.0.0.1:"_s + QString::number(ftp.port());
        k.FtpKktID = u"K1"_s;
        f.updateKkt(k);
        MainWindow* w = f.openWindow(k.ID);
        ops(w);
        QCOMPARE(portBox(w)->currentText(), u"FTP-сервер"_s);
        auto seen = answering({ModalScript::press(u"OK"_s)}, [&] { w->actions().writeBase->trigger(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(shown(seen[0].text), u"В параметрах выбранной ККТ не указано имя пользователя FTP-сервера"_s);
        QVERIFY(f.commands().isEmpty());

        k.UserName = u"kassa"_s;
        k.UserPass = TCommonHelper::ScramblePassword(u"Tajna-77"_s);
        f.updateKkt(k);
        w->RefreshKktList(k.ID);
        bool all = false;
        seen = answering(
            {ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)}, [&] { w->actions().writeBase->trigger(); },
            &all);
        QVERIFY(all);
        QCOMPARE(shown(seen[0].text), u"Загрузить базу товаров на FTP-сервер?"_s);
        QCOMPARE(shown(seen[1].text), u"Операция успешно завершена"_s);
        QFile uploaded(root + u"/OrbelixKKM/FTP/K1/"_s + kSerial + u"_BPC.cfg"_s);
        QVERIFY(uploaded.open(QIODevice::ReadOnly));
        QVERIFY(uploaded.readAll().startsWith("KVXCFG"));
        QCOMPARE(f.commands(), (QStringList{u"GetDriverInfo"_s, u"ConvertBaseToBin"_s}));
    }

    // "Прервать" is enabled while the driver takes the base; pressing it stops the write, the message says so.
    void stopDuringWrite()
    {
        Fixture f;
        QVERIFY(f.startEmulator(emulatorConfig(150, 5)));
        const int base = f.addBase(u"Магазин"_s, 3);
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        RegisterOperations& r = ops(w);
        bool wasDisabledFirst = false;
        bool sawDisabled = false;
        ProgressWatcher watcher(r.progressWindow(), [&](ProgressWindow* p) {
            QPushButton* stop = stopButton(p);
            if (!stop->isEnabled()) {
                sawDisabled = true;
                return false;
            }
            wasDisabledFirst = sawDisabled;
            stop->click();
            return true;
        });
        const auto seen = answering({ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)},
                                    [&] { w->actions().writeBase->trigger(); });
        QCOMPARE(seen.size(), 2);
        QVERIFY2(shown(seen[1].text).startsWith(u"Операция прервана."_s), qPrintable(shown(seen[1].text)));
        QVERIFY(watcher.done());
        QVERIFY(wasDisabledFirst);
        QVERIFY(f.commands().contains(u"breakOperation"_s));
        QCOMPARE(f.commands().last(), u"CloseSession"_s);
    }

    // A base of 10001 products asks to write only the first 10000: No sends nothing, Yes writes without the
    // confirmation.
    void bigBaseAsksForTheFirst10000()
    {
        Fixture f;
        QVERIFY(f.startEmulator());
        const int base = f.addBase(u"Большая"_s, 10001);
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        ops(w);
        auto seen = answering({ModalScript::press(u"Нет"_s)}, [&] { w->actions().writeBase->trigger(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(shown(seen[0].text),
                 u"Количество загружаемых в ККТ товаров превышает\nдопустимый размер базы - 10000 "
                 u"товаров\n\nЗагрузить только первые 10000 товаров?"_s);
        QVERIFY(f.commands().isEmpty());
        seen = answering({ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)},
                         [&] { w->actions().writeBase->trigger(); });
        QCOMPARE(seen.size(), 2);
        QCOMPARE(shown(seen[1].text), u"Операция успешно завершена"_s);
        QVERIFY(f.commands().contains(u"writeGoodsBase"_s));
    }

    // Repeated codes refuse the write before the driver is asked; the product is made the current row.
    void duplicateCodesNameTheProduct()
    {
        Fixture f;
        QVERIFY(f.startEmulator());
        const int base = f.addBase(u"Магазин"_s, 2);
        TProduct twin;
        twin.Code = 2;
        twin.Name = u"Двойник"_s;
        twin.BaseID = base;
        f.db().connection().executeDdl(u"DROP INDEX PRODUCTS_CODE_UNQ"_s);  // an older file may hold a code twice
        QVERIFY(f.db().InsertProduct(&twin));
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        RegisterOperations& r = ops(w);
        QList<int> current;
        r.goToProduct = [&](int id) { current << id; };
        const auto seen = answering({ModalScript::press(u"OK"_s)}, [&] { w->actions().writeBase->trigger(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(shown(seen[0].text),
                 u"Для загрузки базы требуется\nуникальность кодов товаров\n\nКод товара 2 не уникален"_s);
        QCOMPARE(current.size(), 1);
        QVERIFY(current[0] > 0);
        QVERIFY(f.commands().isEmpty());
    }

    // A driver that does not answer: the workflow's message, and the window is usable again.
    void driverThatDoesNotAnswer()
    {
        Fixture f;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            f.setDriverPort(probe.serverPort());
        }  // closed: the port refuses connections
        const int base = f.addBase(u"Магазин"_s, 2);
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        ops(w);
        const auto seen = answering({ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)},
                                    [&] { w->actions().writeBase->trigger(); });
        QCOMPARE(seen.size(), 2);
        QVERIFY2(shown(seen[1].text).contains(u"не отвечает"_s), qPrintable(shown(seen[1].text)));
        QVERIFY(!w->operationRunning());
        QVERIFY(w->centralWidget()->isEnabled());
    }

    // Reading into a non-empty table warns first; after "Больше не предупреждать" the warning is not shown again
    // on this computer. The shown base is reloaded after a read.
    void readBaseReplaceWarning()
    {
        Fixture f;
        QVERIFY(f.startEmulator());
        const int base = f.addBase(u"Магазин"_s, 3);
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        RegisterOperations& r = ops(w);
        int reloads = 0;
        r.reloadProducts = [&] { ++reloads; };
        // The register gets the three products; a fourth added afterwards goes when the base is read back.
        answering({ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)},
                  [&] { w->actions().writeBase->trigger(); });
        QCOMPARE(reloads, 0);
        TProduct extra;
        extra.Code = 50;
        extra.Name = u"Лишний"_s;
        extra.BaseID = base;
        QVERIFY(f.db().InsertProduct(&extra));
        QCOMPARE(f.productCount(base), 4);
        const auto tickAndYes = [](QWidget* box) {
            if (auto* tick = box->findChild<QCheckBox*>())
                tick->setChecked(true);
            ModalScript::press(u"Да"_s)(box);
        };
        auto seen = answering({ModalScript::press(u"Да"_s), tickAndYes, ModalScript::press(u"OK"_s)},
                              [&] { w->actions().readBase->trigger(); });
        QCOMPARE(seen.size(), 3);
        QCOMPARE(shown(seen[0].text), u"Прочитать базу товаров из ККТ?"_s);
        QVERIFY(shown(seen[1].text)
                    .startsWith(u"Содержимое таблицы базы товаров будет заменено\nданными, прочитанными "
                                u"из ККТ.\n\nПродолжить?"_s));
        QCOMPARE(shown(seen[2].text), u"Операция успешно завершена"_s);
        QCOMPARE(reloads, 1);
        QVERIFY(f.commands().contains(u"readGoodsBase"_s));
        services::LocalSettings ini(f.dataDir());
        ini.load();
        QVERIFY(!ini.confirm(services::Confirm::ReplaceOnRead));
        QCOMPARE(f.productCount(base), 3);

        seen = answering({ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)},
                         [&] { w->actions().readBase->trigger(); });
        QCOMPARE(seen.size(), 2);
        QCOMPARE(shown(seen[1].text), u"Операция успешно завершена"_s);
        QCOMPARE(reloads, 2);
    }
    // The sales journal: the question, the read through the driver (stored, then cleared in the register), a read
    // the register fails (nothing stored, the journal kept), and the refusal for the FTP server.
    void readSalesJournal_data()
    {
        QTest::addColumn<bool>("registerFails");
        QTest::newRow("read") << false;
        QTest::newRow("register fails") << true;
    }

    void readSalesJournal()
    {
        QFETCH(bool, registerFails);
        QJsonObject config = emulatorConfig();
        QJsonArray registers = config.value(u"registers"_s).toArray();
        QJsonObject reg = registers.at(0).toObject();
        reg.insert(u"sales"_s, emulatorSalesJournal());
        registers.replace(0, reg);
        config.insert(u"registers"_s, registers);
        if (registerFails)
            config.insert(
                u"faults"_s,
                QJsonObject{{u"failOn"_s,
                             QJsonObject{{u"GetSales"_s,
                                          QJsonObject{{u"result"_s, 5}, {u"description"_s, u"Ошибка чтения ФН"_s}}}}}});

        Fixture f;
        QVERIFY(f.startEmulator(config));
        const int base = f.addBase(u"Магазин"_s, 2);
        const int kktID = f.addKkt(u"Касса"_s, base);
        MainWindow* w = f.openWindow(kktID);
        RegisterOperations& r = ops(w);
        int reloads = 0;
        r.reloadProducts = [&] { ++reloads; };
        auto seen = answering({ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)},
                              [&] { w->actions().readSales->trigger(); });
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].title, u"Подтверждение"_s);
        QCOMPARE(shown(seen[0].text), u"Прочитать журнал продаж из ККТ?"_s);
        const QStringList commands = f.commands();
        QVERIFY(commands.contains(u"GetSales"_s));
        TSalesJournalQuery query;
        query.kktId = kktID;
        query.begin = QDate(2026, 1, 1);
        query.end = QDate(2026, 12, 31);
        QList<TSalesJournalRow> checks;
        QVERIFY_RESULT(f.db().GetSalesJournalChecks(query, checks));
        if (registerFails) {
            QVERIFY2(shown(seen[1].text).contains(u"Ошибка чтения ФН"_s), qPrintable(shown(seen[1].text)));
            QVERIFY(!commands.contains(u"ClearSales"_s));
            QCOMPARE(checks.size(), 0);
            QCOMPARE(reloads, 0);
        } else {
            QCOMPARE(shown(seen[1].text), u"Операция успешно завершена"_s);
            QVERIFY(commands.indexOf(u"ClearSales"_s) > commands.indexOf(u"GetSales"_s));
            QCOMPARE(checks.size(), 1);
            QCOMPARE(checks[0].value(u"CH_CHECK_NUM").toInt(), 1);
            QCOMPARE(reloads, 1);
        }

        choosePort(w, u"FTP-сервер"_s);
        const int before = f.commands().size();
        seen = answering({ModalScript::press(u"OK"_s)}, [&] { w->actions().readSales->trigger(); });
        QCOMPARE(shown(seen.value(0).text), u"Операция чтения журнала продаж недоступна для FTP-сервера"_s);
        QCOMPARE(f.commands().size(), before);
    }

    // The register's own base file: exported and imported through the driver; a driver that refuses the
    // connection gives the "не отвечает" text with the configured address and port.
    void cfgExportAndImport()
    {
        Fixture f;
        QVERIFY(f.startEmulator());
        const int base = f.addBase(u"Магазин"_s, 4);
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        ops(w);
        const QString file = f.path(u"base.cfg"_s);
        auto seen = answering({pickBaseFile(0, file), ModalScript::press(u"OK"_s)},
                              [&] { w->actions().exportBase->trigger(); });
        QCOMPARE(shown(seen.value(1).text), u"Экспорт успешно завершен"_s);
        QVERIFY(f.commands().contains(u"ConvertBaseToBin"_s));
        seen = answering({pickBaseFile(0, file), ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)},
                         [&] { w->actions().importBase->trigger(); });
        QCOMPARE(shown(seen.value(2).text), u"Импорт успешно завершен"_s);
        QVERIFY(f.commands().contains(u"ConvertBaseFromBin"_s));
        QCOMPARE(f.productCount(base), 4);

        f.emulator().stop();
        seen = answering({pickBaseFile(0, f.path(u"other.cfg"_s)), ModalScript::press(u"OK"_s)},
                         [&] { w->actions().exportBase->trigger(); });
        const QString expected =
            u"Драйвер ККТ по адресу 127.0.0.1:"_s + QString::number(f.emulator().port()) + u" не отвечает"_s;
        QVERIFY2(shown(seen.value(1).text).contains(expected), qPrintable(seen.value(1).text));
    }

    // Export to JSON proposes the base's name without the characters a file name cannot hold; importing the file
    // back replaces the products after the question.
    void jsonExportAndImport()
    {
        Fixture f;
        const int base = f.addBase(u"Магазин 1/2"_s, 3);
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        ops(w);
        const QString file = f.path(u"base.json"_s);
        QString proposed;
        auto seen = answering({pickBaseFile(2, file, &proposed), ModalScript::press(u"OK"_s)},
                              [&] { w->actions().exportBase->trigger(); });
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].title, u"Экспорт в файл"_s);
        QCOMPARE(proposed, u"Магазин 12"_s);
        QCOMPARE(shown(seen[1].text), u"Экспорт успешно завершен"_s);
        QFile exported(file);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QVERIFY(exported.readAll().contains("\"baseVer\""));

        int reloads = 0;
        w->registerOperations()->reloadProducts = [&] { ++reloads; };
        seen = answering({pickBaseFile(2, file), ModalScript::press(u"Да"_s), ModalScript::press(u"OK"_s)},
                         [&] { w->actions().importBase->trigger(); });
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].title, u"Импорт из файла"_s);
        QCOMPARE(shown(seen[1].text), u"Перед импортом таблица базы товаров будет очищена\n\nПродолжить?"_s);
        QCOMPARE(shown(seen[2].text), u"Импорт успешно завершен"_s);
        QCOMPARE(f.productCount(base), 3);
        QCOMPARE(reloads, 1);
    }

    // A CSV import with a bad row: the table is cleared first on "Да", the bad row goes to "import errors.txt" in
    // the data folder and the message offers to open it.
    void csvImportWithErrors()
    {
        Fixture f;
        const int base = f.addBase(u"Магазин"_s, 3);
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        ops(w);
        const QString file = f.path(u"base.csv"_s);
        auto seen = answering({pickBaseFile(1, file), ModalScript::press(u"OK"_s)},
                              [&] { w->actions().exportBase->trigger(); });
        QCOMPARE(shown(seen.value(1).text), u"Экспорт успешно завершен"_s);
        {
            QFile csv(file);
            QVERIFY(csv.open(QIODevice::Append));
            csv.write("\"abc\",\"Плохой\"\r\n");
        }
        seen = answering({pickBaseFile(1, file), ModalScript::press(u"Да"_s), ModalScript::press(u"Нет"_s)},
                         [&] { w->actions().importBase->trigger(); });
        QCOMPARE(seen.size(), 3);
        QCOMPARE(shown(seen[1].text), u"Таблица базы товаров не пуста\n\nОчистить таблицу перед импортом?"_s);
        const QString errors = f.dataDir() + u"import errors.txt"_s;
        QCOMPARE(seen[2].title, u"Импорт из файла"_s);
        QVERIFY2(shown(seen[2].text).endsWith(errors + u"\n\nОткрыть указанный файл?"_s), qPrintable(seen[2].text));
        QVERIFY(QFile::exists(errors));
        QCOMPARE(f.productCount(base), 3);
    }

    // The test base: a count that is no number changes nothing; a base with products is replaced after the
    // question.
    void testBase()
    {
        Fixture f;
        const int base = f.addBase(u"Магазин"_s, 2);
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        QAction* item = ops(w).testBaseAction();
        QVERIFY(!item->isVisible());
        auto seen = answering({typeAndOk(u"abc"_s), ModalScript::press(u"OK"_s)}, [&] { item->trigger(); });
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].title, u"Тестовая база"_s);
        QCOMPARE(f.productCount(base), 2);
        seen = answering({typeAndOk(u"5"_s), ModalScript::press(u"Нет"_s)}, [&] { item->trigger(); });
        QCOMPARE(f.productCount(base), 2);
        seen = answering({typeAndOk(u"5"_s), ModalScript::press(u"Да"_s)}, [&] { item->trigger(); });
        QCOMPARE(seen.size(), 2);
        QCOMPARE(f.productCount(base), 5);
    }

    // The group writing opens from the main window; its closing stores the ticks.
    void groupWriteFromTheMenu()
    {
        Fixture f;
        const int base = f.addBase(u"Магазин"_s, 2);
        MainWindow* w = f.openWindow(f.addKkt(u"Касса"_s, base));
        ops(w);
        const auto seen = answering({[](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); }},
                                    [&] { w->actions().groupWrite->trigger(); });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].title, u"Групповая загрузка товаров в ККТ"_s);
        services::LocalSettings ini(f.dataDir());
        ini.load();
        QVERIFY(ini.sectionExists(services::LocalSettings::GroupWriteBaseForm));
    }
};

VESTROLA_QTEST_MAIN(RegisterOpsTest)
#include "registerops_test.moc"

// The group writing window against the driver emulator: each ticked register gets its base or its reason, a stop
// ends the run after the register being written, and the window cannot be closed meanwhile.

#include "apptest.h"
#include "registertestenv.h"

#include "kkt/flows/tkkthelper.h"
#include "registers/groupwritewindow.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"
#include "services/registers/registerwindow.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace regtest;
using services::GroupWriteRow;

namespace {

struct Group {
    Fixture fixture;
    TKKTHelper helper;
    std::unique_ptr<services::LocalSettings> settings;
    std::unique_ptr<GroupWriteWindow> window;

    void open()
    {
        services::DbSettings s;
        services::loadDbSettings(fixture.db(), s);
        services::configureKktHelper(helper, &fixture.db(), fixture.dataDir(), s, {});
        settings = std::make_unique<services::LocalSettings>(fixture.dataDir());
        settings->load();
        window = std::make_unique<GroupWriteWindow>(fixture.db(), helper, *settings);
        window->show();
    }
    QString cell(int row, int column, int role = Qt::DisplayRole) const
    {
        const QAbstractItemModel* m = window->table()->model();
        return m->data(m->index(row, column), role).toString();
    }
};

}  // namespace

class GroupWriteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("VESTROLA_PAUSE_SCALE", "0");
        if (EmulatorProcess::program().isEmpty())
            QSKIP("korvanex-emulator is not built");
    }

    // One good register, one over the limit, one file register, and one left unticked: every ticked row gets its
    // result; the over-limit one is not written and the run goes on.
    void mixedRun()
    {
        Group g;
        QVERIFY(g.fixture.startEmulator());
        const int small = g.fixture.addBase(u"Малая"_s, 3);
        const int big = g.fixture.addBase(u"Большая"_s, 10001);
        const QString out = g.fixture.path(u"group.cfg"_s);
        g.fixture.addKkt(u"Касса 1"_s, small);
        g.fixture.addKkt(u"Касса 2"_s, big);
        g.fixture.addKkt(u"Касса 3"_s, small, kitFile, out);
        g.fixture.addKkt(u"Касса 4"_s, small);
        g.open();
        GroupWriteWindow& w = *g.window;
        QCOMPARE(w.windowTitle(), u"Групповая загрузка товаров в ККТ"_s);
        QCOMPARE(g.cell(0, GroupWriteModel::Register), u"Касса 1 №"_s + kSerial);
        // A click on the tick cell flips it.
        QTableView* t = w.table();
        const QRect cell4 = t->visualRect(t->model()->index(3, GroupWriteModel::Selected));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell4.center());
        QCOMPARE(g.cell(3, GroupWriteModel::Selected, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        QStringList captions;
        QTimer peek;
        connect(&peek, &QTimer::timeout, [&] {
            if (!captions.contains(w.runButton()->text()))
                captions << w.runButton()->text();
        });
        peek.start(1);
        w.runButton()->click();
        peek.stop();
        QVERIFY2(captions.contains(u"Прервать"_s), qPrintable(captions.join(u',')));
        QCOMPARE(w.runButton()->text(), u"Выполнить загрузку"_s);

        const struct {
            int status;
            QString text;
            QString accessible;
        } expected[] = {
            {GroupWriteRow::Done, u"Выполнено"_s, u"Выполнено"_s},
            {GroupWriteRow::Failed, u"Количество загружаемых в ККТ товаров превышает допустимый размер базы - 10000"_s,
             u"Ошибка"_s},
            {GroupWriteRow::Done, u"Выполнено"_s, u"Выполнено"_s},
            {GroupWriteRow::NotDone, QString(), u"Не выполнялось"_s},
        };
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(w.runner().rows()[i].status, expected[i].status);
            QCOMPARE(g.cell(i, GroupWriteModel::Action), expected[i].text);
            QCOMPARE(g.cell(i, GroupWriteModel::Status, Qt::AccessibleTextRole), expected[i].accessible);
        }
        QVERIFY(QFile::exists(out));
        QCOMPARE(g.fixture.commands().count(u"writeGoodsBase"_s), 1);
        // Back on the last ticked row; its text is in the detail box.
        QCOMPARE(t->currentIndex().row(), 2);
        QCOMPARE(w.details()->toPlainText(), u"Выполнено"_s);

        // Ticks are kept per register for the next opening.
        w.reject();
        QVERIFY(g.settings->groupWriteChecked(w.runner().rows()[0].kktID));
        QVERIFY(!g.settings->groupWriteChecked(w.runner().rows()[3].kktID));
        GroupWriteWindow again(g.fixture.db(), g.helper, *g.settings);
        QCOMPARE(again.runner().rows()[3].selected, false);
        QCOMPARE(again.runner().rows()[2].selected, true);
    }

    // "Прервать" during the second of five registers: the second ends, the rest keep status 0 and no text; closing
    // and Esc are refused while the run goes on.
    void stopDuringTheSecond()
    {
        Group g;
        QVERIFY(g.fixture.startEmulator(emulatorConfig(60, 20)));
        const int base = g.fixture.addBase(u"Магазин"_s, 3);
        for (int i = 1; i <= 5; ++i)
            g.fixture.addKkt(u"Касса "_s + QString::number(i), base);
        g.open();
        GroupWriteWindow& w = *g.window;
        bool pressed = false;
        bool closeRefused = false;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            if (pressed || w.runner().rows()[1].statusText.isEmpty() ||
                w.runner().rows()[1].statusText == u"Проверка параметров ККТ ..."_s)
                return;
            QTest::keyClick(&w, Qt::Key_Escape);
            closeRefused = !w.close() && w.isVisible() && w.running();
            QCOMPARE(w.runButton()->text(), u"Прервать"_s);
            w.runButton()->click();
            pressed = true;
        });
        watcher.start(2);
        w.runButton()->click();
        watcher.stop();
        QVERIFY(pressed);
        QVERIFY(closeRefused);
        const auto& rows = w.runner().rows();
        QCOMPARE(rows[0].status, int(GroupWriteRow::Done));
        QVERIFY(rows[1].status != GroupWriteRow::NotDone);
        for (int i = 2; i < 5; ++i) {
            QCOMPARE(rows[i].status, int(GroupWriteRow::NotDone));
            QVERIFY(rows[i].statusText.isEmpty());
        }
        QVERIFY(!w.running());
        QVERIFY(w.table()->isEnabled());
    }
};

VESTROLA_QTEST_MAIN(GroupWriteTest)
#include "groupwrite_test.moc"

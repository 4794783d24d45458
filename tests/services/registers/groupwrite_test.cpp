// The group writing against the driver emulator: each ticked register gets its own base, a failed check or write
// marks its row and the run goes on, a stop ends the run after the register being written.

#include "services/registers/groupwrite.h"
#include "db/dbtestutil.h"
#include "kkt/emulatorprocess.h"
#include "resultcheck.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using services::GroupWriteRow;
using services::GroupWriteRunner;

namespace {

// Shared by the emulated register and the database records, so that both describe the same device.
const QString kSerial = u"00106700123456"_s;

// Describes one emulated register on COM3. The two arguments set the pace of its progress, which
// decides how long a write stays open to being stopped.
QJsonObject emulatorConfig(int progressStepMs, int progressStep)
{
    // The escaped port name reads \\.\COM3, the Windows device form of the COM3 that addKkt()
    // stores as port number 3. The limit of 20000 goods lies above the 10001 used below, so the
    // refusal at 10000 does not come from the emulator's own limit.
    const QJsonObject reg{{u"ports"_s, QJsonArray{u"\\\\.\\COM3"_s}},
                          {u"serialNumber"_s, kSerial},
                          {u"baseVer"_s, u"0.6.1"_s},
                          {u"maxGoods"_s, 20000}};
    return QJsonObject{
        {u"timing"_s, QJsonObject{{u"progressStepMs"_s, progressStepMs}, {u"progressStep"_s, progressStep}}},
        {u"registers"_s, QJsonArray{reg}}};
}

// Joins a fresh database, an emulator process and the helper that talks to both. A test calls
// start() before running anything, because the helper learns the emulator's port only there.
class GroupWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body, so a build without the emulator does not
        // report failures.
        if (EmulatorProcess::program().isEmpty())
            GTEST_SKIP() << "korvanex-emulator is not built";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name is part of the database name, which keeps the tests of this fixture apart.
        m_db = vestrola::test::newConnectedDb(u"groupwrite_"_s + QString::fromUtf8(info->name()));
        ASSERT_TRUE(m_db && m_db->isConnected());
        helper.applyDefaults();
        // The helper gets a raw pointer, and m_db stays the owner.
        helper.setDBHelper(m_db.get());
        helper.setAppDataDir(m_tmp.path());
        helper.setDriverTimeouts(3000, 20000, 500);
    }

    // The defaults make writes quick; a test that has to act during a write passes a slower pace.
    // A failed ASSERT here leaves only this function, not the calling test.
    void start(int progressStepMs = 1, int progressStep = 50)
    {
        ASSERT_TRUE(m_emulator.start(emulatorConfig(progressStepMs, progressStep))) << m_emulator.error().toStdString();
        helper.setDriverPort(m_emulator.port());
    }

    // Creates a base with product codes from 1 to the given count and returns its ID. It uses
    // EXPECT because ASSERT works only in functions that return void.
    int addBase(const QString& name, int products)
    {
        TProdBase base{0, name, u"0.6.1"_s};
        EXPECT_TRUE(m_db->InsertProdBase(&base));
        TProductCollection list;
        for (int code = 1; code <= products; ++code) {
            TProduct p;
            p.Code = code;
            p.Name = u"Товар "_s + QString::number(code);
            list.Add(p);
        }
        EXPECT_TRUE(succeeded(m_db->SaveProducts(base.ID, list)));
        return base.ID;
    }

    // The defaults describe a register on the emulated serial port. A file register passes kitFile
    // and its output name instead, and its write does not reach the emulator.
    int addKkt(const QString& name, int baseId, int interfaceType = kitSerialPort, const QString& outputFile = {})
    {
        TQuarKKT kkt;
        kkt.Name = name;
        kkt.FactoryNum = kSerial;
        kkt.PortType = u"COM"_s;
        kkt.PortNum = 3;
        kkt.KktBaseVer = u"0.6.1"_s;
        kkt.BaseID = baseId;
        kkt.InterfaceType = interfaceType;
        kkt.OutputFileName = outputFile;
        EXPECT_TRUE(succeeded(m_db->InsertKKT(&kkt)));
        return kkt.ID;
    }

    // Counts the commands that the emulator logged, which shows what really reached the register
    // whatever the rows say.
    int requestCount(const QString& command) const { return int(m_emulator.loggedCommands().count(command)); }

    // Members are destroyed in reverse order, so the helper goes before the emulator, database and
    // directory it was given.
    QTemporaryDir m_tmp;
    std::unique_ptr<TDBHelper> m_db;
    EmulatorProcess m_emulator;
    TKKTHelper helper;
};

}  // namespace

TEST_F(GroupWrite, EachRegisterGetsItsResultAndTheRunGoesOn)
{
    start();
    const int small = addBase(u"Малая"_s, 2);
    // One product more than the 10000 allowed, so this register fails in its check, before any
    // write.
    const int big = addBase(u"Большая"_s, 10001);
    const QString cfg = m_tmp.path() + u"/out.cfg"_s;
    addKkt(u"Касса 1"_s, small);
    addKkt(u"Касса 2"_s, big);
    addKkt(u"Касса 3"_s, small, kitFile, cfg);
    const int skipped = addKkt(u"Касса 4"_s, small);

    GroupWriteRunner runner(*m_db, helper);
    runner.setWaitMode(TKktWaitMode::Plain);
    // The filter receives register IDs. A register it turns down still gets a row, which is why
    // four rows are expected, but run() passes over it.
    ASSERT_TRUE(runner.load([&](int id) { return id != skipped; }));
    ASSERT_EQ(runner.rows().size(), 4);
    EXPECT_EQ(runner.rows()[0].displayName(), u"Касса 1 №"_s + kSerial);
    QStringList texts;
    // A row keeps only its latest text, so the passing ones are collected here with their row
    // number.
    runner.onRowChanged = [&](int row) { texts.append(QString::number(row) + u' ' + runner.rows()[row].statusText); };
    runner.run();

    // The failure in the second row must not stop the third, and the unticked fourth row keeps an
    // empty text.
    const struct {
        int status;
        QString text;
    } expected[] = {
        {GroupWriteRow::Done, u"Выполнено"_s},
        {GroupWriteRow::Failed, u"Количество загружаемых в ККТ товаров превышает допустимый размер базы - 10000"_s},
        {GroupWriteRow::Done, u"Выполнено"_s},
        {GroupWriteRow::NotDone, {}},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runner.rows()[i].status, expected[i].status);
        EXPECT_EQ(runner.rows()[i].statusText, expected[i].text);
    }
    EXPECT_TRUE(texts.contains(u"0 Проверка параметров ККТ ..."_s));
    EXPECT_TRUE(texts.contains(u"0 Загрузка данных ..."_s));
    EXPECT_GT(QFileInfo(cfg).size(), 0);
    // Of the two file-less registers only row 0 passes its check, and row 2 writes to a file, so
    // one request is logged.
    EXPECT_EQ(requestCount(u"writeGoodsBase"_s), 1);  // the big base never reached the register
    EXPECT_EQ(runner.currentRow(), 2);                // the last ticked row
    EXPECT_FALSE(runner.isRunning());
    EXPECT_FALSE(helper.OnProgress());  // the caller's handlers are back
}

TEST_F(GroupWrite, StopDuringTheSecondRegisterEndsTheRunAfterIt)
{
    // Slower than the defaults, so that the second write is still running when the stop is
    // requested.
    start(300, 10);
    const int base = addBase(u"База"_s, 3);
    for (int i = 1; i <= 5; ++i)
        addKkt(u"Касса "_s + QString::number(i), base);
    GroupWriteRunner runner(*m_db, helper);
    runner.setWaitMode(TKktWaitMode::Plain);
    ASSERT_TRUE(runner.load());
    int current = -1;
    QStringList details;
    // Remembers the row in progress, which the detail handler below needs because it receives only
    // text.
    runner.onCurrentRow = [&](int row) { current = row; };
    // Both handlers run inside run(). The condition can hold for several progress texts of the
    // second register, yet a single breakOperation is expected further down.
    runner.onDetail = [&](const QString& text) {
        details.append(text);
        if (current == 1 && text.startsWith(u"Загрузка данных"_s))
            runner.requestStop();
    };
    runner.run();
    // The first register was finished before the stop and keeps its result; the interrupted one
    // counts as failed.
    EXPECT_EQ(runner.rows()[0].status, GroupWriteRow::Done);
    EXPECT_EQ(runner.rows()[1].status, GroupWriteRow::Failed);
    EXPECT_TRUE(runner.rows()[1].statusText.startsWith(u"Операция прервана."_s))
        << runner.rows()[1].statusText.toStdString();
    // Registers after the stop are not even checked, so they have neither a status nor a text.
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(runner.rows()[i].status, GroupWriteRow::NotDone);
        EXPECT_EQ(runner.rows()[i].statusText, QString());
    }
    EXPECT_EQ(requestCount(u"breakOperation"_s), 1);
    // One request for the finished register and one for the interrupted one.
    EXPECT_EQ(requestCount(u"writeGoodsBase"_s), 2);
    EXPECT_TRUE(details.contains(u"Операция успешно завершена\r\n\r\nЗавершено 100%"_s))
        << details.join(u'|').toStdString();
    // The request ends with its run, so it cannot stop a later one.
    EXPECT_FALSE(runner.stopRequested());
}

TEST(GroupWriteTexts, RegisterChecksInTheirOrder)
{
    auto db = vestrola::test::newConnectedDb(u"groupwrite_checks"_s);
    ASSERT_TRUE(db && db->isConnected());
    TProdBase base{0, u"База"_s, u"0.6.1"_s};
    ASSERT_TRUE(db->InsertProdBase(&base));
    TQuarKKT kkt;
    kkt.KktBaseVer = u"0.6.1"_s;
    kkt.BaseID = base.ID;
    // The base has no products yet, so this must run before the list below is saved.
    EXPECT_EQ(GroupWriteRunner::checkRegister(*db, kkt, true).error(), u"Список товаров для загрузки в ККТ пуст"_s);

    TProductCollection list;
    // Code 2 is repeated. All three products share a barcode too, yet the refusal expected for the
    // repeated code names the code.
    for (int code : {1, 2, 2}) {
        TProduct p;
        p.Code = code;
        p.Name = u"x"_s;
        p.Barcode = u"46"_s;
        list.Add(p);
    }
    db->connection().executeDdl(u"DROP INDEX PRODUCTS_CODE_UNQ"_s);  // an older file may hold a code twice
    ASSERT_TRUE(db->SaveProducts(base.ID, list));
    struct Row {
        const char* name;
        std::function<void(TQuarKKT&)> change;
        QString text;
    };
    // The repeated code is present for every row, so the first four texts also show that those
    // checks come before the one on codes. The last row changes nothing and therefore reaches it.
    const QList<Row> rows = {
        {"version", [](TQuarKKT& k) { k.KktBaseVer = u"0"_s; },
         u"Не указана версия базы товаров ККТ. Версию базы можно узнать в меню ККТ: \"ПРОГРАММИРОВ. БАЗ -> ВЕРСИЯ "
         u"БД\"."_s},
        {"file without output", [](TQuarKKT& k) { k.InterfaceType = kitFile; }, u"Не указано имя исходящего файла"_s},
        {"ftp without factory number", [](TQuarKKT& k) { k.InterfaceType = kitFtp; },
         u"Не указан заводской номер ККТ"_s},
        {"ftp without user",
         [](TQuarKKT& k) {
             // Everything asked for before the user name is filled in, so the missing user is the
             // first gap found.
             k.InterfaceType = kitFtp;
             k.FactoryNum = u"1"_s;
             k.FtpKktID = u"2"_s;
             k.IPAddr = u"h"_s;
         },
         u"Не указано имя пользователя FTP-сервера"_s},
        {"repeated code", {}, u"Код товара 2 не уникален. Для загрузки базы требуется уникальность кодов товаров."_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQuarKKT k = kkt;
        // A row without a change holds an empty std::function, and calling that would throw.
        if (row.change)
            row.change(k);
        int productID = -1;
        EXPECT_EQ(GroupWriteRunner::checkRegister(*db, k, true, &productID).error(), row.text);
    }
    // With a total of 0 there is no percentage to work out, so the text stands alone; 40 of 100
    // adds "40%" after a blank line.
    EXPECT_EQ(GroupWriteRunner::progressDetail(0, 0, u"Подготовка данных ..."_s), u"Подготовка данных ..."_s);
    EXPECT_EQ(GroupWriteRunner::progressDetail(40, 100, u"Загрузка данных ..."_s),
              u"Загрузка данных ...\r\n\r\nЗавершено 40%"_s);
    EXPECT_EQ(GroupWriteRunner::ftpDetail(512, 2048), u"Загружено байт ... 512 из 2048"_s);
}

// The register workflows against the driver emulator over loopback TCP and a temporary database: what reached
// the emulator (its request log), what the database holds afterwards and the exact message.

#include "db/dbtestutil.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "kkt/emulatorprocess.h"
#include "kkt/flows/tkkthelper.h"
#include "kkt/ftpserver.h"
#include "kkt/scriptedpeer.h"
#include "resultcheck.h"
#include "testsupport.h"
#include "util/commonhelper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

// Readable texts in failure reports.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

const QString kSerial = u"00106700123456"_s;
const QString kCom = u"COM3"_s;
const QString crlf = u"\r\n"_s;

struct EmuSetup {
    QJsonObject faults;
    QJsonObject driver;
    QJsonObject registerExtra;
    QString registerBaseVer = u"0.6.1"_s;
    int progressStepMs = 1;
    int progressStep = 50;
};

QJsonObject emulatorConfig(const EmuSetup& s)
{
    QJsonObject reg{{u"ports"_s, QJsonArray{u"\\\\.\\COM3"_s, u"ttyUSB1"_s}},
                    {u"serialNumber"_s, kSerial},
                    {u"baseVer"_s, s.registerBaseVer}};
    for (auto it = s.registerExtra.begin(); it != s.registerExtra.end(); ++it)
        reg.insert(it.key(), it.value());
    QJsonObject config{
        {u"timing"_s, QJsonObject{{u"progressStepMs"_s, s.progressStepMs}, {u"progressStep"_s, s.progressStep}}},
        {u"registers"_s, QJsonArray{reg}}};
    if (!s.faults.isEmpty())
        config.insert(u"faults"_s, s.faults);
    if (!s.driver.isEmpty())
        config.insert(u"driver"_s, s.driver);
    return config;
}

TProduct product(int code, const QString& name, int taxCode = 6)
{
    TProduct p;
    p.Code = code;
    p.Name = name;
    p.Barcode = QString::number(4600000000000LL + code);
    p.Price = Currency::fromUnits(code);
    p.TaxCode = taxCode;
    p.TaxSystem = 0;
    return p;
}

QString driverNotAnswering(int port)
{
    return u"Драйвер ККТ по адресу 127.0.0.1:"_s + QString::number(port) + u" не отвечает. "_s + crlf + crlf +
           u"Проверьте, что на указанном ПК установлен \"Драйвер ККТ Кварион\"."_s;
}

const QString kMismatchHead = u"Версия базы в параметрах ККТ программы ("_s;
const QString kVat22Port =
    u"В списке товаров для загрузки в ККТ присутствуют\r\nтовары с НДС 22%. Эту налоговую "
    u"ставку можно будет\r\nзаписать в ККТ только начиная с 01.01.2026 г."_s;
const QString kVat22File = u"НДС 22% можно будет записать в ККТ начиная с 01.01.2026 г."_s;
const QString kWriteStop =
    u"Операция прервана. \r\n\r\nПри возникновении ошибки на ККТ необходимо \r\nсбросить ее "
    u"вручную на клавиатуре кассы."_s;
const QString kReadStop =
    u"Операция прервана.  \r\n\r\nПри возникновении ошибки на ККТ необходимо \r\nсбросить ее "
    u"вручную на клавиатуре кассы."_s;
const QString kResetHint =
    u" \r\n\r\nПри возникновении ошибки на ККТ необходимо \r\nсбросить ее вручную на "
    u"клавиатуре кассы"_s;
const QString kDriverUpdate = u"Необходимо обновить \"Драйвер ККТ Кварион\""_s;

class KktFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (EmulatorProcess::program().isEmpty())
            GTEST_SKIP() << "korvanex-emulator is not built";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_db = vestrola::test::newConnectedDb(u"kktflow_"_s + QString::fromUtf8(info->name()).replace(u'/', u'_'));
        ASSERT_TRUE(m_db && m_db->isConnected());
        TProdBase base{0, u"Магазин"_s, u"0.6.1"_s};
        ASSERT_TRUE(succeeded(m_db->InsertProdBase(&base)));
        kkt.Name = u"Касса 1"_s;
        kkt.FactoryNum = kSerial;
        kkt.PortType = u"COM"_s;
        kkt.PortNum = 3;
        kkt.KktBaseVer = u"0.6.1"_s;
        kkt.BaseID = base.ID;
        ASSERT_TRUE(succeeded(m_db->InsertKKT(&kkt)));
        helper.applyDefaults();
        helper.setDBHelper(m_db.get());
        helper.setAppDataDir(m_tmp.path());
        helper.setDriverTimeouts(3000, 1500, 500);
        helper.setTodayProvider([this] { return m_today; });
        helper.setOnProgress([this](const TQuarKKT&, int value, int max, const QString& text, bool& stop) {
            m_progress.append(text);
            if (max == 100 && m_stopOnPercent && text != u"Операция успешно завершена")
                stop = true;
            (void)value;
        });
    }

    void start(const EmuSetup& s = {})
    {
        m_emulator = std::make_unique<EmulatorProcess>();
        ASSERT_TRUE(m_emulator->start(emulatorConfig(s))) << m_emulator->error().toStdString();
        helper.setDriverPort(m_emulator->port());
    }

    // The requests the emulator received, in order.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> out;
        if (m_emulator) {
            for (const QJsonObject& entry : m_emulator->requestLog())
                out.append(entry.value(u"request"_s).toObject());
        }
        return out;
    }
    QStringList commands() const
    {
        QStringList out;
        for (const QJsonObject& r : requests())
            out.append(r.value(u"command"_s).toString());
        return out;
    }
    QJsonObject lastRequest(const QString& command) const
    {
        QJsonObject found;
        for (const QJsonObject& r : requests())
            if (r.value(u"command"_s).toString() == command)
                found = r;
        return found;
    }

    void addProducts(const TProductCollection& list, int baseId = 0)
    {
        ASSERT_TRUE(succeeded(m_db->SaveProducts(baseId ? baseId : kkt.BaseID, list)));
    }
    QList<int> storedCodes(int baseId = 0)
    {
        TProductCollection list;
        EXPECT_TRUE(m_db->GetProdList(baseId ? baseId : kkt.BaseID, list, {}, false, u"PROD_CODE"_s, false));
        QList<int> codes;
        for (const TProduct& p : list)
            codes.append(p.Code);
        return codes;
    }
    int countRows(const QString& table)
    {
        vestrola::db::FbTransaction tra(m_db->connection(), vestrola::db::FbTransaction::ReadOnly);
        vestrola::db::FbStatement st(tra, u"SELECT COUNT(*) FROM "_s + table);
        st.execute();
        return st.fetch() ? st.value(0).toInt() : -1;
    }
    void refuseRowsNamed(const QString& table, const QString& column, const QString& name)
    {
        m_db->connection().executeDdl(u"CREATE EXCEPTION E_TEST_REFUSED 'refused by the test'"_s);
        m_db->connection().executeDdl(
            u"CREATE TRIGGER T_TEST_REFUSE FOR %1 BEFORE INSERT AS BEGIN "
            u"IF (NEW.%2 = '%3') THEN EXCEPTION E_TEST_REFUSED; END"_s.arg(table, column, name));
    }

    QTemporaryDir m_tmp;
    std::unique_ptr<TDBHelper> m_db;
    std::unique_ptr<EmulatorProcess> m_emulator;
    TQuarKKT kkt;
    TKKTHelper helper;
    QDate m_today{2026, 3, 1};
    QStringList m_progress;
    bool m_stopOnPercent = false;
};

// --- Writing to a register port ----------------------------------------------------------------------------

TEST_F(KktFlow, WriteToPortSendsTheBaseAndClosesTheSession)
{
    start();
    addProducts(TProductCollection({product(2, u"Хлеб"_s), product(1, u"Молоко"_s, 1)}));
    ASSERT_TRUE(succeeded(helper.WriteBase(&kkt, kCom, {})));
    const QStringList cmds = commands();
    ASSERT_GE(cmds.size(), 6);
    EXPECT_EQ(cmds.mid(0, 4),
              (QStringList{u"GetDriverInfo"_s, u"OpenSession"_s, u"getBaseVer"_s, u"writeGoodsBase"_s}));
    EXPECT_EQ(cmds.last(), u"CloseSession"_s);
    EXPECT_TRUE(cmds.contains(u"getProgress"_s));
    const QJsonObject open = lastRequest(u"OpenSession"_s);
    EXPECT_EQ(open.value(u"portName"_s).toString(), u"\\\\.\\COM3"_s);
    const QJsonArray base = lastRequest(u"writeGoodsBase"_s).value(u"base"_s).toArray();
    ASSERT_EQ(base.size(), 2);
    EXPECT_EQ(base[0].toObject().value(u"code"_s).toInt(), 1);
    EXPECT_EQ(base[0].toObject().value(u"name"_s).toString(), u"Молоко"_s);
    EXPECT_EQ(m_progress.first(), u"Подготовка данных ..."_s);
    EXPECT_EQ(m_progress.last(), u"Операция успешно завершена"_s);
    EXPECT_EQ(storedCodes(), (QList<int>{1, 2}));  // nothing written to the database
}

TEST_F(KktFlow, OnlyTheFirstProductsInSortOrderAreSent)
{
    start(EmuSetup{.registerExtra = QJsonObject{{u"maxGoods"_s, 10000}}});
    TProductCollection list;
    for (int code = 1; code <= 12000; ++code)
        list.Add(product(code, u"Товар "_s + QString::number(code)));
    addProducts(list);
    helper.setProdListSortDir(true);  // descending: 12000 … 2001
    // A 10,000-product request takes the emulator longer to take in (much longer in a sanitizer build).
    helper.setDriverTimeouts(3000, 20000, 500);
    ASSERT_TRUE(succeeded(helper.WriteBase(&kkt, kCom, {})));
    const QJsonArray base = lastRequest(u"writeGoodsBase"_s).value(u"base"_s).toArray();
    ASSERT_EQ(base.size(), 10000);
    EXPECT_EQ(base.first().toObject().value(u"code"_s).toInt(), 12000);
    EXPECT_EQ(base.last().toObject().value(u"code"_s).toInt(), 2001);

    // an unset limit is the registers' limit, never an empty base
    helper.setKktMaxBaseSize(0);
    ASSERT_TRUE(succeeded(helper.WriteBase(&kkt, kCom, {})));
    EXPECT_EQ(lastRequest(u"writeGoodsBase"_s).value(u"base"_s).toArray().size(), 10000);
}

TEST_F(KktFlow, PortNamesAreSplitIntoTypeAndNumber)
{
    start();
    addProducts(TProductCollection({product(1, u"Хлеб"_s)}));
    const struct {
        QString portName;
        QString sent;
    } cases[] = {
        {u"ttyUSB1"_s, u"ttyUSB1"_s},
        {u"COMX"_s, u"\\\\.\\COM3"_s},  // not a number: the card's port number
        {u""_s, u"\\\\.\\COM3"_s},      // the card's type and number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.portName.toStdString());
        ASSERT_TRUE(succeeded(helper.WriteBase(&kkt, c.portName, {})));
        EXPECT_EQ(lastRequest(u"OpenSession"_s).value(u"portName"_s).toString(), c.sent);
    }
}

TEST_F(KktFlow, DriverContactFailures)
{
    EmulatorProcess gone;
    ASSERT_TRUE(gone.start());
    const quint16 closedPort = gone.port();
    gone.stop();
    const struct {
        const char* name;
        EmuSetup setup;
        bool useClosedPort;
        QString message;  // empty: the not-answering text
    } cases[] = {
        {"refused", {}, true, {}},
        {"silent", EmuSetup{.faults = {{u"silentOn"_s, u"GetDriverInfo"_s}}}, false, {}},
        {"unknown", EmuSetup{.faults = {{u"unknownCommands"_s, u"GetDriverInfo"_s}}}, false, kDriverUpdate},
        {"old", EmuSetup{.driver = {{u"driverVer"_s, u"1.12.0.698"_s}}}, false,
         u"Необходимо обновить \"Драйвер ККТ Кварион\" до версии 1.12.0.699 или выше"_s},
        {"locale", EmuSetup{.driver = {{u"locale"_s, u"kz"_s}}}, false,
         u"Необходима установка Российской версии драйвера ККТ"_s},
    };
    addProducts(TProductCollection({product(1, u"Хлеб"_s)}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.setup);
        if (c.useClosedPort)
            helper.setDriverPort(closedPort);
        const auto outcome = helper.WriteBase(&kkt, kCom, {});
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), c.message.isEmpty() ? driverNotAnswering(helper.DriverPort()) : c.message);
        EXPECT_FALSE(commands().contains(u"OpenSession"_s));
        if (!c.useClosedPort) {
            // the read direction passes the same texts on
            const auto outcome2 = helper.ReadBase(&kkt, kCom, {});
            EXPECT_FALSE(outcome2);
            EXPECT_EQ(outcome2.error(), c.message.isEmpty() ? driverNotAnswering(helper.DriverPort()) : c.message);
        }
    }
}

TEST_F(KktFlow, OldestSupportedDriverPasses)
{
    addProducts(TProductCollection({product(1, u"Хлеб"_s)}));
    start(EmuSetup{.driver = {{u"driverVer"_s, u"1.12.0.699"_s}}});
    EXPECT_TRUE(succeeded(helper.WriteBase(&kkt, kCom, {})));
}

// A driver whose converted base is not Base64: a clear message and no file.
TEST_F(KktFlow, ConvertedBaseThatIsNotBase64IsRefused)
{
    addProducts(TProductCollection({product(1, u"Хлеб"_s)}));
    const QJsonObject info{{u"result"_s, 0},
                           {u"driverVer"_s, u"1.14.0.719"_s},
                           {u"protocolVer"_s, u"3.10"_s},
                           {u"driverBaseVer"_s, u"0.6.1"_s},
                           {u"locale"_s, u"ru"_s}};
    ScriptedPeer peer({ScriptedPeer::reply(info),
                       ScriptedPeer::reply(QJsonObject{{u"result"_s, 0}, {u"base"_s, u"@@ не Base64 @@"_s}})});
    helper.setDriverPort(peer.port());
    const QString out = m_tmp.path() + u"/bad.cfg"_s;
    const auto outcome3 = helper.WriteBase(&kkt, TKKTHelper::filePortName(), out);
    EXPECT_FALSE(outcome3);
    EXPECT_EQ(outcome3.error(), u"Драйвер ККТ вернул данные файла базы в неверном формате (не Base64)."_s);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(KktFlow, HeldPortIsFreedOnceAndRetriedOnce)
{
    addProducts(TProductCollection({product(1, u"Хлеб"_s)}));
    start(EmuSetup{.faults = {{u"holdOnFirstOpenSession"_s, true}}});
    ASSERT_TRUE(succeeded(helper.WriteBase(&kkt, kCom, {})));
    EXPECT_EQ(commands().mid(0, 4),
              (QStringList{u"GetDriverInfo"_s, u"OpenSession"_s, u"ClosePorts"_s, u"OpenSession"_s}));

    // ClosePorts refused: the port stays held and the second -217 ends the workflow with the driver's text.
    start(EmuSetup{.faults = {{u"holdOnFirstOpenSession"_s, true}, {u"unknownCommands"_s, u"ClosePorts"_s}}});
    const auto outcome4 = helper.WriteBase(&kkt, kCom, {});
    EXPECT_FALSE(outcome4);
    EXPECT_EQ(commands(), (QStringList{u"GetDriverInfo"_s, u"OpenSession"_s, u"ClosePorts"_s, u"OpenSession"_s}));
    EXPECT_EQ(outcome4.error(), u"Порт \\\\.\\COM3 занят"_s);
}

TEST_F(KktFlow, ProtocolAndBaseVersionChecks)
{
    addProducts(TProductCollection({product(1, u"Хлеб"_s)}));
    const QString mismatch = kMismatchHead +
                             u"0.5.1)\r\nне совпадает с версией базы в самой ККТ (0.6.1).\r\n"
                             u"Для продолжения необходимо изменить версию базы\r\nв параметрах ККТ "
                             u"программы."_s;
    const QString mismatchLower = kMismatchHead +
                                  u"0.6.1)\r\nне совпадает с версией базы в самой ККТ (0.5.1).\r\n"
                                  u"Для продолжения необходимо изменить версию базы\r\nв параметрах "
                                  u"ККТ программы.\r\nЛибо обновить ПО ККТ до соответствующей "
                                  u"версии."_s;
    const struct {
        const char* name;
        EmuSetup setup;
        QString cardVer;
        QString appMax;
        QString message;
    } cases[] = {
        {"protocol 2", EmuSetup{.registerExtra = {{u"protocolVer"_s, u"2.5"_s}}}, u"0.6.1"_s, u"0.6.1"_s,
         kDriverUpdate},
        {"protocol 4", EmuSetup{.registerExtra = {{u"protocolVer"_s, u"4.0"_s}}}, u"0.6.1"_s, u"0.6.1"_s,
         u"Необходимо обновить программу \"Vestrola\""_s},
        {"register newer than card", {}, u"0.5.1"_s, u"0.6.1"_s, mismatch},
        {"register older than card", EmuSetup{.registerBaseVer = u"0.5.1"_s}, u"0.6.1"_s, u"0.6.1"_s, mismatchLower},
        {"register newer than the driver", EmuSetup{.driver = {{u"driverBaseVer"_s, u"0.5.1"_s}}}, u"0.6.1"_s,
         u"0.6.1"_s,
         u"База товаров ККТ имеет версию \"0.6.1\". Эта версия \r\nне поддерживается установленным драйвером. "
         u"\r\n\r\nНеобходимо обновить \"Драйвер ККТ Кварион\"."_s},
        {"register newer than both", EmuSetup{.driver = {{u"driverBaseVer"_s, u"0.5.1"_s}}}, u"0.6.1"_s, u"0.5.1"_s,
         u"База товаров ККТ имеет версию \"0.6.1\". Эта версия \r\nне поддерживается установленной программой "
         u"\r\nи драйвером. \r\n\r\nНеобходимо обновить программу \"Vestrola\" и \"Драйвер ККТ Кварион\"."_s},
        {"register newer than the program",
         {},
         u"0.6.1"_s,
         u"0.5.1"_s,
         u"База товаров ККТ имеет версию \"0.6.1\". Эта версия \r\nне поддерживается установленной программой. "
         u"\r\n\r\nНеобходимо обновить программу \"Vestrola\". "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.setup);
        kkt.KktBaseVer = c.cardVer;
        helper.setSupportedKktMaxBaseVers(c.appMax);
        const auto outcome5 = helper.WriteBase(&kkt, kCom, {});
        EXPECT_FALSE(outcome5);
        EXPECT_EQ(outcome5.error(), c.message);
        const QStringList cmds = commands();
        EXPECT_FALSE(cmds.contains(u"writeGoodsBase"_s));
        EXPECT_EQ(cmds.last(), u"CloseSession"_s);
    }
}

TEST_F(KktFlow, VatRulesOnBothSidesOfTheDate)
{
    const QString vat5 = u"Для работы с НДС 5%,7% необходимо обновить ПО ККТ.\r\nДата выпуска ПО ККТ должна быть "_s;
    const struct {
        const char* name;
        EmuSetup setup;
        QString cardVer;
        int taxCode;
        QDate today;
        QString port;
        QString message;  // empty: success
    } cases[] = {
        {"22% before the date, port", {}, u"0.6.1"_s, 11, {2025, 12, 31}, kCom, kVat22Port},
        {"22% on the date, port", {}, u"0.6.1"_s, 12, {2026, 1, 1}, kCom, {}},
        {"22% before the date, file", {}, u"0.6.1"_s, 11, {2025, 12, 31}, TKKTHelper::filePortName(), kVat22File},
        {"22% old driver",
         EmuSetup{.driver = {{u"driverVer"_s, u"1.14.0.718"_s}}},
         u"0.6.1"_s,
         11,
         {2026, 2, 1},
         kCom,
         u"Для работы с НДС 22% необходимо обновить \"Драйвер\r\nККТ Кварион\" до версии 1.14.0.719 или выше"_s},
        {"22% base 0.5.1",
         EmuSetup{.registerBaseVer = u"0.5.1"_s},
         u"0.5.1"_s,
         11,
         {2026, 2, 1},
         kCom,
         u"НДС 22% не поддерживается в версии базы товаров \"0.5.1\""_s},
        {"5% base 0.4 ffd 1.2",
         EmuSetup{.registerBaseVer = u"0.4"_s},
         u"0.4"_s,
         7,
         {2026, 2, 1},
         kCom,
         vat5 + u"16.12.2024 или выше."_s},
        {"5% ffd 1.05 build 1000",
         EmuSetup{.registerExtra = {{u"ffdTotalVer"_s, u"1.05"_s}, {u"fwBuild"_s, 1000}}, .registerBaseVer = u"0.3"_s},
         u"0.3"_s,
         8,
         {2026, 2, 1},
         kCom,
         vat5 + u"21.02.2025 или выше."_s},
        {"5% ffd 1.05 build 4040",
         EmuSetup{.registerExtra = {{u"ffdTotalVer"_s, u"1.05"_s}, {u"fwBuild"_s, 4040}}, .registerBaseVer = u"0.3"_s},
         u"0.3"_s,
         9,
         {2026, 2, 1},
         kCom,
         vat5 + u"16.01.2025 или выше."_s},
        {"5% ffd 1.05 other build",
         EmuSetup{.registerExtra = {{u"ffdTotalVer"_s, u"1.05"_s}, {u"fwBuild"_s, 4050}}, .registerBaseVer = u"0.3"_s},
         u"0.3"_s,
         10,
         {2026, 2, 1},
         kCom,
         u"Данная версия ПО ККТ не поддерживает работу с НДС 5%,7%"_s},
        {"5% file base 0.4",
         EmuSetup{},
         u"0.4"_s,
         7,
         {2026, 2, 1},
         TKKTHelper::filePortName(),
         u"Значения НДС 5%,7% не поддерживаются в версии базы товаров \"0.4\""_s},
    };
    const QString out = m_tmp.path() + u"/out.cfg"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_db->SaveProducts(kkt.BaseID, TProductCollection({product(1, u"Хлеб"_s, c.taxCode)})));
        start(c.setup);
        kkt.KktBaseVer = c.cardVer;
        m_today = c.today;
        const auto okResult = helper.WriteBase(&kkt, c.port, out);
        const bool ok = bool(okResult);
        EXPECT_EQ(ok, c.message.isEmpty());
        EXPECT_EQ(okResult.error(), c.message);
        EXPECT_EQ(commands().contains(u"writeGoodsBase"_s), ok && c.port == kCom);
    }
}

TEST_F(KktFlow, BusyChannelAndLostConnectionEndThePolling)
{
    addProducts(TProductCollection({product(1, u"Хлеб"_s)}));
    start(EmuSetup{.faults = {{u"busyChannelOn"_s, u"writeGoodsBase"_s}}});
    const auto outcome7 = helper.WriteBase(&kkt, kCom, {});
    EXPECT_FALSE(outcome7);
    EXPECT_EQ(outcome7.error(), u"Ошибка ККТ 0x2B. Канал: Занят"_s + kResetHint);
    EXPECT_EQ(commands().last(), u"CloseSession"_s);

    start(EmuSetup{.faults = {{u"closeOn"_s, u"getProgress"_s}}});
    const auto outcome8 = helper.WriteBase(&kkt, kCom, {});
    EXPECT_FALSE(outcome8);
    EXPECT_EQ(outcome8.error(), u"Драйвер ККТ закрыл соединение, не дав ответа полностью (Connection closed)"_s);
    EXPECT_EQ(commands().last(), u"getProgress"_s);
}

TEST_F(KktFlow, StopDuringPollingBreaksTheOperation)
{
    addProducts(TProductCollection({product(1, u"Хлеб"_s)}));
    start(EmuSetup{.progressStepMs = 300, .progressStep = 10});
    m_stopOnPercent = true;
    const auto outcome9 = helper.WriteBase(&kkt, kCom, {});
    EXPECT_FALSE(outcome9);
    EXPECT_EQ(outcome9.error(), kWriteStop);
    const QStringList cmds = commands();
    ASSERT_GE(cmds.size(), 3);
    EXPECT_EQ(cmds.mid(cmds.size() - 3), (QStringList{u"getProgress"_s, u"breakOperation"_s, u"CloseSession"_s}));
}

// --- File target -------------------------------------------------------------------------------------------

TEST_F(KktFlow, WriteToFileAndReadItBackIntoABase)
{
    start();
    addProducts(TProductCollection({product(5, u"Сыр"_s), product(7, u"Чай"_s, 12)}));
    const QString out = m_tmp.path() + u"/base.cfg"_s;
    ASSERT_TRUE(succeeded(helper.WriteBase(&kkt, TKKTHelper::filePortName(), u'"' + out + u'"')));
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_FALSE(commands().contains(u"OpenSession"_s));

    // read it into a second base that had other products: replaced whole
    TProdBase other{0, u"Склад"_s, u"0.6.1"_s};
    ASSERT_TRUE(m_db->InsertProdBase(&other));
    addProducts(TProductCollection({product(99, u"Старый"_s)}), other.ID);
    TQuarKKT second = kkt;
    second.BaseID = other.ID;
    ASSERT_TRUE(succeeded(helper.ReadBase(&second, TKKTHelper::filePortName(), out)));
    EXPECT_EQ(storedCodes(other.ID), (QList<int>{5, 7}));

    // a file of another version than the card's: refused, base unchanged
    second.KktBaseVer = u"0.5.1"_s;
    addProducts(TProductCollection({product(99, u"Старый"_s)}), other.ID);
    const auto outcome10 = helper.ReadBase(&second, TKKTHelper::filePortName(), out);
    EXPECT_FALSE(outcome10);
    EXPECT_EQ(outcome10.error(), kMismatchHead +
                                     u"0.5.1)\r\nне совпадает с версией базы в выбранном файле "
                                     u"(0.6.1).\r\nДля продолжения необходимо изменить версию "
                                     u"базы\r\nв параметрах ККТ программы."_s);
    EXPECT_EQ(storedCodes(other.ID), (QList<int>{99}));
}

TEST_F(KktFlow, FileTargetFailuresHaveClearMessages)
{
    start();
    addProducts(TProductCollection({product(5, u"Сыр"_s)}));
    const auto outcome11 = helper.WriteBase(&kkt, TKKTHelper::filePortName(), {});
    EXPECT_FALSE(outcome11);
    EXPECT_EQ(outcome11.error(), u"В параметрах ККТ не указан исходящий файл"_s);

    const QString blocked = m_tmp.path() + u"/no-such-folder/base.cfg"_s;
    const auto outcome12 = helper.WriteBase(&kkt, TKKTHelper::filePortName(), blocked);
    EXPECT_FALSE(outcome12);
    EXPECT_TRUE(outcome12.error().startsWith(u"Не удается записать файл \""_s + blocked + u"\"\r\n"_s));

    const auto outcome13 = helper.ReadBase(&kkt, TKKTHelper::filePortName(), {});
    EXPECT_FALSE(outcome13);
    EXPECT_EQ(outcome13.error(), u"В параметрах ККТ не указан входящий файл"_s);
    const auto outcome14 = helper.ReadSales(&kkt, TKKTHelper::filePortName(), {});
    EXPECT_FALSE(outcome14);
    EXPECT_EQ(outcome14.error(), u"Не указан входящий файл"_s);
}

// --- Reading a base from a register --------------------------------------------------------------------------

TEST_F(KktFlow, ReadBaseReplacesTheBoundBaseWhole)
{
    const QJsonArray goods{QJsonObject{{u"code"_s, 10}, {u"name"_s, u"Кефир"_s}, {u"price"_s, 9900}},
                           QJsonObject{{u"code"_s, 11}, {u"name"_s, u"Ряженка"_s}, {u"price"_s, 10500}}};
    start(EmuSetup{.registerExtra = {{u"goodsBase"_s, goods}}});
    addProducts(TProductCollection({product(1, u"Старый"_s), product(2, u"Старый 2"_s)}));
    ASSERT_TRUE(succeeded(helper.ReadBase(&kkt, kCom, {})));
    EXPECT_EQ(storedCodes(), (QList<int>{10, 11}));
    const auto kefir = m_db->GetProductByCode(kkt.BaseID, 10).value_or(std::nullopt);
    ASSERT_TRUE(kefir);
    EXPECT_EQ(kefir->Name, u"Кефир"_s);
    EXPECT_EQ(kefir->Price, Currency::fromKopecks(9900));
    const QStringList cmds = commands();
    EXPECT_TRUE(cmds.contains(u"readGoodsBase"_s));
    EXPECT_EQ(cmds.last(), u"CloseSession"_s);

    start(EmuSetup{});  // an empty register base empties the bound base (threaded entry, plain wait)
    ASSERT_TRUE(succeeded(helper.ReadBaseThreaded(&kkt, kCom, {}, TKktWaitMode::Plain)));
    EXPECT_TRUE(storedCodes().isEmpty());
}

TEST_F(KktFlow, ReadBaseFailuresLeaveTheDatabaseUnchanged)
{
    const QJsonArray goods{QJsonObject{{u"code"_s, 10}, {u"name"_s, u"ПЛОХОЙ"_s}}};
    addProducts(TProductCollection({product(1, u"Старый"_s)}));

    const auto outcome15 = helper.ReadBase(&kkt, TKKTHelper::ftpPortName(), {});
    EXPECT_FALSE(outcome15);
    EXPECT_EQ(outcome15.error(), u"Операция чтения базы товаров недоступна для FTP-сервера"_s);

    start(EmuSetup{.registerExtra = {{u"goodsBase"_s, goods}}, .progressStepMs = 300, .progressStep = 10});
    m_stopOnPercent = true;
    const auto outcome16 = helper.ReadBase(&kkt, kCom, {});
    EXPECT_FALSE(outcome16);
    EXPECT_EQ(outcome16.error(), kReadStop);
    EXPECT_TRUE(commands().contains(u"breakOperation"_s));
    EXPECT_EQ(storedCodes(), (QList<int>{1}));
    m_stopOnPercent = false;

    start(EmuSetup{.faults = {{u"busyChannelOn"_s, u"readGoodsBase"_s}}, .registerExtra = {{u"goodsBase"_s, goods}}});
    const auto outcome17 = helper.ReadBase(&kkt, kCom, {});
    EXPECT_FALSE(outcome17);
    EXPECT_EQ(outcome17.error(), u"Ошибка ККТ 0x2B. Канал: Занят"_s + kResetHint);
    EXPECT_EQ(storedCodes(), (QList<int>{1}));

    start(EmuSetup{.registerExtra = {{u"goodsBase"_s, goods}}});
    refuseRowsNamed(u"PRODUCTS"_s, u"PROD_NAME"_s, u"ПЛОХОЙ"_s);
    const auto outcome18 = helper.ReadBase(&kkt, kCom, {});
    EXPECT_FALSE(outcome18);
    EXPECT_TRUE(outcome18.error().contains(u"refused by the test"_s));
    EXPECT_EQ(storedCodes(), (QList<int>{1}));
}

// --- Reading the sales journal ---------------------------------------------------------------------------------

TEST_F(KktFlow, ReadSalesStoresTheJournalThenClearsTheRegister)
{
    start(EmuSetup{.registerExtra = {{u"sales"_s, emulatorSalesJournal(u"Хлеб"_s)}}});
    ASSERT_TRUE(succeeded(helper.ReadSalesThreaded(&kkt, kCom, {}, TKktWaitMode::EventLoop)));
    const QStringList cmds = commands();
    ASSERT_GE(cmds.size(), 3);
    EXPECT_EQ(cmds.mid(cmds.size() - 3), (QStringList{u"GetSales"_s, u"ClearSales"_s, u"CloseSession"_s}));
    EXPECT_EQ(countRows(u"SHIFTS"_s), 1);
    EXPECT_EQ(countRows(u"SALES"_s), 1);
}

TEST_F(KktFlow, ReadSalesFailuresStoreNothingAndKeepTheRegistersJournal)
{
    const auto outcome19 = helper.ReadSales(&kkt, TKKTHelper::ftpPortName(), {});
    EXPECT_FALSE(outcome19);
    EXPECT_EQ(outcome19.error(), u"Операция недоступна для FTP-сервера"_s);

    start(EmuSetup{.driver = {{u"protocolVer"_s, u"3.9"_s}}});
    const auto outcome20 = helper.ReadSales(&kkt, kCom, {});
    EXPECT_FALSE(outcome20);
    EXPECT_EQ(outcome20.error(), kDriverUpdate);
    EXPECT_EQ(commands().last(), u"CloseSession"_s);

    start(EmuSetup{
        .registerExtra = {{u"sales"_s, emulatorSalesJournal(u"Хлеб"_s)}}, .progressStepMs = 300, .progressStep = 10});
    m_stopOnPercent = true;
    const auto outcome21 = helper.ReadSales(&kkt, kCom, {});
    EXPECT_FALSE(outcome21);
    EXPECT_EQ(outcome21.error(), kReadStop);
    EXPECT_TRUE(commands().contains(u"breakOperation"_s));
    m_stopOnPercent = false;

    start(EmuSetup{.registerExtra = {{u"sales"_s, emulatorSalesJournal(u"ПЛОХОЙ"_s)}}});
    refuseRowsNamed(u"SALES"_s, u"SL_PROD_NAME"_s, u"ПЛОХОЙ"_s);
    const auto outcome22 = helper.ReadSales(&kkt, kCom, {});
    EXPECT_FALSE(outcome22);
    EXPECT_TRUE(outcome22.error().contains(u"refused by the test"_s));
    EXPECT_FALSE(commands().contains(u"ClearSales"_s));
    EXPECT_EQ(commands().last(), u"CloseSession"_s);
    EXPECT_EQ(countRows(u"SHIFTS"_s), 0);
    EXPECT_EQ(countRows(u"SALES"_s), 0);
}

TEST_F(KktFlow, SalesFileIsReadWithoutClearing)
{
    start();
    const QString bin = m_tmp.path() + u"/sales.bin"_s;
    ASSERT_TRUE(EmulatorProcess::runOnce({u"--demo"_s, u"--make-sales-bin"_s, bin}));
    ASSERT_TRUE(succeeded(helper.ReadSales(&kkt, TKKTHelper::filePortName(), u'"' + bin + u'"')));
    EXPECT_EQ(commands(), (QStringList{u"GetDriverInfo"_s, u"ConvertSalesFromBin"_s}));
    EXPECT_EQ(countRows(u"SHIFTS"_s), 2);
}

// --- Amounts that do not fit the money type ------------------------------------------------------------------

// A goods base or a sales journal with an amount beyond the money type fails the read and changes nothing: the
// bound base keeps its products, no sales are stored and the register's journal is not cleared.
TEST_F(KktFlow, AmountsBeyondTheMoneyTypeFailTheReadAndChangeNothing)
{
    const qint64 huge = 1'000'000'000'000'000'000LL;  // kopecks
    addProducts(TProductCollection({product(1, u"Старый"_s)}));

    const QJsonArray goods{QJsonObject{{u"code"_s, 10}, {u"name"_s, u"Кефир"_s}, {u"price"_s, 9900}},
                           QJsonObject{{u"code"_s, 11}, {u"name"_s, u"Золото"_s}, {u"price"_s, huge}}};
    const QJsonObject goodsAnswer{{u"result"_s, 0}, {u"baseVer"_s, u"0.6.1"_s}, {u"base"_s, goods}};
    start(EmuSetup{.faults = {{u"failOn"_s, QJsonObject{{u"getGoodsBase"_s, goodsAnswer}}}}});
    const auto outcome23 = helper.ReadBase(&kkt, kCom, {});
    EXPECT_FALSE(outcome23);
    EXPECT_EQ(outcome23.error(),
              u"Драйвер ККТ передал товар с кодом 11: цена (1000000000000000000 коп.) выходит "
              u"за пределы допустимого диапазона"_s);
    EXPECT_EQ(storedCodes(), (QList<int>{1}));
    EXPECT_EQ(commands().last(), u"CloseSession"_s);

    // the same base converted from a cfg file
    start(EmuSetup{.faults = {{u"failOn"_s, QJsonObject{{u"ConvertBaseFromBin"_s, goodsAnswer}}}}});
    const QString cfg = m_tmp.path() + u"/in.cfg"_s;
    {
        QFile f(cfg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("cfg");
    }
    const auto outcome24 = helper.ReadBase(&kkt, TKKTHelper::filePortName(), cfg);
    EXPECT_FALSE(outcome24);
    EXPECT_TRUE(outcome24.error().startsWith(u"Драйвер ККТ передал товар с кодом 11"_s));
    EXPECT_EQ(storedCodes(), (QList<int>{1}));

    struct Row {
        const char* name;
        std::function<void(QJsonObject& check, QJsonObject& sale)> spoil;
        QString what;
    };
    const QList<Row> rows = {
        {"total", [&](QJsonObject& check, QJsonObject&) { check[u"total"_s] = huge; },
         u"итог чека (1000000000000000000 коп.)"_s},
        {"payment",
         [&](QJsonObject& check, QJsonObject&) {
             check[u"payment"_s] = QJsonObject{{u"ecash"_s, -huge}};
         },
         u"оплата безналичными (-1000000000000000000 коп.)"_s},
        {"line price beyond 64 bits", [&](QJsonObject&, QJsonObject& sale) { sale[u"price"_s] = 1.5e19; },
         u"цена товара ("_s},
        {"line sum as text", [&](QJsonObject&, QJsonObject& sale) { sale[u"sum"_s] = u"99999999999999999999"_s; },
         u"сумма по товару (99999999999999999999 коп.)"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonObject journal = emulatorSalesJournal(u"Хлеб"_s);
        QJsonArray shifts = journal[u"shifts"_s].toArray();
        QJsonObject shift = shifts[0].toObject();
        QJsonArray checks = shift[u"checks"_s].toArray();
        QJsonObject check = checks[0].toObject();
        QJsonArray lines = check[u"goods"_s].toArray();
        QJsonObject sale = lines[0].toObject();
        row.spoil(check, sale);
        lines[0] = sale;
        check[u"goods"_s] = lines;
        checks[0] = check;
        shift[u"checks"_s] = checks;
        shifts[0] = shift;
        journal[u"shifts"_s] = shifts;

        start(EmuSetup{.registerExtra = {{u"sales"_s, journal}}});
        const auto outcome25 = helper.ReadSales(&kkt, kCom, {});
        EXPECT_FALSE(outcome25);
        const QString message = outcome25.error();
        EXPECT_TRUE(message.startsWith(u"Драйвер ККТ передал чек № 1 смены № 7: "_s + row.what))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(u" коп.) выходит за пределы допустимого диапазона"_s)) << message.toStdString();
        EXPECT_FALSE(commands().contains(u"ClearSales"_s));
        EXPECT_EQ(commands().last(), u"CloseSession"_s);
        EXPECT_EQ(countRows(u"SHIFTS"_s), 0);
        EXPECT_EQ(countRows(u"SALES"_s), 0);
    }

    // the largest amount that fits is stored as it is
    QJsonObject journal = emulatorSalesJournal(u"Хлеб"_s);
    const qint64 largest = Currency::MaxRaw / 100;
    QJsonArray shifts = journal[u"shifts"_s].toArray();
    QJsonObject shift = shifts[0].toObject();
    QJsonArray checks = shift[u"checks"_s].toArray();
    QJsonObject check = checks[0].toObject();
    check[u"total"_s] = largest;
    checks[0] = check;
    shift[u"checks"_s] = checks;
    shifts[0] = shift;
    journal[u"shifts"_s] = shifts;
    start(EmuSetup{.registerExtra = {{u"sales"_s, journal}}});
    ASSERT_TRUE(succeeded(helper.ReadSales(&kkt, kCom, {})));
    EXPECT_TRUE(commands().contains(u"ClearSales"_s));
    EXPECT_EQ(countRows(u"SHIFTS"_s), 1);
}

// --- FTP target --------------------------------------------------------------------------------------------

class KktFlowFtp : public KktFlow {
protected:
    void SetUp() override
    {
        KktFlow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_root = m_tmp.path() + u"/ftp"_s;
        QDir().mkpath(m_root);
        if (!m_ftp.start(m_root, u"kassa"_s, kPassword))
            GTEST_SKIP() << "the FTP test server (python3-pyftpdlib) does not start";
        kkt.IPAddr = u"127.0.0.1:"_s + QString::number(m_ftp.port());
        kkt.UserName = u"kassa"_s;
        kkt.UserPass = TCommonHelper::ScramblePassword(kPassword);
        kkt.FtpKktID = u"K1"_s;
        helper.setCsvExpFieldList({u"PROD_CODE"_s, u"PROD_NAME"_s, u"PROD_PRICE"_s});
        helper.setCsvExpSeparator(u";"_s);
        helper.setCsvExpCodePage(2);
        const QString logDir = m_tmp.path() + u"/log"_s;
        helper.ECR().SetLogParams(true, logDir, u"Vestrola.log"_s);
    }

    QByteArray serverFile(const QString& extension) const
    {
        QFile f(m_root + u"/OrbelixKKM/FTP/K1/"_s + kSerial + u"_BPC."_s + extension);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every byte the exchange log holds.
    QByteArray exchangeLog() const
    {
        QByteArray all;
        QDirIterator it(m_tmp.path() + u"/log"_s, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

    static inline const QString kPassword = u"Tajna-77"_s;
    QString m_root;
    FtpServer m_ftp;
};

TEST_F(KktFlowFtp, BinaryBaseFileIsConvertedByTheDriverAndUploaded)
{
    start();
    addProducts(TProductCollection({product(3, u"Соль"_s)}));
    qint64 uploaded = 0;
    helper.setFtpWriteBaseOnPregress([&](qint64 value, qint64) {
        uploaded = value;
        return true;
    });
    ASSERT_TRUE(succeeded(helper.WriteBase(&kkt, TKKTHelper::ftpPortName(), {})));
    const QByteArray file = serverFile(u"cfg"_s);
    EXPECT_TRUE(file.startsWith("KVXCFG"));
    EXPECT_EQ(uploaded, file.size());
    EXPECT_EQ(commands(), (QStringList{u"GetDriverInfo"_s, u"ConvertBaseToBin"_s}));
    EXPECT_FALSE(QFile::exists(m_tmp.path() + u"/temp.cfg"_s));
    EXPECT_FALSE(exchangeLog().isEmpty());
    EXPECT_FALSE(exchangeLog().contains(kPassword.toUtf8()));
}

TEST_F(KktFlowFtp, CsvFileNeverContactsTheDriver)
{
    start();
    kkt.FtpFileType = 1;
    addProducts(TProductCollection({product(3, u"Соль"_s), product(4, u"Сахар"_s, 11)}));
    m_today = QDate(2026, 1, 1);
    ASSERT_TRUE(succeeded(helper.WriteBase(&kkt, TKKTHelper::ftpPortName(), {})));
    EXPECT_TRUE(QString::fromUtf8(serverFile(u"csv"_s)).contains(u"4;Сахар;4"_s)) << serverFile(u"csv"_s).toStdString();
    EXPECT_TRUE(commands().isEmpty());
    EXPECT_FALSE(QFile::exists(m_tmp.path() + u"/temp.csv"_s));

    m_today = QDate(2025, 12, 31);
    const auto outcome26 = helper.WriteBase(&kkt, TKKTHelper::ftpPortName(), {});
    EXPECT_FALSE(outcome26);
    EXPECT_EQ(outcome26.error(), kVat22File);
}

TEST_F(KktFlowFtp, RefusedLoginNeverShowsThePassword)
{
    start();
    addProducts(TProductCollection({product(3, u"Соль"_s)}));
    kkt.UserPass = TCommonHelper::ScramblePassword(u"Wrong-Tajna"_s);
    const auto outcome27 = helper.WriteBase(&kkt, TKKTHelper::ftpPortName(), {});
    EXPECT_FALSE(outcome27);
    EXPECT_EQ(outcome27.error(), u"Ошибка при авторизации на FTP-сервере. \r\nНеверное имя пользователя или пароль."_s);
    EXPECT_FALSE(outcome27.error().contains(u"Wrong-Tajna"_s));
    EXPECT_FALSE(exchangeLog().contains("Wrong-Tajna"));
    EXPECT_FALSE(QFile::exists(m_tmp.path() + u"/temp.cfg"_s));
}

TEST_F(KktFlowFtp, RegisterFieldsNeverLeadTheUploadOutOfItsFolder)
{
    start();
    addProducts(TProductCollection({product(3, u"Соль"_s)}));
    const struct {
        const char* name;
        QString ftpKktID;
        QString factoryNum;
        QString field;
    } cases[] = {
        {"ID climbs up", u"../../../evil"_s, kSerial, u"ID кассы"_s},
        {"ID is two dots", u".."_s, kSerial, u"ID кассы"_s},
        {"ID with a backslash", u"a\\b"_s, kSerial, u"ID кассы"_s},
        {"ID with a line break", u"K1\r\nDELE x"_s, kSerial, u"ID кассы"_s},
        {"factory number with a slash", u"K1"_s, u"../../evil"_s, u"Заводской номер"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kkt.FtpKktID = c.ftpKktID;
        kkt.FactoryNum = c.factoryNum;
        const auto outcome28 = helper.WriteBase(&kkt, TKKTHelper::ftpPortName(), {});
        EXPECT_FALSE(outcome28);
        EXPECT_TRUE(outcome28.error().startsWith(u"Поле \""_s + c.field + u"\" содержит недопустимые символы."_s));
    }
    // Nothing reached the server, inside its root or beside it.
    EXPECT_TRUE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_tmp.path() + u"/evil"_s));
    EXPECT_FALSE(commands().contains(u"ConvertBaseToBin"_s));  // refused before any file was made
}

// --- Threaded entries --------------------------------------------------------------------------------------

TEST_F(KktFlow, ThreadedEntriesRunTheHandlerOnTheCallingThread)
{
    addProducts(TProductCollection({product(1, u"Хлеб"_s)}));
    for (TKktWaitMode mode : {TKktWaitMode::Plain, TKktWaitMode::EventLoop}) {
        SCOPED_TRACE(int(mode));
        start(EmuSetup{.progressStepMs = 300, .progressStep = 10});
        QThread* const caller = QThread::currentThread();
        bool onCaller = true;
        int calls = 0;
        helper.setOnProgress([&](const TQuarKKT&, int, int max, const QString&, bool& stop) {
            onCaller = onCaller && QThread::currentThread() == caller;
            ++calls;
            if (max == 100)
                stop = true;
        });
        const auto outcome29 = helper.WriteBaseThreaded(&kkt, kCom, {}, mode);
        EXPECT_FALSE(outcome29);
        EXPECT_EQ(outcome29.error(), kWriteStop);
        EXPECT_TRUE(onCaller);
        EXPECT_GE(calls, 4);
        EXPECT_TRUE(commands().contains(u"breakOperation"_s));
    }
}

// A second operation while one runs is refused on its own thread, reaches neither the driver nor the database,
// and leaves the running operation its own result.
TEST_F(KktFlow, SecondOperationWhileOneRunsIsRefused)
{
    addProducts(TProductCollection({product(1, u"Хлеб"_s)}));
    start(EmuSetup{.progressStepMs = 300, .progressStep = 10});
    std::atomic<bool> polling{false};
    std::atomic<bool> stop{false};
    helper.setOnProgress([&](const TQuarKKT&, int, int max, const QString&, bool& stopFlag) {
        if (max == 100)
            polling.store(true);
        stopFlag = stop.load();
    });
    Result<> firstResult;
    std::thread first([&] { firstResult = helper.WriteBaseThreaded(&kkt, kCom, {}, TKktWaitMode::Plain); });
    const QDeadlineTimer deadline(20000);
    while (!polling.load() && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(polling.load());
    EXPECT_TRUE(helper.isBusy());
    const int requestsBefore = int(requests().size());

    struct Row {
        const char* name;
        std::function<Result<>()> call;
    };
    const QList<Row> rows = {
        {"write", [&] { return helper.WriteBase(&kkt, kCom, {}); }},
        {"threaded read", [&] { return helper.ReadBaseThreaded(&kkt, kCom, {}, TKktWaitMode::Plain); }},
        {"sales", [&] { return helper.ReadSales(&kkt, kCom, {}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Result<> result;
        std::thread second([&] { result = row.call(); });
        second.join();
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error(), u"Операция с ККТ уже выполняется. Дождитесь ее завершения."_s);
    }
    // nothing of the refused calls reached the driver: only the running write's polls
    const QStringList sinceRefusals = commands().mid(requestsBefore);
    EXPECT_EQ(sinceRefusals.count(u"GetDriverInfo"_s), 0) << sinceRefusals.join(u',').toStdString();
    EXPECT_EQ(sinceRefusals.count(u"OpenSession"_s), 0);

    stop.store(true);
    first.join();
    EXPECT_FALSE(firstResult);
    EXPECT_EQ(firstResult.error(), kWriteStop);
    EXPECT_FALSE(helper.isBusy());
    // afterwards the next operation runs with a result of its own
    helper.setOnProgress({});
    const Result<> next = helper.WriteBase(&kkt, kCom, {});
    ASSERT_TRUE(succeeded(next));
    EXPECT_EQ(next.error(), QString());
}

TEST_F(KktFlow, GuardsThrowOnTheCallingThread)
{
    EXPECT_THROW(helper.WriteBaseThreaded(nullptr, kCom, {}), std::logic_error);
    TKKTHelper bare;
    EXPECT_THROW(bare.ReadBase(&kkt, kCom, {}), std::logic_error);
}

}  // namespace

// The driver client against the driver emulator over real loopback sockets: the register workflows' command
// sequences, conversions for every base version, the sales journal and every fault switch.

#include "kkt/emulatorprocess.h"
#include "kkt/protocol/drivermessages.h"
#include "kkt/protocol/offlineprotocol.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The emulated register and OpenSession must use the same number. The demonstration configuration
// is expected to contain a register with it too, since the sales journal test opens its session
// with this constant.
const QString kSerial = u"00106700123456"_s;

// One register on COM3 with base version `baseVer`; long operations finish within a few milliseconds.
QJsonObject emulatorConfig(const QJsonObject& faults = {}, const QJsonObject& driver = {},
                           const QJsonObject& registerExtra = {}, const QString& baseVer = u"0.6.1"_s)
{
    QJsonObject reg{{u"ports"_s, QJsonArray{u"\\\\.\\COM3"_s, u"ttyUSB0"_s, u"USB"_s}},
                    {u"serialNumber"_s, kSerial},
                    {u"baseVer"_s, baseVer}};
    // insert replaces an existing key, so registerExtra can override the ports, the serial number
    // or the base version as well as add keys such as protocolVer.
    for (auto it = registerExtra.begin(); it != registerExtra.end(); ++it)
        reg.insert(it.key(), it.value());
    QJsonObject config{{u"timing"_s, QJsonObject{{u"progressStepMs"_s, 1}, {u"progressStep"_s, 50}}},
                       {u"registers"_s, QJsonArray{reg}}};
    // Empty objects are left out, so the configuration has no faults or driver key unless a test
    // supplies one.
    if (!faults.isEmpty())
        config.insert(u"faults"_s, faults);
    if (!driver.isEmpty())
        config.insert(u"driver"_s, driver);
    return config;
}

// Gives a test its own emulator and client. The usual order is start, openSession, a command that
// begins a long operation, waitForOperation, and then the command that fetches the result.
class EmulatorClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (EmulatorProcess::program().isEmpty())
            GTEST_SKIP() << "korvanex-emulator is not built";
    }

    // Starts the emulator and connects a client with short read time-outs.
    void start(const QJsonObject& config = emulatorConfig(), int readTimeout = 1500, int readConst = 500)
    {
        // Replaces the emulator of an earlier call, so a test that calls start in a loop
        // disconnects the client first. The assertions below leave only this helper when they
        // fail; the calling test continues with its next statement.
        m_emulator = std::make_unique<EmulatorProcess>();
        ASSERT_TRUE(m_emulator->start(config)) << m_emulator->error().toStdString();
        ASSERT_TRUE(succeeded(client.Connect(u"127.0.0.1"_s, m_emulator->port(), 3000, readTimeout, readConst)));
    }

    // Sends exactly three requests in the order the driver workflow uses: driver information,
    // session, base version. The last one also fills KktBaseVer, which the tests read from the
    // client.
    void openSession()
    {
        ASSERT_TRUE(succeeded(client.GetDriverInfo()));
        ASSERT_TRUE(succeeded(client.OpenSession(0, kSerial, 0, 3, u"COM"_s, 115200)));
        ASSERT_TRUE(succeeded(client.GetBaseVer()));
    }

    // Polls "getProgress" until the long operation ends (bounded); returns its opStatus, or -100 on a failure.
    // The last answer of the long operation (its status and description), or -100 when it never ended.
    TProgressInfo waitForOperation()
    {
        // The sleeps alone bound the wait at 1000 times 5 ms, about five seconds, plus the time
        // the requests take. A status of -1 means that the operation is still running.
        for (int i = 0; i < 1000; ++i) {
            const Result<TProgressInfo> answer = client.GetProgress();
            // The client's error text travels in the description, so a failed assertion on the
            // status can print why polling stopped. After a plain time-out the description is
            // empty.
            if (!answer)
                return TProgressInfo{{}, 0, -100, answer.error()};
            if (answer->OperStatus != -1)
                return *answer;
            QThread::msleep(5);
        }
        return TProgressInfo{{}, 0, -100, {}};
    }

    // Declared before the client, so it is destroyed after it: the client goes away while its
    // emulator still exists.
    std::unique_ptr<EmulatorProcess> m_emulator;
    TPQQuarionOfflineProtocol client;
};

// Prices are given in whole kopecks, so 8990 stands for 89.90. Fields not set here keep the
// initial values of TQuarProduct.
TQuarProduct product(int code, const QString& barcode, const QString& name, qint64 kopecks)
{
    TQuarProduct p;
    p.Code = code;
    p.Barcode = barcode;
    p.Name = name;
    p.Price = Currency::fromKopecks(kopecks);
    p.Section = 1;
    p.TaxSystem = 0;
    p.TaxCode = 1;
    return p;
}

}  // namespace

TEST_F(EmulatorClient, WrittenBaseIsReadBackExactly)
{
    start();
    openSession();
    EXPECT_EQ(client.KktBaseVer(), u"0.6.1");
    EXPECT_TRUE(client.Session().Opened);
    EXPECT_EQ(client.Session().ProtocolVerMajor, 3);

    // The three products cover different risks: an 18-digit barcode with a non-ASCII name, a line
    // break inside a name, and an empty barcode with the fields for divisible goods set.
    TQuarProductCollection products;
    products.Add(product(1, u"999999999999999999"_s, u"Молоко «Домик в деревне» 3,2%"_s, 8990));
    products.Add(product(2, u"4601234567893"_s, u"Хлеб\r\nбородинский"_s, 4550));
    TQuarProduct weighed = product(3, QString(), u"Сыр"_s, 123456789);
    weighed.Undivided = false;
    weighed.TypeCode = 33;
    weighed.UnitOfMeasure = 11;
    weighed.PartsCount = 4;
    // A quarter of the price for PartsCount 4: 123456789 / 4 is 30864197.25, with the fraction
    // dropped.
    weighed.PartPrice = Currency::fromKopecks(30864197);
    weighed.ProdAlc = true;
    weighed.DMDK = true;
    weighed.CountryOfOrigin = u"643"_s;
    products.Add(weighed);

    ASSERT_TRUE(succeeded(client.WriteProducts(products)));
    // WriteProducts only begins the operation. Its success says nothing about the register's
    // result, which arrives as the final status, 0 when it went well.
    TProgressInfo done = waitForOperation();
    ASSERT_EQ(done.OperStatus, 0) << done.Description.toStdString();
    // Reading has two stages: the operation must end before GetProducts fetches what was read.
    ASSERT_TRUE(succeeded(client.ReadProducts()));
    done = waitForOperation();
    ASSERT_EQ(done.OperStatus, 0) << done.Description.toStdString();
    std::optional<TQuarProductCollection> back;
    ASSERT_TRUE(succeeded(client.GetProducts(back)));
    // The command can succeed without delivering a collection, so the optional is checked apart
    // from the result.
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Count(), 3);
    EXPECT_EQ(back->Items(0), products.Items(0));
    EXPECT_EQ(back->Items(0).Barcode, u"999999999999999999");
    // The two characters of the line break come back as one space; the rest of the product must be
    // unchanged.
    TQuarProduct cleaned = products.Items(1);
    cleaned.Name = u"Хлеб бородинский"_s;
    EXPECT_EQ(back->Items(1), cleaned);
    EXPECT_EQ(back->Items(2), weighed);

    ASSERT_TRUE(client.CloseSession());
    EXPECT_FALSE(client.Session().Opened);
    // The closed session's key is refused by the driver.
    EXPECT_FALSE(client.GetBaseVer());
    // The refusal comes from the driver, so the connection has to be still open at this point.
    // That is why Disconnect follows this check.
    EXPECT_EQ(client.ErrorCode(), -3);
    client.Disconnect();
    EXPECT_FALSE(client.Connection().Opened);
}

// Packs a product into the binary form of each base version and unpacks it again. The result
// equals the input only as far as the version can hold it; the checks at the end describe what is
// shortened or lost. No session is opened, as the conversion does not involve a register.
TEST_F(EmulatorClient, ConversionsAreInverseForEveryBaseVersion)
{
    start();
    ASSERT_TRUE(client.GetDriverInfo());
    for (const char* version :
         {"0.1", "0.2", "0.3", "0.3.1", "0.3.2", "0.4", "0.5", "0.5.1", "0.6", "0.6.0", "0.6.1"}) {
        SCOPED_TRACE(version);
        const QString baseVer = QString::fromLatin1(version);
        TQuarProductCollection products;
        // The name is longer than any version keeps, and the price is 999999999.99, large enough
        // to exceed 32 bits in kopecks.
        TQuarProduct p = product(10, u"123456789012345678"_s, QString(140, u'Щ'), 99'999'999'999);
        p.Marking = true;
        p.ExcizeValue = Currency::fromKopecks(1);
        p.CustomsDeclaration = u"10702070/010120/0000001"_s;
        products.Add(p);
        QString base64;
        ASSERT_TRUE(succeeded(client.ConvertBaseToBin(products, baseVer, base64)));
        ASSERT_FALSE(base64.isEmpty());
        QString readVer;
        std::optional<TQuarProductCollection> back;
        ASSERT_TRUE(succeeded(client.ConvertBaseFromBin(base64, readVer, back)));
        EXPECT_EQ(readVer, baseVer);
        ASSERT_TRUE(back && back->Count() == 1);
        const TQuarProduct& q = back->Items(0);
        EXPECT_EQ(q.Barcode, u"123456789012345678");
        // raw counts hundredths of a kopeck, hence the factor of 100. The literal is too large for
        // a 32-bit int, so the multiplication is done in 64 bits.
        EXPECT_EQ(q.Price.raw(), 99'999'999'999 * 100);
        // The 140 letters are cut to 128 from version 0.5 on and to 56 before it. The prefixes
        // also match 0.5.1, 0.6.0 and 0.6.1.
        const bool longNames = baseVer.startsWith(u"0.5") || baseVer.startsWith(u"0.6");
        EXPECT_EQ(q.Name.size(), longNames ? 128 : 56);
        // Marking was set to true, yet it comes back true only from 0.2, 0.3, 0.3.1 and 0.3.2.
        // Version 0.1 and those from 0.4 on return false.
        const bool carriesMarked = baseVer == u"0.2" || baseVer.startsWith(u"0.3");
        EXPECT_EQ(q.Marking, carriesMarked);
        // One kopeck is enough to see whether the field is stored: it is lost in 0.1 and 0.2 and
        // kept from 0.3 on.
        EXPECT_EQ(q.ExcizeValue.isZero(), baseVer == u"0.1" || baseVer == u"0.2");
    }
}

// Obtains the same demonstration sales in two ways, from a register session and from a binary file
// made by the emulator, and expects equal shifts. It then clears the journal and reads it again.
TEST_F(EmulatorClient, SalesJournalIsReadAndMatchesTheConvertedSalesFile)
{
    const QString binFile = vestrola::test::testRootDir() + u"/demo-sales.bin"_s;
    QString output;
    ASSERT_TRUE(EmulatorProcess::runOnce({u"--demo"_s, u"--make-sales-bin"_s, binFile}, &output))
        << output.toStdString();
    QFile bin(binFile);
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    const QString base64 = QString::fromLatin1(bin.readAll().toBase64());
    bin.close();
    QFile::remove(binFile);

    // The demonstration registers and journals, with fast long operations.
    ASSERT_TRUE(EmulatorProcess::runOnce({u"--print-demo-config"_s}, &output));
    // Output that does not parse becomes an empty object, which the next assertion reports
    // together with the text.
    QJsonObject demo = QJsonDocument::fromJson(output.toUtf8()).object();
    ASSERT_FALSE(demo.isEmpty()) << output.toStdString();
    // Replaces the timing of the demonstration configuration, if it has one, so that polling ends
    // quickly.
    demo.insert(u"timing"_s, QJsonObject{{u"progressStepMs"_s, 1}, {u"progressStep"_s, 50}});
    // The read time-outs are twice the defaults of start.
    start(demo, 3000, 1000);
    openSession();
    ASSERT_TRUE(succeeded(client.ReadSales()));
    const TProgressInfo done = waitForOperation();
    ASSERT_EQ(done.OperStatus, 0) << done.Description.toStdString();
    std::optional<TQuarSalesData> sales;
    ASSERT_TRUE(succeeded(client.GetSales(sales)));
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->KktNum, kSerial);
    ASSERT_EQ(sales->Shifts.size(), 2);
    // Counted over both shifts, so the expected 4 does not depend on how the checks are divided
    // between them. One sale with a non-empty mcGoodsID anywhere is enough for markedLine.
    int checks = 0;
    bool markedLine = false;
    for (const TShift& shift : sales->Shifts) {
        checks += int(shift.Checks.size());
        for (const TCheck& check : shift.Checks) {
            for (const TSale& sale : check.Sales)
                markedLine = markedLine || !sale.mcInfo.mcGoodsID.isEmpty();
        }
    }
    EXPECT_EQ(checks, 4);
    EXPECT_TRUE(markedLine);
    EXPECT_FALSE(sales->Shifts[0].OpenInfo.DateTime.isNull());

    std::optional<TQuarSalesData> converted;
    ASSERT_TRUE(succeeded(client.ConvertSalesFromBin(base64, converted)));
    ASSERT_TRUE(converted);
    // The shifts are compared whole and the owner's INN separately; the register number of the
    // converted file is not compared.
    EXPECT_EQ(converted->Shifts, sales->Shifts);
    EXPECT_EQ(converted->OwnerInn, sales->OwnerInn);

    ASSERT_TRUE(client.ClearSales());
    ASSERT_TRUE(client.ReadSales());
    ASSERT_EQ(waitForOperation().OperStatus, 0);
    // sales still holds the two shifts of the first read, so an empty list shows that GetSales
    // replaced the old content.
    ASSERT_TRUE(client.GetSales(sales));
    EXPECT_TRUE(sales->Shifts.isEmpty());
    EXPECT_TRUE(client.CloseSession());
}

TEST_F(EmulatorClient, DriverEditionsAndVersionsAreReported)
{
    const struct {
        const char* name;
        QJsonObject driver;
        QJsonObject registerExtra;
        const char* rejection;  // empty: the driver is usable
        int sessionMajor;
    } cases[] = {
        {"current", {}, {}, "", 3},
        {"no locale", QJsonObject{{u"locale"_s, QJsonValue::Null}}, {}, "", 3},
        {"wrong locale",
         QJsonObject{{u"locale"_s, u"kz"_s}},
         {},
         "Необходима установка Российской версии драйвера ККТ",
         3},
        {"old driver",
         QJsonObject{{u"driverVer"_s, u"1.12.0.698"_s}},
         {},
         "Необходимо обновить \"Драйвер ККТ Кварион\" до версии 1.12.0.699 или выше",
         3},
        {"old protocol", {}, QJsonObject{{u"protocolVer"_s, u"2.5"_s}}, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.Disconnect();
        start(emulatorConfig({}, c.driver, c.registerExtra));
        ASSERT_TRUE(succeeded(client.GetDriverInfo()));
        // Judging the driver is the work of driverInfoRejectionText, not of the client:
        // GetDriverInfo succeeds for a rejected driver, and a session can still be opened below.
        EXPECT_EQ(kkt::driverInfoRejectionText(client.DriverInfo()), QString::fromUtf8(c.rejection));
        ASSERT_TRUE(succeeded(client.OpenSession(0, kSerial, 1, 0, {}, 0)));
        // The major version follows the register's protocolVer, so 2.5 gives 2.
        EXPECT_EQ(client.Session().ProtocolVerMajor, c.sessionMajor);
        EXPECT_TRUE(client.CloseSession());
    }
}

TEST_F(EmulatorClient, HeldPortIsFreedByClosePorts)
{
    start(emulatorConfig(QJsonObject{{u"holdOnFirstOpenSession"_s, true}}));
    ASSERT_TRUE(client.GetDriverInfo());
    EXPECT_FALSE(client.OpenSession(0, kSerial, 0, 3, u"COM"_s, 115200));
    // The first attempt fails with the driver's own code and must leave the session closed. The
    // identical call succeeds after ClosePorts, which shows that the held port was the sole
    // obstacle.
    EXPECT_EQ(client.ErrorCode(), -217);
    EXPECT_FALSE(client.Session().Opened);
    ASSERT_TRUE(client.ClosePorts());
    EXPECT_TRUE(succeeded(client.OpenSession(0, kSerial, 0, 3, u"COM"_s, 115200)));
    EXPECT_TRUE(client.Session().Opened);
}

TEST_F(EmulatorClient, BusyChannelFailsTheLongOperationWithTheRegistersText)
{
    start(emulatorConfig(QJsonObject{{u"busyChannelOn"_s, QJsonArray{u"writeGoodsBase"_s}}}));
    openSession();
    // The command itself is accepted. The busy channel shows up later, as status 2 in the progress
    // answer with the register's text in the description.
    ASSERT_TRUE(client.WriteProducts(TQuarProductCollection({product(1, u"46"_s, u"A"_s, 100)})));
    const TProgressInfo done = waitForOperation();
    EXPECT_EQ(done.OperStatus, 2);
    EXPECT_TRUE(done.Description.contains(u"Канал: Занят"_s));
    EXPECT_TRUE(client.BreakOperation());
}

// Every fault switch on the wire ends the command with the right error and without a hang.
TEST_F(EmulatorClient, FaultSwitchesEndInTheRightError)
{
    // Names the request at which a fault must surface. The requests before it in the sequence have
    // to succeed.
    enum Step { DriverInfo, BaseVer, EcrVer, CommonInfo, Progress, Sales };
    // With a limit of 3, GetDriverInfo, OpenSession and getBaseVer are answered and GetEcrVer, the
    // fourth request, fails. Every row expects code -1, so messagePart is what tells the faults
    // apart.
    const struct {
        const char* name;
        QJsonObject faults;
        Step failing;
        int code;
        const char* messagePart;
    } cases[] = {
        {"unknown command", QJsonObject{{u"unknownCommands"_s, QJsonArray{u"GetDriverInfo"_s}}}, DriverInfo, -1,
         "Неизвестная команда"},
        {"stop answering", QJsonObject{{u"stopAnsweringAfter"_s, 3}}, EcrVer, -1, "Read timed out"},
        {"close after N", QJsonObject{{u"closeAfter"_s, 3}}, EcrVer, -1, "Connection closed"},
        {"silent command", QJsonObject{{u"silentOn"_s, QJsonArray{u"getProgress"_s}}}, Progress, -1, "Read timed out"},
        {"closing command", QJsonObject{{u"closeOn"_s, QJsonArray{u"GetSales"_s}}}, Sales, -1, "Connection closed"},
        {"no result", QJsonObject{{u"noResultOn"_s, QJsonArray{u"getBaseVer"_s}}}, BaseVer, -1,
         "Получен некорректный ответ от драйвера ККТ"},
        {"not JSON", QJsonObject{{u"nonJsonOn"_s, QJsonArray{u"GetEcrVer"_s}}}, EcrVer, -1,
         "не является корректным JSON"},
        {"length 2^31-1", QJsonObject{{u"hugeLengthOn"_s, QJsonArray{u"GetCommonInfo"_s}}}, CommonInfo, -1,
         "2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client.Disconnect();
        // Short read time-outs keep the rows that wait for a missing answer quick.
        start(emulatorConfig(c.faults), 250, 150);
        const auto run = [&](Step step) -> Result<> {
            std::optional<TQuarSalesData> sales;
            switch (step) {
                case DriverInfo:
                    return client.GetDriverInfo();
                case BaseVer:
                    return client.GetBaseVer();
                case EcrVer:
                    return client.GetEcrVer();
                case CommonInfo:
                    return client.GetCommonInfo();
                case Progress: {
                    // Progress is asked for after a long operation has begun. A refusal of
                    // ReadSales is returned as it is, and the message check would then expose the
                    // wrong failure.
                    if (Result<> asked = client.ReadSales(); !asked)
                        return asked;
                    // failureOf carries the error over to Result<>, the type that the other steps
                    // return.
                    if (const Result<TProgressInfo> answer = client.GetProgress(); !answer)
                        return failureOf(answer);
                    return {};
                }
                case Sales:
                    return client.GetSales(sales);
            }
            return {};
        };
        // GetDriverInfo, OpenSession and getBaseVer go first, then the command under test.
        Result<> outcome;
        // For this step the very first request is the one under test, so it cannot be asserted as
        // preparation.
        if (c.failing == DriverInfo) {
            outcome = run(DriverInfo);
        } else {
            ASSERT_TRUE(succeeded(client.GetDriverInfo()));
            ASSERT_TRUE(succeeded(client.OpenSession(0, kSerial, 0, 3, u"COM"_s, 115200)));
            // getBaseVer is either the command under test or the last preparation. If it fails as
            // preparation, that failure stays in outcome and the next command is not sent.
            outcome = c.failing == BaseVer ? run(BaseVer) : client.GetBaseVer();
            if (c.failing != BaseVer && outcome)
                outcome = run(c.failing);
        }
        EXPECT_FALSE(outcome);
        // ErrorCode belongs to the client rather than to outcome, so it is read before any further
        // command.
        EXPECT_EQ(client.ErrorCode(), c.code);
        EXPECT_TRUE(outcome.error().contains(QString::fromUtf8(c.messagePart)));
    }
}

TEST_F(EmulatorClient, UnknownCommandBecomesTheProgramsUpdateMessage)
{
    start(emulatorConfig(QJsonObject{{u"unknownCommands"_s, QJsonArray{u"GetDriverInfo"_s}}}));
    const Result<> info = client.GetDriverInfo();
    EXPECT_FALSE(info);
    // The client's raw error text is turned into the message for the user. An exact comparison
    // shows that the address and port passed in do not appear in this message.
    EXPECT_EQ(kkt::driverInfoFailureText(info.error(), u"127.0.0.1"_s, m_emulator->port()),
              u"Необходимо обновить \"Драйвер ККТ Кварион\""_s);
}

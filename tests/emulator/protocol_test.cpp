// Sessions, information commands, long operations, goods base and sales over real sockets.
#include "emulatorharness.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace emutest;

namespace {

// Takes the extra parameters by value and adds to the copy, so callers can pass a table entry
// without changing it. The command and the key are inserted last and win over entries of the same
// name in extra.
QJsonObject withKey(const QString& command, const QString& key, QJsonObject extra = {})
{
    extra.insert(u"command"_s, command);
    extra.insert(u"sessionKey"_s, key);
    return extra;
}

// Keeps the two ways of failing apart in test output: -1000 means that no answer came, -999 that
// the answer had no integer result. No test expects either value, so neither can pass by accident.
int resultOf(const std::optional<QJsonObject>& answer)
{
    return answer ? answer->value(u"result"_s).toInt(-999) : -1000;
}

// Builds a valid 0.6 base whose values vary from product to product but stay in range. For i = 17
// of 10000 the code is 9983, the price 117, the section 1 + 1 = 2 and the tax code 1 + 5 = 6. The
// codes run from count down to 1, so they are unique.
QJsonArray sampleBase061(int count)
{
    QJsonArray base;
    for (int i = 0; i < count; ++i) {
        // codes descending: the order that arrives is the order that was sent, not a sorted one
        base.append(QJsonObject{{u"code"_s, count - i},
                                {u"name"_s, u"Товар №%1"_s.arg(count - i)},
                                {u"price"_s, 100 + i},
                                {u"section"_s, 1 + i % 16},
                                {u"undivided"_s, i % 2 == 0},
                                {u"taxCode"_s, 1 + i % 12},
                                {u"measureUnit"_s, 0},
                                {u"partsCount"_s, 0},
                                {u"partPrice"_s, 0},
                                {u"blocked"_s, false},
                                {u"alcohol"_s, false},
                                {u"jewelry"_s, false}});
    }
    return base;
}

// Reads the goods base of the register on `portName` through a complete read on a fresh connection.
QJsonArray readBaseOf(quint16 port, const QString& portName)
{
    RawClient client(port);
    const QString key = openSession(client, portName);
    EXPECT_FALSE(key.isEmpty());
    EXPECT_EQ(resultOf(client.call(withKey(u"readGoodsBase"_s, key))), 0);
    const auto progress = pollUntilDone(client, key);
    // value() with a position outside the list gives an empty object, so a poll that returned
    // nothing ends up as -99 and a failed check, where last() would not be allowed on an empty
    // list.
    EXPECT_EQ(progress.value(progress.size() - 1).value(u"opStatus"_s).toInt(-99), 0);
    const auto answer = client.call(withKey(u"getGoodsBase"_s, key));
    EXPECT_EQ(resultOf(answer), 0);
    EXPECT_EQ(resultOf(client.call(withKey(u"CloseSession"_s, key))), 0);
    return answer ? answer->value(u"base"_s).toArray() : QJsonArray();
}

}  // namespace

// Starts an emulator with two registers for each test. Tests that need other settings start it
// again themselves, and those that depend on a state directory do without this fixture.
class EmulatorProtocol : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_emulator.start(twoRegisterConfig())) << m_emulator.error().toStdString(); }

    // Opens its own session on the port, so a test has to close the one it holds there before
    // calling this.
    QJsonArray readBase(const QString& port) { return readBaseOf(m_emulator.port(), port); }

    EmulatorProcess m_emulator;
};

// The whole answer is compared, so a changed value fails the test and so does an additional key.
TEST_F(EmulatorProtocol, DriverInfoAnswersTheConfiguredValues)
{
    RawClient client(m_emulator.port());
    const auto answer = client.call(QJsonObject{{u"command"_s, u"GetDriverInfo"_s}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (QJsonObject{{u"result"_s, 0},
                                    {u"driverVer"_s, u"1.14.0.719"_s},
                                    {u"protocolVer"_s, u"3.10"_s},
                                    {u"driverBaseVer"_s, u"0.6.1"_s},
                                    {u"locale"_s, u"ru"_s}}));
}

// A register can be addressed by its full device name, by the short COM name or as USB, with or
// without its serial number. An unknown port and a serial number that does not fit give -4, while
// an empty port name counts as a missing parameter and gives -2.
TEST_F(EmulatorProtocol, OpenSessionFindsTheRegisterByPortName)
{
    const struct {
        const char* port;
        const char* serial;
        int result;
        const char* kktBaseVer;
    } cases[] = {
        {"\\\\.\\COM3", "", 0, "0.6.1"}, {"COM3", "", 0, "0.6.1"},          {"USB", "00106700123456", 0, "0.6.1"},
        {"USB", "", 0, "0.6.1"},         {"ttyUSB0", "", 0, "0.4"},         {"\\\\.\\COM4", "", -4, ""},
        {"ttyUSB1", "", -4, ""},         {"USB", "00106700654321", -4, ""}, {"", "", -2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        RawClient client(m_emulator.port());
        const auto opened = client.call(openSessionRequest(QString::fromUtf8(c.port), QString::fromUtf8(c.serial)));
        ASSERT_TRUE(opened);
        EXPECT_EQ(resultOf(opened), c.result);
        if (c.result != 0) {
            EXPECT_FALSE(opened->value(u"description"_s).toString().isEmpty());
            continue;
        }
        const QString key = opened->value(u"sessionKey"_s).toString();
        EXPECT_EQ(key.size(), 32);
        const auto ver = client.call(withKey(u"getBaseVer"_s, key));
        // The register's base version and the driver's are separate: ttyUSB0 reports 0.4 here
        // while the driver stays at 0.6.1.
        EXPECT_EQ(ver->value(u"kktBaseVer"_s).toString(), QLatin1StringView(c.kktBaseVer));
        EXPECT_EQ(ver->value(u"driverBaseVer"_s).toString(), u"0.6.1"_s);
        // Several rows lead to the same register. A session left open would make the next of them
        // fail with -217.
        EXPECT_EQ(resultOf(client.call(withKey(u"CloseSession"_s, key))), 0);
    }
}

// Opens both registers over one connection and keeps both sessions, which shows that a connection
// is not limited to a single session and that each register answers with its own data.
TEST_F(EmulatorProtocol, OpenSessionAnswersTheRegistersSessionData)
{
    RawClient client(m_emulator.port());
    const auto com3 = client.call(openSessionRequest(u"\\\\.\\COM3"_s));
    ASSERT_TRUE(com3);
    EXPECT_EQ(com3->value(u"protocolVer"_s).toString(), u"3.10"_s);  // the driver's
    EXPECT_EQ(com3->value(u"ffdTotalVer"_s).toString(), u"1.2"_s);
    EXPECT_EQ(com3->value(u"programDate"_s).toString(), u"2025-02-21"_s);
    const auto tty = client.call(openSessionRequest(u"ttyUSB0"_s));
    ASSERT_TRUE(tty);
    EXPECT_EQ(tty->value(u"protocolVer"_s).toString(), u"3.9"_s);  // the register's own
    EXPECT_EQ(tty->value(u"ffdTotalVer"_s).toString(), u"1.05"_s);
    EXPECT_NE(com3->value(u"sessionKey"_s), tty->value(u"sessionKey"_s));
}

// Follows one held port across three connections. What is held is the register, not the name used
// to open it, so a different name for the same register is refused too.
TEST_F(EmulatorProtocol, ASecondSessionOnAHeldPortIsRefusedUntilClosePorts)
{
    RawClient first(m_emulator.port());
    const QString key = openSession(first, u"\\\\.\\COM3"_s);
    ASSERT_FALSE(key.isEmpty());

    RawClient second(m_emulator.port());
    // the same register by any of its names is held; the other register is free
    EXPECT_EQ(resultOf(second.call(openSessionRequest(u"\\\\.\\COM3"_s))), -217);
    EXPECT_EQ(resultOf(second.call(openSessionRequest(u"USB"_s, u"00106700123456"_s))), -217);
    const QString other = openSession(second, u"ttyUSB0"_s);
    EXPECT_FALSE(other.isEmpty());

    // the session belongs to the driver, not to the connection
    first.socket().disconnectFromHost();
    RawClient third(m_emulator.port());
    EXPECT_EQ(resultOf(third.call(openSessionRequest(u"\\\\.\\COM3"_s))), -217);
    // The key obtained on the first connection works on the third, so a client can carry on with
    // its session after reconnecting.
    EXPECT_EQ(resultOf(third.call(withKey(u"getBaseVer"_s, key))), 0);

    // ClosePorts needs no session key and ends the sessions of all clients. That makes it the way
    // out when a key has been lost and its port is still held.
    EXPECT_EQ(resultOf(third.call(QJsonObject{{u"command"_s, u"ClosePorts"_s}})), 0);
    // every session is gone, the ports are free
    EXPECT_EQ(resultOf(third.call(withKey(u"getBaseVer"_s, key))), -3);
    EXPECT_EQ(resultOf(third.call(withKey(u"getBaseVer"_s, other))), -3);
    EXPECT_FALSE(openSession(third, u"\\\\.\\COM3"_s).isEmpty());
}

// Sends each command with a key that was valid until its session closed, a well-formed but unknown
// key, a null, a number and finally no key at all. All of them must give -3.
TEST_F(EmulatorProtocol, CommandsNeedAnOpenSession)
{
    RawClient client(m_emulator.port());
    const QString key = openSession(client, u"ttyUSB0"_s);
    ASSERT_FALSE(key.isEmpty());
    ASSERT_EQ(resultOf(client.call(withKey(u"CloseSession"_s, key))), 0);

    const QStringList commands = {u"getBaseVer"_s,     u"GetEcrVer"_s,      u"GetCommonInfo"_s, u"getProgress"_s,
                                  u"breakOperation"_s, u"writeGoodsBase"_s, u"readGoodsBase"_s, u"getGoodsBase"_s,
                                  u"ReadSales"_s,      u"GetSales"_s,       u"ClearSales"_s,    u"CloseSession"_s};
    const QJsonValue keys[] = {QJsonValue(key), QJsonValue(u"0123456789abcdef0123456789abcdef"_s),
                               QJsonValue(QJsonValue::Null), QJsonValue(42)};
    for (const QString& command : commands) {
        for (const QJsonValue& k : keys) {
            SCOPED_TRACE((command + u" "_s + k.toVariant().toString()).toStdString());
            // No other parameters are sent. writeGoodsBase without a base would otherwise be a -2
            // and getGoodsBase without a finished read a -6, so -3 shows that the key is checked
            // before anything else.
            QJsonObject request{{u"command"_s, command}, {u"sessionKey"_s, k}};
            const auto answer = client.call(request);
            EXPECT_EQ(resultOf(answer), -3);
            EXPECT_EQ(answer->value(u"description"_s).toString(), u"Неверный ключ сессии"_s);
        }
        SCOPED_TRACE(command.toStdString());
        EXPECT_EQ(resultOf(client.call(QJsonObject{{u"command"_s, command}})), -3);
    }
}

// An unknown command name gives -1, and names are case-sensitive. A body that is not a JSON
// object, or has no command string in it, gives -2.
TEST_F(EmulatorProtocol, UnknownAndMalformedRequests)
{
    RawClient client(m_emulator.port());
    const struct {
        const char* name;
        QByteArray body;
        int result;
        // A null stands for any text: the row then requires some description without fixing its
        // wording.
        const char* description;
    } cases[] = {
        {"unknown command", R"({"command":"FormatDisk"})", -1, "Неизвестная команда"},
        {"wrong case", R"({"command":"getdriverinfo"})", -1, "Неизвестная команда"},
        {"no command", R"({"sessionKey":"x"})", -2, nullptr},
        {"command not a string", R"({"command":7})", -2, nullptr},
        {"array", R"(["GetDriverInfo"])", -2, nullptr},
        {"not JSON", "hello", -2, nullptr},
        {"empty body", "", -2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is sent as raw bytes because several rows are not JSON objects and could not go
        // through call().
        client.sendFrame(c.body);
        const auto body = client.readFrame();
        ASSERT_TRUE(body);
        const QJsonObject answer = QJsonDocument::fromJson(*body).object();
        EXPECT_EQ(answer.value(u"result"_s).toInt(), c.result);
        if (c.description)
            EXPECT_EQ(answer.value(u"description"_s).toString(), QString::fromUtf8(c.description));
        else
            EXPECT_FALSE(answer.value(u"description"_s).toString().isEmpty());
    }
    // the connection is still usable
    EXPECT_EQ(resultOf(client.call(QJsonObject{{u"command"_s, u"GetDriverInfo"_s}})), 0);
}

// Checks mainly the presence and JSON type of the keys. A missing key is neither a string nor a
// number, so one check covers both.
TEST_F(EmulatorProtocol, InformationCommandsCarryTheirKeys)
{
    RawClient client(m_emulator.port());
    const QString key = openSession(client, u"\\\\.\\COM3"_s);
    const auto ecr = client.call(withKey(u"GetEcrVer"_s, key));
    ASSERT_TRUE(ecr);
    EXPECT_EQ(ecr->value(u"fwBuild"_s).toInt(), 4050);
    EXPECT_EQ(ecr->value(u"kktNum"_s).toString(), u"00106700123456"_s);
    for (const char* k : {"fwBuildDateTime", "model", "local", "fwVer", "codePage"})
        EXPECT_TRUE(ecr->value(QLatin1StringView(k)).isString()) << k;
    // Here kktBaseVer is a number, whereas getBaseVer answers a string under the same name. A
    // client has to read the two differently.
    for (const char* k : {"kktBaseVer", "verProto"})
        EXPECT_TRUE(ecr->value(QLatin1StringView(k)).isDouble()) << k;

    const auto info = client.call(withKey(u"GetCommonInfo"_s, key));
    ASSERT_TRUE(info);
    EXPECT_EQ(resultOf(info), 0);
    for (const char* k : {"model", "kktNum", "fnNum", "ffdFnVer", "ffdKktVer", "ffdTotalVer", "programVer", "cpl",
                          "programDate", "dateTime"})
        EXPECT_TRUE(info->value(QLatin1StringView(k)).isString()) << k;
    for (const char* k : {"maxGoodsSum", "maxCheckSum", "maxGoodsQty"})
        EXPECT_TRUE(info->value(QLatin1StringView(k)).isDouble()) << k;
    EXPECT_EQ(info->value(u"ffdTotalVer"_s).toString(), u"1.2"_s);
}

// Writes the largest base the register takes and follows the operation from the first poll to the
// last. The base read back and the one in the request log are then both checked for order.
TEST_F(EmulatorProtocol, WrittenBaseArrivesWholeAndInOrder)
{
    // slow enough (about 2 s) that the first poll surely finds the write running, even on a loaded machine
    QJsonObject config = twoRegisterConfig();
    // Progress moves by 5 every 100 ms, so 100 / 5 = 20 steps are needed. Starting again replaces
    // the emulator that SetUp() launched with the default timing.
    config.insert(u"timing"_s, QJsonObject{{u"progressStepMs"_s, 100}, {u"progressStep"_s, 5}});
    ASSERT_TRUE(m_emulator.start(config));
    const QJsonArray base = sampleBase061(10000);
    {
        RawClient client(m_emulator.port(), 15000);
        const QString key = openSession(client, u"\\\\.\\COM3"_s);
        // Asking for progress before any long operation is an error of its own, -12, and not a
        // progress of 0.
        EXPECT_EQ(resultOf(client.call(withKey(u"getProgress"_s, key))), -12);  // nothing started yet
        // A result of 0 only means that the write was accepted and has begun. Whether it succeeded
        // is found in opStatus, which has to be polled.
        ASSERT_EQ(
            resultOf(client.call(withKey(u"writeGoodsBase"_s, key, {{u"baseVer"_s, u"0.6.1"_s}, {u"base"_s, base}}))),
            0);
        // a second long operation while the first runs is refused
        EXPECT_EQ(resultOf(client.call(withKey(u"readGoodsBase"_s, key))), -5);
        const auto progress = pollUntilDone(client, key);
        ASSERT_FALSE(progress.isEmpty());
        // Starts below 0 so that a first progress of 0 passes. Equal values in a row are fine, as
        // two polls can fall into the same step; going backwards is not.
        int previous = -1;
        for (const QJsonObject& p : progress) {
            EXPECT_EQ(p.value(u"result"_s).toInt(-1), 0);
            // The operation stays the write throughout: the read refused with -5 must not have
            // taken its place.
            EXPECT_EQ(p.value(u"cmdRefer"_s).toString(), u"writeGoodsBase"_s);
            EXPECT_GE(p.value(u"progress"_s).toInt(), previous);
            previous = p.value(u"progress"_s).toInt();
        }
        // opStatus is -1 while the operation runs and 0 once it has succeeded.
        EXPECT_EQ(progress.first().value(u"opStatus"_s).toInt(), -1);
        EXPECT_EQ(progress.last().value(u"opStatus"_s).toInt(), 0);
        EXPECT_EQ(progress.last().value(u"progress"_s).toInt(), 100);
        EXPECT_FALSE(progress.last().contains(u"description"_s));
        // the final state stays
        EXPECT_EQ(client.call(withKey(u"getProgress"_s, key))->value(u"opStatus"_s).toInt(-1), 0);
        // The session must end here because readBase() below opens a new one on the same port.
        EXPECT_EQ(resultOf(client.call(withKey(u"CloseSession"_s, key))), 0);
    }
    EXPECT_EQ(readBase(u"\\\\.\\COM3"_s), base);

    // the request log holds what reached the emulator, in order
    const QList<QJsonObject> log = m_emulator.requestLog();
    QJsonArray logged;
    // The loop keeps the last write it meets in the log; this test sends just one.
    for (const QJsonObject& entry : log) {
        if (entry.value(u"command"_s).toString() == u"writeGoodsBase")
            logged = entry.value(u"request"_s).toObject().value(u"base"_s).toArray();
    }
    ASSERT_EQ(logged.size(), 10000);
    EXPECT_EQ(logged.first().toObject().value(u"code"_s).toInt(), 10000);
    EXPECT_EQ(logged.last().toObject().value(u"code"_s).toInt(), 1);
}

// Each row must be refused in the answer to the write itself, so there is nothing to poll. Reading
// the base before and after proves that no part of a refused base was applied.
TEST_F(EmulatorProtocol, RefusedBaseLeavesTheRegisterUnchanged)
{
    // Read before the session below is opened, since that session will hold the port. Two products
    // are expected, because comparing two empty bases would prove little.
    const QJsonArray before = readBase(u"\\\\.\\COM3"_s);
    ASSERT_EQ(before.size(), 2);
    RawClient client(m_emulator.port());
    const QString key = openSession(client, u"\\\\.\\COM3"_s);
    const struct {
        const char* name;
        QJsonObject extra;
        int result;
    } cases[] = {
        {"other base version", {{u"baseVer"_s, u"0.5.1"_s}, {u"base"_s, QJsonArray{}}}, -10},
        {"version newer than the driver", {{u"baseVer"_s, u"0.7"_s}, {u"base"_s, QJsonArray{}}}, -9},
        {"no version", {{u"base"_s, QJsonArray{}}}, -2},
        {"no base", {{u"baseVer"_s, u"0.6.1"_s}}, -2},
        {"section 17",
         {{u"baseVer"_s, u"0.6.1"_s}, {u"base"_s, QJsonArray{QJsonObject{{u"code"_s, 1}, {u"section"_s, 17}}}}},
         -7},
        {"key of another version",
         {{u"baseVer"_s, u"0.6.1"_s}, {u"base"_s, QJsonArray{QJsonObject{{u"code"_s, 1}, {u"marked"_s, true}}}}},
         -7},
        {"more than the register holds", {{u"baseVer"_s, u"0.6.1"_s}, {u"base"_s, sampleBase061(10001)}}, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The session is shared by all rows, so a refused write must also leave no running
        // operation behind, or the next row would get a different code.
        const auto answer = client.call(withKey(u"writeGoodsBase"_s, key, c.extra));
        EXPECT_EQ(resultOf(answer), c.result);
        EXPECT_FALSE(answer->value(u"description"_s).toString().isEmpty());
    }
    EXPECT_EQ(resultOf(client.call(withKey(u"CloseSession"_s, key))), 0);
    EXPECT_EQ(readBase(u"\\\\.\\COM3"_s), before);
}

// An empty array is a valid base and removes all products, unlike a missing "base" parameter,
// which is refused with -2.
TEST_F(EmulatorProtocol, EmptyBaseEmptiesTheRegister)
{
    RawClient client(m_emulator.port());
    const QString key = openSession(client, u"ttyUSB0"_s);
    // The version has to be 0.4 here, the one of the register on ttyUSB0.
    ASSERT_EQ(
        resultOf(client.call(withKey(u"writeGoodsBase"_s, key, {{u"baseVer"_s, u"0.4"_s}, {u"base"_s, QJsonArray{}}}))),
        0);
    EXPECT_EQ(pollUntilDone(client, key).last().value(u"opStatus"_s).toInt(-1), 0);
    client.call(withKey(u"CloseSession"_s, key));
    EXPECT_EQ(readBase(u"ttyUSB0"_s), QJsonArray());
}

// Results are handed out only after a read of the same kind has finished in the session. Until
// then the answer is -6.
TEST_F(EmulatorProtocol, ResultsNeedAFinishedReadOfTheSameSession)
{
    RawClient client(m_emulator.port());
    const QString key = openSession(client, u"\\\\.\\COM3"_s);
    EXPECT_EQ(resultOf(client.call(withKey(u"getGoodsBase"_s, key))), -6);
    EXPECT_EQ(resultOf(client.call(withKey(u"GetSales"_s, key))), -6);
    ASSERT_EQ(resultOf(client.call(withKey(u"ReadSales"_s, key))), 0);
    EXPECT_EQ(pollUntilDone(client, key).last().value(u"opStatus"_s).toInt(-1), 0);
    EXPECT_EQ(resultOf(client.call(withKey(u"getGoodsBase"_s, key))), -6);  // sales were read, not the base
    EXPECT_EQ(resultOf(client.call(withKey(u"GetSales"_s, key))), 0);
}

TEST_F(EmulatorProtocol, SalesAreReadAndClearedOnlyByClearSales)
{
    // The journal the register starts with, taken from the configuration that the fixture's
    // emulator was started with.
    const QJsonObject expected =
        twoRegisterConfig().value(u"registers"_s).toArray().at(0).toObject().value(u"sales"_s).toObject();
    // Runs one complete read in a session of its own and returns the GetSales answer. The journal
    // is fetched before the optional clearing, so a call with clear set still returns the old
    // contents and the effect shows in the next call.
    auto readSales = [this](bool clear) {
        RawClient client(m_emulator.port());
        const QString key = openSession(client, u"\\\\.\\COM3"_s);
        EXPECT_EQ(resultOf(client.call(withKey(u"ReadSales"_s, key))), 0);
        const auto progress = pollUntilDone(client, key);
        EXPECT_EQ(progress.last().value(u"cmdRefer"_s).toString(), u"ReadSales"_s);
        EXPECT_EQ(progress.last().value(u"opStatus"_s).toInt(-1), 0);
        auto sales = client.call(withKey(u"GetSales"_s, key));
        if (clear) {
            EXPECT_EQ(resultOf(client.call(withKey(u"ClearSales"_s, key))), 0);
        }
        // Closing frees the port; the next call opens it again and would otherwise be refused.
        client.call(withKey(u"CloseSession"_s, key));
        return sales.value_or(QJsonObject());
    };
    const QJsonObject first = readSales(false);
    EXPECT_EQ(first.value(u"result"_s).toInt(-1), 0);
    EXPECT_EQ(first.value(u"shifts"_s), expected.value(u"shifts"_s));
    EXPECT_EQ(first.value(u"kktRegNum"_s).toString(), u"0001234567012345"_s);
    EXPECT_EQ(first.value(u"kktNum"_s).toString(), u"00106700123456"_s);  // from the serial number

    // Does two jobs: the equality shows that the first read left the journal alone, and the
    // argument clears it after this second read.
    EXPECT_EQ(readSales(true), first);  // not cleared by reading
    const QJsonObject cleared = readSales(false);
    EXPECT_EQ(cleared.value(u"shifts"_s).toArray(), QJsonArray());
    // Clearing removes the shifts but keeps the data that identifies the register.
    EXPECT_EQ(cleared.value(u"kktRegNum"_s), first.value(u"kktRegNum"_s));
}

// Breaks a write while it runs and checks that none of it reaches the register, neither at once
// nor after a restart. The state directory lets the second start see what the first one left.
TEST(EmulatorLongOperations, BreakOperationAbandonsAWriteWithoutApplyingIt)
{
    QJsonObject slow = twoRegisterConfig();
    // slow enough that the break surely arrives while the write runs
    slow.insert(u"timing"_s, QJsonObject{{u"progressStepMs"_s, 200}, {u"progressStep"_s, 1}});
    EmulatorProcess emulator;
    const QString stateDir = emulator.dir() + u"/state"_s;
    ASSERT_TRUE(emulator.start(slow, {u"--state"_s, stateDir})) << emulator.error().toStdString();
    {
        RawClient client(emulator.port());
        const QString key = openSession(client, u"ttyUSB0"_s);
        // A single product with a code of its own, so an applied write would be easy to see in the
        // base read at the end.
        const QJsonArray base{QJsonObject{{u"code"_s, 77}}};
        ASSERT_EQ(
            resultOf(client.call(withKey(u"writeGoodsBase"_s, key, {{u"baseVer"_s, u"0.4"_s}, {u"base"_s, base}}))), 0);
        EXPECT_EQ(client.call(withKey(u"getProgress"_s, key))->value(u"opStatus"_s).toInt(), -1);
        EXPECT_EQ(resultOf(client.call(withKey(u"breakOperation"_s, key))), 0);
        const auto broken = client.call(withKey(u"getProgress"_s, key));
        // The request for progress succeeds with result 0; that the write was broken is told by
        // opStatus 3, along with a description.
        EXPECT_EQ(resultOf(broken), 0);
        EXPECT_EQ(broken->value(u"opStatus"_s).toInt(), 3);
        EXPECT_FALSE(broken->value(u"description"_s).toString().isEmpty());
        // A progress of 100 would mean that the write had run to its end before the break.
        EXPECT_LT(broken->value(u"progress"_s).toInt(), 100);
        // a break with nothing running is harmless
        EXPECT_EQ(resultOf(client.call(withKey(u"breakOperation"_s, key))), 0);
        // CloseSession abandons a running read the same way
        ASSERT_EQ(resultOf(client.call(withKey(u"readGoodsBase"_s, key))), 0);
        EXPECT_EQ(resultOf(client.call(withKey(u"CloseSession"_s, key))), 0);
    }
    EXPECT_TRUE(emulator.loggedCommands().contains(u"breakOperation"_s));

    // restarted on the same state with fast timing: the register still holds its old base
    ASSERT_TRUE(emulator.start(twoRegisterConfig(), {u"--state"_s, stateDir}));
    EXPECT_EQ(readBaseOf(emulator.port(), u"ttyUSB0"_s),
              twoRegisterConfig().value(u"registers"_s).toArray().at(1).toObject().value(u"goodsBase"_s).toArray());
}

// Writes a base and clears the journal, then restarts twice on the same state directory: first
// with the same configuration, then with one whose base version has changed.
TEST(EmulatorState, BaseAndJournalSurviveARestart)
{
    EmulatorProcess emulator;
    const QString stateDir = emulator.dir() + u"/state"_s;
    ASSERT_TRUE(emulator.start(twoRegisterConfig(), {u"--state"_s, stateDir})) << emulator.error().toStdString();
    const QJsonArray base = sampleBase061(3);
    {
        RawClient client(emulator.port());
        const QString key = openSession(client, u"\\\\.\\COM3"_s);
        ASSERT_EQ(
            resultOf(client.call(withKey(u"writeGoodsBase"_s, key, {{u"baseVer"_s, u"0.6.1"_s}, {u"base"_s, base}}))),
            0);
        // The write has to be finished before the restart, since an operation that is still
        // running has not been applied. ClearSales takes effect with its answer and needs no
        // polling.
        EXPECT_EQ(pollUntilDone(client, key).last().value(u"opStatus"_s).toInt(-1), 0);
        EXPECT_EQ(resultOf(client.call(withKey(u"ClearSales"_s, key))), 0);
        client.call(withKey(u"CloseSession"_s, key));
    }
    // The configuration still contains the original base and a filled journal, so the three
    // products and the empty shifts read below can only come from the saved state.
    ASSERT_TRUE(emulator.start(twoRegisterConfig(), {u"--state"_s, stateDir}));
    EXPECT_EQ(readBaseOf(emulator.port(), u"\\\\.\\COM3"_s), base);
    {
        RawClient client(emulator.port());
        const QString key = openSession(client, u"\\\\.\\COM3"_s);
        ASSERT_EQ(resultOf(client.call(withKey(u"ReadSales"_s, key))), 0);
        pollUntilDone(client, key);
        const auto sales = client.call(withKey(u"GetSales"_s, key));
        EXPECT_EQ(sales->value(u"shifts"_s).toArray(), QJsonArray());
        EXPECT_EQ(sales->value(u"kktRegNum"_s).toString(), u"0001234567012345"_s);
    }
    // the other register was never changed
    EXPECT_EQ(readBaseOf(emulator.port(), u"ttyUSB0"_s).size(), 1);

    // a state of another base version does not fit the register any more: the configuration's base is used
    QJsonObject changed = twoRegisterConfig();
    QJsonArray registers = changed.value(u"registers"_s).toArray();
    // QJsonObject and QJsonArray hand out copies, so the changed register has to be put back into
    // the array and the array back into the configuration; otherwise the new version would be
    // lost.
    QJsonObject first = registers.at(0).toObject();
    first.insert(u"baseVer"_s, u"0.6"_s);
    registers[0] = first;
    changed.insert(u"registers"_s, registers);
    ASSERT_TRUE(emulator.start(changed, {u"--state"_s, stateDir}));
    // Expects the products from the configuration and not the three written earlier, which were
    // saved under 0.6.1 while the register now has 0.6.
    EXPECT_EQ(readBaseOf(emulator.port(), u"\\\\.\\COM3"_s), first.value(u"goodsBase"_s).toArray());
}

// Every fault switch, each seen as a behaviour on the wire.
#include "emulatorharness.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace emutest;

namespace {

// Command and key are inserted last and so win over entries of the same name in `extra`.
QJsonObject withKey(const QString& command, const QString& key, QJsonObject extra = {})
{
    extra.insert(u"command"_s, command);
    extra.insert(u"sessionKey"_s, key);
    return extra;
}

// Two values outside the codes used here keep the failures apart: -1000 for no answer, -999 for an
// answer without a numeric result. Neither can pass for 0 or for an expected code such as -217.
int resultOf(const std::optional<QJsonObject>& answer)
{
    return answer ? answer->value(u"result"_s).toInt(-999) : -1000;
}

// Needs no session key, so the checks also use it to see whether a connection is being served.
const QJsonObject kDriverInfo{{u"command"_s, u"GetDriverInfo"_s}};

// An empty `driver` is left out altogether, so the emulator reports its default driver data.
QJsonObject configWith(const QJsonObject& faults, const QJsonObject& driver = {})
{
    QJsonObject config = twoRegisterConfig();
    config.insert(u"faults"_s, faults);
    if (!driver.isEmpty())
        config.insert(u"driver"_s, driver);
    return config;
}

// Index 0 is the register on COM3 and USB, index 1 the one on ttyUSB0.
QJsonArray configuredBase(int reg)
{
    return twoRegisterConfig().value(u"registers"_s).toArray().at(reg).toObject().value(u"goodsBase"_s).toArray();
}

}  // namespace

// The whole answer is compared, so a surplus field fails as much as a missing one. That is how the
// second case shows that a null locale removes the field instead of sending null, and the first
// that the other values keep their defaults.
TEST(EmulatorFaults, DriverInformationOfOldOrForeignDrivers)
{
    const struct {
        const char* name;
        QJsonObject driver;
        QJsonObject expected;
    } cases[] = {
        {"foreign locale",
         {{u"locale"_s, u"kz"_s}},
         {{u"driverVer"_s, u"1.14.0.719"_s},
          {u"protocolVer"_s, u"3.10"_s},
          {u"driverBaseVer"_s, u"0.6.1"_s},
          {u"locale"_s, u"kz"_s}}},
        {"no locale at all",
         {{u"locale"_s, QJsonValue::Null}},
         {{u"driverVer"_s, u"1.14.0.719"_s}, {u"protocolVer"_s, u"3.10"_s}, {u"driverBaseVer"_s, u"0.6.1"_s}}},
        {"old versions",
         {{u"driverVer"_s, u"1.12.0.698"_s}, {u"protocolVer"_s, u"2.7"_s}, {u"driverBaseVer"_s, u"0.5.1"_s}},
         {{u"driverVer"_s, u"1.12.0.698"_s},
          {u"protocolVer"_s, u"2.7"_s},
          {u"driverBaseVer"_s, u"0.5.1"_s},
          {u"locale"_s, u"ru"_s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emulator;
        ASSERT_TRUE(emulator.start(configWith({}, c.driver))) << emulator.error().toStdString();
        RawClient client(emulator.port());
        QJsonObject expected = c.expected;
        expected.insert(u"result"_s, 0);
        EXPECT_EQ(client.call(kDriverInfo), expected);
        // The driver's base version appears in a second command as well, and the two must agree:
        // in the last case both say 0.5.1.
        const QString key = openSession(client, u"\\\\.\\COM3"_s);
        EXPECT_EQ(client.call(withKey(u"getBaseVer"_s, key))->value(u"driverBaseVer"_s),
                  expected.value(u"driverBaseVer"_s));
    }
}

// One emulator per switch; each check talks to it over fresh connections.
struct FaultCase {
    // Also used as the end of the gtest name, so it may hold only letters, digits and underscores.
    const char* name;
    QJsonObject faults;
    // Gets an emulator that is already running with `faults`. A failed ASSERT leaves only this
    // function; the test around it goes on to its last check.
    std::function<void(EmulatorProcess&)> check;
};

// The parameter is an index into faultCases(), not the case itself.
class EmulatorFaultSwitches : public ::testing::TestWithParam<int> {};

// The list is built on the first call and shared afterwards, so an index means the same case when
// the tests are registered, named and run.
const std::vector<FaultCase>& faultCases()
{
    static const std::vector<FaultCase> cases = {
        {"unknownCommands",
         {{u"unknownCommands"_s, QJsonArray{u"GetDriverInfo"_s, u"ReadSales"_s}}},
         [](EmulatorProcess& e) {
             // A listed command gets a normal frame with an error result and description. The
             // driver's other commands go on working, as readGoodsBase shows at the end.
             RawClient client(e.port());
             const auto info = client.call(kDriverInfo);
             EXPECT_NE(resultOf(info), 0);
             EXPECT_EQ(info->value(u"description"_s).toString(), u"Неизвестная команда"_s);
             const QString key = openSession(client, u"\\\\.\\COM3"_s);
             ASSERT_FALSE(key.isEmpty());
             EXPECT_EQ(client.call(withKey(u"ReadSales"_s, key))->value(u"description"_s).toString(),
                       u"Неизвестная команда"_s);
             EXPECT_EQ(resultOf(client.call(withKey(u"readGoodsBase"_s, key))), 0);
         }},
        {"holdOnFirstOpenSession",
         {{u"holdOnFirstOpenSession"_s, true}},
         [](EmulatorProcess& e) {
             // The hold is not tied to a port or used up by one request: both ports answer -217
             // until ClosePorts, after which a session opens.
             RawClient client(e.port());
             EXPECT_EQ(resultOf(client.call(openSessionRequest(u"\\\\.\\COM3"_s))), -217);
             EXPECT_EQ(resultOf(client.call(openSessionRequest(u"ttyUSB0"_s))), -217);
             EXPECT_EQ(resultOf(client.call(QJsonObject{{u"command"_s, u"ClosePorts"_s}})), 0);
             EXPECT_FALSE(openSession(client, u"\\\\.\\COM3"_s).isEmpty());
         }},
        {"busyChannelOn",
         {{u"busyChannelOn"_s, QJsonArray{u"writeGoodsBase"_s, u"ReadSales"_s}}, {u"busyChannelAtPercent"_s, 30}},
         [](EmulatorProcess& e) {
             // The command that starts the operation still succeeds; the fault shows up only while
             // polling. Both listed commands are tried, a write and a read.
             RawClient client(e.port());
             const QString key = openSession(client, u"ttyUSB0"_s);
             ASSERT_EQ(resultOf(client.call(
                           withKey(u"writeGoodsBase"_s, key,
                                   {{u"baseVer"_s, u"0.4"_s}, {u"base"_s, QJsonArray{QJsonObject{{u"code"_s, 5}}}}}))),
                       0);
             // The poll itself has result 0, and the failure is in opStatus 2. Progress stops at
             // the configured 30, a value that steps of 10 can hit exactly.
             const auto last = pollUntilDone(client, key).last();
             EXPECT_EQ(resultOf(last), 0);
             EXPECT_EQ(last.value(u"opStatus"_s).toInt(), 2);
             EXPECT_EQ(last.value(u"progress"_s).toInt(), 30);
             EXPECT_TRUE(last.value(u"description"_s).toString().contains(u"Канал: Занят"_s));
             ASSERT_EQ(resultOf(client.call(withKey(u"ReadSales"_s, key))), 0);
             EXPECT_EQ(pollUntilDone(client, key).last().value(u"opStatus"_s).toInt(), 2);
             // The read broke off, so there are no sales to fetch.
             EXPECT_EQ(resultOf(client.call(withKey(u"GetSales"_s, key))), -6);
             // not switched on: the read works, and shows that the failed write was not applied
             ASSERT_EQ(resultOf(client.call(withKey(u"readGoodsBase"_s, key))), 0);
             EXPECT_EQ(pollUntilDone(client, key).last().value(u"opStatus"_s).toInt(), 0);
             // The failed write carried an item with code 5; the base must still be the configured
             // one, with only code 10.
             EXPECT_EQ(client.call(withKey(u"getGoodsBase"_s, key))->value(u"base"_s).toArray(), configuredBase(1));
         }},
        {"stopAnsweringAfter",
         {{u"stopAnsweringAfter"_s, 2}},
         [](EmulatorProcess& e) {
             RawClient client(e.port());
             EXPECT_EQ(resultOf(client.call(kDriverInfo)), 0);
             EXPECT_EQ(resultOf(client.call(kDriverInfo)), 0);
             // Sent without call(), which would wait the default 5 s for an answer that must not
             // come.
             client.sendFrame(QJsonDocument(kDriverInfo).toJson());
             EXPECT_TRUE(client.staysSilent(400));
             RawClient other(e.port());  // the whole driver hangs, not one connection
             other.sendFrame(QJsonDocument(kDriverInfo).toJson());
             EXPECT_TRUE(other.staysSilent(200));
             // Two answered requests and one unanswered on each connection: 2 + 1 + 1 = 4.
             EXPECT_EQ(e.loggedCommands().size(), 4);  // unanswered requests are still logged
         }},
        {"closeAfter",
         {{u"closeAfter"_s, 2}},
         [](EmulatorProcess& e) {
             // Two requests are answered, and the third closes the connection without an answer.
             // The switch is then spent, so the new connection is served as usual.
             RawClient client(e.port());
             EXPECT_EQ(resultOf(client.call(kDriverInfo)), 0);
             EXPECT_EQ(resultOf(client.call(kDriverInfo)), 0);
             EXPECT_FALSE(client.call(kDriverInfo));
             EXPECT_TRUE(client.waitClosed(5000));
             RawClient other(e.port());  // one shot
             EXPECT_EQ(resultOf(other.call(kDriverInfo)), 0);
         }},
        {"silentOn",
         {{u"silentOn"_s, u"getProgress"_s}},
         [](EmulatorProcess& e) {
             // This switch is given as a single name, others as an array; both forms are accepted.
             // Only the named command goes unanswered: the operation starts normally and its first
             // poll meets silence.
             RawClient client(e.port());
             const QString key = openSession(client, u"\\\\.\\COM3"_s);
             ASSERT_EQ(resultOf(client.call(withKey(u"readGoodsBase"_s, key))), 0);
             client.sendFrame(QJsonDocument(withKey(u"getProgress"_s, key)).toJson());
             EXPECT_TRUE(client.staysSilent(300));
             // A fresh connection shows that the driver as a whole still answers, unlike with
             // stopAnsweringAfter.
             RawClient other(e.port());
             EXPECT_EQ(resultOf(other.call(kDriverInfo)), 0);
         }},
        {"closeOn",
         {{u"closeOn"_s, QJsonArray{u"GetSales"_s}}},
         [](EmulatorProcess& e) {
             RawClient client(e.port());
             const QString key = openSession(client, u"\\\\.\\COM3"_s);
             EXPECT_FALSE(client.call(withKey(u"GetSales"_s, key)));
             EXPECT_TRUE(client.waitClosed(5000));
             RawClient other(e.port());
             // Session keys belong to the driver and not to the connection, so the old key works
             // on the new socket.
             EXPECT_EQ(resultOf(other.call(withKey(u"getBaseVer"_s, key))), 0);  // the session lives on
         }},
        {"noResultOn",
         {{u"noResultOn"_s, u"getBaseVer"_s}},
         [](EmulatorProcess& e) {
             RawClient client(e.port());
             const QString key = openSession(client, u"\\\\.\\COM3"_s);
             // The rest of the answer stays intact, so a client that reads only the version would
             // not notice that the result is missing.
             const auto answer = client.call(withKey(u"getBaseVer"_s, key));
             ASSERT_TRUE(answer);
             EXPECT_FALSE(answer->contains(u"result"_s));
             EXPECT_EQ(answer->value(u"kktBaseVer"_s).toString(), u"0.6.1"_s);
         }},
        {"nonJsonOn",
         {{u"nonJsonOn"_s, u"GetEcrVer"_s}},
         [](EmulatorProcess& e) {
             RawClient client(e.port());
             const QString key = openSession(client, u"\\\\.\\COM3"_s);
             // Uses sendFrame and readFrame because call() would wrap the text in an object. The
             // length in front of the text is right, so the next request on the same connection
             // finds its answer.
             client.sendFrame(QJsonDocument(withKey(u"GetEcrVer"_s, key)).toJson());
             const auto body = client.readFrame();
             ASSERT_TRUE(body);
             EXPECT_FALSE(body->isEmpty());
             EXPECT_TRUE(QJsonDocument::fromJson(*body).isNull());
             EXPECT_EQ(resultOf(client.call(withKey(u"GetCommonInfo"_s, key))), 0);  // framing intact
         }},
        {"failOn",
         {{u"failOn"_s,
           QJsonObject{{u"OpenSession"_s,
                        QJsonObject{{u"result"_s, -217}, {u"description"_s, u"Порт занят"_s}, {u"times"_s, 2}}},
                       {u"GetDriverInfo"_s, QJsonObject{{u"result"_s, 7}, {u"description"_s, u"Read Timeout"_s}}},
                       {u"getBaseVer"_s, QJsonObject{{u"result"_s, 0}, {u"kktBaseVer"_s, u"0.9"_s}}}}}},
         [](EmulatorProcess& e) {
             RawClient client(e.port());
             // No `times` is given for this command, so the error repeats with each request.
             for (int i = 0; i < 2; ++i) {
                 const auto info = client.call(kDriverInfo);
                 EXPECT_EQ(resultOf(info), 7);
                 EXPECT_EQ(info->value(u"description"_s).toString(), u"Read Timeout"_s);
             }
             // Here `times` is 2: two refusals with the configured code and text, then the real
             // command runs.
             for (int i = 0; i < 2; ++i) {
                 const auto held = client.call(openSessionRequest(u"ttyUSB0"_s));
                 EXPECT_EQ(resultOf(held), -217);
                 EXPECT_EQ(held->value(u"description"_s).toString(), u"Порт занят"_s);
             }
             EXPECT_FALSE(openSession(client, u"ttyUSB0"_s).isEmpty());  // the given times are used up
             // any answer, also an odd success
             EXPECT_EQ(client.call(withKey(u"getBaseVer"_s, u"anything"_s)),
                       (QJsonObject{{u"result"_s, 0}, {u"kktBaseVer"_s, u"0.9"_s}}));
         }},
        {"hugeLengthOn",
         {{u"hugeLengthOn"_s, u"GetCommonInfo"_s}},
         [](EmulatorProcess& e) {
             RawClient client(e.port());
             const QString key = openSession(client, u"\\\\.\\COM3"_s);
             client.sendFrame(QJsonDocument(withKey(u"GetCommonInfo"_s, key)).toJson());
             qint64 announced = 0;
             // 2147483647 is the largest 32-bit signed length and far above the client's limit of
             // 64 MiB, so readFrame gives up right after the header. `announced` starts at 0 and
             // shows that a header did arrive.
             EXPECT_FALSE(client.readFrame(2000, &announced));
             EXPECT_EQ(announced, 2147483647);
         }},
    };
    return cases;
}

// Starts an emulator with just this case's switch, so cases cannot influence each other. The last
// check demands that the process survives: a fault has to be acted out, not caused by a crash.
TEST_P(EmulatorFaultSwitches, BehaveOnTheWire)
{
    const FaultCase& c = faultCases().at(size_t(GetParam()));
    SCOPED_TRACE(c.name);
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start(configWith(c.faults))) << emulator.error().toStdString();
    c.check(emulator);
    EXPECT_TRUE(emulator.running());
}

// Range leaves out its upper end, so the 11 cases get the indexes 0 to 10. A case added to the
// list becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(All, EmulatorFaultSwitches, ::testing::Range(0, int(faultCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Replaces the index in the test name, which then ends in
                             // "/closeAfter" instead of "/4".
                             return std::string(faultCases().at(size_t(info.param)).name);
                         });

// The emulator must refuse a bad configuration at start-up. If it ignored a misspelt switch, a
// test could pass without its fault ever being active.
TEST(EmulatorFaults, MisspeltSwitchesAndBadConfigurationsAreRefused)
{
    const struct {
        const char* name;
        // Raw text rather than a JSON object, so that the last case can be no JSON at all.
        QByteArray config;
    } cases[] = {
        {"misspelt fault", R"({"faults": {"stopAnsweringAftr": 3}})"},
        {"unknown top-level key", R"({"register": []})"},
        {"fault list of numbers", R"({"faults": {"silentOn": [1, 2]}})"},
        {"negative count", R"({"faults": {"closeAfter": -1}})"},
        {"register without ports", R"({"registers": [{"serialNumber": "1"}]})"},
        {"invalid goods base", R"({"registers": [{"ports": "COM1", "goodsBase": [{"code": 0}]}]})"},
        {"duplicate serial",
         R"({"registers": [{"ports": "COM1", "serialNumber": "7"}, {"ports": "COM2", "serialNumber": "7"}]})"},
        {"failOn without result", R"({"faults": {"failOn": {"OpenSession": {"description": "x"}}}})"},
        {"failOn not an object", R"({"faults": {"failOn": {"OpenSession": -217}}})"},
        {"not JSON", "registers: []"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u"config.json"_s);
        QFile file(path);
        // The cases share one path; Truncate keeps the end of a longer configuration from
        // remaining behind a shorter one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.config);
        // Closed before the process starts, so that the buffered text is on disk when the emulator
        // reads it.
        file.close();
        QProcess process;
        // Port 0 lets the system pick a free port, so a busy port cannot be the cause of the exit.
        process.start(EmulatorProcess::program(), {u"--listen"_s, u"127.0.0.1:0"_s, u"--config"_s, path});
        // The process has to end by itself. An emulator that accepted the configuration would go
        // on listening, and the test would stop here after 10 s.
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2);
        // Exit code and message are both checked, so that ending for another reason does not pass
        // as a refusal.
        EXPECT_TRUE(process.readAllStandardError().contains("configuration"));
    }
}

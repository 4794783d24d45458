// vestrola-cli driver info | ping, run as a program against the driver emulator.

#include "kkt/emulatorprocess.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The outcome of one program run. An exitCode of -1 means that the program did not start, did not
// finish in time or crashed; no test expects it, so such a run fails the exit code check.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun runCli(const QStringList& arguments)
{
    QProcess p;
    p.start(vestrola::test::binaryDir() + u"/src/cli/vestrola-cli"_s, arguments);
    CliRun r;
    // This is also false when the program could not be started, in which case kill has nothing to
    // do. The result then keeps -1 and empty texts.
    if (!p.waitForFinished(30'000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // exitCode is meaningful only after a normal exit, so a crash is mapped to -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// An emulator configuration with one register on ttyUSB0. The driver object is written even when
// empty, while faults appear only when a test asks for some.
QJsonObject driverConfig(const QJsonObject& driver, const QJsonObject& faults = {})
{
    QJsonObject config{{u"driver"_s, driver},
                       {u"registers"_s, QJsonArray{QJsonObject{{u"ports"_s, QJsonArray{u"ttyUSB0"_s}}}}}};
    if (!faults.isEmpty())
        config.insert(u"faults"_s, faults);
    return config;
}

class DriverCli : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so a build without either program reports
    // skipped tests instead of failures.
    void SetUp() override
    {
        if (EmulatorProcess::program().isEmpty() ||
            !QFileInfo::exists(vestrola::test::binaryDir() + u"/src/cli/vestrola-cli"_s))
            GTEST_SKIP() << "emulator or vestrola-cli not built";
    }
    QString address(const EmulatorProcess& e) const { return u"127.0.0.1:"_s + QString::number(e.port()); }
};

}  // namespace

TEST_F(DriverCli, InfoPrintsTheDriverInformationAsTextAndJson)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start()) << emulator.error().toStdString();
    const CliRun text = runCli({u"driver"_s, u"info"_s, u"--driver"_s, address(emulator)});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    // The line break belongs to the expected text and pins the end of the value: "3.10" followed
    // by more digits would not match.
    EXPECT_TRUE(text.out.contains(u"Драйвер ККТ: "_s + address(emulator) + u'\n'));
    EXPECT_TRUE(text.out.contains(u"Версия драйвера: 1.14.0.719\n"_s));
    EXPECT_TRUE(text.out.contains(u"Версия протокола: 3.10\n"_s));
    EXPECT_TRUE(text.out.contains(u"Версия базы товаров драйвера: 0.6.1\n"_s));
    EXPECT_TRUE(text.out.contains(u"Язык драйвера: ru\n"_s));

    const CliRun json = runCli({u"--json"_s, u"driver"_s, u"info"_s, u"--driver"_s, address(emulator)});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    // Output that is not JSON gives an empty object here, and the checks below then fail on an
    // empty version and on 0 for the numbers.
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o.value(u"driverVer"_s).toString(), u"1.14.0.719");
    EXPECT_EQ(o.value(u"protocolVerMajor"_s).toInt(), 3);
    EXPECT_EQ(o.value(u"port"_s).toInt(), emulator.port());
    EXPECT_TRUE(o.value(u"usable"_s).toBool());
}

TEST_F(DriverCli, PingExitsWithTheProgramsMessages)
{
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of this block,
        // which leaves a port number where nothing listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const struct {
        const char* name;
        QJsonObject config;  // empty with useEmulator false: nothing listens
        bool useEmulator;
        int exitCode;
        const char* outPart;
        const char* errPart;
    } cases[] = {
        {"answers", driverConfig({}), true, 0, "отвечает, версия 1.14.0.719", ""},
        {"nothing listens", {}, false, 1, "", "не отвечает. \n\nПроверьте, что на указанном ПК установлен"},
        {"wrong locale", driverConfig({{u"locale"_s, u"kz"_s}}), true, 1, "",
         "Необходима установка Российской версии драйвера ККТ"},
        {"old driver", driverConfig({{u"driverVer"_s, u"1.11.0.1"_s}}), true, 1, "", "до версии 1.12.0.699 или выше"},
        {"unknown command", driverConfig({}, {{u"unknownCommands"_s, QJsonArray{u"GetDriverInfo"_s}}}), true, 1, "",
         "Необходимо обновить \"Драйвер ККТ Кварион\""},
        {"not JSON", driverConfig({}, {{u"nonJsonOn"_s, QJsonArray{u"GetDriverInfo"_s}}}), true, 1, "",
         "Ошибка соединения с драйвером ККТ\n\n"},
    };
    // The emulator lives inside the loop, so every case gets its own with its own faults. The
    // "nothing listens" case never starts it and keeps the closed port as its target.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emulator;
        QString target = u"127.0.0.1:"_s + QString::number(closedPort);
        if (c.useEmulator) {
            ASSERT_TRUE(emulator.start(c.config)) << emulator.error().toStdString();
            target = address(emulator);
        }
        const CliRun r = runCli({u"driver"_s, u"ping"_s, u"--driver"_s, target});
        EXPECT_EQ(r.exitCode, c.exitCode);
        // contains is true for an empty text, so "" in outPart or errPart means that this stream
        // is not checked.
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.outPart))) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errPart))) << r.err.toStdString();
        // An unreachable driver must also be named by its address in the message.
        if (!c.useEmulator) {
            EXPECT_TRUE(r.err.contains(target));
        }
    }
}

TEST_F(DriverCli, WrongAddressIsAUsageError)
{
    // 0 and 65536 lie just outside the valid ports 1 to 65535; the others have a port that is no
    // number, an empty host and an unclosed bracket. Exit code 2 tells a usage error from the 1 of
    // a failed ping.
    for (const char* address : {"127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:port", ":50009", "[::1"}) {
        SCOPED_TRACE(address);
        const CliRun r = runCli({u"driver"_s, u"ping"_s, u"--driver"_s, QString::fromLatin1(address)});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(u"Неверный адрес драйвера ККТ"_s)) << r.err.toStdString();
    }
}

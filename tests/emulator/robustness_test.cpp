// Bad clients: garbage, oversized or negative lengths, clients that vanish mid-frame, many connections.
#include "emulatorharness.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace emutest;

namespace {

// Each test runs the emulator as a separate process and talks to it over sockets through
// RawClient, either with raw bytes or with JSON frames behind a length prefix. Tests on the
// fixture share one set of start options and check the exit code when they end, while the others
// start a process with options of their own. A test typically provokes one condition, then looks
// for its trace in the answers or in stderr, often with a last valid request to show that the
// emulator still works. This constant is that valid request.
const QJsonObject kDriverInfo{{u"command"_s, u"GetDriverInfo"_s}};

// Gives the big-endian length prefix of a frame; 1025 becomes 00 00 04 01. The length is signed so
// that tests can also announce a negative one.
QByteArray header(qint32 length)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<qint32>(length, bytes.data());
    return bytes;
}

// Uses a fresh connection, so success also shows that new clients are accepted. The -1 default
// keeps an answer without a numeric result from passing as 0.
bool serves(quint16 port)
{
    RawClient client(port);
    const auto answer = client.call(kDriverInfo);
    return answer && answer->value(u"result"_s).toInt(-1) == 0;
}

}  // namespace

// GoogleTest builds a new fixture object for each test, so every test gets its own process and
// neither connections nor log text carry over.
class EmulatorBadClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The byte counts in the fixture's tests depend on this limit of 1024. If the start fails,
        // the assertion is fatal and the test body is skipped.
        ASSERT_TRUE(m_emulator.start(twoRegisterConfig(), {u"--max-frame"_s, u"1024"_s}))
            << m_emulator.error().toStdString();
    }
    // Whatever the clients did, the emulator shuts down in order (under the sanitizers this also reports leaks).
    void TearDown() override { EXPECT_EQ(m_emulator.stop(), 0) << m_emulator.stderrText().right(4000).toStdString(); }
    EmulatorProcess m_emulator;
};

TEST_F(EmulatorBadClients, BrokenStreamsCloseOnlyTheirOwnConnection)
{
    // The HTTP text has no length prefix, so its first four bytes "GET " are read as one:
    // 0x47455420, over a thousand million and far beyond the limit.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"HTTP request", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"},
        {"negative length", header(-5) + "abc"},
        {"length 2^31-1", header(0x7fffffff)},
        {"one byte over the limit", header(1025) + QByteArray(1025, '{')},
        {"binary noise", QByteArray::fromHex("ffd8ffe000104a464946000101")},
    };
    // Connected before the bad clients and reused after each one, so it would notice if a broken
    // stream harmed another connection.
    RawClient bystander(m_emulator.port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(m_emulator.port());
        client.sendRaw(c.bytes);
        EXPECT_TRUE(client.waitClosed(5000));
        EXPECT_EQ(bystander.call(kDriverInfo)->value(u"result"_s).toInt(-1), 0);
    }
    EXPECT_TRUE(m_emulator.running());
    // One match satisfies this for the whole loop; it doesn't tell which case was logged.
    EXPECT_TRUE(m_emulator.stderrText().contains("refused frame"));
}

TEST_F(EmulatorBadClients, FramesUpToTheLimitAreServed)
{
    RawClient client(m_emulator.port());
    QByteArray body = QJsonDocument(kDriverInfo).toJson(QJsonDocument::Compact);
    // Pads the 27 bytes of compact JSON with 997 blanks to exactly 1024, which shows that the
    // limit itself is still allowed.
    body.append(QByteArray(1024 - body.size(), ' '));  // JSON allows trailing blanks
    client.sendFrame(body);
    const auto answer = client.readFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(QJsonDocument::fromJson(*answer).object().value(u"result"_s).toInt(-1), 0);
}

TEST_F(EmulatorBadClients, RequestsArrivingInPiecesOrTogetherAreAnsweredInOrder)
{
    RawClient client(m_emulator.port());
    const QByteArray one = QJsonDocument(kDriverInfo).toJson();
    const QByteArray two = QJsonDocument(QJsonObject{{u"command"_s, u"Nope"_s}}).toJson();
    QByteArray stream = header(qint32(one.size())) + one + header(qint32(two.size())) + two;
    // The first frame takes 39 bytes (4 + 35), so the piece starting at 35 carries its last 4
    // bytes and 3 bytes of the next header. The reader must therefore keep a partial header
    // between reads.
    for (qsizetype pos = 0; pos < stream.size(); pos += 7) {
        client.sendRaw(stream.mid(pos, 7));
        QThread::msleep(1);
    }
    const auto first = client.readFrame();
    const auto second = client.readFrame();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QJsonDocument::fromJson(*first).object().value(u"result"_s).toInt(-1), 0);
    // Only the unknown command gets this description, so the two answers can't have been swapped.
    EXPECT_EQ(QJsonDocument::fromJson(*second).object().value(u"description"_s).toString(), u"Неизвестная команда"_s);
}

TEST_F(EmulatorBadClients, ClientsThatVanishAreForgotten)
{
    {
        RawClient midFrame(m_emulator.port());
        // Promises 500 bytes and delivers 10, so the disconnect falls inside the body; the next
        // client leaves after half a header.
        midFrame.sendRaw(header(500) + QByteArray(10, '{'));
        RawClient midHeader(m_emulator.port());
        midHeader.sendRaw(QByteArray(2, '\0'));
        RawClient noReader(m_emulator.port());
        noReader.sendFrame(QJsonDocument(kDriverInfo).toJson());  // leaves before the answer
        RawClient idle(m_emulator.port());
    }
    // bounded wait until the emulator has seen the disconnects
    bool logged = false;
    // Ends at the first match and gives up after about 2 seconds of pauses.
    for (int i = 0; i < 100 && !logged; ++i) {
        QThread::msleep(20);
        logged = m_emulator.stderrText().contains("in the middle of a frame");
    }
    EXPECT_TRUE(logged);
    EXPECT_TRUE(serves(m_emulator.port()));
}

TEST_F(EmulatorBadClients, HalfSentFramesAreBoundedOverAllConnections)
{
    // --max-frame 1024: at most 4096 bytes of unfinished frames are held over all connections together
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<RawClient>(m_emulator.port()));
        // A length of 1000 is within the frame limit, so only the shared total can refuse it: four
        // clients leave 3600 body bytes waiting, and the fifth would make it 4500.
        clients.back()->sendRaw(header(1000) + QByteArray(900, ' '));
        ASSERT_TRUE(serves(m_emulator.port()));  // a round trip: the emulator has read what came before
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(clients.at(size_t(i))->staysSilent(10)) << i;
    EXPECT_TRUE(clients.back()->waitClosed(5000));
    EXPECT_TRUE(m_emulator.stderrText().contains("refused data"));

    // the first ones finish their frames and are answered
    clients.front()->sendRaw(QByteArray(100, ' '));
    // The 100 blanks complete the promised 1000 bytes, so an answer here means that refusing the
    // fifth client left the data held for the first intact.
    const auto answer = clients.front()->readFrame();
    ASSERT_TRUE(answer);
    EXPECT_EQ(QJsonDocument::fromJson(*answer).object().value(u"result"_s).toInt(), -2);  // blanks are no request
}

TEST_F(EmulatorBadClients, TwoHundredConnectionsAtOnce)
{
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<RawClient>(m_emulator.port()));
        ASSERT_TRUE(clients.back()->connected()) << i;
    }
    // All requests go out before any answer is read, so many can be pending at once.
    for (auto& client : clients)
        client->sendFrame(QJsonDocument(kDriverInfo).toJson());
    int answered = 0;
    for (auto& client : clients) {
        const auto body = client->readFrame();
        if (body && QJsonDocument::fromJson(*body).object().value(u"result"_s).toInt(-1) == 0)
            ++answered;
    }
    EXPECT_EQ(answered, 200);
    clients.clear();
    EXPECT_TRUE(serves(m_emulator.port()));
}

TEST(EmulatorConnectionLimit, ConnectionsBeyondTheLimitAreClosed)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start(twoRegisterConfig(), {u"--max-connections"_s, u"3"_s}));
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(emulator.port()));
        // The round trip proves that the emulator has already taken in this client, so the extra
        // one below is certain to be the fourth.
        ASSERT_EQ(held.back()->call(kDriverInfo)->value(u"result"_s).toInt(-1), 0);
    }
    RawClient extra(emulator.port());
    EXPECT_TRUE(extra.waitClosed(5000));
    EXPECT_TRUE(emulator.stderrText().contains("refused a connection"));
    for (auto& client : held)
        EXPECT_EQ(client->call(kDriverInfo)->value(u"result"_s).toInt(-1), 0);

    // Destroying the client gives up its place, which the connection made by serves() can then
    // take.
    held.pop_back();
    bool servedAgain = false;
    for (int i = 0; i < 50 && !servedAgain; ++i) {  // the emulator notices the free place asynchronously
        servedAgain = serves(emulator.port());
        if (!servedAgain)
            QThread::msleep(20);
    }
    EXPECT_TRUE(servedAgain);
}

TEST(EmulatorLogs, SecretsNeverReachTheLogs)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start(twoRegisterConfig()));
    RawClient client(emulator.port());
    QJsonObject request = openSessionRequest(u"\\\\.\\COM3"_s);
    request.insert(u"password"_s, u"s3cr3t-value"_s);
    // The same value is planted again one level down, to check that masking reaches nested
    // objects.
    request.insert(u"ftp"_s, QJsonObject{{u"userPass"_s, u"s3cr3t-value"_s}, {u"host"_s, u"10.0.0.1"_s}});
    ASSERT_TRUE(client.call(request));
    ASSERT_TRUE(client.call(kDriverInfo));

    const QList<QJsonObject> log = emulator.requestLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).value(u"command"_s).toString(), u"OpenSession"_s);
    EXPECT_EQ(log.at(0).value(u"seq"_s).toInt(), 1);
    EXPECT_EQ(log.at(1).value(u"seq"_s).toInt(), 2);
    EXPECT_EQ(log.at(0).value(u"connection"_s), log.at(1).value(u"connection"_s));
    const QJsonObject logged = log.at(0).value(u"request"_s).toObject();
    EXPECT_EQ(logged.value(u"portName"_s).toString(), u"\\\\.\\COM3"_s);
    // Only the value is replaced; the key stays, and harmless neighbours such as the host remain
    // readable.
    EXPECT_EQ(logged.value(u"password"_s).toString(), u"***"_s);
    EXPECT_EQ(logged.value(u"ftp"_s).toObject().value(u"userPass"_s).toString(), u"***"_s);
    EXPECT_EQ(logged.value(u"ftp"_s).toObject().value(u"host"_s).toString(), u"10.0.0.1"_s);

    QFile file(emulator.requestLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searches the raw file, so a copy outside the fields checked above would be found too.
    EXPECT_FALSE(file.readAll().contains("s3cr3t"));
    emulator.stop();
    // Shows that the request did reach this log; without it, the missing password would prove
    // nothing.
    EXPECT_TRUE(emulator.stderrText().contains("OpenSession"));
    EXPECT_FALSE(emulator.stderrText().contains("s3cr3t"));
}

TEST(EmulatorLogs, ClientTextCannotForgeLogLines)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.start(twoRegisterConfig()));
    RawClient client(emulator.port());
    const auto answer = client.call(QJsonObject{{u"command"_s, u"Evil\n[00:00:00.000] #99 forged"_s}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(u"result"_s).toInt(), -1);
    emulator.stop();
    const QByteArray log = emulator.stderrText();
    // The line break arrives as "?", so the forged text stays inside the line of the real entry.
    EXPECT_TRUE(log.contains("Evil?[00:00:00.000] #99 forged"));
    EXPECT_FALSE(log.contains("\n[00:00:00.000]"));
}

TEST(EmulatorCommandLine, UsageErrorsExitWithTwo)
{
    // In order: two options that exclude each other, an address without a port, a port above
    // 65535, a limit of zero and a missing file.
    const QStringList cases[] = {
        {u"--demo"_s, u"--config"_s, u"x.json"_s},
        {u"--listen"_s, u"nohost"_s},
        {u"--listen"_s, u"127.0.0.1:70000"_s},
        {u"--max-connections"_s, u"0"_s},
        {u"--config"_s, u"/nonexistent/emulator.json"_s},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        QProcess process;
        process.start(EmulatorProcess::program(), args);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2);
    }
    QProcess help;
    help.start(EmulatorProcess::program(), {u"--help"_s});
    ASSERT_TRUE(help.waitForFinished(10000));
    const QByteArray text = help.readAllStandardOutput();
    for (const char* option : {"--listen", "--config", "--state", "--demo", "--request-log", "--port-file",
                               "--make-sales-bin", "--make-cfg", "--max-frame", "--max-connections", "--quiet"})
        EXPECT_TRUE(text.contains(option)) << option;
}

TEST(EmulatorCommandLine, PortFileNamesTheBoundPort)
{
    EmulatorProcess emulator;
    QTemporaryDir dir;
    const QString portFile = dir.filePath(u"port"_s);
    ASSERT_TRUE(emulator.startWithArgs({u"--demo"_s, u"--port-file"_s, portFile}));
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Text that isn't a number converts to 0 and so fails the comparison with the port in use.
    EXPECT_EQ(file.readAll().trimmed().toUInt(), emulator.port());
    EXPECT_TRUE(serves(emulator.port()));
}

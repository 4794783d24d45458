// The driver client over a real loopback socket against a scripted peer: framing, session and information
// commands, the error model and the exchange log.

#include "kkt/protocol/offlineprotocol.h"
#include "kkt/scriptedpeer.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using Peer = ScriptedPeer;

namespace {

// The unnamed namespace keeps this apart from the helper of the same name in goodsjson_test.cpp.
QJsonObject ok(QJsonObject extra = {})
{
    extra.insert(u"result"_s, 0);
    return extra;
}

// A client connected to the peer with short but generous time-outs.
void connectTo(TPQQuarionOfflineProtocol& client, const Peer& peer, int readTimeout = 2000, int readConst = 1000)
{
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on without a
    // connection. Its commands fail with -1, so look at the first reported failure.
    ASSERT_TRUE(succeeded(client.Connect(u"127.0.0.1"_s, peer.port(), 2000, readTimeout, readConst)));
}

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

TEST(ProtocolFraming, RequestGoesOutAsBigEndianCountAndIndentedUtf8Body)
{
    // Two commands are needed to see where one frame ends and the next begins.
    Peer peer({Peer::reply(ok()), Peer::reply(ok())});
    TPQQuarionOfflineProtocol client;
    connectTo(client, peer);
    ASSERT_TRUE(client.ClosePorts());
    TQuarProductCollection products;
    TQuarProduct p;
    p.Code = 1;
    p.Name = s("Молоко «Домик» 3,2%");
    products.Add(p);
    QString base64;
    ASSERT_TRUE(client.ConvertBaseToBin(products, u"0.1"_s, base64));

    // {\n    "command": "ClosePorts"\n}\n is 32 bytes: 00 00 00 20, then the body and nothing else.
    const QByteArray bytes = peer.received();
    // The explicit length is required: the literal starts with a zero byte, where the constructor
    // without a length would stop. The same goes for the other binary headers in these tests.
    EXPECT_EQ(bytes.left(4), QByteArray("\x00\x00\x00\x20", 4));
    EXPECT_EQ(bytes.mid(4, 32), QByteArray("{\n    \"command\": \"ClosePorts\"\n}\n"));
    const QList<QByteArray> requests = peer.requests();
    ASSERT_EQ(requests.size(), 2);
    // The sum of both headers and both bodies equals everything received, so there is no separator
    // or trailing byte between the frames.
    EXPECT_EQ(bytes.size(), 4 + requests[0].size() + 4 + requests[1].size());
    const qsizetype second = 4 + requests[0].size();
    // The second header starts right after the first body, at 4 + 32 = 36, and must announce
    // exactly the second body's size in bytes, which is larger than its number of characters
    // because of the Cyrillic.
    EXPECT_EQ(qFromBigEndian<qint32>(bytes.constData() + second), requests[1].size());
    // Cyrillic goes out literally as UTF-8, never as \u escapes; the body is the logged text.
    EXPECT_TRUE(requests[1].contains(QByteArray("Молоко «Домик» 3,2%")));
    EXPECT_FALSE(requests[1].contains("\\u"));
    // WriteRawData holds the body of the latest request, without the length header.
    EXPECT_EQ(client.WriteRawData().toUtf8(), requests[1]);
    EXPECT_TRUE(requests[1].contains("\n    \""));  // indented
}

TEST(ProtocolFraming, ResponseIsReadByItsAnnouncedLengthAndTheNextStartsAfterIt)
{
    QByteArray first = R"({"result":0,"driverVer":"1.14.0.719"})";
    // The JSON is 37 bytes long and is filled up with blanks, which are valid after a JSON value.
    // The length is then 42, the 0x2A in the hand-written header below; the check guards that
    // match.
    first.append(QByteArray(42 - first.size(), ' '));
    ASSERT_EQ(first.size(), 42);
    const QByteArray second = R"({"result":0,"kktBaseVer":"0.6.1","driverBaseVer":"0.6.1"})";
    // Both answers arrive in one piece after the first request; the second request gets no answer of its own.
    Peer peer({Peer::replyRaw(QByteArray("\x00\x00\x00\x2A", 4) + first + Peer::frame(second)), Peer::silent()});
    TPQQuarionOfflineProtocol client;
    connectTo(client, peer);
    // Only the announced 42 bytes may be consumed here. The rest of what has arrived belongs to
    // the next command.
    ASSERT_TRUE(client.GetDriverInfo());
    EXPECT_EQ(client.DriverInfo().DriverVer, u"1.14.0.719");
    // The answer has to come from the bytes already received. Had the first read swallowed or
    // discarded them, this call would time out, since the peer stays silent.
    ASSERT_TRUE(succeeded(client.GetBaseVer()));
    EXPECT_EQ(client.KktBaseVer(), u"0.6.1");
}

TEST(ProtocolFraming, ResponseSplitIntoSmallPiecesIsReassembled)
{
    // The first piece is a single byte, so even the header arrives split; then come pieces of
    // three bytes. The Cyrillic letters take two bytes each, so some of them are cut in the
    // middle, and the text can be decoded only once the body is complete.
    const QByteArray framed = Peer::frame(R"({"result":0,"locale":"ru","driverVer":"Драйвер"})");
    QList<Peer::Step> steps{Peer::replyRaw(framed.left(1))};
    for (qsizetype i = 1; i < framed.size(); i += 3)
        steps.append(Peer::sendRaw(framed.mid(i, 3)));
    Peer peer(steps);
    TPQQuarionOfflineProtocol client;
    connectTo(client, peer);
    ASSERT_TRUE(succeeded(client.GetDriverInfo()));
    EXPECT_EQ(client.DriverInfo().DriverVer, s("Драйвер"));
}

// The reading of one answer from its bytes: the header's length within the limit, the body's JSON, the result.
TEST(ProtocolFraming, AnswerIsReadFromItsBytes)
{
    // The limit itself is still allowed: 0x64 is 100 and passes, 0x65 is 101 and does not. The
    // length is a signed 32-bit number, so FF FF FF FE means -2 and is refused instead of being
    // taken for four gigabytes. Fewer than four bytes give no length, and bytes after the fourth
    // are ignored.
    const struct {
        QByteArray header;
        qint64 maxSize;
        std::optional<qint32> length;
    } lengths[] = {
        {QByteArray("\x00\x00\x00\x2A", 4), 100, 42},
        {QByteArray("\x00\x00\x00\x00", 4), 100, 0},
        {QByteArray("\x00\x00\x00\x64", 4), 100, 100},
        {QByteArray("\x00\x00\x00\x65", 4), 100, std::nullopt},
        {QByteArray("\x7f\xff\xff\xff", 4), TPQQuarionOfflineProtocol::DefaultMaxResponseSize, std::nullopt},
        {QByteArray("\xff\xff\xff\xfe", 4), 100, std::nullopt},
        {QByteArray("\x00\x00\x2A", 3), 100, std::nullopt},
        {QByteArray("\x00\x00\x00\x2A\x01", 5), 100, 42},
    };
    for (const auto& c : lengths) {
        SCOPED_TRACE(c.header.toHex().toStdString());
        EXPECT_EQ(TPQQuarionOfflineProtocol::ResponseLength(c.header, c.maxSize), c.length);
    }

    // Parsing and finding the result are separate steps. A body can be valid JSON and still have
    // no result, such as an array or a "result" that is null, a boolean or a word. A number given
    // as text counts, and a fraction is cut, so 7.9 becomes 7.
    const struct {
        QByteArray body;
        bool parsed;
        const char* reasonPart;
        std::optional<qint64> result;
    } bodies[] = {
        {R"({"result":0})", true, "", 0},
        {R"({"result":"-5","description":"x"})", true, "", -5},
        {R"({"result":7.9})", true, "", 7},
        {R"({"result":null})", true, "", std::nullopt},
        {R"({"result":true})", true, "", std::nullopt},
        {R"({"result":"fine"})", true, "", std::nullopt},
        {R"({"description":"x"})", true, "", std::nullopt},
        {R"([{"result":0}])", true, "", std::nullopt},
        {"Internal error", false, "позиция", std::nullopt},
        {"", false, "позиция", std::nullopt},
        {"{\"result\":0,\"locale\":\"\xff\xfe\"}", false, "UTF-8", std::nullopt},
    };
    for (const auto& c : bodies) {
        SCOPED_TRACE(c.body.toStdString());
        const Result<QJsonDocument> doc = TPQQuarionOfflineProtocol::ParseResponse(c.body);
        ASSERT_EQ(doc.has_value(), c.parsed);
        // The error is read for successful results as well; Result returns an empty text then,
        // which the check on isEmpty below relies on.
        const QString& reason = doc.error();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reasonPart))) << reason.toStdString();
        EXPECT_EQ(c.parsed, reason.isEmpty());
        // A refused body is replaced by an empty document, whose object has no "result", so the
        // same line serves both kinds of rows.
        EXPECT_EQ(TPQQuarionOfflineProtocol::ResultCode(doc.value_or(QJsonDocument()).object()), c.result);
    }
}

// Every way an answer can be unusable ends in the right error, without a hang.
TEST(ProtocolErrors, BrokenAnswersEndInTheirErrorCodeAndMessage)
{
    // A result the driver sends is passed on with its own code and description, even a negative
    // one such as -3. When the answer itself is unusable the code is -1, and only the message
    // tells the cause. That is why each row also checks a part of the message.
    const struct {
        const char* name;
        Peer::Step step;
        int code;
        const char* messagePart;
    } cases[] = {
        {"driver failure", Peer::reply(QJsonObject{{u"result"_s, 7}, {u"description"_s, s("Неизвестная команда")}}), 7,
         "Неизвестная команда"},
        {"busy channel", Peer::reply(QJsonObject{{u"result"_s, -3}, {u"description"_s, s("Ошибка. Канал: Занят")}}), -3,
         "Канал: Занят"},
        {"no result", Peer::reply(QJsonObject{{u"description"_s, u"x"_s}}), -1,
         "Получен некорректный ответ от драйвера ККТ"},
        {"null result", Peer::replyText(R"({"result":null})"), -1, "Получен некорректный ответ от драйвера ККТ"},
        {"text result", Peer::replyText(R"({"result":"fine"})"), -1, "Получен некорректный ответ от драйвера ККТ"},
        {"array", Peer::replyText(R"([{"result":0}])"), -1, "Получен некорректный ответ от драйвера ККТ"},
        {"not JSON", Peer::replyText("Internal error"), -1, "не является корректным JSON"},
        {"empty body", Peer::replyText(""), -1, "не является корректным JSON"},
        {"not UTF-8", Peer::replyText("{\"result\":0,\"locale\":\"\xff\xfe\"}"), -1, "UTF-8"},
        {"length 2^31-1", Peer::replyRaw(QByteArray("\x7f\xff\xff\xff{}", 6)), -1, "2147483647"},
        {"negative length", Peer::replyRaw(QByteArray("\xff\xff\xff\xfe", 4)), -1, "недопустимую длину"},
        {"closed", Peer::close(), -1, "Connection closed"},
        {"closed inside the body", Peer::replyRaw(QByteArray("\x00\x00\x01\x00{\"res", 9)), -1, "Connection closed"},
        {"no answer", Peer::silent(), -1, "Read timed out"},
        {"half a header, then nothing", Peer::replyRaw(QByteArray("\x00\x00", 2)), -1, "Read timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Peer::Step> steps{c.step};
        // The nine bytes single out the row "closed inside the body": four of header and five of
        // body. The header announces 0x100, that is 256 bytes, so the client is still waiting when
        // the connection ends. This must end as a closed connection, not as a time-out.
        if (c.step.kind == Peer::Step::ReplyRaw && c.step.data.size() == 9)
            steps.append(Peer::hangUp());  // the body never completes: the peer hangs up
        Peer peer(steps);
        TPQQuarionOfflineProtocol client;
        // Short time-outs keep the rows in which nothing more arrives quick.
        connectTo(client, peer, 150, 100);
        const auto outcome = client.GetDriverInfo();
        EXPECT_FALSE(outcome);
        EXPECT_EQ(client.ErrorCode(), c.code);
        EXPECT_TRUE(outcome.error().contains(QString::fromUtf8(c.messagePart)));
    }
}

TEST(ProtocolErrors, AfterATimeOutALateAnswerIsNeverTakenForTheNextOne)
{
    // The first answer comes too late; the client drops the connection, so the next command cannot read it.
    Peer peer({Peer::silent(), Peer::pause(400), Peer::sendRaw(Peer::frame(R"({"result":0,"driverVer":"late"})"))});
    TPQQuarionOfflineProtocol client;
    // The client gives up long before the peer's pause of 400 ms is over, so the late answer finds
    // no reader.
    connectTo(client, peer, 100, 50);
    EXPECT_FALSE(client.GetDriverInfo());
    EXPECT_FALSE(client.Connection().Opened);
    // The late answer is well formed and has result 0. On a connection kept open, this command
    // would take it for its own and report success.
    EXPECT_FALSE(client.GetBaseVer());
    EXPECT_EQ(client.ErrorCode(), -1);
    EXPECT_TRUE(client.KktBaseVer().isEmpty());
}

TEST(ProtocolErrors, ConnectionClosedAfterSomeRequestsFailsTheNextCommand)
{
    // The third request is met by a closed connection, so two commands work and the next one
    // discovers the loss.
    Peer peer({Peer::reply(ok()), Peer::reply(ok()), Peer::close()});
    TPQQuarionOfflineProtocol client;
    connectTo(client, peer);
    EXPECT_TRUE(client.ClosePorts());
    EXPECT_TRUE(client.ClosePorts());
    EXPECT_FALSE(client.ClosePorts());
    EXPECT_EQ(client.ErrorCode(), -1);
    // The client does not reconnect by itself. After a transport failure the caller has to call
    // Connect again before any command can work.
    EXPECT_FALSE(client.Connection().Opened);
    // Further commands fail at once.
    EXPECT_FALSE(client.GetDriverInfo());
    EXPECT_EQ(client.ErrorCode(), -1);
}

TEST(ProtocolErrors, ResponseLargerThanTheCapIsRefusedBeforeReading)
{
    // The driver version alone is 200 characters, twice the limit set below, so the announced
    // length already rules the answer out.
    Peer peer({Peer::reply(QJsonObject{{u"result"_s, 0}, {u"driverVer"_s, QString(200, u'x')}})});
    TPQQuarionOfflineProtocol client;
    client.setMaxResponseSize(100);
    connectTo(client, peer);
    const auto outcome2 = client.GetDriverInfo();
    EXPECT_FALSE(outcome2);
    EXPECT_EQ(client.ErrorCode(), -1);
    // The message is the one for a bad length. Had the body been read and parsed, the command
    // would have succeeded.
    EXPECT_TRUE(outcome2.error().contains(u"недопустимую длину"));
}

TEST(ProtocolConnect, RefusedConnectionSaysConnectionRefused)
{
    quint16 port = 0;
    {
        // Listening on port 0 makes the system pick a free port. The probe is closed at the end of
        // the block, which leaves a port number where nobody listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    TPQQuarionOfflineProtocol client;
    const auto outcome3 = client.Connect(u"127.0.0.1"_s, port, 2000, 100, 100);
    EXPECT_FALSE(outcome3);
    EXPECT_EQ(client.ErrorCode(), -1);
    EXPECT_TRUE(outcome3.error().contains(u"Connection refused"));
    EXPECT_FALSE(client.Connection().Opened);
    // Without a connection a command fails with -1 and does not try to connect.
    EXPECT_FALSE(client.GetDriverInfo());
    EXPECT_EQ(client.ErrorCode(), -1);
}

TEST(ProtocolConnect, SecondConnectLeavesExactlyOneOpenConnection)
{
    // A plain server is used instead of the scripted peer because the test has to look at both
    // connections itself. The system completes a connection while it waits in the queue, so
    // Connect succeeds before the server has accepted it.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TPQQuarionOfflineProtocol client;
    ASSERT_TRUE(client.Connect(u"127.0.0.1"_s, server.serverPort(), 2000, 100, 100));
    ASSERT_TRUE(client.Connect(u"127.0.0.1"_s, server.serverPort(), 2000, 100, 100));
    EXPECT_TRUE(client.Connection().Opened);
    ASSERT_TRUE(server.waitForNewConnection(2000));
    std::unique_ptr<QTcpSocket> first(server.nextPendingConnection());
    // One wait can bring in both connections. Waiting again is right only when the second has not
    // been taken yet; otherwise the test would wait for a third.
    if (!server.hasPendingConnections()) {
        ASSERT_TRUE(server.waitForNewConnection(2000));
    }
    std::unique_ptr<QTcpSocket> second(server.nextPendingConnection());
    ASSERT_TRUE(first && second);
    // The server is the parent of the sockets it hands out. Detaching them leaves the unique_ptr
    // as sole owner.
    first->setParent(nullptr);
    second->setParent(nullptr);
    // The first connection is closed by the client, the second stays open.
    if (first->state() == QAbstractSocket::ConnectedState)
        first->waitForDisconnected(2000);
    EXPECT_EQ(first->state(), QAbstractSocket::UnconnectedState);
    // False is the good outcome: nothing closed the second connection within 100 ms.
    EXPECT_FALSE(second->waitForDisconnected(100));
    EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
    client.Disconnect();
    EXPECT_FALSE(client.Connection().Opened);
}

TEST(ProtocolSession, OpenSessionSendsThePortNameOfEachConnectionKind)
{
    // Connection type 0 is a serial port and sends a port name and a baud rate. COM ports get the
    // Windows device prefix, which is needed for numbers above 9, so COM 12 becomes \\.\COM12;
    // other types are the type followed by the number. Types 1 and 2 send just "USB", whatever
    // port type and number are given. The serial number goes out for USB only: the first two rows
    // pass one and must not send it.
    const struct {
        const char* name;
        int connectionType;
        const char* portType;
        int portNum;
        const char* serial;
        const char* portName;
        bool baudRate;
        bool serialNumber;
    } cases[] = {
        {"COM", 0, "COM", 12, "0001", "\\\\.\\COM12", true, false},
        {"ttyACM", 0, "ttyACM", 12, "0001", "ttyACM12", true, false},
        {"ttyUSB", 0, "ttyUSB", 0, "", "ttyUSB0", true, false},
        {"no type", 0, "", 3, "", "3", true, false},
        {"USB with serial", 1, "COM", 3, "00106700123456", "USB", false, true},
        {"USB without serial", 2, "", 0, "", "USB", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer({Peer::reply(ok({{u"sessionKey"_s, u"K1"_s}}))});
        TPQQuarionOfflineProtocol client;
        connectTo(client, peer);
        ASSERT_TRUE(client.OpenSession(7, QString::fromUtf8(c.serial), c.connectionType, c.portNum,
                                       QString::fromUtf8(c.portType), 115200));
        const QJsonObject request = peer.lastRequest();
        EXPECT_EQ(request.value(u"command"_s).toString(), u"OpenSession");
        EXPECT_EQ(request.value(u"portName"_s).toString(), QString::fromUtf8(c.portName));
        EXPECT_EQ(request.value(u"model"_s).toString(), u"440F");
        // The key must be there with a JSON null, since no session exists yet. Leaving it out
        // would be a different request, so presence and value are checked separately.
        ASSERT_TRUE(request.contains(u"sessionKey"_s));
        EXPECT_TRUE(request.value(u"sessionKey"_s).isNull());
        EXPECT_EQ(request.contains(u"baudRate"_s), c.baudRate);
        if (c.baudRate) {
            EXPECT_EQ(request.value(u"baudRate"_s).toInteger(), 115200);
        }
        // Presence is checked in both directions, so a key sent where it does not belong fails as
        // well.
        EXPECT_EQ(request.contains(u"serialNumber"_s), c.serialNumber);
        if (c.serialNumber) {
            EXPECT_EQ(request.value(u"serialNumber"_s).toString(), QString::fromUtf8(c.serial));
        }
        EXPECT_TRUE(request.value(u"debug"_s).isBool());
        EXPECT_TRUE(request.contains(u"logPath"_s));
        // The key comes from the answer; later commands send it back to the driver.
        EXPECT_EQ(client.Session().SessionKey, u"K1");
        EXPECT_TRUE(client.Session().Opened);
    }
}

TEST(ProtocolSession, OpenSessionReadsVersionsDatesAndRefusesANullKey)
{
    // The version is split at the points: "3.10" gives 3 and 10, a missing or non-numeric part
    // gives 0, and a third part is ignored. A date that does not exist, such as 2000-00-00, leaves
    // the program date empty. A session needs a real key: result 0 with a null key, or with the
    // word "null", is a failure. The row with that word still expects 3 and 10, so the other
    // fields are read even then.
    const struct {
        const char* name;
        QJsonObject response;
        bool success;
        int major;
        int minor;
        QDate programDate;
    } cases[] = {
        {"full answer",
         ok({{u"sessionKey"_s, u"abc"_s},
             {u"protocolVer"_s, u"3.10"_s},
             {u"programDate"_s, u"2024-05-17"_s},
             {u"ffdTotalVer"_s, u"1.2"_s}}),
         true, 3, 10, QDate(2024, 5, 17)},
        {"version without a point", ok({{u"sessionKey"_s, u"abc"_s}, {u"protocolVer"_s, u"3"_s}}), true, 3, 0, {}},
        {"first part not a number", ok({{u"sessionKey"_s, u"abc"_s}, {u"protocolVer"_s, u"x.7"_s}}), true, 0, 7, {}},
        {"three parts", ok({{u"sessionKey"_s, u"abc"_s}, {u"protocolVer"_s, u"3.12.4"_s}}), true, 3, 12, {}},
        {"date 2000-00-00", ok({{u"sessionKey"_s, u"abc"_s}, {u"programDate"_s, u"2000-00-00"_s}}), true, 0, 0, {}},
        {"key \"null\"", ok({{u"sessionKey"_s, u"null"_s}, {u"protocolVer"_s, u"3.10"_s}}), false, 3, 10, {}},
        {"key JSON null", ok({{u"sessionKey"_s, QJsonValue::Null}}), false, 0, 0, {}},
        {"no key", ok(), false, 0, 0, {}},
        {"port held", QJsonObject{{u"result"_s, -217}, {u"description"_s, s("Порт занят")}}, false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer({Peer::reply(c.response)});
        TPQQuarionOfflineProtocol client;
        connectTo(client, peer);
        const Result<> opened = client.OpenSession(0, u"1"_s, 0, 3, u"ttyS"_s, 115200);
        // The returned result, the session's state and the error code must agree; callers may look
        // at any of them.
        EXPECT_EQ(bool(opened), c.success);
        EXPECT_EQ(client.Session().Opened, c.success);
        EXPECT_EQ(client.ErrorCode() == 0, c.success);
        if (!c.success) {
            // Several failing rows have result 0 and no description, so the client must supply a
            // text of its own.
            EXPECT_FALSE(opened.error().isEmpty());
        }
        EXPECT_EQ(client.Session().ProtocolVerMajor, c.major);
        EXPECT_EQ(client.Session().ProtocolVerMinor, c.minor);
        EXPECT_EQ(client.Session().ProgramDate.date(), c.programDate);
    }
}

TEST(ProtocolSession, CommandsCarryTheSessionKeyExceptTheSessionlessOnes)
{
    // One answer per command, so requests[0] is OpenSession and the others follow in the order of
    // the calls.
    Peer peer({Peer::reply(ok({{u"sessionKey"_s, u"S-42"_s}})), Peer::reply(ok()), Peer::reply(ok()), Peer::reply(ok()),
               Peer::reply(ok())});
    TPQQuarionOfflineProtocol client;
    connectTo(client, peer);
    ASSERT_TRUE(client.OpenSession(0, {}, 0, 1, u"COM"_s, 115200));
    ASSERT_TRUE(client.GetBaseVer());
    ASSERT_TRUE(client.ClosePorts());
    ASSERT_TRUE(client.GetDriverInfo());
    ASSERT_TRUE(client.BreakOperation());
    const QList<QJsonObject> requests = peer.requestObjects();
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[1].value(u"command"_s).toString(), u"getBaseVer");
    EXPECT_EQ(requests[1].value(u"sessionKey"_s).toString(), u"S-42");
    EXPECT_FALSE(requests[2].contains(u"sessionKey"_s));
    // Comparing the whole key list shows that these two commands send nothing but their name, even
    // while a session is open.
    EXPECT_EQ(requests[2].keys(), QStringList{u"command"_s});
    EXPECT_EQ(requests[3].keys(), QStringList{u"command"_s});
    EXPECT_EQ(requests[4].value(u"command"_s).toString(), u"breakOperation");
    EXPECT_EQ(requests[4].value(u"sessionKey"_s).toString(), u"S-42");
}

TEST(ProtocolSession, CloseSessionForgetsTheSessionWhateverTheResultButNotOnATransportFailure)
{
    // The script holds two rounds: a close that the driver refuses with 5, and a close that gets
    // no answer.
    Peer peer({Peer::reply(ok({{u"sessionKey"_s, u"K"_s}, {u"protocolVer"_s, u"3.10"_s}})),
               Peer::reply(QJsonObject{{u"result"_s, 5}, {u"description"_s, u"x"_s}}),
               Peer::reply(ok({{u"sessionKey"_s, u"K2"_s}, {u"protocolVer"_s, u"3.10"_s}})), Peer::silent()});
    TPQQuarionOfflineProtocol client;
    connectTo(client, peer, 150, 100);
    ASSERT_TRUE(client.OpenSession(0, {}, 0, 1, u"COM"_s, 115200));
    // The driver has answered, so the session counts as over although the command failed. Key and
    // versions are wiped, and a new OpenSession starts from a clean state.
    EXPECT_FALSE(client.CloseSession());
    EXPECT_EQ(client.ErrorCode(), 5);
    EXPECT_FALSE(client.Session().Opened);
    EXPECT_TRUE(client.Session().SessionKey.isEmpty());
    EXPECT_EQ(client.Session().ProtocolVerMajor, 0);

    ASSERT_TRUE(client.OpenSession(0, {}, 0, 1, u"COM"_s, 115200));
    EXPECT_FALSE(client.CloseSession());  // no answer
    EXPECT_EQ(client.ErrorCode(), -1);
    // Without an answer nothing is known about the driver's side, so the client keeps the key and
    // the opened state.
    EXPECT_TRUE(client.Session().Opened);
    EXPECT_EQ(client.Session().SessionKey, u"K2");
}

TEST(ProtocolInfo, DriverInfoDefaultsTheLocaleToRu)
{
    // An absent locale becomes "ru", and a given one is kept. The version is parsed as for a
    // session: "4" gives 4, and "v3" gives 0 because the part before the point is not a plain
    // number.
    const struct {
        const char* name;
        QJsonObject response;
        const char* locale;
        int major;
    } cases[] = {
        {"absent", ok({{u"driverVer"_s, u"1.14.0.719"_s}, {u"protocolVer"_s, u"3.10"_s}}), "ru", 3},
        {"empty", ok({{u"locale"_s, u""_s}, {u"protocolVer"_s, u"4"_s}}), "ru", 4},
        {"kz", ok({{u"locale"_s, u"kz"_s}, {u"protocolVer"_s, u"v3"_s}}), "kz", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer({Peer::reply(c.response)});
        TPQQuarionOfflineProtocol client;
        connectTo(client, peer);
        ASSERT_TRUE(client.GetDriverInfo());
        EXPECT_EQ(client.DriverInfo().Locale, QString::fromUtf8(c.locale));
        EXPECT_EQ(client.DriverInfo().ProtocolVerMajor, c.major);
        // The request object is compared as a whole, so an added key would fail here.
        EXPECT_EQ(peer.lastRequest(), QJsonObject({{u"command"_s, u"GetDriverInfo"_s}}));
    }
}

TEST(ProtocolInfo, CommonEcrAndProgressAnswersAreRead)
{
    // The answers are raw text so that the large sums reach the client digit for digit. Both lie
    // beyond 2^53, where a detour through double would change them. The last three are successive
    // answers to GetProgress.
    Peer peer({
        Peer::replyText(R"({"result":0,"model":"440F","fnNum":"9999078900001234","programDate":"2023-11-02",
                             "dateTime":"2025-03-14 09:05:07","maxGoodsSum":9223372036854775807,
                             "maxCheckSum":123456789012345678,"maxGoodsQty":99999,"cpl":"48"})"),
        Peer::replyText(R"({"result":0,"fwBuild":4711,"kktBaseVer":6,"verProto":3,"fwVer":"5.1","codePage":"866"})"),
        Peer::replyText(R"({"result":0,"cmdRefer":"writeGoodsBase","progress":42,"opStatus":-1})"),
        Peer::replyText(R"({"result":0})"),
        Peer::replyText(R"({"result":0,"opStatus":12,"description":"Ошибка ФН. Канал: Занят"})"),
    });
    TPQQuarionOfflineProtocol client;
    connectTo(client, peer);
    ASSERT_TRUE(client.GetCommonInfo());
    EXPECT_EQ(client.CommonInfo().Model, u"440F");
    EXPECT_EQ(client.CommonInfo().FNNum, u"9999078900001234");
    EXPECT_EQ(client.CommonInfo().MaxGoodsSum, std::numeric_limits<qint64>::max());
    EXPECT_EQ(client.CommonInfo().MaxCheckSum, 123456789012345678LL);
    EXPECT_EQ(client.CommonInfo().MaxGoodsQty, 99999);
    EXPECT_EQ(client.CommonInfo().ProgramDate.date(), QDate(2023, 11, 2));
    EXPECT_EQ(client.CommonInfo().DateTime.toQDateTime(), QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7)));
    ASSERT_TRUE(client.GetEcrVer());
    EXPECT_EQ(client.EcrVerInfo().FwBuild, 4711);
    // The same name stands for a number here and for a text such as "0.6.1" in the answer to
    // GetBaseVer, so the two fields are separate.
    EXPECT_EQ(client.EcrVerInfo().KktBaseVer, 6);
    EXPECT_EQ(client.EcrVerInfo().CodePage, u"866");

    // Progress is returned to the caller, while the information commands above store their answers
    // in the client.
    Result<TProgressInfo> answer = client.GetProgress();
    ASSERT_TRUE(succeeded(answer));
    EXPECT_EQ(answer->Refer, u"writeGoodsBase");
    EXPECT_EQ(answer->Progress, 42);
    // The status of the running operation is not the result of the command. With result 0 the call
    // succeeds even when opStatus is -1, or 12 as further down, so callers must check both.
    EXPECT_EQ(answer->OperStatus, -1);
    answer = client.GetProgress();
    ASSERT_TRUE(succeeded(answer));
    // Absent keys give zero; the 42 and -1 of the previous answer must not linger.
    EXPECT_EQ(answer->Progress, 0);
    EXPECT_EQ(answer->OperStatus, 0);
    answer = client.GetProgress();
    ASSERT_TRUE(succeeded(answer));
    EXPECT_EQ(answer->OperStatus, 12);
    EXPECT_TRUE(answer->Description.contains(s("Канал: Занят")));
}

TEST(ProtocolDates, ParseDriverDateTimeReadsByPosition)
{
    // Year, month and day are taken from fixed positions and the separators are not checked, so
    // "2025/03/14T23:59:59" works. Date and time are judged apart: a time that is impossible, not
    // numeric or without seconds falls back to midnight and keeps the date, while a bad date makes
    // the whole value null even if the time is good. A two-digit year shifts all positions and
    // fails.
    const struct {
        const char* text;
        QDateTime expected;  // invalid: 0
    } cases[] = {
        {"2025-03-14 09:05:07", QDateTime(QDate(2025, 3, 14), QTime(9, 5, 7))},
        {"2025-03-14", QDateTime(QDate(2025, 3, 14), QTime(0, 0))},
        {"2025/03/14T23:59:59", QDateTime(QDate(2025, 3, 14), QTime(23, 59, 59))},
        {"2025-03-14 25:00:00", QDateTime(QDate(2025, 3, 14), QTime(0, 0))},
        {"2025-03-14 09:05", QDateTime(QDate(2025, 3, 14), QTime(0, 0))},
        {"2025-03-14 ab:cd:ef", QDateTime(QDate(2025, 3, 14), QTime(0, 0))},
        {"2000-00-00", {}},
        {"2000-00-00 10:00:00", {}},
        {"2025-13-01", {}},
        {"2025-02-30", {}},
        {"25-03-14", {}},
        {"abcd-03-14", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TDateTime value = TPQQuarionOfflineProtocol::ParseDriverDateTime(QString::fromUtf8(c.text));
        // An invalid expected value stands for "must be null", so such rows need no separate flag.
        if (!c.expected.isValid()) {
            EXPECT_TRUE(value.isNull());
        } else {
            EXPECT_EQ(value.toQDateTime(), c.expected);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Exchange log

namespace {

// The log name "Vestrola.log" turns into one file per day in one folder per month: for 14 March
// 2025 this gives root/2025.03/Vestrola_2025.03.14.log.
QString todaysLogFile(const QString& root)
{
    const QDate today = QDate::currentDate();
    return root + u'/' + today.toString(u"yyyy.MM"_s) + u"/Vestrola_"_s + today.toString(u"yyyy.MM.dd"_s) + u".log"_s;
}

}  // namespace

TEST(ProtocolLog, DailyFileHoldsStampedRequestsResponsesAndFailures)
{
    QTemporaryDir dir(vestrola::test::testRootDir() + u"/log-XXXXXX"_s);
    // This folder does not exist yet, so the client has to create it together with the folder of
    // the month.
    const QString root = dir.path() + u"/TraceLog"_s;
    Peer peer({Peer::reply(ok({{u"driverVer"_s, s("версия")}})), Peer::silent()});
    TPQQuarionOfflineProtocol client;
    // Logging must be set up before connecting, because the separator and the Connect entry
    // checked below are written by Connect.
    client.SetLogParams(true, root, u"Vestrola.log"_s);
    connectTo(client, peer, 100, 100);
    ASSERT_TRUE(client.GetDriverInfo());
    // The peer stays silent, so this command times out and supplies the Exception entry.
    EXPECT_FALSE(client.ClosePorts());
    client.Disconnect();

    QFile file(todaysLogFile(root));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString log = QString::fromUtf8(file.readAll());
    // Line breaks in the file are CR LF, also inside the JSON, although the request on the wire
    // uses a bare LF.
    EXPECT_TRUE(log.startsWith(u"\r\n"_s));  // the blank separator of Connect
    EXPECT_TRUE(log.contains(
        QRegularExpression(u"\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]  Connect to 127\\.0\\.0\\.1:\\d+\r\n\r\n"_s)));
    EXPECT_TRUE(
        log.contains(QRegularExpression(u"\\]  -> ECR\r\n\\{\r\n    \"command\": \"GetDriverInfo\"\r\n\\}\r\n\r\n"_s)));
    EXPECT_TRUE(log.contains(u"]  <- ECR\r\n"_s));
    EXPECT_TRUE(log.contains(s("\"driverVer\": \"версия\"")));  // literal Cyrillic
    EXPECT_TRUE(log.contains(QRegularExpression(u"\\]  Exception \"\\w+\": [^\r\n]*Read timed out[^\r\n]*\r\n"_s)));
    EXPECT_FALSE(log.contains(u"]  Disconnect"_s));  // the time-out already dropped the connection
}

TEST(ProtocolLog, SecretsNeverReachTheLogButTheRequestIsUnchanged)
{
    QTemporaryDir dir(vestrola::test::testRootDir() + u"/log-XXXXXX"_s);
    // The secret arrives in the driver's answer. An answer is logged as well as a request, so
    // masking has to work in both directions.
    Peer peer({Peer::reply(ok({{u"ftpPassword"_s, u"s3cr3t-answer"_s}})), Peer::reply(ok())});
    TPQQuarionOfflineProtocol client;
    client.SetLogParams(true, dir.path(), u"Vestrola.log"_s);
    connectTo(client, peer);
    ASSERT_TRUE(client.GetDriverInfo());
    // The answer itself is kept as received; only the log masks it.
    EXPECT_TRUE(client.ReadRawData().contains(u"s3cr3t-answer"_s));
    ASSERT_TRUE(client.ClosePorts());
    QFile file(todaysLogFile(dir.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    EXPECT_FALSE(log.contains("s3cr3t-answer"));
    // Only the value is replaced. The key stays, so a reader of the log can still see that the
    // field was there.
    EXPECT_TRUE(log.contains("\"ftpPassword\": \"***\""));
}

TEST(ProtocolLog, SessionKeysAreMaskedInAnswersAndRequests)
{
    QTemporaryDir dir(vestrola::test::testRootDir() + u"/log-XXXXXX"_s);
    Peer peer({Peer::reply(ok({{u"sessionKey"_s, u"S-9f31c7"_s}})), Peer::reply(ok()), Peer::reply(ok())});
    TPQQuarionOfflineProtocol client;
    client.SetLogParams(true, dir.path(), u"Vestrola.log"_s);
    connectTo(client, peer);
    ASSERT_TRUE(client.OpenSession(0, {}, 0, 1, u"COM"_s, 115200));
    ASSERT_TRUE(client.GetBaseVer());
    ASSERT_TRUE(client.ClosePorts());
    // The driver still receives the key.
    EXPECT_EQ(peer.requestObjects().at(1).value(u"sessionKey"_s).toString(), u"S-9f31c7");
    QFile file(todaysLogFile(dir.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    EXPECT_FALSE(log.contains("S-9f31c7"));
    EXPECT_GE(log.count("\"sessionKey\": \"***\""), 2);  // the answer that gives it and the request that uses it
    // This shows that the request was logged at all; otherwise the missing key would prove
    // nothing.
    EXPECT_TRUE(log.contains("\"command\": \"getBaseVer\""));
}

TEST(ProtocolLog, DisabledOrIncompleteSettingsWriteNothingAndNeverFail)
{
    // Logging needs all three settings: the switch, a directory and a file name. Each row takes
    // away one of them.
    const struct {
        const char* name;
        bool enabled;
        bool withDirectory;
        const char* fileName;
    } cases[] = {
        {"disabled", false, true, "Vestrola.log"},
        {"empty directory", true, false, "Vestrola.log"},
        {"empty file name", true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(vestrola::test::testRootDir() + u"/log-XXXXXX"_s);
        Peer peer({Peer::reply(ok())});
        TPQQuarionOfflineProtocol client;
        client.SetLogParams(c.enabled, c.withDirectory ? dir.path() : QString(), QString::fromUtf8(c.fileName));
        connectTo(client, peer);
        EXPECT_TRUE(client.GetDriverInfo());
        // The folder must stay completely empty, so a month folder created too early would fail
        // too.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
}

TEST(ProtocolLog, UncreatableFolderDropsTheEntryAndTheCommandSucceeds)
{
    QTemporaryDir dir(vestrola::test::testRootDir() + u"/log-XXXXXX"_s);
    // An ordinary file takes the place of the parent folder, so nothing can be created below it,
    // whatever rights the test runs with.
    const QString blocker = dir.path() + u"/file"_s;
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Peer peer({Peer::reply(ok())});
    TPQQuarionOfflineProtocol client;
    client.SetLogParams(true, blocker + u"/TraceLog"_s, u"Vestrola.log"_s);
    connectTo(client, peer);
    // Logging is an aid: when an entry cannot be written it is lost, and the exchange with the
    // driver goes on.
    EXPECT_TRUE(client.GetDriverInfo());
}

#ifdef Q_OS_LINUX

// A listening socket whose accept queue is full drops further connection attempts: connect never completes.
TEST(ProtocolConnect, UnansweredConnectSaysConnectTimedOut)
{
    // Raw sockets are used because the test needs a listener that never accepts and whose queue is
    // as short as the system permits.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    // The address was bound with port 0, so the system chose the port, and it has to be read back
    // for the client.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const quint16 port = ntohs(addr.sin_port);

    // Fill the queue with connections nobody accepts.
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    // The system may admit more connections than the requested queue length of 0, so several are
    // tried. The later ones are expected to hang, so the result of waitForConnected is ignored.
    // The vector keeps the sockets open; destroying them would free their places.
    for (int i = 0; i < 4; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(u"127.0.0.1"_s, port);
        s->waitForConnected(200);
        fillers.push_back(std::move(s));
    }
    TPQQuarionOfflineProtocol client;
    // 300 ms is the connect time-out, the one that has to expire here.
    const auto connectedResult = client.Connect(u"127.0.0.1"_s, port, 300, 100, 100);
    const bool connected = bool(connectedResult);
    ::close(listener);
    // Whether the queue really filled up depends on the system. If the client got through, the
    // situation under test did not arise, so the test is skipped and not failed.
    if (connected)
        GTEST_SKIP() << "this system accepted the connection anyway";
    EXPECT_EQ(client.ErrorCode(), -1);
    EXPECT_TRUE(connectedResult.error().contains(u"Connect timed out"));
    EXPECT_FALSE(client.Connection().Opened);
}
#endif

namespace {

// A Qt message handler is a plain function without a context argument, so the messages need a
// place it can reach by itself.
QStringList& capturedWarnings()
{
    static QStringList list;
    return list;
}

void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Warnings, critical and fatal messages are kept; debug and info output is no sign of trouble.
    if (type != QtDebugMsg && type != QtInfoMsg)
        capturedWarnings().append(message);
}

}  // namespace

// The register workflows drive a long-lived client, created on the main thread, from a worker thread without an
// event loop of its own; the client is destroyed on the main thread afterwards.
TEST(ProtocolThreads, ClientRunsOnAWorkerThreadWithoutWarnings)
{
    Peer peer({Peer::reply(ok({{u"driverVer"_s, u"1.14.0.719"_s}})), Peer::reply(ok({{u"sessionKey"_s, u"K"_s}}))});
    capturedWarnings().clear();
    // Installed before the client is created, so warnings from its constructor count too.
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    auto client = std::make_unique<TPQQuarionOfflineProtocol>();
    bool info = false;
    bool session = false;
    // The lambda works on the test's locals by reference, so they must outlive the thread. It
    // reports through the two flags, which the main thread reads after waiting. If Connect fails,
    // both stay false and the expectations at the end fail.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        if (!client->Connect(u"127.0.0.1"_s, peer.port(), 2000, 100, 100))
            return;
        info = bool(client->GetDriverInfo());
        session = bool(client->OpenSession(0, {}, 0, 1, u"COM"_s, 115200));
        // The connection stays open: the main thread's destructor closes it.
    }));
    worker->start();
    // The wait is limited, so a client that hangs on the worker thread is noticed here instead of
    // blocking the wait forever.
    const bool finished = worker->wait(20'000);
    // The client is destroyed while the handler is still installed, because closing a socket from
    // a thread other than the one that used it is just where Qt would warn.
    client.reset();
    // The old handler is restored before the first ASSERT, which could leave the test early and
    // keep the capture active for later tests.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(info);
    EXPECT_TRUE(session);
    EXPECT_TRUE(capturedWarnings().isEmpty()) << capturedWarnings().join(u'\n').toStdString();
}

/*
 * Answers framed JSON requests over TCP in place of a cash register driver, with faults that can
 * be switched on. Received bytes go through the connection's frame decoder to handleFrame, which
 * counts and logs the request, applies the faults of the wire and has dispatch pick the command's
 * method. A session belongs to a register and not to a connection, so it outlives a disconnect and
 * ends with "CloseSession" or "ClosePorts". Long operations are timers tied to a session: the
 * client starts one, polls "getProgress" and, after a read, fetches the result with a separate
 * command. Sockets, timers and handlers work through signals on the server object, and the shared
 * maps have no locks.
 */
#include "emulator/emulatorserver.h"

#include "emulator/goodsbase.h"
#include "emulator/salesbin.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace emu {

namespace {

// Result codes of the emulated driver (0 and -217 are the ones the program relies on).
constexpr int kUnknownCommand = -1;
constexpr int kBadRequest = -2;
// Also what a client gets for a key that was valid until "ClosePorts" ended the session.
constexpr int kBadSession = -3;
// No configured register matches the requested port.
constexpr int kNoDevice = -4;
constexpr int kBusy = -5;
// The result of a read was requested before a read of that kind had finished successfully in this
// session.
constexpr int kNoData = -6;
// The goods list arrived intact but breaks the rules of its base version or the limit on the
// number of goods.
constexpr int kBadBase = -7;
// The bytes of a binary file cannot be decoded, be it as Base64 or as the file format.
constexpr int kBadFile = -8;
// The driver itself cannot handle this base version; the next code means that the driver can, but
// the register has another one.
constexpr int kVersionUnsupported = -9;
constexpr int kVersionMismatch = -10;
// Means that no operation was ever started in the session. One that has ended is still reported
// with its final status.
constexpr int kNoOperation = -12;
// Given both for a port held from the start by the fault switch and for a register that already
// has a session.
constexpr int kPortHeld = -217;

// Values of "opStatus" for operations that ended badly. The others are -1 while running, set by
// startOperation, and 0 after success.
constexpr int kStatusFailed = 2;
constexpr int kStatusBroken = 3;

QJsonObject failure(int code, const QString& description)
{
    return QJsonObject{{u"result"_s, code}, {u"description"_s, description}};
}

// Overwrites a "result" that is already in the object, so a configured answer or a sales journal
// that contains one cannot turn a success into something else.
QJsonObject success(QJsonObject object = {})
{
    object.insert(u"result"_s, 0);
    return object;
}

// Keys whose values look like secrets never reach a log.
QJsonValue redacted(const QJsonValue& value)
{
    // Matches anywhere in a key and in either case, so "userPassword" and "TOKEN_ID" both count.
    // The test looks at names of keys, not at values.
    static const QRegularExpression secret(u"pass|pwd|secret|token"_s, QRegularExpression::CaseInsensitiveOption);
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A matching key loses its whole value, nested objects included; other values are
            // searched further down.
            if (secret.match(it.key()).hasMatch())
                it.value() = u"***"_s;
            else
                it.value() = redacted(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = redacted(array.at(i));
        return array;
    }
    return value;
}

// "\\.\COM3" and "COM3" name the same port.
QString normalisedPort(QString name)
{
    if (name.startsWith(u"\\\\.\\"_s))
        name.remove(0, 4);
    return name;
}

// Digits of a dotted version as one number ("0.6.1" -> 61), as the register reports it in "GetEcrVer".
int baseVerAsNumber(const QString& version)
{
    QString digits;
    for (const QChar c : version) {
        if (c.isDigit())
            digits.append(c);
    }
    // Nine digits at most keep the number within int, as 999999999 is below 2147483647. A leading
    // zero vanishes, so "0.4" gives 4, and a version without digits gives 0.
    return digits.left(9).toInt();
}

// A client's text as it may appear in the log: one line, bounded, no control characters.
QString printable(const QString& text)
{
    // Cut before the replacement so that a very long text costs no more than a short one. The dots
    // are added after the cut, so the result may have 83 characters.
    QString out = text.left(80);
    for (QChar& c : out) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u'?';
    }
    return text.size() > 80 ? out + u"..."_s : out;
}

}  // namespace

// State of one client. It is held by shared pointers so that a handler can go on using it after it
// has left the connection map. The socket is not owned here: onDisconnected or the server's
// destructor schedules its deletion.
struct EmulatorServer::Connection {
    Connection(quint64 id_, QTcpSocket* socket_, qint64 maxFrame) : id(id_), socket(socket_), decoder(maxFrame) {}
    quint64 id;
    QTcpSocket* socket;
    FrameDecoder decoder;
    // Set once and not taken back. From then on input is discarded, and an unfinished frame at
    // disconnect is not blamed on the client.
    bool closing = false;
};

// Opens no file and no port; that is left to start(), which can report errors.
EmulatorServer::EmulatorServer(EmulatorConfig config, ServerOptions options, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_options(std::move(options))
{
    // The running data live in these copies. Writes and clearing change them, while
    // m_config.registers stays as it was loaded.
    for (const RegisterConfig& reg : std::as_const(m_config.registers))
        m_registers.append(RegisterState{reg, {}});
    m_portsHeldByOther = m_config.faults.holdOnFirstOpenSession;
}

EmulatorServer::~EmulatorServer()
{
    for (auto& session : m_sessions) {
        if (session.op && session.op->timer)
            delete session.op->timer;
    }
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        // Must come before abort(), which emits disconnected at once: onDisconnected would then
        // erase an entry from the map this loop is walking through.
        it.key()->disconnect(this);
        it.key()->abort();
        it.key()->deleteLater();
    }
}

// Call once before the event loop serves clients. On false the error text is set and nothing is
// listening.
bool EmulatorServer::start(QString& error)
{
    if (!m_options.stateDir.isEmpty()) {
        if (!QDir().mkpath(m_options.stateDir)) {
            error = u"cannot create the state folder %1"_s.arg(m_options.stateDir);
            return false;
        }
        // Comes before listening, so that no client can read the configured goods and then find
        // them replaced by the saved ones.
        loadState();
    }
    if (!m_options.requestLogPath.isEmpty()) {
        m_requestLog.setFileName(m_options.requestLogPath);
        // Append mode keeps the entries of earlier runs.
        if (!m_requestLog.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            error = u"cannot open the request log %1: %2"_s.arg(m_options.requestLogPath, m_requestLog.errorString());
            return false;
        }
    }
    m_server = new QTcpServer(this);
    // Limits the connections waiting to be accepted, not the open ones; those are counted in
    // onNewConnection.
    m_server->setMaxPendingConnections(64);
    connect(m_server, &QTcpServer::newConnection, this, &EmulatorServer::onNewConnection);
    // With port 0 the system picks a free one, which port() then reports.
    if (!m_server->listen(m_options.address, m_options.port)) {
        error = u"cannot listen on %1:%2: %3"_s.arg(m_options.address.toString())
                    .arg(m_options.port)
                    .arg(m_server->errorString());
        return false;
    }
    return true;
}

// Gives 0 before start() and also when listening failed.
quint16 EmulatorServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

// Lines marked as always, used for refusals, faults and file trouble, appear even in quiet mode.
// The flush makes each line visible at once when stderr is redirected.
void EmulatorServer::logLine(const QString& line, bool always)
{
    if (m_options.quiet && !always)
        return;
    const QByteArray text =
        (u"["_s + QTime::currentTime().toString(u"HH:mm:ss.zzz"_s) + u"] "_s + line + u"\n"_s).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

// Writes one compact JSON object per line, flushed each time so that the log is complete up to the
// last request even if the process dies. It runs before the faults are applied, so requests left
// unanswered are recorded too.
void EmulatorServer::logRequest(const Connection& conn, qint64 seq, const QString& command, const QJsonValue& request)
{
    if (!m_requestLog.isOpen())
        return;
    const QJsonObject entry{{u"time"_s, QDateTime::currentDateTime().toString(Qt::ISODateWithMs)},
                            {u"connection"_s, qint64(conn.id)},
                            {u"seq"_s, seq},
                            {u"command"_s, command},
                            {u"request"_s, redacted(request)}};
    m_requestLog.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    m_requestLog.flush();
}

void EmulatorServer::onNewConnection()
{
    // Takes every waiting connection, since several may have arrived by the time this slot runs.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_connections.size() >= m_options.maxConnections) {
            logLine(u"refused a connection from %1: %2 connections open already"_s.arg(socket->peerAddress().toString())
                        .arg(m_connections.size()),
                    true);
            // The refused socket never enters the map and has no handlers yet, so it has to be
            // released here.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Numbers count up and are not reused, so a number in the log means one connection for the
        // whole run.
        auto conn = std::make_shared<Connection>(m_nextConnectionId++, socket, m_options.maxFrameBytes);
        m_connections.insert(socket, conn);
        // The handlers hold just the socket pointer and look the connection up again, so a late
        // signal for a removed connection finds nothing and returns.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
        logLine(
            u"#%1 connected from %2:%3"_s.arg(conn->id).arg(socket->peerAddress().toString()).arg(socket->peerPort()));
    }
}

// Sessions are left alone: a client that reconnects can go on with its key, and the register stays
// occupied until the session is closed.
void EmulatorServer::onDisconnected(QTcpSocket* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // The copy keeps the object alive past the erase below.
    const std::shared_ptr<Connection> conn = it.value();
    if (conn->decoder.pendingBytes() > 0 && !conn->closing) {
        logLine(u"#%1 client disconnected in the middle of a frame (%2 bytes of it received)"_s.arg(conn->id).arg(
                    conn->decoder.pendingBytes()),
                true);
    } else {
        logLine(u"#%1 disconnected"_s.arg(conn->id));
    }
    m_connections.erase(it);
    // Deferred because the socket is still emitting the signal that led here.
    socket->deleteLater();
}

// Safe to call repeatedly; the first reason is the one logged. The flag takes effect at once,
// while the socket is closed in the next turn of the event loop. Answers already written are still
// sent, because disconnectFromHost waits for pending data.
void EmulatorServer::closeConnection(Connection& conn, const QString& reason)
{
    if (conn.closing)
        return;
    conn.closing = true;
    logLine(u"#%1 closing the connection: %2"_s.arg(conn.id).arg(reason), true);
    QTcpSocket* socket = conn.socket;
    // Deferred: the socket's disconnected handler removes the connection, which must not happen inside a handler
    // that still uses it.
    QTimer::singleShot(0, socket, [socket] { socket->disconnectFromHost(); });
}

void EmulatorServer::onReadyRead(QTcpSocket* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const std::shared_ptr<Connection> conn = it.value();  // keeps it alive through the handlers below
    // Read and thrown away, so that requests arriving between the decision to close and the actual
    // close have no effect.
    if (conn->closing) {
        socket->readAll();
        return;
    }
    const QByteArray bytes = socket->readAll();
    // Each frame is bounded by maxFrameBytes; many connections with half-sent large frames are bounded together,
    // so that a crowd of clients cannot exhaust the memory.
    qint64 buffered = bytes.size();
    // The sum includes this connection's own earlier bytes. With a frame limit of 1000000, the
    // total may reach 4000000: if four clients hold 900000 each, a fifth that sends 500000 is
    // closed, as 4100000 is too much. The one closed is the one whose data cross the limit, not
    // the one holding most.
    for (const auto& other : std::as_const(m_connections))
        buffered += other->decoder.pendingBytes();
    if (buffered > 4 * m_options.maxFrameBytes) {
        closeConnection(*conn,
                        u"refused data: %1 bytes of unfinished frames held over all connections"_s.arg(buffered));
        return;
    }
    conn->decoder.feed(bytes);
    // One read may bring several frames, or just a part of one. The remainder stays in the decoder
    // until the next read.
    for (;;) {
        QByteArray body;
        const FrameDecoder::Status status = conn->decoder.next(body);
        if (status == FrameDecoder::Status::NeedMore)
            break;
        // After a bad header the start of the next frame is unknown, so the stream cannot be
        // picked up again.
        if (status == FrameDecoder::Status::Error) {
            closeConnection(*conn, u"refused frame: "_s + conn->decoder.errorText());
            break;
        }
        handleFrame(*conn, body);
        // A fault may have closed the connection during this frame; frames already buffered behind
        // it are then dropped unanswered.
        if (conn->closing)
            break;
    }
}

// Faults come in two groups. Those checked before dispatch leave the command undone: with
// "silentOn" for "writeGoodsBase" no write starts. Those applied to the finished answer come after
// the command has taken effect.
void EmulatorServer::handleFrame(Connection& conn, const QByteArray& body)
{
    // Counts over all connections and includes invalid requests; this is the number that
    // "stopAnsweringAfter" and "closeAfter" refer to.
    const qint64 seq = ++m_requestCount;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // Empty for anything but an object, which leaves the command empty as well.
    const QJsonObject request = doc.object();
    const QString command = request.value(u"command"_s).toString();
    const QString shown = printable(command);
    const Faults& faults = m_config.faults;

    if (!doc.isObject()) {
        // Records the size of an unusable body, not its content.
        logRequest(conn, seq, QString(), QJsonObject{{u"invalid"_s, true}, {u"bytes"_s, qint64(body.size())}});
        logLine(u"#%1 refused a request that is not a JSON object (%2 bytes): %3"_s.arg(conn.id)
                    .arg(body.size())
                    .arg(doc.isNull() ? parseError.errorString() : u"not an object"_s),
                true);
    } else {
        logRequest(conn, seq, command, request);
    }

    // With a setting of 3, requests 1 to 3 are answered and later ones are not. This is tested
    // before "closeAfter" and so wins when both apply.
    if (faults.stopAnsweringAfter >= 0 && seq > faults.stopAnsweringAfter) {
        logLine(
            u"#%1 %2: not answered (stopAnsweringAfter %3)"_s.arg(conn.id).arg(shown).arg(faults.stopAnsweringAfter),
            true);
        return;
    }
    // The equality makes "closeAfter" strike once: with 2, request 3 loses its connection and
    // request 4, on a new connection, is answered.
    if ((faults.closeAfter >= 0 && seq == faults.closeAfter + 1) || faults.closeOn.contains(command)) {
        closeConnection(conn, u"fault switch on request %1 (%2)"_s.arg(seq).arg(shown));
        return;
    }
    if (faults.silentOn.contains(command)) {
        logLine(u"#%1 %2: not answered (silentOn)"_s.arg(conn.id).arg(shown), true);
        return;
    }

    QJsonObject response;
    if (!doc.isObject())
        response = failure(kBadRequest, u"Некорректный запрос: ожидается объект JSON"_s);
    else if (command.isEmpty())
        response = failure(kBadRequest, u"Некорректный запрос: не указана команда"_s);
    else
        response = dispatch(conn, command, request);

    // Serialised before the faults below, which rebuild or replace the bytes. If a command is
    // listed for both, the body that is not JSON wins over the missing "result".
    QByteArray out = QJsonDocument(response).toJson(QJsonDocument::Compact);
    QString note;
    if (faults.noResultOn.contains(command)) {
        response.remove(u"result"_s);
        out = QJsonDocument(response).toJson(QJsonDocument::Compact);
        note = u" (fault: answer without \"result\")"_s;
    }
    if (faults.nonJsonOn.contains(command)) {
        out = QByteArrayLiteral("<html><body>500 Internal Server Error</body></html>");
        note = u" (fault: answer is not JSON)"_s;
    }
    logLine(u"#%1 %2 -> %3%4"_s.arg(conn.id)
                .arg(command.isEmpty() ? u"(no command)"_s : shown)
                .arg(response.contains(u"result"_s) ? QString::number(response.value(u"result"_s).toInt()) : u"-"_s)
                .arg(note));
    // The header promises 2147483647 bytes but just the normal body follows, and the connection
    // stays open, so a client that trusts the length keeps waiting.
    if (faults.hugeLengthOn.contains(command)) {
        logLine(u"#%1 %2: announcing length 2147483647 (fault)"_s.arg(conn.id).arg(shown), true);
        conn.socket->write(encodeFrameHeader(std::numeric_limits<qint32>::max()) + out);
        return;
    }
    conn.socket->write(encodeFrame(out));
}

// The order decides which answer wins: fault switches, then commands without a session, then
// unknown names, then the session key. A failOn rule therefore answers even when the key is wrong,
// and an unknown command is reported as such whatever key it carries.
QJsonObject EmulatorServer::dispatch(Connection& conn, const QString& command, const QJsonObject& request)
{
    Q_UNUSED(conn);
    if (m_config.faults.unknownCommands.contains(command))
        return failure(kUnknownCommand, u"Неизвестная команда"_s);
    if (const auto rule = m_config.faults.failOn.find(command);
        rule != m_config.faults.failOn.end() && rule->times != 0) {
        // Counts a limited rule down to 0, after which the command runs normally: with "times" 2
        // the third request is served. The value -1 is not touched and so lasts for the whole run.
        if (rule->times > 0)
            --rule->times;
        return rule->answer;
    }

    // commands without a session
    if (command == u"GetDriverInfo")
        return cmdGetDriverInfo(request);
    if (command == u"OpenSession")
        return cmdOpenSession(request);
    if (command == u"ClosePorts")
        return cmdClosePorts();
    if (command == u"ConvertBaseToBin")
        return cmdConvertBaseToBin(request);
    if (command == u"ConvertBaseFromBin")
        return cmdConvertBaseFromBin(request);
    if (command == u"ConvertSalesFromBin")
        return cmdConvertSalesFromBin(request);

    // Has to match the chain of comparisons below. The last return is reached without a
    // comparison, so a name added here without its own branch would clear the sales journal.
    static const QStringList sessionCommands = {u"CloseSession"_s,   u"getBaseVer"_s,    u"GetEcrVer"_s,
                                                u"GetCommonInfo"_s,  u"getProgress"_s,   u"breakOperation"_s,
                                                u"writeGoodsBase"_s, u"readGoodsBase"_s, u"getGoodsBase"_s,
                                                u"ReadSales"_s,      u"GetSales"_s,      u"ClearSales"_s};
    if (!sessionCommands.contains(command))
        return failure(kUnknownCommand, u"Неизвестная команда"_s);

    const QJsonValue keyValue = request.value(u"sessionKey"_s);
    // A key of another type than string is treated like an unknown one.
    const auto it = keyValue.isString() ? m_sessions.find(keyValue.toString()) : m_sessions.end();
    if (it == m_sessions.end())
        return failure(kBadSession, u"Неверный ключ сессии"_s);
    Session& session = it.value();

    if (command == u"CloseSession")
        return cmdCloseSession(session);
    if (command == u"getBaseVer")
        return cmdGetBaseVer(session);
    if (command == u"GetEcrVer")
        return cmdGetEcrVer(session);
    if (command == u"GetCommonInfo")
        return cmdGetCommonInfo(session);
    if (command == u"getProgress")
        return cmdGetProgress(session);
    if (command == u"breakOperation")
        return cmdBreakOperation(session);
    if (command == u"writeGoodsBase")
        return cmdWriteGoodsBase(session, request);
    if (command == u"readGoodsBase" || command == u"ReadSales")
        return cmdStartRead(session, command);
    if (command == u"getGoodsBase")
        return cmdGetGoodsBase(session);
    if (command == u"GetSales")
        return cmdGetSales(session);
    return cmdClearSales(session);
}

QJsonObject EmulatorServer::cmdGetDriverInfo(const QJsonObject&)
{
    return success(m_config.driver);
}

// On success the register is marked as taken and the session stored under a new key. Neither
// happens before all checks have passed.
QJsonObject EmulatorServer::cmdOpenSession(const QJsonObject& request)
{
    const QJsonValue portValue = request.value(u"portName"_s);
    if (!portValue.isString() || portValue.toString().isEmpty())
        return failure(kBadRequest, u"Некорректный запрос: не указан порт"_s);
    const QString portName = portValue.toString();
    const QString serial = request.value(u"serialNumber"_s).toString();
    int found = -1;
    // The first match in configuration order wins. For USB without a serial number that is the
    // first USB register, even when it is occupied and another one is free.
    for (int i = 0; i < m_registers.size() && found < 0; ++i) {
        const RegisterConfig& reg = m_registers.at(i).config;
        // On USB the registers are told apart by serial number. For named ports the serial number
        // in the request is ignored.
        if (portName == u"USB") {
            if (reg.ports.contains(u"USB"_s) && (serial.isEmpty() || serial == reg.serialNumber))
                found = i;
            continue;
        }
        for (const QString& p : reg.ports) {
            if (normalisedPort(p) == normalisedPort(portName))
                found = i;
        }
    }
    if (found < 0) {
        const QString where = portName == u"USB" && !serial.isEmpty() ? u"USB, заводской номер "_s + serial : portName;
        return failure(kNoDevice, u"Нет связи с ККТ (%1)"_s.arg(where));
    }
    RegisterState& reg = m_registers[found];
    // A register has one session at a time. The test comes after the search, so an unknown port is
    // reported as missing even while the ports are held.
    if (m_portsHeldByOther || !reg.sessionKey.isEmpty())
        return failure(kPortHeld, u"Порт %1 занят"_s.arg(portName));

    Session session;
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    // Each number is padded to 16 hexadecimal digits, so a key always has 32 characters.
    session.key = u"%1%2"_s.arg(qulonglong(a), 16, 16, QChar(u'0')).arg(qulonglong(b), 16, 16, QChar(u'0'));
    session.reg = found;
    session.portName = portName;
    // The key is stored in two places, the register and the session map; endSession clears both,
    // and they must stay in step or the register remains occupied.
    reg.sessionKey = session.key;
    m_sessions.insert(session.key, session);

    const QString protocolVer =
        reg.config.protocolVer.isEmpty() ? m_config.driver.value(u"protocolVer"_s).toString() : reg.config.protocolVer;
    return success(QJsonObject{{u"sessionKey"_s, session.key},
                               {u"protocolVer"_s, protocolVer},
                               {u"programDate"_s, reg.config.programDate},
                               {u"ffdTotalVer"_s, reg.config.ffdTotalVer}});
}

// An operation still running is dropped without effect: its goods are not written and no result is
// kept. An unknown key is ignored.
void EmulatorServer::endSession(const QString& key)
{
    const auto it = m_sessions.find(key);
    if (it == m_sessions.end())
        return;
    if (it->op && it->op->timer) {
        it->op->timer->stop();
        it->op->timer->deleteLater();
        it->op->timer = nullptr;
    }
    if (it->reg >= 0 && it->reg < m_registers.size() && m_registers[it->reg].sessionKey == key)
        m_registers[it->reg].sessionKey.clear();
    m_sessions.erase(it);
}

QJsonObject EmulatorServer::cmdCloseSession(Session& session)
{
    // Copied because endSession erases the session, and with it the string that a reference would
    // point to.
    const QString key = session.key;
    endSession(key);
    return success();
}

QJsonObject EmulatorServer::cmdClosePorts()
{
    // A separate list, as endSession removes entries from the map during the loop. The sessions of
    // all clients end, not just those of the caller.
    const QStringList keys = m_sessions.keys();
    for (const QString& key : keys)
        endSession(key);
    // Releases the hold of the fault switch for the rest of the run.
    m_portsHeldByOther = false;
    return success();
}

// Gives the version as dotted text, "0.6.1", where "GetEcrVer" reports the same version as the
// number 61.
QJsonObject EmulatorServer::cmdGetBaseVer(Session& session)
{
    return success(QJsonObject{{u"kktBaseVer"_s, m_registers.at(session.reg).config.baseVer},
                               {u"driverBaseVer"_s, m_config.driver.value(u"driverBaseVer"_s)}});
}

QJsonObject EmulatorServer::cmdGetEcrVer(Session& session)
{
    const RegisterConfig& reg = m_registers.at(session.reg).config;
    QJsonObject answer{{u"fwBuildDateTime"_s, reg.programDate + u" 12:00:00"_s},
                       {u"fwBuild"_s, reg.fwBuild},
                       {u"kktNum"_s, reg.serialNumber},
                       {u"model"_s, reg.model},
                       {u"local"_s, u"RU"_s},
                       {u"fwVer"_s, u"3.%1"_s.arg(reg.fwBuild)},
                       {u"kktBaseVer"_s, baseVerAsNumber(reg.baseVer)},
                       {u"verProto"_s, 3},
                       {u"codePage"_s, u"CP866"_s}};
    // Applied last so that the configuration can replace any of the keys above. A null is sent as
    // null here and does not remove the key, unlike in the "driver" section.
    for (auto it = reg.ecrVer.begin(); it != reg.ecrVer.end(); ++it)
        answer.insert(it.key(), it.value());
    return success(answer);
}

QJsonObject EmulatorServer::cmdGetCommonInfo(Session& session)
{
    const RegisterConfig& reg = m_registers.at(session.reg).config;
    // "fnNum" joins a fixed prefix with the last eight digits of the serial number: 00106700123456
    // gives 7380440700123456, the value in the demonstration journal of that register. A register
    // whose journal says otherwise can set the key in "commonInfo".
    QJsonObject answer{{u"model"_s, reg.model},
                       {u"kktNum"_s, reg.serialNumber},
                       {u"fnNum"_s, u"73804407"_s + reg.serialNumber.right(8)},
                       {u"ffdFnVer"_s, reg.ffdTotalVer},
                       {u"ffdKktVer"_s, reg.ffdTotalVer},
                       {u"ffdTotalVer"_s, reg.ffdTotalVer},
                       {u"programVer"_s, u"3.%1"_s.arg(reg.fwBuild)},
                       {u"programDate"_s, reg.programDate},
                       {u"dateTime"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s)},
                       {u"cpl"_s, u"48"_s},
                       {u"maxGoodsSum"_s, qint64(9'999'999'999LL)},
                       {u"maxCheckSum"_s, qint64(99'999'999'999LL)},
                       {u"maxGoodsQty"_s, reg.maxGoods}};
    // As in "GetEcrVer", the configured keys win, except for "result", which success() sets
    // afterwards.
    for (auto it = reg.commonInfo.begin(); it != reg.commonInfo.end(); ++it)
        answer.insert(it.key(), it.value());
    return success(answer);
}

// The "result" tells whether the question could be answered, so it is 0 even for a failed
// operation; the outcome is in "opStatus".
QJsonObject EmulatorServer::cmdGetProgress(Session& session)
{
    if (!session.op)
        return failure(kNoOperation, u"Нет выполняемой операции"_s);
    const Operation& op = *session.op;
    QJsonObject answer{{u"cmdRefer"_s, op.command}, {u"progress"_s, op.progress}, {u"opStatus"_s, op.status}};
    // Only an operation that failed or was broken off has a reason to report.
    if (op.status != -1 && op.status != 0)
        answer.insert(u"description"_s, op.description);
    return success(answer);
}

// Succeeds as well when nothing is running, so a client may send it as a precaution. A write
// broken off here leaves the register's goods unchanged.
QJsonObject EmulatorServer::cmdBreakOperation(Session& session)
{
    if (operationRunning(session)) {
        logLine(u"%1 abandoned by breakOperation at %2%"_s.arg(session.op->command).arg(session.op->progress), true);
        finishOperation(session, kStatusBroken, u"Операция прервана"_s);
    }
    return success();
}

// Returns an empty string if the conversion is possible, otherwise the text for the client. The
// version must be known to the rules and not newer than the driver's own: with "driverBaseVer" set
// to 0.4, a base of 0.6.1 is refused.
QString EmulatorServer::checkDriverCanConvert(const QString& baseVer) const
{
    if (!baseVersionRules(baseVer) ||
        compareVersions(baseVer, m_config.driver.value(u"driverBaseVer"_s).toString()) > 0)
        return u"Версия базы товаров \"%1\" не поддерживается драйвером"_s.arg(baseVer);
    return {};
}

// Success means that the write has started, not that it is done. All checks come first, so a
// refused request changes neither the register nor the session.
QJsonObject EmulatorServer::cmdWriteGoodsBase(Session& session, const QJsonObject& request)
{
    if (operationRunning(session))
        return failure(kBusy, u"ККТ выполняет другую операцию"_s);
    const RegisterConfig& reg = m_registers.at(session.reg).config;
    const QJsonValue baseVerValue = request.value(u"baseVer"_s);
    if (!baseVerValue.isString())
        return failure(kBadRequest, u"Некорректный запрос: не указана версия базы товаров"_s);
    const QString baseVer = baseVerValue.toString();
    if (const QString why = checkDriverCanConvert(baseVer); !why.isEmpty())
        return failure(kVersionUnsupported, why);
    // Compared as text, so the client has to send the version exactly as "getBaseVer" reported it.
    if (baseVer != reg.baseVer)
        return failure(kVersionMismatch,
                       u"Версия базы товаров (%1) не совпадает с версией базы ККТ (%2)"_s.arg(baseVer, reg.baseVer));
    const QJsonValue baseValue = request.value(u"base"_s);
    if (!baseValue.isArray())
        return failure(kBadRequest, u"Некорректный запрос: нет списка товаров \"base\""_s);
    const QJsonArray base = baseValue.toArray();
    // The list replaces the whole base later and advanceOperation stores it unchecked, so it must
    // be validated here.
    if (const QString why = validateGoodsBase(baseVer, base, reg.maxGoods); !why.isEmpty())
        return failure(kBadBase, why);
    startOperation(session, u"writeGoodsBase"_s, base);
    return success();
}

QJsonObject EmulatorServer::cmdStartRead(Session& session, const QString& command)
{
    if (operationRunning(session))
        return failure(kBusy, u"ККТ выполняет другую операцию"_s);
    // Drops the earlier result of the same kind, so that it cannot be taken for the new one while
    // the read is running or after it fails. The result of the other kind stays available.
    if (command == u"readGoodsBase")
        session.readBase.reset();
    else
        session.readSales.reset();
    startOperation(session, command, {});
    return success();
}

// Callers have to make sure that no operation is running, since the previous one, finished or not,
// is replaced.
void EmulatorServer::startOperation(Session& session, const QString& command, const QJsonArray& base)
{
    if (session.op && session.op->timer)
        session.op->timer->deleteLater();
    // Progress starts at 0 with status -1, meaning running.
    session.op = Operation{command, 0, -1, {}, base, new QTimer(this)};
    // The timer remembers the key and not the session, because the session may be gone or moved
    // within the map by the next tick.
    const QString key = session.key;
    session.op->timer->setInterval(m_config.timing.progressStepMs);
    connect(session.op->timer, &QTimer::timeout, this, [this, key] { advanceOperation(key); });
    session.op->timer->start();
}

// One tick of the timer. The effect of the operation comes all at once when progress reaches 100;
// with steps of 10 per cent every 300 ms that is after ten ticks, about 3 seconds.
void EmulatorServer::advanceOperation(const QString& sessionKey)
{
    const auto it = m_sessions.find(sessionKey);
    if (it == m_sessions.end() || !operationRunning(*it))
        return;
    Session& session = *it;
    Operation& op = *session.op;
    op.progress = std::min(100, op.progress + m_config.timing.progressStep);
    const Faults& faults = m_config.faults;
    if (faults.busyChannelOn.contains(op.command) && op.progress >= faults.busyChannelAtPercent) {
        // A large step may jump past the mark, so it is pulled back: with a step of 30 and a mark
        // of 50 the progress goes from 30 to 60 and is reported as 50. The return below skips the
        // effect, so nothing is written or read.
        op.progress = std::min(op.progress, faults.busyChannelAtPercent);
        finishOperation(session, kStatusFailed, faults.busyChannelText);
        return;
    }
    if (op.progress < 100)
        return;
    RegisterState& reg = m_registers[session.reg];
    if (op.command == u"writeGoodsBase") {
        // Must precede finishOperation, which empties the list held by the operation.
        reg.config.goodsBase = op.base;
        saveState(reg);
    } else if (op.command == u"readGoodsBase") {
        // A snapshot of this moment: later writes do not alter what "getGoodsBase" returns until
        // the base is read again.
        session.readBase = reg.config.goodsBase;
    } else {
        session.readSales = reg.config.sales;
    }
    finishOperation(session, 0, {});
}

// Common end for success, failure and interruption; the session must have an operation. The
// operation stays in the session so that its final status can still be polled.
void EmulatorServer::finishOperation(Session& session, int status, const QString& description)
{
    Operation& op = *session.op;
    op.status = status;
    op.description = description;
    // Frees the goods list, which could otherwise stay in memory as long as the session.
    op.base = QJsonArray();
    if (op.timer) {
        op.timer->stop();
        // Deferred because this may be running inside the timer's own timeout handler.
        op.timer->deleteLater();
        op.timer = nullptr;
    }
    logLine(u"%1 finished with status %2%3"_s.arg(op.command)
                .arg(status)
                .arg(description.isEmpty() ? QString() : u": "_s + description));
}

QJsonObject EmulatorServer::cmdGetGoodsBase(Session& session)
{
    // True if no read was started and also while one is running or after it failed. A result that
    // was fetched stays and can be fetched again.
    if (!session.readBase)
        return failure(kNoData, u"Нет данных: чтение базы товаров не выполнено"_s);
    return success(
        QJsonObject{{u"baseVer"_s, m_registers.at(session.reg).config.baseVer}, {u"base"_s, *session.readBase}});
}

QJsonObject EmulatorServer::cmdGetSales(Session& session)
{
    if (!session.readSales)
        return failure(kNoData, u"Нет данных: чтение продаж не выполнено"_s);
    // The journal's keys stand at the top level of the answer next to "result", whereas the goods
    // list is nested under "base".
    return success(*session.readSales);
}

// Works at once, without an operation to poll. Checking this session for a running operation is
// enough, because a register has no second session.
QJsonObject EmulatorServer::cmdClearSales(Session& session)
{
    if (operationRunning(session))
        return failure(kBusy, u"ККТ выполняет другую операцию"_s);
    RegisterState& reg = m_registers[session.reg];
    // Just the shifts go; the journal's other keys, such as "kktNum", remain. A journal already
    // read in this session can still be fetched.
    reg.config.sales.insert(u"shifts"_s, QJsonArray());
    saveState(reg);
    return success();
}

// Needs no register, so the limit on goods is the global one and the version comes from the
// request.
QJsonObject EmulatorServer::cmdConvertBaseToBin(const QJsonObject& request)
{
    const QJsonValue baseVerValue = request.value(u"baseVer"_s);
    if (!baseVerValue.isString())
        return failure(kBadRequest, u"Некорректный запрос: не указана версия базы товаров"_s);
    const QString baseVer = baseVerValue.toString();
    if (const QString why = checkDriverCanConvert(baseVer); !why.isEmpty())
        return failure(kVersionUnsupported, why);
    const QJsonValue baseValue = request.value(u"base"_s);
    if (!baseValue.isArray())
        return failure(kBadRequest, u"Некорректный запрос: нет списка товаров \"base\""_s);
    const QJsonArray base = baseValue.toArray();
    if (const QString why = validateGoodsBase(baseVer, base, m_config.maxGoods); !why.isEmpty())
        return failure(kBadBase, why);
    // Base64 because JSON cannot carry raw bytes.
    return success(QJsonObject{{u"base"_s, QString::fromLatin1(encodeCfg(baseVer, base).toBase64())}});
}

QJsonObject EmulatorServer::cmdConvertBaseFromBin(const QJsonObject& request)
{
    const QJsonValue value = request.value(u"base"_s);
    if (!value.isString())
        return failure(kBadRequest, u"Некорректный запрос: нет данных файла \"base\""_s);
    // Strict decoding: without this option invalid characters would be skipped and damaged data
    // passed on to the file decoder.
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return failure(kBadFile, u"Данные файла базы товаров не в кодировке Base64"_s);
    QString baseVer;
    QJsonArray base;
    QString error;
    // The version is stored in the file, so whether the driver supports it can be tested only
    // after decoding.
    if (!decodeCfg(*decoded, baseVer, base, error, m_config.maxGoods))
        return failure(kBadFile, error);
    if (const QString why = checkDriverCanConvert(baseVer); !why.isEmpty())
        return failure(kVersionUnsupported, why);
    return success(QJsonObject{{u"baseVer"_s, baseVer}, {u"base"_s, base}});
}

QJsonObject EmulatorServer::cmdConvertSalesFromBin(const QJsonObject& request)
{
    const QJsonValue value = request.value(u"sales"_s);
    if (!value.isString())
        return failure(kBadRequest, u"Некорректный запрос: нет данных файла \"sales\""_s);
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return failure(kBadFile, u"Данные файла продаж не в кодировке Base64"_s);
    QJsonObject journal;
    QString error;
    if (!decodeSalesBin(*decoded, journal, error))
        return failure(kBadFile, error);
    // The journal comes from a client's file and is returned at the top level. success() would
    // replace a "result" in it, but a "description" would pass for a message of the emulator.
    journal.remove(u"result"_s);
    journal.remove(u"description"_s);
    return success(journal);
}

QString EmulatorServer::stateFile(const RegisterConfig& reg) const
{
    // the serial number comes from the configuration; only safe characters reach the file name
    QString name;
    for (const QChar c : reg.serialNumber) {
        // Other characters become an underscore, so "A-1/2" gives register-A_1_2.json and no
        // separator can lead out of the folder.
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name.append(c);
        else
            name.append(u'_');
    }
    return QDir(m_options.stateDir).filePath(u"register-"_s + name + u".json"_s);
}

// Replaces the configured goods and sales with those saved by an earlier run. A file that cannot
// be read or does not fit is skipped with a log line, and the start goes on with the configured
// data.
void EmulatorServer::loadState()
{
    for (RegisterState& reg : m_registers) {
        QFile file(stateFile(reg.config));
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            logLine(u"cannot read %1: %2; the configuration's data is used"_s.arg(file.fileName(), file.errorString()),
                    true);
            continue;
        }
        // Damaged JSON gives an empty object, which has no "sales" and is therefore rejected by
        // the test below.
        const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonArray base = state.value(u"goodsBase"_s).toArray();
        const bool versionKnown = baseVersionRules(reg.config.baseVer).has_value();
        // A changed base version in the configuration makes the saved state void. As when loading
        // the configuration, the goods of a version without known rules are accepted unchecked.
        if (state.value(u"baseVer"_s).toString() != reg.config.baseVer || !state.value(u"sales"_s).isObject() ||
            (versionKnown && !validateGoodsBase(reg.config.baseVer, base, reg.config.maxGoods).isEmpty())) {
            logLine(u"ignored %1: it does not fit register %2 (base version %3)"_s.arg(
                        file.fileName(), reg.config.serialNumber, reg.config.baseVer),
                    true);
            continue;
        }
        reg.config.goodsBase = base;
        reg.config.sales = state.value(u"sales"_s).toObject();
        logLine(u"register %1: state restored from %2 (%3 goods)"_s.arg(reg.config.serialNumber, file.fileName())
                    .arg(base.size()),
                true);
    }
}

// Called after each change of goods or sales; does nothing without a state folder, in which case
// changes last until the process ends.
void EmulatorServer::saveState(const RegisterState& reg)
{
    if (m_options.stateDir.isEmpty())
        return;
    // Writes to a temporary file that takes the place of the old one at commit, so a failed write
    // leaves the previous state readable.
    QSaveFile file(stateFile(reg.config));
    const QJsonObject state{{u"serialNumber"_s, reg.config.serialNumber},
                            {u"baseVer"_s, reg.config.baseVer},
                            {u"goodsBase"_s, reg.config.goodsBase},
                            {u"sales"_s, reg.config.sales}};
    // The steps run in this order and stop at the first that fails. A failure is logged but not
    // passed to the client, whose command has already taken effect in memory.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(state).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit())
        logLine(u"cannot save %1: %2"_s.arg(file.fileName(), file.errorString()), true);
}

}  // namespace emu

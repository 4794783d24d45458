/*
 * Plays a fixed list of steps as a TCP server on the local host, so a client can be tested against
 * exact replies, delays and disconnects. The constructor starts a thread that owns the server and
 * the socket, and returns once the port is known. The thread accepts one connection, then runs the
 * steps in order, storing raw bytes and complete request bodies as they arrive. Those two stores
 * are shared with the test's thread and guarded by m_mutex, while m_stop tells the thread to
 * finish.
 */
#include "kkt/scriptedpeer.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <chrono>
#include <future>
#include <memory>

namespace {

// Waits for connections and data are cut into slices this long so that m_stop is noticed soon
// after it is set.
constexpr int kSliceMs = 20;
constexpr int kStepLimitMs = 10'000;  // no step of a test waits longer than this

}  // namespace

ScriptedPeer::Step ScriptedPeer::reply(const QJsonObject& response)
{
    return {Step::Reply, QJsonDocument(response).toJson(QJsonDocument::Compact)};
}

// Puts a 4-byte big-endian length before the body, not counting itself: the 12 bytes of
// {"result":0} follow 00 00 00 0C.
QByteArray ScriptedPeer::frame(const QByteArray& body)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<qint32>(qint32(body.size()), out.data());
    return out + body;
}

ScriptedPeer::ScriptedPeer(QList<Step> steps)
{
    std::promise<quint16> ready;
    std::future<quint16> port = ready.get_future();
    m_thread = std::thread([this, steps = std::move(steps), &ready]() mutable {
        // Created inside the thread because Qt sockets belong to the thread that makes them; the
        // blocking waitFor calls then need no event loop.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        ready.set_value(server.serverPort());
        std::unique_ptr<QTcpSocket> socket;

        const auto acceptNext = [&]() -> bool {
            QDeadlineTimer limit(kStepLimitMs);
            while (!m_stop && !limit.hasExpired()) {
                if (server.waitForNewConnection(kSliceMs)) {
                    socket.reset(server.nextPendingConnection());
                    // The server is the parent of the sockets it hands out; detaching leaves the
                    // unique_ptr as the only owner.
                    socket->setParent(nullptr);
                    return true;
                }
            }
            return false;
        };
        const auto readBytes = [&](qint64 n, QByteArray& out) -> bool {
            QDeadlineTimer limit(kStepLimitMs);
            out.clear();
            while (out.size() < n) {
                // Buffered bytes are taken before the connection state is checked, so data sent
                // just before a disconnect still counts.
                if (socket->bytesAvailable() > 0) {
                    const QByteArray chunk = socket->read(n - out.size());
                    out += chunk;
                    std::lock_guard lock(m_mutex);
                    m_received += chunk;
                    continue;
                }
                if (m_stop || limit.hasExpired() || socket->state() != QAbstractSocket::ConnectedState)
                    return false;
                socket->waitForReadyRead(kSliceMs);
            }
            return true;
        };
        const auto readRequest = [&]() -> bool {
            QByteArray header;
            if (!socket || !readBytes(4, header))
                return false;
            const qint32 length = qFromBigEndian<qint32>(header.constData());
            QByteArray body;
            // A zero length is a valid empty request. A body cut short is missing from m_requests,
            // though its bytes are in m_received.
            if (length < 0 || !readBytes(length, body))
                return false;
            std::lock_guard lock(m_mutex);
            m_requests.append(body);
            return true;
        };
        const auto send = [&](const QByteArray& bytes) {
            socket->write(bytes);
            QDeadlineTimer limit(kStepLimitMs);
            while (socket->bytesToWrite() > 0 && !m_stop && !limit.hasExpired() &&
                   socket->state() == QAbstractSocket::ConnectedState)
                socket->waitForBytesWritten(kSliceMs);
        };

        // The first connection needs no Accept step; a later Accept replaces the current socket.
        if (!acceptNext())
            return;
        for (const Step& step : steps) {
            if (step.kind == Step::Accept) {
                if (!acceptNext())
                    return;
                continue;
            }
            if (step.kind == Step::Pause) {
                // The step's data is the delay in milliseconds as decimal text, capped at
                // kStepLimitMs.
                QDeadlineTimer pause(std::min(step.data.toInt(), kStepLimitMs));
                while (!m_stop && !pause.hasExpired())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (step.kind == Step::HangUp) {
                socket->disconnectFromHost();
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    socket->waitForDisconnected(kStepLimitMs);
                continue;
            }
            if (step.kind == Step::SendRaw) {
                send(step.data);
                continue;
            }
            // The remaining kinds each use up one request first; if none arrives whole, the script
            // ends here.
            if (!readRequest())
                return;
            switch (step.kind) {
                case Step::Reply:
                    send(frame(step.data));
                    break;
                case Step::ReplyRaw:
                    send(step.data);
                    break;
                case Step::Close:
                    socket->disconnectFromHost();
                    if (socket->state() != QAbstractSocket::UnconnectedState)
                        socket->waitForDisconnected(kStepLimitMs);
                    break;
                // The request is already recorded, but nothing is sent, so the client runs into
                // its own timeout.
                default:
                    break;
            }
        }
        // Script done: keep the connection open (and keep reading) until the test ends.
        while (!m_stop && socket && socket->state() == QAbstractSocket::ConnectedState) {
            if (socket->waitForReadyRead(kSliceMs)) {
                std::lock_guard lock(m_mutex);
                // Bytes arriving after the last step are kept raw only and don't appear in
                // requests().
                m_received += socket->readAll();
            }
        }
    });
    m_port = port.get();
}

ScriptedPeer::~ScriptedPeer()
{
    // Must come before join(), which would otherwise wait for the script or the client to finish.
    m_stop = true;
    m_thread.join();
}

QList<QByteArray> ScriptedPeer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QByteArray ScriptedPeer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

QList<QJsonObject> ScriptedPeer::requestObjects() const
{
    QList<QJsonObject> out;
    // A body that isn't a JSON object becomes an empty one, so indexes still match requests().
    for (const QByteArray& body : requests())
        out.append(QJsonDocument::fromJson(body).object());
    return out;
}

QJsonObject ScriptedPeer::lastRequest() const
{
    const QList<QJsonObject> all = requestObjects();
    return all.isEmpty() ? QJsonObject() : all.last();
}

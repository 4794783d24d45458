#pragma once

#include "kkt/emulatorprocess.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace emutest {

// Timing that makes a long operation take about 100 ms.
QJsonObject fastTiming();
// One register on "\\.\COM3" (and USB) with base 0.6.1 and one on "ttyUSB0" with base 0.4, as in the demo.
QJsonObject twoRegisterConfig();

// The emulator process shared with the other test folders.
using ::EmulatorProcess;

// A tiny framed client of our own (not the program's), blocking, for tests.
class RawClient {
public:
    explicit RawClient(quint16 port, int timeoutMs = 5000);
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    void sendRaw(const QByteArray& bytes);
    void sendFrame(const QByteArray& body);
    // Reads one framed answer; nullopt on time-out or a closed connection. `header` gets the announced length.
    std::optional<QByteArray> readFrame(int timeoutMs = -1, qint64* header = nullptr);
    // Sends the request and reads the answer as a JSON object (an empty object with "__invalid" when the answer is
    // not JSON, nullopt when there is none).
    std::optional<QJsonObject> call(const QJsonObject& request, int timeoutMs = -1);
    // Waits until the peer closes the connection; true if it did within the time.
    bool waitClosed(int timeoutMs);
    // True when nothing arrives within `ms` milliseconds and the connection stays open.
    bool staysSilent(int ms);
    QTcpSocket& socket() { return m_socket; }

private:
    bool readExactly(QByteArray& out, qint64 n, int timeoutMs);
    QTcpSocket m_socket;
    int m_timeoutMs;
    QByteArray m_pending;
};

QJsonObject openSessionRequest(const QString& portName, const QString& serial = {});
// Opens a session and returns its key (empty on failure).
QString openSession(RawClient& client, const QString& portName, const QString& serial = {});
// Polls "getProgress" (bounded) until opStatus is no longer -1; returns every answer seen.
QList<QJsonObject> pollUntilDone(RawClient& client, const QString& key, int maxPolls = 2000);

}  // namespace emutest

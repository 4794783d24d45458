/*
 * Serves framed JSON requests for virtual registers over TCP, with all state held in one QObject
 * and changed from Qt callbacks. Connections are keyed by socket, while sessions are keyed by
 * string and hold no socket. A session names its register by number and the register names its
 * session by key, so both links must change together. A long-running command lives inside its
 * session as an Operation, whose progress and status can be read by later requests.
 */
#pragma once

#include "emulator/emulatorconfig.h"
#include "emulator/framing.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>

#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace emu {

struct ServerOptions {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 50009;
    QString stateDir;        // keeps each register's goods base and journal across restarts; empty = memory only
    QString requestLogPath;  // JSON lines of every request received; empty = none
    bool quiet = false;      // no line per request on stderr (refusals are still logged)
    int maxConnections = 512;
    // The product is computed as int before widening: 67108864 fits, but 2048 * 1024 * 1024 would
    // overflow. Frame lengths are qint32, so a limit above 2147483647 admits nothing more.
    qint64 maxFrameBytes = 64 * 1024 * 1024;
};

// The emulated driver service: a TCP server speaking the driver's framed JSON protocol for a set of virtual
// registers. Event-driven; runs on the thread that owns it.
class EmulatorServer : public QObject {
    Q_OBJECT
public:
    EmulatorServer(EmulatorConfig config, ServerOptions options, QObject* parent = nullptr);
    ~EmulatorServer() override;

    bool start(QString& error);
    quint16 port() const;
    int connectionCount() const { return int(m_connections.size()); }
    qint64 requestCount() const { return m_requestCount; }

private:
    // Can stay incomplete here because shared_ptr binds its deleter at creation; the full
    // definition must be visible there.
    struct Connection;
    struct Operation {
        QString command;
        int progress = 0;
        int status = -1;  // -1 running, 0 done, other failed
        QString description;
        QJsonArray base;  // the base being written
        // Not owned: destroying or resetting the Operation does not delete the timer.
        QTimer* timer = nullptr;
    };
    struct Session {
        QString key;
        int reg = -1;
        QString portName;
        std::optional<Operation> op;
        // Unset differs from an empty array, so a read that found no goods can be told from no
        // read at all.
        std::optional<QJsonArray> readBase;
        std::optional<QJsonObject> readSales;
    };
    struct RegisterState {
        RegisterConfig config;
        QString sessionKey;  // session holding the register's port, empty = free
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void onDisconnected(QTcpSocket* socket);
    void handleFrame(Connection& conn, const QByteArray& body);
    void closeConnection(Connection& conn, const QString& reason);
    // Handlers taking a Session& need an existing session, so it must be looked up before they are
    // called.
    QJsonObject dispatch(Connection& conn, const QString& command, const QJsonObject& request);

    // commands
    QJsonObject cmdGetDriverInfo(const QJsonObject& request);
    QJsonObject cmdOpenSession(const QJsonObject& request);
    QJsonObject cmdCloseSession(Session& session);
    QJsonObject cmdClosePorts();
    QJsonObject cmdGetBaseVer(Session& session);
    QJsonObject cmdGetEcrVer(Session& session);
    QJsonObject cmdGetCommonInfo(Session& session);
    QJsonObject cmdGetProgress(Session& session);
    QJsonObject cmdBreakOperation(Session& session);
    QJsonObject cmdWriteGoodsBase(Session& session, const QJsonObject& request);
    QJsonObject cmdStartRead(Session& session, const QString& command);
    QJsonObject cmdGetGoodsBase(Session& session);
    QJsonObject cmdGetSales(Session& session);
    QJsonObject cmdClearSales(Session& session);
    QJsonObject cmdConvertBaseToBin(const QJsonObject& request);
    QJsonObject cmdConvertBaseFromBin(const QJsonObject& request);
    QJsonObject cmdConvertSalesFromBin(const QJsonObject& request);

    void startOperation(Session& session, const QString& command, const QJsonArray& base);
    // Takes the key, not a reference, so the session can be looked up afresh; references into
    // m_sessions may not survive inserts or removals.
    void advanceOperation(const QString& sessionKey);
    void finishOperation(Session& session, int status, const QString& description);
    void endSession(const QString& key);
    // A finished operation can remain in op with its result, so presence alone does not mean
    // running: status 0 gives false, -1 gives true.
    bool operationRunning(const Session& session) const { return session.op && session.op->status == -1; }
    QString checkDriverCanConvert(const QString& baseVer) const;

    void loadState();
    void saveState(const RegisterState& reg);
    QString stateFile(const RegisterConfig& reg) const;
    void logRequest(const Connection& conn, qint64 seq, const QString& command, const QJsonValue& request);
    void logLine(const QString& line, bool always = false);

    EmulatorConfig m_config;
    ServerOptions m_options;
    QTcpServer* m_server = nullptr;
    // Shared ownership lets a copied pointer keep a Connection alive after its entry is removed.
    QHash<QTcpSocket*, std::shared_ptr<Connection>> m_connections;
    QList<RegisterState> m_registers;
    QHash<QString, Session> m_sessions;
    bool m_portsHeldByOther = false;
    qint64 m_requestCount = 0;
    quint64 m_nextConnectionId = 1;
    QFile m_requestLog;
};

}  // namespace emu

#pragma once

#include "util/result.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QTimer;

namespace services {

// The folder of this user's runtime files (XDG_RUNTIME_DIR, or Qt's private fallback), with a trailing separator.
QString userRuntimeDir();

// The one-shot flag that lets exactly one start beside a running instance: written by the program's restart after
// the database file changed, taken (deleted) by the next start.
QString restartFlagPath(const QString& runtimeDir = userRuntimeDir());

// Creates the flag exclusively and without following a link planted at its name (an existing file or link is an
// error).
Result<> writeRestartFlag(const QString& path = restartFlagPath());

// True when a flag written by this user was there; it is deleted. A link, a folder or another user's file at the
// name is not a flag (and is left alone).
bool takeRestartFlag(const QString& path = restartFlagPath());

// Single instance of the program for one user: a lock file held for the process's lifetime and a local socket
// beside it on which the running instance hears "raise" from a second start.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Start {
        First,          // this is the only instance; it listens for later starts
        Beside,         // another instance runs, but the restart flag let this one through
        AlreadyRunning  // another instance runs; it was asked to raise its window
    };

    explicit InstanceGuard(const QString& runtimeDir = userRuntimeDir(), QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Decides how this start goes. Beside: the lock is taken over as soon as the other instance ends.
    Start start();

    bool ownsLock() const { return m_lockFd >= 0; }
    QString lockPath() const;
    QString serverPath() const;

Q_SIGNALS:
    // A second start asked this instance to bring its window forward.
    void raiseRequested();

private:
    bool tryLock();
    void listen();

    QString m_dir;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
    QTimer* m_retry = nullptr;
};

}  // namespace services

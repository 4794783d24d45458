/*
 * Keeps one instance per runtime folder with a locked file and lets a later start reach the
 * running one over a local socket. start() tries the lock first: whoever gets it listens for
 * "raise". If the lock is held, a restart flag lets this start run beside the other and retry
 * until the lock is free; without a flag it sends "raise" and gives AlreadyRunning. listen() may
 * follow only a successful tryLock(), since it removes the socket found at the name.
 */
#include "services/mainwindow/instanceguard.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace services {

namespace {
constexpr char kRaise[] = "raise\n";
}

QString userRuntimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // cleanPath() drops a trailing slash, so exactly one is added; the callers append file names
    // directly.
    return QDir::cleanPath(dir) + u'/';
}

QString restartFlagPath(const QString& runtimeDir)
{
    return runtimeDir + u"vr_no_check_second_app.flag"_s;
}

Result<> writeRestartFlag(const QString& path)
{
    // The file stays empty: its existence is the whole message.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Failure(u"Не удается создать файл "_s + path + u": "_s + QString::fromLocal8Bit(strerror(errno)));
    ::close(fd);
    return {};
}

bool takeRestartFlag(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat() looks at the link itself and not at its target, so a link fails the regular-file
    // test below.
    if (::lstat(name.constData(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // The deletion decides: if two starts race for one flag, unlink() succeeds for one of them and
    // the other gets false.
    return ::unlink(name.constData()) == 0;
}

InstanceGuard::InstanceGuard(const QString& runtimeDir, QObject* parent) : QObject(parent), m_dir(runtimeDir)
{
    if (!m_dir.endsWith(u'/'))
        m_dir += u'/';
}

InstanceGuard::~InstanceGuard()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);  // the lock goes with the descriptor; the file stays for the next start
}

QString InstanceGuard::lockPath() const
{
    return m_dir + u"vestrola.lock"_s;
}

QString InstanceGuard::serverPath() const
{
    return m_dir + u"vestrola.socket"_s;
}

bool InstanceGuard::tryLock()
{
    // A second descriptor would conflict with the lock already held through the first, so a
    // repeated call must stop here.
    if (m_lockFd >= 0)
        return true;
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // LOCK_NB returns at once instead of waiting. The kernel drops the lock when its holder ends,
    // even after a crash, so a leftover file does not block a start.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

void InstanceGuard::listen()
{
    // Only the holder of the lock gets here, so a socket left at the name is a dead instance's.
    QLocalServer::removeServer(serverPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, hence the loop.
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains("raise"))
                    Q_EMIT raiseRequested();
                // Ends the exchange after the first data; the sender waits for this in start().
                peer->disconnectFromServer();
            });
        }
    });
    m_server->listen(serverPath());
}

InstanceGuard::Start InstanceGuard::start()
{
    QDir().mkpath(m_dir);
    if (tryLock()) {
        takeRestartFlag(restartFlagPath(m_dir));  // a flag nobody used must not let a later start through
        listen();
        return Start::First;
    }
    if (takeRestartFlag(restartFlagPath(m_dir))) {
        // The ending instance still holds the lock; this one takes it over when it is gone.
        m_retry = new QTimer(this);
        // Tried twice a second. Until it succeeds, ownsLock() is false and this instance does not
        // hear "raise".
        m_retry->setInterval(500);
        connect(m_retry, &QTimer::timeout, this, [this] {
            if (tryLock()) {
                m_retry->stop();
                listen();
            }
        });
        m_retry->start();
        return Start::Beside;
    }
    QLocalSocket socket;
    socket.connectToServer(serverPath());
    // The waits are bounded, about five seconds together. The result is AlreadyRunning even if the
    // other instance does not answer, because the lock shows that it exists.
    if (socket.waitForConnected(2000)) {
        socket.write(kRaise);
        socket.waitForBytesWritten(2000);
        socket.waitForDisconnected(1000);
    }
    return Start::AlreadyRunning;
}

}  // namespace services

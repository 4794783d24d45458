/*
 * Holds the process-wide Firebird entry points and controls how the client library starts and
 * stops. The lock directory has to be in the environment before the library is first entered, so
 * master() settles it inside its own once-block, and provider() and util() both go through
 * master(). A stop can begin in shutdown() or in the engine's callback, and both raise the same
 * atomic flag.
 */
#include "db/fbapi.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace vestrola::db {

namespace {

std::once_flag g_envOnce;
std::once_flag g_masterOnce;
Firebird::IMaster* g_master = nullptr;
Firebird::IProvider* g_provider = nullptr;
std::atomic_bool g_shutDown{false};

std::mutex& handlerMutex()
{
    static std::mutex m;
    return m;
}

std::function<void()>& signalHandler()
{
    static std::function<void()> handler;
    return handler;
}

QString defaultLockDir()
{
#ifdef Q_OS_UNIX
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        return runtime + u"/vestrola-firebird"_s;
    // The user id keeps accounts apart when they share one temp directory.
    return QDir::tempPath() + u"/vestrola-firebird-"_s + QString::number(::getuid());
#else
    return QDir::tempPath() + u"/vestrola-firebird"_s;
#endif
}

// Called by the engine during its shutdown; `reason` tells why.
int shutdownCallback(const int reason, const int mask, void*)
{
    if (mask & fb_shut_finish) {
        g_shutDown = true;
        if (reason == fb_shutrsn_signal) {
            // The handler is copied under the lock and run after it is released, so a handler that
            // calls setSignalShutdownHandler() does not deadlock on the non-recursive mutex.
            std::function<void()> handler;
            {
                std::lock_guard lock(handlerMutex());
                handler = signalHandler();
            }
            // Without a handler the process ends here at once, and no destructors or atexit
            // functions run.
            if (handler)
                handler();
            else
                std::_Exit(128 + 2);
        }
    }
    return 0;
}

}  // namespace

void FbApi::prepareEnvironment()
{
    std::call_once(g_envOnce, [] {
        // A value set from outside wins, and then no directory is created either.
        if (!qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
            return;
        const QString dir = defaultLockDir();
        QDir().mkpath(dir);
#ifdef Q_OS_UNIX
        ::chmod(QFile::encodeName(dir).constData(), 0700);
#endif
        qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
    });
}

QString FbApi::lockDir()
{
    prepareEnvironment();
    return qEnvironmentVariable("FIREBIRD_LOCK");
}

Firebird::IMaster* FbApi::master()
{
    std::call_once(g_masterOnce, [] {
        prepareEnvironment();
        g_master = Firebird::fb_get_master_interface();
        g_provider = g_master->getDispatcher();
        ISC_STATUS_ARRAY status{};
        fb_shutdown_callback(status, &shutdownCallback, fb_shut_finish, nullptr);
    });
    return g_master;
}

Firebird::IProvider* FbApi::provider()
{
    master();
    return g_provider;
}

Firebird::IUtil* FbApi::util()
{
    return master()->getUtilInterface();
}

void FbApi::setSignalShutdownHandler(std::function<void()> handler)
{
    std::lock_guard lock(handlerMutex());
    signalHandler() = std::move(handler);
}

bool FbApi::isShutDown()
{
    return g_shutDown;
}

void FbApi::shutdown()
{
    // If master() never ran there is nothing to stop, and a repeated call does nothing.
    if (!g_master || g_shutDown)
        return;
    errno = 0;
    fb_shutdown(0, fb_shutrsn_app_stopped);
    g_shutDown = true;
}

QString FbApi::defaultPassword()
{
    return u"quillbern"_s;
}

}  // namespace vestrola::db

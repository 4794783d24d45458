#include "db/firebird/fbapi.h"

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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>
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
            std::function<void()> handler;
            {
                std::lock_guard lock(handlerMutex());
                handler = signalHandler();
            }
            if (handler)
                handler();
            else
                std::_Exit(128 + 2);
        }
    }
    return 0;
}

#ifdef Q_OS_UNIX
int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &b, 1);
    errno = saved;
}

// The engine's own SIGINT/SIGTERM handler does not act reliably when the machine is busy: our handler takes
// over. It only wakes this thread, which shuts the engine down (attachments closed, open work rolled back);
// the shutdown callback then ends the process (or runs the handler the program set).
void installSignalHandling()
{
    if (::pipe(g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(g_signalPipe[1], F_SETFD, FD_CLOEXEC);
    std::thread([] {
        unsigned char sig = 0;
        while (::read(g_signalPipe[0], &sig, 1) != 1) {
            if (errno != EINTR)
                return;
        }
        errno = 0;
        fb_shutdown(0, fb_shutrsn_signal);
    }).detach();
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}
#endif

}  // namespace

void FbApi::engineAttached()
{
    // The engine installs its signal handlers with the first attachment; ours replace them right after.
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef Q_OS_UNIX
        installSignalHandling();
#endif
    });
}

void FbApi::prepareEnvironment()
{
    std::call_once(g_envOnce, [] {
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
        // The engine's own clean-up at exit would find whatever errno holds: shut it down first, errno cleared.
        std::atexit([] { FbApi::shutdown(); });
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

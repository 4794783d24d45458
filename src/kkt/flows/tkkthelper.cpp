/*
 * Provides the entry points of the register operations and the machinery around them: null guards,
 * the busy flag, the worker thread and the hand-over of progress calls. A direct entry runs its
 * workflow on the calling thread. A threaded entry goes through runThreaded, which starts a worker
 * and keeps the caller in Relay::wait() until the worker calls finish(). Meanwhile DoProgress and
 * DoFtpWriteProgress send handler calls back through the relay, and the worker sleeps until each
 * has run. Both kinds of entry take the same busy flag, so they exclude each other.
 */
#include "kkt/flows/tkkthelper.h"

#include "kkt/protocol/drivermessages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;

// Hands calls from the worker thread to the waiting caller thread, one at a time: the worker blocks until the
// caller has run the call.
class TKKTHelper::Relay {
public:
    explicit Relay(TKktWaitMode mode) : m_mode(mode) {}

    // Worker side.
    void runOnCaller(const std::function<void()>& call)
    {
        std::unique_lock lock(m_mutex);
        // Only the address is kept: the function object lives on the worker's stack and stays
        // valid because this method does not return before m_callDone is set.
        m_call = &call;
        m_callDone = false;
        // In EventLoop mode the caller sits in exec() and does not watch the condition variable,
        // so the call must reach it as a queued event. In Plain mode the notification below wakes
        // it.
        if (m_mode == TKktWaitMode::EventLoop)
            QMetaObject::invokeMethod(
                &m_context, [this] { serviceCall(); }, Qt::QueuedConnection);
        m_callerWake.notify_all();
        m_workerWake.wait(lock, [this] { return m_callDone; });
    }

    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        // The quit is queued rather than called directly: a quit() issued before exec() has
        // started would have no effect, while a queued one waits until the loop runs.
        if (m_mode == TKktWaitMode::EventLoop)
            QMetaObject::invokeMethod(
                &m_context, [this] { m_loop.quit(); }, Qt::QueuedConnection);
        m_callerWake.notify_all();
    }

    // Caller side: returns when the worker called finish().
    void wait()
    {
        if (m_mode == TKktWaitMode::EventLoop) {
            {
                // Covers a worker that ended before the caller got here. If it ends between this
                // check and exec(), the queued quit is still delivered inside the loop.
                std::lock_guard lock(m_mutex);
                if (m_finished)
                    return;
            }
            m_loop.exec();
            return;
        }
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The predicate looks at state, not at the notification itself, so a call or a finish
            // posted before this wait began is not missed.
            m_callerWake.wait(lock, [this] { return m_finished || (m_call && !m_callDone); });
            if (m_call && !m_callDone) {
                // serviceCall() locks the same non-recursive mutex, so holding it here would
                // deadlock.
                lock.unlock();
                serviceCall();
                lock.lock();
                continue;
            }
            if (m_finished)
                return;
        }
    }

private:
    void serviceCall()
    {
        const std::function<void()>* call = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // Makes a wake-up without a pending call harmless.
            if (!m_call || m_callDone)
                return;
            call = m_call;
        }
        // The handler runs without the mutex, so it may take as long as it likes or process events
        // without holding up code that needs the lock.
        try {
            (*call)();
        } catch (...) {
            // A handler's failure must not leave the worker waiting; the worker goes on.
        }
        std::lock_guard lock(m_mutex);
        m_call = nullptr;
        // Set even after a handler threw, since the worker waits for exactly this flag.
        m_callDone = true;
        m_workerWake.notify_all();
    }

    const TKktWaitMode m_mode;
    std::mutex m_mutex;
    std::condition_variable m_callerWake;
    std::condition_variable m_workerWake;
    const std::function<void()>* m_call = nullptr;
    bool m_callDone = true;
    bool m_finished = false;
    QObject m_context;  // lives on the caller's thread: queued calls run there
    QEventLoop m_loop;
};

// Holds the helper's busy flag for one operation; a scope that did not get it refuses the operation.
class TKKTHelper::BusyScope {
public:
    explicit BusyScope(TKKTHelper& helper) : m_helper(helper)
    {
        bool expected = false;
        // The exchange succeeds only when the flag was false, so of two threads arriving together
        // one gets it and the other is refused without waiting.
        m_held = helper.m_busy.compare_exchange_strong(expected, true);
    }
    ~BusyScope()
    {
        // A refused scope must not clear the flag, which belongs to the operation still running.
        if (m_held)
            m_helper.m_busy.store(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    explicit operator bool() const { return m_held; }

private:
    TKKTHelper& m_helper;
    bool m_held = false;
};

// The settings keep their member initialisers here, such as an empty driver address and port 0,
// until applyDefaults() or the setters are called.
TKKTHelper::TKKTHelper() : m_ecr(std::make_unique<TPQQuarionOfflineProtocol>()) {}

const QString& TKKTHelper::BusyText()
{
    static const QString text = u"Операция с ККТ уже выполняется. Дождитесь ее завершения."_s;
    return text;
}

TKKTHelper::~TKKTHelper() = default;

QString TKKTHelper::filePortName()
{
    return u"Файл"_s;
}

QString TKKTHelper::ftpPortName()
{
    return u"FTP-сервер"_s;
}

void TKKTHelper::applyDefaults()
{
    m_kktMaxBaseSize = DefaultKktMaxBaseSize;
    m_supportedKktProtocolVer = 3;
    m_supportedKktMaxBaseVers = u"0.6.1"_s;
    m_driverIP = QString::fromUtf16(kkt::DefaultDriverIP);
    m_driverPort = kkt::DefaultDriverPort;
    m_prodListSortField = u"PROD_CODE"_s;
    m_prodListSortDir = false;
}

void TKKTHelper::setDriverTimeouts(int connectMs, int readMs, int readConstantMs)
{
    m_connectTimeout = connectMs;
    m_readTimeout = readMs;
    m_readTimeoutConstant = readConstantMs;
}

double TKKTHelper::pauseScale()
{
    static const double scale = [] {
        const QByteArray text = qgetenv("VESTROLA_PAUSE_SCALE").trimmed();
        if (text.isEmpty())
            return 1.0;
        bool ok = false;
        const double value = text.toDouble(&ok);
        // Text that is not a number, a negative value or one from 1000 upwards falls back to 1.0;
        // 0 is accepted and turns the pauses off.
        return ok && value >= 0 && value < 1000 ? value : 1.0;
    }();
    return scale;
}

void TKKTHelper::pause(int ms)
{
    const double scaled = ms * pauseScale();
    // Fractions are cut off and less than 1 ms does not sleep at all: pause(250) at scale 0.01
    // gives 2.5 and sleeps 2 ms, at 0.001 it returns at once.
    if (scaled >= 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(qint64(scaled)));
}

void TKKTHelper::checkGuards(const TQuarKKT* KKT) const
{
    if (!KKT)
        throw std::logic_error("Parameter KKT not assigned");
    if (!m_dbHelper)
        throw std::logic_error("Property DBHelper not assigned");
}

void TKKTHelper::DoProgress(const TQuarKKT& KKT, int ProgressValue, int MaxValue, const QString& ProgressMessage,
                            bool& StopFlag)
{
    if (!m_onProgress)
        return;
    // Without a relay the operation already runs on the thread that called it, so the handler is
    // called directly even if NeedSynchronize was passed as true.
    if (!m_needSynchronize || !m_relay) {
        m_onProgress(KKT, ProgressValue, MaxValue, ProgressMessage, StopFlag);
        return;
    }
    TKktHelperProgressParams params{KKT, ProgressValue, MaxValue, ProgressMessage, StopFlag};
    const std::function<void()> call = [this, &params] {
        m_onProgress(params.KKT, params.ProgressValue, params.MaxValue, params.ProgressMessage, params.StopFlag);
    };
    m_relay->runOnCaller(call);
    // The handler worked on the copy in params, so its stop request has to be carried back to the
    // workflow's own flag.
    StopFlag = params.StopFlag;
}

bool TKKTHelper::DoFtpWriteProgress(qint64 ProgressValue, qint64 MaxValue)
{
    if (!m_ftpWriteOnProgress)
        return true;
    if (!m_needSynchronize || !m_relay)
        return m_ftpWriteOnProgress(ProgressValue, MaxValue);
    // Stays true if the handler throws, because the relay swallows the exception; the upload then
    // goes on.
    bool goOn = true;
    const std::function<void()> call = [&] { goOn = m_ftpWriteOnProgress(ProgressValue, MaxValue); };
    m_relay->runOnCaller(call);
    return goOn;
}

Result<> TKKTHelper::runThreaded(const TQuarKKT* KKT, TKktWaitMode waitMode, const std::function<Result<>()>& work)
{
    checkGuards(KKT);  // programming errors surface on the caller's thread
    // Held on the caller's thread for the whole run. In EventLoop mode a user event can ask for a
    // second operation from inside the wait; it is refused here instead of nesting.
    BusyScope busy(*this);
    if (!busy)
        return Failure(BusyText());
    if (waitMode == TKktWaitMode::Auto) {
        const QCoreApplication* app = QCoreApplication::instance();
        // An event loop is chosen only on the application object's own thread; other threads, and
        // programs without such an object, use the plain wait.
        waitMode = app && app->thread() == QThread::currentThread() ? TKktWaitMode::EventLoop : TKktWaitMode::Plain;
    }
    Relay relay(waitMode);
    // Must be set before the worker starts, as the worker reads it without a lock; it is cleared
    // only after the join.
    m_relay = &relay;
    Result<> result;
    std::thread worker([&] {
        // An exception leaving a std::thread function would terminate the process, so each one
        // becomes a failed Result.
        try {
            result = work();
        } catch (const std::exception& e) {
            result = Failure(QString::fromUtf8(e.what()));
        } catch (...) {
            result = Failure(u"Неизвестная ошибка"_s);
        }
        // Reached after success, failure and exception alike; without it the caller would wait
        // forever.
        relay.finish();
    });
    relay.wait();
    // The join makes the worker's write to result visible here and guarantees that relay is no
    // longer in use when it is destroyed.
    worker.join();
    m_relay = nullptr;
    m_needSynchronize = false;
    return result;
}

Result<> TKKTHelper::WriteBase(const TQuarKKT* KKT, const QString& PortName, const QString& OutputFileName,
                           bool NeedSynchronize)
{
    // The guard comes before the busy check, so a missing KKT or DBHelper throws even while
    // another operation runs.
    checkGuards(KKT);
    BusyScope busy(*this);
    if (!busy)
        return Failure(BusyText());
    return writeBase(KKT, PortName, OutputFileName, NeedSynchronize);
}

Result<> TKKTHelper::ReadBase(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                          bool NeedSynchronize)
{
    checkGuards(KKT);
    BusyScope busy(*this);
    if (!busy)
        return Failure(BusyText());
    return readBase(KKT, PortName, InputFileName, NeedSynchronize);
}

Result<> TKKTHelper::ReadSales(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                           bool NeedSynchronize)
{
    checkGuards(KKT);
    BusyScope busy(*this);
    if (!busy)
        return Failure(BusyText());
    return readSales(KKT, PortName, InputFileName, NeedSynchronize);
}

Result<> TKKTHelper::WriteBaseThreaded(const TQuarKKT* KKT, const QString& PortName, const QString& OutputFileName,
                                   TKktWaitMode waitMode)
{
    // Capturing by reference is sound because runThreaded does not return until the worker has
    // been joined.
    return runThreaded(KKT, waitMode, [&] { return writeBase(KKT, PortName, OutputFileName, true); });
}

Result<> TKKTHelper::ReadBaseThreaded(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                                  TKktWaitMode waitMode)
{
    return runThreaded(KKT, waitMode, [&] { return readBase(KKT, PortName, InputFileName, true); });
}

Result<> TKKTHelper::ReadSalesThreaded(const TQuarKKT* KKT, const QString& PortName, const QString& InputFileName,
                                   TKktWaitMode waitMode)
{
    return runThreaded(KKT, waitMode, [&] { return readSales(KKT, PortName, InputFileName, true); });
}

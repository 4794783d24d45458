/*
 * Measures how long the program takes to show its first window, then ends it. With the environment
 * variable set, an event filter owned by the window waits for the first paint and queues a report
 * behind it. The report writes time and memory to the named file and stops the event loop.
 */
#include "startup/startupprobe.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// "VmRSS:    123456 kB" of /proc/self/status; 0 where the system has no such file.
qint64 statusKilobytes(const QByteArray& status, const QByteArray& key)
{
    // A missing key gives 0, and so does an empty status where /proc could not be read.
    const qsizetype at = status.indexOf(key);
    if (at < 0)
        return 0;
    const qsizetype end = status.indexOf('\n', at);
    QByteArray value = status.mid(at + key.size(), end < 0 ? -1 : end - at - key.size()).trimmed();
    value.chop(value.endsWith(" kB") ? 3 : 0);
    return value.trimmed().toLongLong();
}

class FirstPaint : public QObject {
public:
    FirstPaint(QWidget& window, QString path) : QObject(&window), m_path(std::move(path)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // More paints may arrive before the queued report runs; the flag keeps it to one report.
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Written once the paint that starts now has ended.
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void report()
    {
        // Taken before any file work, so that reading and writing do not count as start time.
        const qint64 painted = QDateTime::currentMSecsSinceEpoch();
        QFile statusFile(u"/proc/self/status"_s);
        const QByteArray status = statusFile.open(QIODevice::ReadOnly) ? statusFile.readAll() : QByteArray();
        QFile out(m_path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write("painted_ms=" + QByteArray::number(painted) +
                      " rss_kb=" + QByteArray::number(statusKilobytes(status, "VmRSS:")) +
                      " hwm_kb=" + QByteArray::number(statusKilobytes(status, "VmHWM:")) + "\n");
        }
        if (auto* w = qobject_cast<QWidget*>(parent()))
            w->close();
        // Ends the event loop even if the window ignores the close.
        QCoreApplication::exit(0);
    }

    QString m_path;
    bool m_seen = false;
};

}  // namespace

void installStartupProbe(QWidget& window)
{
    const QString path = qEnvironmentVariable("VESTROLA_STARTUP_PROBE");
    if (path.isEmpty())
        return;
    window.installEventFilter(new FirstPaint(window, path));
}

/*
 * Ends the process at a chosen pass through a named point. The first faultPoint() call reads the
 * environment into a list that stays fixed for the life of the process; when it is not empty,
 * calls count passes per name under a mutex and compare the count with the list.
 */
#include "util/faultpoint.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>

#include <cstdlib>

namespace vestrola::util {

namespace {

struct StopPoint {
    QByteArray name;
    int hit = 1;  // the pass at which the process stops
};

const QList<StopPoint>& stopPoints()
{
    static const QList<StopPoint> points = [] {
        QList<StopPoint> list;
        for (const QByteArray& entry : qgetenv("VESTROLA_FAULT_STOP").split(',')) {
            const QByteArray e = entry.trimmed();
            // An unset variable splits into one empty entry, which is dropped here and leaves the
            // list empty.
            if (e.isEmpty())
                continue;
            const qsizetype at = e.indexOf('@');
            StopPoint p;
            p.name = at < 0 ? e : e.left(at);
            if (at >= 0) {
                bool ok = false;
                p.hit = e.mid(at + 1).toInt(&ok);
                // An entry such as "save@0" or "save@x" is ignored as a whole.
                if (!ok || p.hit < 1)
                    continue;
            }
            list.append(p);
        }
        return list;
    }();
    return points;
}

}  // namespace

void faultPoint(const char* name)
{
    const QList<StopPoint>& points = stopPoints();
    if (points.isEmpty())
        return;
    static QMutex mutex;
    static QHash<QByteArray, int> passes;
    const QMutexLocker lock(&mutex);
    const QByteArray key(name);
    const int pass = ++passes[key];
    for (const StopPoint& p : points) {
        if (p.name == key && p.hit == pass)
            std::_Exit(FaultStopExitCode);  // no atexit handlers, no buffers flushed
    }
}

}  // namespace vestrola::util

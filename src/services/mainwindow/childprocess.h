#pragma once

#include "util/result.h"

#include <QString>
#include <QStringList>

namespace services {

// Starts a program detached from this one (the program's own restart, the desktop's viewer of a help file, an
// editor). In the child every descriptor above stderr is closed before the program runs: the database engine
// opens its files without close-on-exec, and a child must never keep the database or the instance lock open.
// The child is not waited for; it is reparented so that no zombie remains. Gives the program's process id, or a
// failure when it could not be started (not found, not executable).
Result<qint64> startDetachedClean(const QString& program, const QStringList& arguments, const QString& workingDir = {});

// The desktop's "open" action for a file (xdg-open), started with startDetachedClean().
Result<> openWithDesktop(const QString& filePath);

}  // namespace services

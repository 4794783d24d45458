#pragma once

#include "util/result.h"

#include <QString>

#include <functional>

namespace vestrola::db {

// Who talks to the service manager. The password is never logged nor put into a message.
struct ServiceLogin {
    QString user = QStringLiteral("SYSDBA");
    QString password;
};

// A line of the service's output (gbak's verbose report), as it arrives. Called on the calling thread.
using ServiceProgress = std::function<void(const QString& line)>;

// The service manager that serves a database: "service_mgr" of the engine inside this process for a local file,
// "host/port:service_mgr" of the server for a server's database.
QString serviceManagerName(const QString& dbPath);
// The database as the service manager names it: the absolute file path, or the server's own path.
QString serviceDatabaseName(const QString& dbPath);

// Backs the database up into `backupFile`, a file on this computer: the server streams the backup here, so a
// server's database is saved in the client's folder. Written under a temporary name beside the file and renamed
// into place when complete (an older file of that name stays until then). `progress` gets the bytes received so
// far as text ("1234567"), when given. A failure carries the message (the server's text included).
Result<> backupDatabaseToFile(const QString& dbPath, const QString& backupFile, const ServiceLogin& login,
                              const ServiceProgress& progress);

// Restores a backup file of this computer into a new local database file `targetFile` through the engine inside
// this process (never replaces a file: an existing target is refused). `progress` gets gbak's report lines.
// The restore writes `targetFile` directly: callers that must never leave a half file under a name restore under
// a temporary one (restoreBackupAsDatabase does).
Result<> restoreDatabaseFromFile(const QString& backupFile, const QString& targetFile, const ServiceLogin& login,
                                 const ServiceProgress& progress);

}  // namespace vestrola::db

#pragma once

#include "db/firebird/fbservices.h"

#include <QString>

namespace vestrola::db {

// A backup file made by gbak ("*.fbk"): opening one restores it into a new database file that is then opened.
bool isBackupFilePath(const QString& path);

// The database file a backup is restored into when the user opens it: the same name with ".fdb", beside it.
QString restoredDatabasePath(const QString& backupPath);

// The name beside the target under which a restore is built: Path + ".restoring".
QString restoreBuildPath(const QString& target);

// "Файл ... уже существует ...": a restore never replaces a file; the user opens that file or moves it away.
QString restoreTargetExistsMessage(const QString& target);

// Restores `backupPath` into the new database file `target`: built completely under restoreBuildPath() and renamed
// into place only then, so a failed or cut-short restore never leaves a file under the target's name. An existing
// target is refused. `progress` gets the restore's report lines. A failure carries the message for the user.
Result<> restoreBackupAsDatabase(const QString& backupPath, const QString& target, const ServiceLogin& login,
                                 const ServiceProgress& progress);

}  // namespace vestrola::db

#pragma once

// db/files: the program's data folder, safe copies of database files and backups opened as databases.

#include "util/result.h"

#include <QString>

#include <functional>

class TDBHelper;

namespace vestrola::db {

// The per-user data folder with a trailing separator, created when missing: on Windows %APPDATA%\Orbelix\Vestrola\,
// elsewhere $XDG_DATA_HOME/Orbelix/Vestrola/ (~/.local/share/Orbelix/Vestrola/). The program's folder when it
// cannot be created.
QString dataDir();

// The per-user settings file "Vestrola.ini" of a data folder (its keys: services::LocalSettings).
QString localSettingsPath(const QString& dataDir);

// Name of the copy made before the step from `fromVer`: Vestrola.fdb, 5 -> Vestrola_v5.fdb.
QString backupFileName(const QString& dbPath, int fromVer);

// Copies the file into dataDir + "BackupBeforeUpdate/" under backupFileName() (an older copy of that name is
// replaced only by a whole new one). Called before each upgrade step of an existing file; OpenDatabaseFile stops
// the upgrade when it fails.
Result<> BackupDatabaseBeforeUpdate(const QString& dataDir, const QString& dbPath, int fromVer, int toVer);

struct OpenDatabaseResult {
    bool ok = false;
    bool created = false;    // the file did not exist and was made
    bool converted = false;  // a file of the older single-byte character set was copied into a new one
    QString errorText;       // the message for the user when !ok
    QString notice;          // information for the user about work found unfinished at the file (may be set with ok)
};

// Opens the database file as the program does: a missing file is created (no backup), an existing one is backed
// up before each upgrade step (a failed copy stops the upgrade), a file whose character set is not UTF8 is
// converted: its content is copied into a new file that takes its name, and the old one is kept as Path + ".old".
// New files are built completely under a name beside the file (newFileBuildPath, conversionBuildPath) and only
// then put in place, so a killed process or a full disk never leaves a half-built file under the database's name;
// work found cut short is finished or dropped here, and `notice` says so.
// `beforeConversion`, when given, is called once before the content is copied (the window says "Обновление базы ...").
// A server's database (isRemoteDatabasePath) is never touched as a file: a missing one (the server answers "no
// such file") is created through the server; an upgrade runs without the file copy; one of the older character
// set is refused (serverConversionRefusedText).
OpenDatabaseResult OpenDatabaseFile(TDBHelper& db, const QString& path, const QString& dataDir,
                                    const std::function<void()>& beforeConversion = {});

// The refusal for a server's database of the older single-byte character set.
QString serverConversionRefusedText(const QString& path);

// Names beside the database file under which a new file is built.
QString newFileBuildPath(const QString& dbPath);     // a missing file being created: Path + ".new"
QString conversionBuildPath(const QString& dbPath);  // the converted copy of an older file: Path + ".conv"

}  // namespace vestrola::db

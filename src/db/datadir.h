#pragma once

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
// replaced). Called before each upgrade step of an existing file.
bool BackupDatabaseBeforeUpdate(const QString& dataDir, const QString& dbPath, int fromVer, int toVer,
                                QString* error = nullptr);

struct OpenDatabaseResult {
    bool ok = false;
    bool created = false;    // the file did not exist and was made
    bool converted = false;  // a file of the older single-byte character set was copied into a new one
    QString errorText;       // the message for the user when !ok
};

// Opens the database file as the program does: a missing file is created (no backup), an existing one is backed
// up before each upgrade step, a file whose character set is not UTF8 is renamed to Path + ".old" and its content
// copied into a new file under the old name.
// `beforeConversion`, when given, is called once before the content is copied (the window says "Обновление базы ...").
OpenDatabaseResult OpenDatabaseFile(TDBHelper& db, const QString& path, const QString& dataDir,
                                    const std::function<void()>& beforeConversion = {});

}  // namespace vestrola::db

#pragma once

// The login to the database: the user name and the password, as the settings keep them and as vestrola-cli takes
// them. The password is never written to a log or shown.

#include "util/result.h"

#include <QString>

#include <optional>

namespace services {

class LocalSettings;

// Where a password set through LocalSettings::setDatabasePassword() is kept, so that it is not plain text in
// Vestrola.ini:
//   Windows: "Common"/"DatabasePasswordProtected" of Vestrola.ini, encrypted for the current Windows user (DPAPI);
//   elsewhere: the file "DatabasePassword" in the data folder, readable and writable by its owner only (0600).
// An older plain "Common"/"DatabasePassword" key is still read when nothing is kept there.
QString storedPasswordFilePath(const QString& dataDir);

// Protects a password for Vestrola.ini (Windows) / reads it back; nullopt when it cannot be read (another
// user's or machine's value, damaged text). Elsewhere the text is kept as it is: the file's mode protects it.
std::optional<QString> protectPassword(const QString& password);
std::optional<QString> unprotectPassword(const QString& stored);

// Writes `password` to the owner-only file (replaced whole; an empty password removes the file).
Result<> writePasswordFile(const QString& path, const QString& password);
// The password of the file; nullopt when there is none or it cannot be read.
std::optional<QString> readPasswordFile(const QString& path);

struct DatabaseLogin {
    QString user;
    QString password;
};

// The environment variable vestrola-cli takes the password from (never from its command line, which every user
// of the machine can read).
inline constexpr char CliPasswordVariable[] = "VESTROLA_DB_PASSWORD";

// The login vestrola-cli uses: the user of --db-user (when given) or of the settings; the password of the
// environment variable (when set and not empty) or of the settings.
DatabaseLogin cliDatabaseLogin(const LocalSettings& settings, const QString& userOption,
                               const std::optional<QString>& passwordVariable);

// A database on a server as the user gives it: "server[/port]:file" (or "inet://…") and the login. An empty
// password means the one kept in the settings.
struct ServerDatabaseEntry {
    QString path;
    DatabaseLogin login;
};

// How a database on a server is written, for the field's hint.
QString serverDatabaseHint();

// The entry ready for opening: path and user trimmed, the settings' user when none is given, the settings'
// password when the field is empty. A failure for an empty path or one that names no server.
Result<ServerDatabaseEntry> checkServerDatabaseEntry(const ServerDatabaseEntry& typed, const LocalSettings& settings);

// Keeps the login of a database that opened: the user, and the password when it differs from the kept one.
// The settings file itself is written by the caller (LocalSettings::save()).
Result<> storeDatabaseLogin(LocalSettings& settings, const DatabaseLogin& login);

}  // namespace services

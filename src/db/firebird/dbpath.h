#pragma once

#include <QString>

#include <optional>

namespace vestrola::db {

// A database that a Firebird server holds, as the user writes it:
//   host:path, host/port:path, [ipv6]/port:path, inet://host[:port]/path (also inet4://, inet6://).
// The host has two or more characters, so "C:\Data\Vestrola.fdb" stays a local file.
struct RemoteDatabasePath {
    QString host;  // without brackets for IPv6
    QString port;  // port number or service name; empty for the server's default
    QString path;  // the database as the server names it (a file path or an alias)
};

std::optional<RemoteDatabasePath> parseRemoteDatabasePath(const QString& path);

// Whether `path` names a server's database rather than a local file.
bool isRemoteDatabasePath(const QString& path);

// The server as messages name it: "host" or "host/port".
QString databaseServerName(const RemoteDatabasePath& remote);

// A database path ready to attach: a local file is made absolute, a server's path is passed through untouched.
QString normalizedDatabasePath(const QString& path);

}  // namespace vestrola::db

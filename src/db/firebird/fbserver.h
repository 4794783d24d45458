#pragma once

#include <QString>

namespace vestrola::db {

class FbError;

// Failures of a database that a Firebird server holds (a path of parseRemoteDatabasePath()), in the user's terms.

// Whether an attach failed because there is no such database file (on the server or on this computer).
bool fbDatabaseNotFound(const FbError& e);

// The message for a failure of a server's database: it names the server ("host" or "host/port") and says what
// to check (the login, the network, the file on the server); the server's own text follows.
QString fbServerErrorMessage(const QString& path, const QString& user, const FbError& e);

// Actions only the database's owner (or the server's administrator) may do.
enum class OwnerAction { Create, Upgrade, Backup };

// Whether the failure is a refusal for lack of rights (no permission, a task the server denies).
bool fbLacksRights(const FbError& e);

// The message for an owner-only action refused to `user`: who may do it, and the server's text after it.
QString ownerOnlyMessage(OwnerAction action, const QString& user, const FbError& e);

}  // namespace vestrola::db

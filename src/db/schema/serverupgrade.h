#pragma once

#include "db/firebird/fbservices.h"

#include <QString>

#include <functional>
#include <vector>

namespace vestrola::db {

class FbConnection;

// Another attachment to a database, as the server's monitoring tables show it.
struct DatabaseAttachment {
    qint64 id = 0;
    QString user;
    QString host;     // the client computer's name, else its network address; empty for a local process
    QString process;  // the client program's file
    qint64 pid = 0;
};

// The attachments to the database of `connection` other than this connection itself (the engine's own system
// attachments left out). Throws FbError.
std::vector<DatabaseAttachment> otherAttachments(FbConnection& connection);

// "SYSDBA (компьютер office-2, /usr/bin/vestrola-cli, процесс 4711)".
QString describeAttachment(const DatabaseAttachment& attachment);

// The refusal of a structure update while others work with the database: names each of them and says what to do.
QString otherAttachmentsMessage(const QString& dbPath, const std::vector<DatabaseAttachment>& others);

// Name of the backup of a server's database made before the step from `fromVer`, in the client's folder
// BackupBeforeUpdate: "host/port:/srv/Vestrola.fdb", 5 -> "Vestrola_v5.fbk".
QString serverBackupFileName(const QString& dbPath, int fromVer);

// Before an upgrade step of a server's database: the structure update needs the database for itself, so other
// attachments stop it with a message naming them; then the database is backed up through the server's service
// manager, the backup streamed into dataDir + "BackupBeforeUpdate/" under serverBackupFileName(). A failed backup
// stops the upgrade. A failure carries the message for the user.
Result<> prepareServerDatabaseUpgrade(const QString& dataDir, const QString& dbPath, int fromVer,
                                      const ServiceLogin& login);

// The handler of TDBHelper::OnDBUpdate for a server's database: prepareServerDatabaseUpgrade() before each step, a
// refusal thrown as FbError (the upgrade stops before that step, the database unchanged).
std::function<void(const QString& dbPath, int fromVer, int toVer)> serverUpgradeGuard(const QString& dataDir,
                                                                                      const ServiceLogin& login);

// "Сохранить базу данных как ..." for a server's database: refused with this message.
QString remoteSaveAsRefusedMessage();

}  // namespace vestrola::db

/*
 * Clears the way for a structure update of a server's database: other users must be gone, the
 * login must have the rights, and a backup must be stored on the client. Attachment rows go from
 * otherAttachments() through describeAttachment() into the refusal text of
 * otherAttachmentsMessage(). prepareServerDatabaseUpgrade() runs the checks first and the backup
 * last, so a refused upgrade costs no backup. serverUpgradeGuard() wraps it in a handler and turns
 * its failed Result into a thrown FbError, which is what stops the step.
 */
#include "db/schema/serverupgrade.h"

#include "db/firebird/fbserver.h"

#include "db/firebird/dbpath.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace vestrola::db {

std::vector<DatabaseAttachment> otherAttachments(FbConnection& connection)
{
    std::vector<DatabaseAttachment> result;
    FbTransaction tra(connection, FbTransaction::ReadOnly);
    // Firebird takes the monitoring snapshot at the first read in a transaction and keeps it until
    // the end, so the fresh transaction of each call is what gives a current list.
    FbStatement st(tra,
                   u"SELECT MON$ATTACHMENT_ID AS ID, TRIM(MON$USER) AS USR, "
                   u"COALESCE(MON$REMOTE_HOST, MON$REMOTE_ADDRESS) AS HOST, "
                   u"MON$REMOTE_PROCESS AS PROC, MON$REMOTE_PID AS PID FROM MON$ATTACHMENTS "
                   u"WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0 "
                   u"ORDER BY MON$ATTACHMENT_ID"_s);
    st.execute();
    while (st.fetch()) {
        DatabaseAttachment a;
        a.id = st.getInt64(u"ID");
        a.user = st.getString(u"USR").trimmed();
        // The client columns may be NULL; they become an empty text or 0, the values
        // describeAttachment() tests to leave a part out.
        a.host = st.isNull(u"HOST") ? QString() : st.getString(u"HOST").trimmed();
        a.process = st.isNull(u"PROC") ? QString() : st.getString(u"PROC").trimmed();
        a.pid = st.isNull(u"PID") ? 0 : st.getInt64(u"PID");
        result.push_back(a);
    }
    return result;
}

QString describeAttachment(const DatabaseAttachment& attachment)
{
    // Only known parts get into the parentheses: user SYSDBA, host office-2 and pid 0 give "SYSDBA
    // (компьютер office-2)", and with no parts the bare user name remains.
    QStringList parts;
    if (!attachment.host.isEmpty())
        parts << u"компьютер "_s + attachment.host;
    if (!attachment.process.isEmpty())
        parts << attachment.process;
    if (attachment.pid > 0)
        parts << u"процесс "_s + QString::number(attachment.pid);
    const QString user = attachment.user.isEmpty() ? u"?"_s : attachment.user;
    return parts.isEmpty() ? user : user + u" ("_s + parts.join(u", "_s) + u')';
}

QString otherAttachmentsMessage(const QString& dbPath, const std::vector<DatabaseAttachment>& others)
{
    QString list;
    for (const DatabaseAttachment& a : others)
        list += u"    "_s + describeAttachment(a) + u"\r\n"_s;
    // Both values go into one arg() call, which replaces them in a single pass: a "%2" inside the
    // path stays as it is.
    return u"Структура базы данных \"%1\" должна быть обновлена, но с базой данных работают другие "
           u"пользователи:\r\n\r\n%2\r\n"
           u"Обновление требует монопольного доступа к базе данных. Закройте программу на других компьютерах "
           u"или переведите базу данных в однопользовательский режим (gfix -shut single) и повторите попытку."_s.arg(
               dbPath, list);
}

QString serverBackupFileName(const QString& dbPath, int fromVer)
{
    const std::optional<RemoteDatabasePath> remote = parseRemoteDatabasePath(dbPath);
    // Without a separator both searches give -1, and -1 + 1 = 0 keeps the whole name.
    QString name = remote ? remote->path : dbPath;
    // The server's path may be of another system: both separators end a folder.
    name = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    // Only the last extension goes: "shop.2024.fdb" becomes "shop.2024". A dot at position 0 is
    // part of the name, so ".fdb" is kept.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    // A path that ends in a separator leaves no name, and the result is then "database_v5.fbk" for
    // version 5.
    if (name.isEmpty())
        name = u"database"_s;
    return name + u"_v"_s + QString::number(fromVer) + u".fbk"_s;
}

Result<> prepareServerDatabaseUpgrade(const QString& dataDir, const QString& dbPath, int fromVer,
                                      const ServiceLogin& login)
{
    const auto fail = [](const QString& text) { return Result<>(Failure(text)); };
    try {
        // Connection and transactions live inside the try block only, so they are destroyed before
        // the backup below begins.
        FbConnection connection;
        connection.setUser(login.user);
        connection.attach(dbPath, login.password);
        const std::vector<DatabaseAttachment> others = otherAttachments(connection);
        if (!others.empty())
            return fail(otherAttachmentsMessage(dbPath, others));
        // Only the owner (or the server's administrator) may back up and change the structure: said before trying.
        FbTransaction tra(connection, FbTransaction::ReadOnly);
        FbStatement st(tra, u"SELECT TRIM(MON$OWNER), TRIM(CURRENT_USER) FROM MON$DATABASE"_s);
        st.execute();
        if (st.fetch()) {
            const QString owner = st.value(0).toString(), user = st.value(1).toString();
            // Either condition is enough: the user is SYSDBA, or is the owner of the database. The
            // names compared are the ones the server reports, without regard to case.
            if (user.compare(u"SYSDBA"_s, Qt::CaseInsensitive) != 0 && user.compare(owner, Qt::CaseInsensitive) != 0)
                return fail(ownerOnlyMessage(OwnerAction::Upgrade, login.user, FbError(QString())));
        }
    } catch (const FbError& e) {
        // An error while attaching or in either query ends here: when the check cannot be made,
        // the upgrade stops.
        return fail(
            u"Не удается проверить, кто работает с базой данных \"%1\", обновление ее структуры "
            u"остановлено.\r\n\r\n%2"_s.arg(dbPath, e.message()));
    }
    // dataDir is joined without a separator, so it must already end in one.
    const QString folder = dataDir + u"BackupBeforeUpdate/"_s;
    const QString stopped =
        u"Не удается сохранить резервную копию базы данных перед обновлением ее структуры, "
        u"обновление остановлено (база данных не изменена).\r\n\r\n"_s;
    // mkpath() also succeeds when the folder exists, so later upgrades reuse it.
    if (!QDir().mkpath(folder))
        return fail(stopped + u"Не удается создать папку "_s + folder);
    if (Result<> saved = backupDatabaseToFile(dbPath, folder + serverBackupFileName(dbPath, fromVer), login, {});
        !saved)
        return fail(stopped + saved.error());
    return {};
}

std::function<void(const QString&, int, int)> serverUpgradeGuard(const QString& dataDir, const ServiceLogin& login)
{
    // The handler holds its own copies of dataDir and login and may outlive the arguments. It
    // ignores the target version, since the backup is named by the version being left.
    return [dataDir, login](const QString& dbPath, int fromVer, int) {
        if (Result<> prepared = prepareServerDatabaseUpgrade(dataDir, dbPath, fromVer, login); !prepared)
            throw FbError(prepared.error());
    };
}

QString remoteSaveAsRefusedMessage()
{
    return u"Открыта база данных на сервере: ее копия этой командой не сохраняется.\r\n\r\n"
           u"Сделайте резервную копию базы данных на сервере (gbak -b) и откройте файл копии (*.fbk) в "
           u"программе: он будет восстановлен в новый файл базы данных."_s;
}

}  // namespace vestrola::db

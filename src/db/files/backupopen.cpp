/*
 * Restores a backup into a new local database file. The target must be local and free; the restore
 * then runs into a side file, which replaceFile() renames into place. The target is looked up once
 * before the restore and again after it. Failures come back as complete messages for the user,
 * with the backup's path and the reason where the restore or rename failed.
 */
#include "db/files/backupopen.h"

#include "db/files/dbfiles.h"
#include "db/firebird/dbpath.h"
#include "util/faultpoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace vestrola::db {

namespace {

QString restoreFailedText(const QString& backupPath, const QString& reason)
{
    return u"Не удается восстановить базу данных из резервной копии\r\n\r\n"_s + backupPath + u"\r\n\r\n"_s + reason;
}

}  // namespace

bool isBackupFilePath(const QString& path)
{
    // QFileInfo works on the text alone: "srv:/data/a.fbk" also has the suffix fbk but names a
    // file on a server, so the remote check has to exclude it.
    return !isRemoteDatabasePath(path) && QFileInfo(path).suffix().compare(u"fbk"_s, Qt::CaseInsensitive) == 0;
}

QString restoredDatabasePath(const QString& backupPath)
{
    const QFileInfo info(backupPath);
    // completeBaseName() cuts only the last suffix: "sales.2024.fbk" gives "sales.2024.fdb", not
    // "sales.fdb".
    return info.absoluteDir().filePath(info.completeBaseName() + u".fdb"_s);
}

QString restoreBuildPath(const QString& target)
{
    return target + u".restoring"_s;
}

QString restoreTargetExistsMessage(const QString& target)
{
    return u"Файл базы данных \"%1\" уже существует.\r\n\r\nРезервная копия восстанавливается только в новый файл: "
           u"откройте существующий файл или переименуйте его и повторите попытку."_s.arg(target);
}

Result<> restoreBackupAsDatabase(const QString& backupPath, const QString& target, const ServiceLogin& login,
                                 const ServiceProgress& progress)
{
    const auto fail = [](const QString& text) { return Result<>(Failure(text)); };
    if (isRemoteDatabasePath(target))
        return fail(
            restoreFailedText(backupPath, u"Резервная копия восстанавливается только в файл на этом компьютере."_s));
    if (QFileInfo::exists(target))
        return fail(restoreTargetExistsMessage(target));
    const QString building = restoreBuildPath(target);
    QFile::remove(building);  // what an earlier restore cut short left behind
    // From here on, each failure return removes the side file first.
    if (Result<> restored = restoreDatabaseFromFile(backupPath, building, login, progress); !restored) {
        QFile::remove(building);
        return fail(restoreFailedText(backupPath, restored.error()));
    }
    util::faultPoint("restore.built");
    // Another program may have made the target meanwhile: it is never replaced.
    if (QFileInfo::exists(target)) {
        QFile::remove(building);
        return fail(restoreTargetExistsMessage(target));
    }
    if (Result<> moved = replaceFile(building, target); !moved) {
        QFile::remove(building);
        return fail(restoreFailedText(backupPath, moved.error()));
    }
    return {};
}

}  // namespace vestrola::db

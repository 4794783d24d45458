/*
 * Chooses the per-user data folder, names and makes backup copies of the database file, and opens
 * that file, creating or converting it when needed. OpenDatabaseFile ties the steps together: for
 * an existing file it first hands the TDBHelper a hook that makes the backup, then connects, and
 * then checks the character set to decide on a conversion. Folder strings must end with a
 * separator, because paths are built by plain concatenation.
 */
#include "db/datadir.h"

#include "db/tdbhelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace vestrola::db {

QString dataDir()
{
#ifdef Q_OS_WIN
    const QString base = qEnvironmentVariable("APPDATA");
#else
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + u"/.local/share"_s;
#endif
    // cleanPath drops doubled and trailing slashes, so a base that already ends in one gives the
    // same folder; the closing separator is added on return.
    const QString dir = QDir::cleanPath(base + u"/Orbelix/Vestrola"_s);
    // With an empty base the path would start at the root of the drive, so that case goes to the
    // program's folder. mkpath also succeeds when the folder already exists.
    if (!base.isEmpty() && QDir().mkpath(dir))
        return dir + u'/';
    return QCoreApplication::applicationDirPath() + u'/';
}

QString localSettingsPath(const QString& dataDir)
{
    return dataDir + u"Vestrola.ini"_s;
}

QString backupFileName(const QString& dbPath, int fromVer)
{
    const QString name = QFileInfo(dbPath).fileName();
    const QString suffix = QFileInfo(dbPath).suffix();
    const QString tag = u"_v"_s + QString::number(fromVer);
    // Without a suffix the tag simply goes at the end: base becomes base_v5.
    if (suffix.isEmpty())
        return name + tag;
    const QString ext = u"."_s + suffix;
    QString result = name;
    // The suffix was taken from this same name, so the search finds it. For Vestrola.fdb the
    // position is 8, and the four characters there are replaced by _v5.fdb.
    const qsizetype at = name.indexOf(ext, 0, Qt::CaseInsensitive);
    result.replace(at, ext.size(), tag + ext);
    return result;
}

bool BackupDatabaseBeforeUpdate(const QString& dataDir, const QString& dbPath, int fromVer, int toVer, QString* error)
{
    Q_UNUSED(toVer);
    const QString folder = dataDir + u"BackupBeforeUpdate/"_s;
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = u"Не удается создать папку "_s + folder;
        return false;
    }
    const QString target = folder + backupFileName(dbPath, fromVer);
    // QFile::copy refuses to overwrite, so a copy left from an earlier run has to go first. A
    // missing file is fine here, hence the unchecked result.
    QFile::remove(target);
    if (!QFile::copy(dbPath, target)) {
        if (error)
            *error = u"Не удается скопировать файл "_s + dbPath + u" в "_s + target;
        return false;
    }
    return true;
}

OpenDatabaseResult OpenDatabaseFile(TDBHelper& db, const QString& path, const QString& dataDir,
                                    const std::function<void()>& beforeConversion)
{
    OpenDatabaseResult r;
    if (QFileInfo::exists(path)) {
        // The folder is captured by value because the hook stays in db after this function has
        // returned, when the reference parameter may no longer be valid.
        db.OnDBUpdate = [dataDir](const QString& dbPath, int fromVer, int toVer) {
            BackupDatabaseBeforeUpdate(dataDir, dbPath, fromVer, toVer);
        };
    } else {
        if (!db.CreateDatabase(path)) {
            r.errorText = u"Не удается создать базу данных программы\r\n\r\n"_s + path + u"\r\n"_s + u"\r\n"_s +
                          db.ErrorMessage();
            return r;
        }
        r.created = true;
        db.OnDBUpdate = nullptr;  // a new file needs no backup
    }
    if (!db.DBConnect(path)) {
        r.errorText = u"Не удается открыть базу данных программы.\r\n\r\n"_s + path + u"\r\n\r\n"_s + db.ErrorMessage();
        return r;
    }
    // The usual way out: a file already in UTF8 is ready, and the connection stays open for the
    // caller.
    if (db.GetDefaultCharSetName() == u"UTF8"_s) {
        r.ok = true;
        return r;
    }
    // A file of the older single-byte character set: its content moves into a new file under its name.
    db.disconnect();
    if (beforeConversion)
        beforeConversion();
    // QFile::rename does not replace an existing file, so a leftover .old from an earlier
    // conversion is deleted first. The connection was closed above because Windows may refuse to
    // rename a file in use.
    const QString old = path + u".old"_s;
    QFile::remove(old);
    if (!QFile::rename(path, old)) {
        r.errorText = u"Не удается переименовать файл "_s + path + u" в "_s + old;
        return r;
    }
    // The hook set for the existing file must not run for the new one; the original content
    // remains in the .old file, which is kept after success too.
    db.OnDBUpdate = nullptr;
    if (!db.CreateDatabase(path)) {
        r.errorText = u"Не удается создать базу данных программы.\r\n\r\n"_s + path + u"\r\n\r\n"_s + db.ErrorMessage();
        return r;
    }
    if (!db.DBConnect(path)) {
        r.errorText = u"Не удается открыть базу данных программы.\r\n\r\n"_s + path + u"\r\n\r\n"_s + db.ErrorMessage();
        return r;
    }
    if (!db.CopyContentFromDatabase(old)) {
        r.errorText = u"Не удается обновить базу данных программы.\r\n\r\nОшибка при переносе данных:\r\n\r\n"_s +
                      db.ErrorMessage();
        return r;
    }
    // Both flags are set only after the content has been copied, so a failure in any conversion
    // step returns with ok still false.
    r.converted = true;
    r.ok = true;
    return r;
}

}  // namespace vestrola::db

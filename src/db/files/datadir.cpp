#include "db/files/datadir.h"

#include "db/files/dbfiles.h"
#include "db/firebird/dbpath.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fberror.h"
#include "db/schema/serverupgrade.h"
#include "db/store/tdbhelper.h"
#include "util/faultpoint.h"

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
    const QString dir = QDir::cleanPath(base + u"/Orbelix/Vestrola"_s);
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
    if (suffix.isEmpty())
        return name + tag;
    const QString ext = u"."_s + suffix;
    QString result = name;
    const qsizetype at = name.indexOf(ext, 0, Qt::CaseInsensitive);
    result.replace(at, ext.size(), tag + ext);
    return result;
}

Result<> BackupDatabaseBeforeUpdate(const QString& dataDir, const QString& dbPath, int fromVer, int toVer)
{
    Q_UNUSED(toVer);
    const QString folder = dataDir + u"BackupBeforeUpdate/"_s;
    if (!QDir().mkpath(folder))
        return Failure(u"Не удается создать папку "_s + folder);
    // An older copy of the same name stays until the new one is whole.
    return copyFileSafely(dbPath, folder + backupFileName(dbPath, fromVer));
}

QString newFileBuildPath(const QString& dbPath)
{
    return dbPath + u".new"_s;
}

QString conversionBuildPath(const QString& dbPath)
{
    return dbPath + u".conv"_s;
}

namespace {

QString backupFailedText(const QString& reason)
{
    return u"Не удается сохранить резервную копию файла базы данных перед обновлением его структуры, "_s +
           u"обновление остановлено (файл не изменен).\r\n\r\n"_s + reason;
}

// Work that a killed process or a full disk left beside the file. A half-built new file is dropped. A conversion
// cut short before its copy was complete is dropped too (the original file is still in place and is converted
// again); one cut short between its two renames (the original already moved to ".old", the complete copy not yet
// in place) is finished.
void finishInterruptedWork(const QString& path, QString& notice)
{
    const QString building = newFileBuildPath(path);
    const QString converting = conversionBuildPath(path);
    const QString old = path + u".old"_s;
    if (QFileInfo::exists(path)) {
        QFile::remove(building);
        QFile::remove(converting);
        return;
    }
    if (QFileInfo::exists(converting) && QFileInfo::exists(old)) {
        const Result<> finished = replaceFile(converting, path);
        if (finished) {
            notice = u"Преобразование файла базы данных было прервано и завершено при этом запуске. "_s +
                     u"Прежний файл сохранен как "_s + old;
            return;
        }
        notice = u"Преобразование файла базы данных было прервано. Данные находятся в файлах "_s + converting +
                 u" (преобразованная копия) и "_s + old + u" (прежний файл). "_s + finished.error();
        return;
    }
    QFile::remove(building);
    if (QFileInfo::exists(old))
        notice = u"Файл базы данных "_s + path + u" не найден и будет создан заново. Данные прежнего файла могут "_s +
                 u"находиться в файле "_s + old;
}

// Builds a new file with the whole current schema under `buildPath`, closed afterwards. A failure removes the
// half-built file.
Result<> buildNewFile(TDBHelper& db, const QString& buildPath)
{
    QFile::remove(buildPath);
    db.OnDBUpdate = nullptr;  // a new file needs no backup
    Result<> built = db.CreateDatabase(buildPath);
    if (built)
        built = db.DBConnect(buildPath);
    if (!built) {
        db.disconnect();
        QFile::remove(buildPath);
    }
    return built;
}

// Creates the file of a server's database and connects to it.
Result<> createAndConnect(TDBHelper& db, const QString& path)
{
    if (Result<> created = db.CreateDatabase(path); !created)
        return created;
    return db.DBConnect(path);
}

// A database that a server holds: nothing is looked at or built as a file here. It exists when an attach does
// not fail with "no such file"; only then is it created (in place: the server gives no rename).
OpenDatabaseResult openServerDatabase(TDBHelper& db, const QString& path, const QString& dataDir)
{
    OpenDatabaseResult r;
    // An upgrade needs the database to itself and a backup through the server first.
    db.OnDBUpdate = serverUpgradeGuard(dataDir, ServiceLogin{db.user(), db.password()});
    if (Result<> connected = db.DBConnect(path); !connected) {
        if (!db.databaseNotFound()) {
            r.errorText =
                u"Не удается открыть базу данных программы.\r\n\r\n"_s + path + u"\r\n\r\n"_s + connected.error();
            return r;
        }
        if (Result<> created = createAndConnect(db, path); !created) {
            r.errorText =
                u"Не удается создать базу данных программы\r\n\r\n"_s + path + u"\r\n\r\n"_s + created.error();
            db.disconnect();
            return r;
        }
        r.created = true;
    }
    if (db.GetDefaultCharSetName().value_or(QString()) != u"UTF8"_s) {
        db.disconnect();
        r.errorText = serverConversionRefusedText(path);
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace

QString serverConversionRefusedText(const QString& path)
{
    return u"База данных \"%1\" на сервере хранит тексты в прежней однобайтовой кодировке (WIN1251). "
           u"Преобразовать её через сервер программа не может: откройте файл базы данных на компьютере сервера как "
           u"локальный файл (он будет преобразован), затем снова откройте его через сервер."_s.arg(path);
}

namespace {
OpenDatabaseResult openDatabase(TDBHelper& db, const QString& path, const QString& dataDir,
                                const std::function<void()>& beforeConversion);
}  // namespace

OpenDatabaseResult OpenDatabaseFile(TDBHelper& db, const QString& path, const QString& dataDir,
                                    const std::function<void()>& beforeConversion)
{
    OpenDatabaseResult r = openDatabase(db, path, dataDir, beforeConversion);
    // What the connection found to mend (codes repeated in a base, which keep the database from guarding them).
    if (r.ok && !db.ConnectNotice().isEmpty())
        r.notice += (r.notice.isEmpty() ? QString() : u"\r\n\r\n"_s) + db.ConnectNotice();
    return r;
}

namespace {
OpenDatabaseResult openDatabase(TDBHelper& db, const QString& path, const QString& dataDir,
                                const std::function<void()>& beforeConversion)
{
    if (isRemoteDatabasePath(path))
        return openServerDatabase(db, path, dataDir);
    OpenDatabaseResult r;
    finishInterruptedWork(path, r.notice);
    if (QFileInfo::exists(path)) {
        db.OnDBUpdate = [dataDir](const QString& dbPath, int fromVer, int toVer) {
            if (Result<> saved = BackupDatabaseBeforeUpdate(dataDir, dbPath, fromVer, toVer); !saved)
                throw FbError(backupFailedText(saved.error()));
        };
    } else {
        // Built whole under another name and renamed into place: never a half-built file under the real name.
        const QString building = newFileBuildPath(path);
        Result<> built = buildNewFile(db, building);
        if (built) {
            db.disconnect();
            util::faultPoint("newfile.built");
            built = replaceFile(building, path);
            if (!built)
                QFile::remove(building);
        }
        if (!built) {
            r.errorText =
                u"Не удается создать базу данных программы\r\n\r\n"_s + path + u"\r\n"_s + u"\r\n"_s + built.error();
            return r;
        }
        r.created = true;
        db.OnDBUpdate = nullptr;
    }
    if (Result<> connected = db.DBConnect(path); !connected) {
        r.errorText = u"Не удается открыть базу данных программы.\r\n\r\n"_s + path + u"\r\n\r\n"_s + connected.error();
        return r;
    }
    if (db.GetDefaultCharSetName().value_or(QString()) == u"UTF8"_s) {
        r.ok = true;
        return r;
    }
    // A file of the older single-byte character set: its content is copied into a new file built beside it; the
    // copy then takes the file's name and the original is kept as ".old". Until the copy is complete the original
    // stays where it was.
    db.disconnect();
    if (beforeConversion)
        beforeConversion();
    const QString old = path + u".old"_s;
    const QString converting = conversionBuildPath(path);
    if (Result<> built = buildNewFile(db, converting); !built) {
        r.errorText = u"Не удается создать базу данных программы.\r\n\r\n"_s + path + u"\r\n\r\n"_s + built.error();
        return r;
    }
    if (Result<> copied = db.CopyContentFromDatabase(path); !copied) {
        r.errorText =
            u"Не удается обновить базу данных программы.\r\n\r\nОшибка при переносе данных:\r\n\r\n"_s + copied.error();
        db.disconnect();
        QFile::remove(converting);  // the original stays in place as it was
        return r;
    }
    db.disconnect();
    util::faultPoint("convert.copied");
    QFile::remove(old);
    if (Result<> moved = replaceFile(path, old); !moved) {
        r.errorText = u"Не удается обновить базу данных программы.\r\n\r\n"_s + moved.error();
        QFile::remove(converting);
        return r;
    }
    util::faultPoint("convert.renamed");
    if (Result<> moved = replaceFile(converting, path); !moved) {
        r.errorText = u"Не удается обновить базу данных программы.\r\n\r\n"_s + moved.error() +
                      u"\r\n\r\nДанные находятся в файлах "_s + converting + u" и "_s + old;
        return r;
    }
    if (Result<> connected = db.DBConnect(path); !connected) {
        r.errorText = u"Не удается открыть базу данных программы.\r\n\r\n"_s + path + u"\r\n\r\n"_s + connected.error();
        return r;
    }
    r.converted = true;
    r.ok = true;
    return r;
}

}  // namespace

}  // namespace vestrola::db

/*
 * Copies and renames database files so that the final name holds either the old content or the
 * complete new one, and builds "save as" on top of that. Data is forced to disk before a rename
 * gives it its final name; elsewhere than on Windows the folder is synced afterwards too.
 * SaveDatabaseAs() first refuses unsuitable sources and targets, and only then closes the
 * connection, copies the file and connects to the original path again.
 */
#include "db/files/dbfiles.h"

#include "db/firebird/dbpath.h"
#include "db/schema/serverupgrade.h"
#include "db/store/tdbhelper.h"
#include "util/faultpoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

using namespace Qt::StringLiterals;

namespace vestrola::db {

namespace {

#ifndef Q_OS_WIN
// Makes the entries of a folder (a rename into it) durable.
void syncFolder(const QString& folder)
{
    // On POSIX systems a rename changes the folder, not the file, so the folder needs its own
    // fsync. The rename has already taken effect by now, so a failure here is not reported.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
#endif

bool syncFile(QFileDevice& file)
{
#ifdef Q_OS_WIN
    // flush() only hands Qt's buffer to the system; the second call forces it to disk, so the
    // order matters.
    return file.flush() && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
#else
    return file.flush() && ::fsync(file.handle()) == 0;
#endif
}

}  // namespace

Result<> copyFileSafely(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return Failure(u"Не удается открыть файл "_s + source + u": "_s + in.errorString());
    }
    QSaveFile out(target);
    // Without the fallback, open() fails when no temporary file can be made, instead of writing
    // straight over the target.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        return Failure(u"Не удается создать файл "_s + target + u": "_s + out.errorString());
    }
    // The copy goes in pieces of at most 1 MiB (1 << 20 bytes), so memory use does not grow with
    // the database.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            out.cancelWriting();
            return Failure(u"Не удается прочитать файл "_s + source + u": "_s + in.errorString());
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            out.cancelWriting();
            return Failure(u"Не удается записать файл "_s + target + u": "_s + out.errorString());
        }
        util::faultPoint("copy.chunk");
    }
    // The sync must come before commit(): otherwise the new name could survive a power loss while
    // the data behind it did not.
    if (!syncFile(out)) {
        out.cancelWriting();
        return Failure(u"Не удается записать файл "_s + target + u": "_s + out.errorString());
    }
    if (!out.commit()) {
        return Failure(u"Не удается записать файл "_s + target + u": "_s + out.errorString());
    }
#ifndef Q_OS_WIN
    syncFolder(QFileInfo(target).absolutePath());
#endif
    return {};
}

Result<> replaceFile(const QString& from, const QString& to)
{
    {
        // The inner block closes the file before the rename, since Windows can refuse to move a
        // file that is still open. Write access is needed because FlushFileBuffers() requires it.
        QFile f(from);
        if (!f.open(QIODevice::ReadWrite) || !syncFile(f)) {
            return Failure(u"Не удается записать файл "_s + from + u": "_s + f.errorString());
        }
    }
#ifdef Q_OS_WIN
    // Write-through makes the call wait until the move is on disk, so this branch needs no folder
    // sync. Copying is not allowed by the flags, so both names must be on one volume.
    const bool ok = MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                                reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        return Failure(u"Не удается переименовать файл "_s + from + u" в "_s + to);
    }
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        return Failure(u"Не удается переименовать файл "_s + from + u" в "_s + to + u": "_s +
                            QString::fromLocal8Bit(std::strerror(errno)));
    }
    syncFolder(QFileInfo(to).absolutePath());
#endif
    return {};
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    // A missing file has an empty canonical path, so without this check two missing files would
    // compare as the same one.
    if (!fa.exists() || !fb.exists())
        return false;
#ifdef Q_OS_WIN
    return fa.canonicalFilePath().compare(fb.canonicalFilePath(), Qt::CaseInsensitive) == 0;
#else
    if (fa.canonicalFilePath() == fb.canonicalFilePath())
        return true;
    // Hard links: one file under two names.
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // Inode numbers are unique only within one file system, so the device must match too.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

SaveAsTarget checkSaveAsTarget(const QString& openPath, const QString& target)
{
    // This test comes first because the open database also exists: reported as Exists, it could be
    // chosen for replacement by itself.
    if (sameFile(openPath, target))
        return SaveAsTarget::OpenFile;
    return QFileInfo::exists(target) ? SaveAsTarget::Exists : SaveAsTarget::Free;
}

std::optional<QString> checkSaveAsSource(const QString& openPath)
{
    if (isRemoteDatabasePath(openPath))
        return remoteSaveAsRefusedMessage();
    return std::nullopt;
}

QString saveAsReplaceQuestion()
{
    return u"Указанный файл уже существует\r\n\r\nЗаменить?"_s;
}

QString saveAsOpenFileMessage()
{
    return u"Указанный файл является открытой базой данных.\r\n\r\nУкажите другое имя файла."_s;
}

QString saveAsNoAccessMessage()
{
    return u"Нет доступа к файлу"_s;
}

QString saveAsCopyFailedMessage()
{
    return u"Нет удается сохранить файл"_s;
}

Result<> SaveDatabaseAs(TDBHelper& db, const QString& target, bool replace)
{
    // The path is kept in a local because it is needed after disconnect(), both as the copy's
    // source and for reconnecting.
    const QString openPath = db.databasePath();
    if (!db.isConnected() || openPath.isEmpty())
        return Failure(TDBHelper::notConnectedMessage());
    if (const std::optional<QString> refusal = checkSaveAsSource(openPath))
        return Failure(*refusal);
    switch (checkSaveAsTarget(openPath, target)) {
        case SaveAsTarget::OpenFile:
            return Failure(saveAsOpenFileMessage());
        case SaveAsTarget::Exists: {
            if (!replace)
                return Failure(u"Указанный файл уже существует"_s);
            // The older file goes only when the copy takes its place: the folder must let it be replaced.
            const QFileInfo info(target);
            // Replacing means creating a temporary file in the folder and renaming it, so the
            // folder's permission decides. Windows also refuses to replace a read-only file, hence
            // the extra check on the target there.
            const QFileInfo folder(info.absolutePath());
            bool writable = folder.isWritable() && !info.isDir();
#ifdef Q_OS_WIN
            writable = writable && info.isWritable();
#endif
            if (!writable)
                return Failure(saveAsNoAccessMessage());
            break;
        }
        case SaveAsTarget::Free:
            break;
    }
    // The engine keeps pages of the open file in memory: the file is closed while it is copied.
    db.disconnect();
    const Result<> copied = copyFileSafely(openPath, target);
    // Reconnecting is tried before either result is examined, so a failed copy does not skip it.
    const Result<> reconnected = db.DBConnect(openPath);
    if (!copied)
        return Failure(saveAsCopyFailedMessage() + u"\r\n\r\n"_s + copied.error());
    if (!reconnected)
        return Failure(u"Не удается открыть базу данных программы.\r\n\r\n"_s + openPath + u"\r\n\r\n"_s +
                       reconnected.error());
    return {};
}

}  // namespace vestrola::db

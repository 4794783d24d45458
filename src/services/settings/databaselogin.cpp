/*
 * Protects the database password for storage and decides which user and password a connection
 * gets. On Windows the password is encrypted through DPAPI and kept as Base64 text; elsewhere it
 * passes through unchanged, and writePasswordFile puts it in a file restricted to its owner.
 * cliDatabaseLogin and checkServerDatabaseEntry fill whatever the user left blank from
 * LocalSettings. storeDatabaseLogin goes the other way and puts a login into those settings.
 */
#include "services/settings/databaselogin.h"

#include "services/settings/localsettings.h"

#include "db/firebird/dbpath.h"
#include "db/firebird/fbapi.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <dpapi.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

using namespace Qt::StringLiterals;

namespace services {

QString storedPasswordFilePath(const QString& dataDir)
{
    // Joins without adding a separator, so `dataDir` has to end with one: "/data/" gives
    // "/data/DatabasePassword".
    return dataDir + u"DatabasePassword"_s;
}

#ifdef Q_OS_WIN

std::optional<QString> protectPassword(const QString& password)
{
    const QByteArray plain = password.toUtf8();
    // The cast is there because DATA_BLOB has no const pointer; the call only reads the input. The
    // blob points into `plain`, which therefore has to outlive the call.
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.constData()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Vestrola", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    // DPAPI allocates the output buffer and the caller has to release it, so the bytes are copied
    // before LocalFree.
    const QByteArray blob(reinterpret_cast<const char*>(out.pbData), qsizetype(out.cbData));
    LocalFree(out.pbData);
    // The encrypted bytes are binary; Base64 makes them plain ASCII that fits in a text setting.
    return QString::fromLatin1(blob.toBase64());
}

std::optional<QString> unprotectPassword(const QString& stored)
{
    QByteArray blob = QByteArray::fromBase64(stored.toLatin1());
    // Text that decodes to no bytes, such as an empty string, ends here without calling DPAPI.
    if (blob.isEmpty())
        return std::nullopt;
    DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE*>(blob.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    const QString password = QString::fromUtf8(reinterpret_cast<const char*>(out.pbData), qsizetype(out.cbData));
    // Wipes the clear password before the buffer returns to the heap. SecureZeroMemory is used
    // because a plain memset just before a free may be optimised away.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return password;
}

#else

std::optional<QString> protectPassword(const QString& password)
{
    return password;
}

std::optional<QString> unprotectPassword(const QString& stored)
{
    return stored;
}

#endif

Result<> writePasswordFile(const QString& path, const QString& password)
{
    // Removing a file that does not exist counts as success, so clearing the password can be
    // repeated.
    if (password.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            return Failure(u"Не удается удалить файл "_s + QDir::toNativeSeparators(path));
        return {};
    }
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return Failure(u"Пароль хранится в настройках в зашифрованном виде"_s);
#else
    // Made with mode 0600 from the start (never readable by others, not even for a moment), then renamed over the
    // old file.
    const QByteArray target = QFile::encodeName(path);
    // The temporary file sits beside the target, which keeps both on one file system, as rename()
    // needs to replace the old file in a single step.
    const QByteArray temp = target + ".tmp";
    ::unlink(temp.constData());
    // The mode applies only when open() creates the file. O_EXCL therefore refuses an existing
    // one, and a leftover from an interrupted run has to be unlinked first.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        const QByteArray bytes = password.toUtf8();
        // A short write counts as a failure. The data is flushed before the rename, so that a
        // crash cannot leave the final name pointing at unwritten content.
        ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
        // close() stands first in the expression so that the descriptor is released even when the
        // write failed.
        ok = (::close(fd) == 0) && ok;
        ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    }
    if (!ok) {
        // Kept before unlink(), which can overwrite errno.
        const int saved = errno;
        ::unlink(temp.constData());
        return Failure(u"Не удается записать файл "_s + path + u": "_s + QString::fromLocal8Bit(std::strerror(saved)));
    }
    return {};
#endif
}

std::optional<QString> readPasswordFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString password = QString::fromUtf8(file.readAll());
    // Drops line ends that a text editor may add: "abc\r\n" is read as "abc". Spaces stay, and a
    // file holding only line breaks counts as having no password.
    while (password.endsWith(u'\n') || password.endsWith(u'\r'))
        password.chop(1);
    return password.isEmpty() ? std::nullopt : std::optional<QString>(password);
}

DatabaseLogin cliDatabaseLogin(const LocalSettings& settings, const QString& userOption,
                               const std::optional<QString>& passwordVariable)
{
    DatabaseLogin login;
    // A user option made only of blanks counts as not given. The password is not trimmed, since
    // spaces can belong to it.
    login.user = userOption.trimmed().isEmpty() ? settings.databaseUser() : userOption.trimmed();
    login.password = passwordVariable && !passwordVariable->isEmpty() ? *passwordVariable : settings.databasePassword();
    return login;
}

QString serverDatabaseHint()
{
    return u"сервер[/порт]:путь к файлу на сервере,\nнапример fbserver/3050:/srv/vestrola/vestrola.fdb"_s;
}

Result<ServerDatabaseEntry> checkServerDatabaseEntry(const ServerDatabaseEntry& typed, const LocalSettings& settings)
{
    ServerDatabaseEntry entry;
    entry.path = typed.path.trimmed();
    if (entry.path.isEmpty())
        return Failure(u"Не указана база данных на сервере"_s);
    if (!vestrola::db::isRemoteDatabasePath(entry.path))
        return Failure(u"База данных на сервере указывается в виде "_s + serverDatabaseHint());
    entry.login.user = typed.login.user.trimmed().isEmpty() ? settings.databaseUser() : typed.login.user.trimmed();
    // Only a completely empty field falls back to the kept password; one holding just spaces is
    // taken as typed.
    entry.login.password = typed.login.password.isEmpty() ? settings.databasePassword() : typed.login.password;
    return entry;
}

Result<> storeDatabaseLogin(LocalSettings& settings, const DatabaseLogin& login)
{
    // The user is set before the password is compared, so a new user name is kept even when the
    // password is unchanged or storing it fails.
    settings.setDatabaseUser(login.user);
    if (login.password == settings.databasePassword())
        return {};
    // The server's usual password is the default: nothing needs keeping for it.
    const bool usual = login.password == vestrola::db::FbApi::defaultPassword();
    return settings.setDatabasePassword(usual ? QString() : login.password);
}

}  // namespace services

#include "db/firebird/fbserver.h"

#include "db/firebird/dbpath.h"
#include "db/firebird/fberror.h"

#include <ibase.h>

using namespace Qt::StringLiterals;

namespace vestrola::db {

namespace {

bool hasAny(const FbError& e, std::initializer_list<long> codes)
{
    for (long code : codes) {
        if (e.hasCode(code))
            return true;
    }
    return false;
}

QString withServerText(const QString& text, const FbError& e)
{
    return e.message().isEmpty() ? text : text + u"\r\n\r\n"_s + e.message();
}

}  // namespace

bool fbDatabaseNotFound(const FbError& e)
{
    // "I/O error during "open" operation for file ... / Error while trying to open file" with the system's "no
    // such file": ENOENT (embedded engine), file or path not found (Windows), or the same as text (a server sends
    // the system's error as its text). A path the server refuses, a file without access rights or one held
    // elsewhere fail otherwise.
    constexpr long unixNoEntry = 2;  // ENOENT
    constexpr long windowsFileNotFound = 2;
    constexpr long windowsPathNotFound = 3;
    if (!e.hasCode(isc_io_error) || !e.hasCode(isc_io_open_err))
        return false;
    if (e.unixError() == unixNoEntry || e.windowsError() == windowsFileNotFound ||
        e.windowsError() == windowsPathNotFound)
        return true;
    // A Windows server sends its own language: the Russian texts as well.
    static const QString texts[] = {u"No such file or directory"_s, u"The system cannot find the file specified"_s,
                                    u"The system cannot find the path specified"_s,
                                    u"Не удается найти указанный файл"_s, u"Системе не удается найти указанный путь"_s};
    for (const QString& text : texts) {
        if (e.systemErrorText().startsWith(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString fbServerErrorMessage(const QString& path, const QString& user, const FbError& e)
{
    const auto remote = parseRemoteDatabasePath(path);
    const QString server = remote ? databaseServerName(*remote) : path;
    if (e.hasCode(isc_login))
        return withServerText(
            u"Сервер Firebird %1 не принял имя пользователя \"%2\" или пароль.\r\n"
            u"Проверьте имя пользователя и пароль базы данных в настройках программы."_s.arg(server, user),
            e);
    if (hasAny(e, {isc_network_error, isc_net_connect_err, isc_net_lookup_err, isc_conn_lost, isc_net_read_err,
                   isc_lost_db_connection}))
        return withServerText(
            u"Нет связи с сервером Firebird %1.\r\n"
            u"Проверьте, что сервер запущен и доступен с этого компьютера, и адрес базы данных."_s.arg(server),
            e);
    if (fbDatabaseNotFound(e))
        return withServerText(
            u"На сервере Firebird %1 нет файла базы данных \"%2\"."_s.arg(server, remote ? remote->path : path), e);
    return withServerText(u"Ошибка сервера Firebird %1 (база данных \"%2\")."_s.arg(server, path), e);
}

bool fbLacksRights(const FbError& e)
{
    return hasAny(e, {isc_no_priv, isc_adm_task_denied});
}

QString ownerOnlyMessage(OwnerAction action, const QString& user, const FbError& e)
{
    QString what;
    switch (action) {
        case OwnerAction::Create:
            what = u"Создать базу данных"_s;
            break;
        case OwnerAction::Upgrade:
            what = u"Обновить структуру базы данных"_s;
            break;
        case OwnerAction::Backup:
            what = u"Сделать резервную копию базы данных или восстановить её"_s;
            break;
    }
    return withServerText(what + u" может только владелец базы данных или администратор сервера (SYSDBA). "_s +
                              u"У пользователя \"%1\" нет на это прав: выполните это действие под именем владельца "
                              u"базы данных."_s.arg(user),
                          e);
}

}  // namespace vestrola::db

// Messages for databases that a server holds, and for actions only the owner may do.
#include "db/firebird/fbserver.h"
#include "db/dbtestutil.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"

#include <QFile>

#include <cstdint>

#include <firebird/Interface.h>
#include <ibase.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::freshDbPath;

namespace {

// What the embedded engine answers when attaching to `path` (empty when the attach worked).
std::optional<FbError> attachError(const QString& path)
{
    // The connection is local to the call, so no test inherits an attachment from here.
    FbConnection c;
    try {
        c.attach(path, FbApi::defaultPassword());
    } catch (const FbError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace

// "Not found" is the engine's "no such file", nothing else: a file that is there but no database is not missing.
TEST(FbServerMessages, DatabaseNotFoundIsTheSystemsNoSuchFile)
{
    const QString missing = freshDbPath(u"absent"_s);
    const std::optional<FbError> absent = attachError(missing);
    // The optional is dereferenced right below, so an attach that unexpectedly worked has to end
    // the test here.
    ASSERT_TRUE(absent.has_value());
    EXPECT_TRUE(fbDatabaseNotFound(*absent)) << absent->message().toStdString();

    const QString garbage = freshDbPath(u"garbage"_s);
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists and can be opened, but its 16384 bytes of "x" hold no valid header page. The
    // failure therefore comes from the content, not from a missing file.
    f.write(QByteArray(16384, 'x'));
    // The bytes must be on disk before the engine looks at the file, otherwise it might see an
    // empty one.
    f.close();
    const std::optional<FbError> notADatabase = attachError(garbage);
    ASSERT_TRUE(notADatabase.has_value());
    EXPECT_FALSE(fbDatabaseNotFound(*notADatabase)) << notADatabase->message().toStdString();

    // The codes alone, without the system's "no such file", do not say it is missing.
    EXPECT_FALSE(fbDatabaseNotFound(FbError(u"I/O error"_s, {isc_io_error, isc_io_open_err})));
    // The copy with another text keeps what tells it.
    EXPECT_TRUE(fbDatabaseNotFound(absent->withMessage(u"другой текст"_s)));
}

// A server sends the system's "no such file" as text, in its own language.
TEST(FbServerMessages, ServersNoSuchFileTextSaysNotFound)
{
    // The codes built below are the same in each row, so the system text alone decides the answer.
    // A path that was not found counts like a file that was not found; denied access does not.
    const struct {
        const char* text;
        bool notFound;
    } cases[] = {
        {"No such file or directory", true},
        {"The system cannot find the file specified.", true},
        {"Не удается найти указанный файл.", true},
        {"Системе не удается найти указанный путь.", true},
        {"Permission denied", false},
        {"Отказано в доступе.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The engine hands out a status object that the caller must release; the owner does so at
        // the end of each pass, after the error has been taken from it.
        const FbOwned<Firebird::IStatus> status(FbApi::master()->getStatus());
        // A status vector is a run of tag and value pairs closed by isc_arg_end. The two strings
        // after isc_io_error fill the places in its message, the operation and the file name.
        // Texts travel as pointers cast to ISC_STATUS, which is wide enough for a pointer, and
        // they point to literals, so they stay valid throughout.
        const ISC_STATUS vector[] = {isc_arg_gds,         isc_io_error,
                                     isc_arg_string,      ISC_STATUS(reinterpret_cast<std::intptr_t>("open")),
                                     isc_arg_string,      ISC_STATUS(reinterpret_cast<std::intptr_t>("/srv/shop.fdb")),
                                     isc_arg_gds,         isc_io_open_err,
                                     isc_arg_interpreted, ISC_STATUS(reinterpret_cast<std::intptr_t>(c.text)),
                                     isc_arg_end};
        status->setErrors(vector);
        const FbError e = FbError::fromStatus(status.get());
        // The system's text must come through unaltered, Cyrillic included, since the answer on
        // the next line depends on it.
        EXPECT_EQ(e.systemErrorText(), QString::fromUtf8(c.text));
        EXPECT_EQ(fbDatabaseNotFound(e), c.notFound);
    }
}

TEST(FbServerMessages, ErrorsNameTheServerAndWhatToCheck)
{
    const struct {
        const char* path;
        QList<long> codes;
        const char* expectedStart;
    } cases[] = {
        {"db-host/3051:/srv/shop.fdb",
         {isc_login},
         "Сервер Firebird db-host/3051 не принял имя пользователя \"KASSIR\" или пароль."},
        {"db-host:/srv/shop.fdb", {isc_network_error, isc_net_connect_err}, "Нет связи с сервером Firebird db-host."},
        {"inet://10.1.1.1:3052/shop", {isc_net_lookup_err}, "Нет связи с сервером Firebird 10.1.1.1/3052."},
        {"db-host/3051:/srv/shop.fdb", {isc_conn_lost}, "Нет связи с сервером Firebird db-host/3051."},
        {"db-host/3051:/srv/shop.fdb",
         {isc_bad_db_format},
         "Ошибка сервера Firebird db-host/3051 (база данных \"db-host/3051:/srv/shop.fdb\")."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString text =
            fbServerErrorMessage(QString::fromUtf8(c.path), u"KASSIR"_s, FbError(u"server text"_s, c.codes));
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.expectedStart))) << text.toStdString();
        // Whatever the opening says, the server's own words follow after an empty line, so the
        // details are not lost.
        EXPECT_TRUE(text.endsWith(u"\r\n\r\nserver text"_s)) << text.toStdString();
    }
}

// Two steps are covered: recognising from the codes that rights are lacking, and wording the
// refusal for the action that was tried.
TEST(FbServerMessages, OwnerOnlyActionsSayWhoMayDoThem)
{
    EXPECT_TRUE(fbLacksRights(FbError(u"no permission"_s, {isc_no_priv})));
    // The telling code need not come first: here isc_no_priv stands behind the more general
    // isc_no_meta_update.
    EXPECT_TRUE(fbLacksRights(FbError(u"unsuccessful metadata update"_s, {isc_no_meta_update, isc_no_priv})));
    EXPECT_TRUE(fbLacksRights(FbError(u"denied"_s, {isc_adm_task_denied})));
    // A refused login is a matter of credentials and a deadlock one of timing, so neither may lead
    // to the advice to ask the owner.
    EXPECT_FALSE(fbLacksRights(FbError(u"login"_s, {isc_login})));
    EXPECT_FALSE(fbLacksRights(FbError(u"deadlock"_s, {isc_deadlock, isc_update_conflict})));

    // The first row runs on into the sentence that names the user, which checks that the passed
    // name gets into the message. The other rows check only the sentence that differs by action.
    const struct {
        OwnerAction action;
        const char* expectedStart;
    } cases[] = {
        {OwnerAction::Create,
         "Создать базу данных может только владелец базы данных или администратор сервера "
         "(SYSDBA). У пользователя \"KASSIR\" нет на это прав"},
        {OwnerAction::Upgrade,
         "Обновить структуру базы данных может только владелец базы данных или администратор "
         "сервера (SYSDBA)."},
        {OwnerAction::Backup,
         "Сделать резервную копию базы данных или восстановить её может только владелец базы "
         "данных или администратор сервера (SYSDBA)."},
    };
    for (const auto& c : cases) {
        const QString text = ownerOnlyMessage(c.action, u"KASSIR"_s, FbError(u"no permission"_s, {isc_no_priv}));
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.expectedStart))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(u"\r\n\r\nno permission"_s)) << text.toStdString();
    }
}

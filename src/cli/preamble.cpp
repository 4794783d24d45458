/*
 * Takes a database command from its command line to an open database. A command calls parse() or
 * parseNoArguments() first, because that fills the argument list which positiveId(), number() and
 * baseId() read, and then open() or openBase(), after which db() may be used. A step that fails
 * has already reported the reason through the Invocation and stored the exit code, so the caller
 * only has to stop and return exitCode().
 */
#include "cli/preamble.h"

#include "db/files/backupopen.h"
#include "db/files/datadir.h"
#include "db/firebird/dbpath.h"
#include "db/store/tdbhelper.h"
#include "services/settings/databaselogin.h"
#include "services/settings/localsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

std::unique_ptr<TDBHelper> openDatabase(Invocation& inv, int& exitCode)
{
    // A backup is restored by its own command, never opened in place.
    if (vestrola::db::isBackupFilePath(inv.dbPath())) {
        exitCode = inv.fail(u"Файл "_s + inv.dbPath() + u" является резервной копией базы данных. "_s +
                            u"Восстановите его командой: vestrola-cli db restore "_s + inv.dbPath());
        return nullptr;
    }
    services::LocalSettings local = services::LocalSettings::forUser();
    if (Result<> loaded = local.load(); !loaded) {
        exitCode = inv.fail(loaded.error());
        return nullptr;
    }
    const QString dataDir = local.dataDir();
    QString path = inv.dbPath();
    if (path.isEmpty())
        path = local.databasePath();
    // A local file is made absolute; a server's database is passed on as written.
    path = vestrola::db::normalizedDatabasePath(path);
    // An unset variable stays nullopt, while one set to an empty text is passed on as an empty
    // text, so cliDatabaseLogin() can tell the two apart.
    std::optional<QString> passwordVariable;
    if (qEnvironmentVariableIsSet(services::CliPasswordVariable))
        passwordVariable = qEnvironmentVariable(services::CliPasswordVariable);
    const services::DatabaseLogin login = services::cliDatabaseLogin(local, inv.dbUser(), passwordVariable);
    auto db = std::make_unique<TDBHelper>();
    // The login must be in the helper before the call below, which is given only the helper, the
    // path and the data folder.
    db->setUser(login.user);
    db->setPassword(login.password);
    const vestrola::db::OpenDatabaseResult r = vestrola::db::OpenDatabaseFile(*db, path, dataDir);
    if (!r.ok) {
        exitCode = inv.fail(forTerminal(r.errorText));
        return nullptr;
    }
    // Notices go to the error stream, so the output of a command, such as the JSON of printJson(),
    // stays parseable.
    if (!r.notice.isEmpty())
        inv.err() << forTerminal(r.notice) << Qt::endl;
    if (r.created)
        inv.err() << u"Создан новый файл базы данных: "_s << path << Qt::endl;
    if (r.converted)
        inv.err() << u"Файл базы данных преобразован в кодировку UTF8; прежний файл: "_s << path << u".old"_s
                  << Qt::endl;
    return db;
}

void printJson(Invocation& inv, const QJsonValue& value)
{
    // A QJsonDocument holds only an array or an object; any other value turns into an empty object
    // here.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    inv.out() << QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
    inv.out().flush();
}

QString forTerminal(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s);
}

// Defined here and not in the header, because the unique_ptr member can delete a TDBHelper only
// where that class is complete.
Preamble::~Preamble() = default;

bool Preamble::parse(const QString& description, qsizetype count, const QString& countError)
{
    // A value means that the run is already over and is its exit code; no value means go on.
    if (const auto done = m_inv.parse(description))
        return end(*done);
    m_args = m_inv.arguments();
    if (count >= 0 && m_args.size() != count)
        return end(m_inv.usageError(countError));
    return true;
}

bool Preamble::parseNoArguments(const QString& description)
{
    if (!parse(description))
        return false;
    if (!m_args.isEmpty())
        return end(m_inv.usageError(u"Лишние аргументы: "_s + m_args.join(u' ')));
    return true;
}

std::optional<int> Preamble::positiveId(qsizetype index, const QString& errorPrefix)
{
    // value() gives an empty text for a missing argument, which toInt() refuses, so a wrong index
    // ends in the usage error.
    const QString text = m_args.value(index);
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok || id <= 0) {
        end(m_inv.usageError(errorPrefix + text));
        return std::nullopt;
    }
    return id;
}

std::optional<int> Preamble::number(qsizetype index, const QString& error)
{
    bool ok = false;
    // Zero and negative numbers pass; a range is for the caller to check.
    const int v = m_args.value(index).trimmed().toInt(&ok);
    if (!ok) {
        end(m_inv.usageError(error));
        return std::nullopt;
    }
    return v;
}

std::optional<int> Preamble::baseId(qsizetype index)
{
    return positiveId(index, u"Неверный номер базы товаров: "_s);
}

bool Preamble::open()
{
    // m_exitCode is filled by reference, so a failure needs no end() here.
    m_db = openDatabase(m_inv, m_exitCode);
    return m_db != nullptr;
}

bool Preamble::openBase(int baseId)
{
    if (!open())
        return false;
    // Two levels are told apart: a failed result is a read error with its own text, a good result
    // without a value is a base that does not exist.
    const Result<std::optional<TProdBase>> base = m_db->GetProdBase(baseId);
    if (base && *base)
        return true;
    return end(m_inv.fail(base ? u"База товаров %1 не найдена"_s.arg(baseId) : base.error()));
}

}  // namespace cli

// vestrola-cli db info | save-as | restore, settings get | set | list: the database file and its settings store.
#include "cli/cli.h"
#include "cli/preamble.h"

#include "db/files/backupopen.h"
#include "db/files/datadir.h"
#include "db/files/dbfiles.h"
#include "db/firebird/dbpath.h"
#include "db/store/tdbhelper.h"
#include "db/store/tdbinifile.h"
#include "services/settings/dbsettings.h"
#include "services/settings/localsettings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// The database is opened only if parsing succeeded, because || stops at the first failure;
// pre.exitCode() then serves either case.
int runDbInfo(Invocation& inv)
{
    Preamble pre(inv);
    if (!pre.parseNoArguments(u"Сведения о файле базы данных."_s) || !pre.open())
        return pre.exitCode();
    TDBHelper& db = pre.db();
    // A failed charset query is not fatal, unlike the two reads below: the field is simply shown
    // empty.
    const QString charset = db.GetDefaultCharSetName().value_or(QString());
    const Result<int> version = db.schemaVersion();
    if (!version)
        return inv.fail(forTerminal(operationFailed(version.error())));
    const Result<TDBHelper::ContentCounts> counts = db.GetContentCounts();
    if (!counts)
        return inv.fail(forTerminal(operationFailed(counts.error())));
    // One table feeds both outputs, key for JSON and label for text, so a new count needs one more
    // row here and nothing in the loops.
    const struct {
        const char16_t* key;
        const char16_t* label;
        int value;
    } rows[] = {{u"bases", u"Баз товаров", counts->bases},
                {u"registers", u"Касс", counts->registers},
                {u"products", u"Товаров", counts->products},
                {u"shifts", u"Смен в журнале продаж", counts->shifts}};
    if (inv.json()) {
        QJsonObject o{{u"path"_s, db.databasePath()}, {u"schemaVersion"_s, *version}, {u"charset"_s, charset}};
        for (const auto& r : rows)
            o.insert(QString::fromUtf16(r.key), r.value);
        printJson(inv, o);
        return ExitOk;
    }
    inv.out() << u"Файл: "_s << db.databasePath() << u'\n' << u"Версия схемы: "_s << *version << u'\n'
              << u"Кодировка: "_s << charset << u'\n';
    for (const auto& r : rows)
        inv.out() << QString::fromUtf16(r.label) << u": "_s << r.value << u'\n';
    inv.out().flush();
    return ExitOk;
}

// Copies the database that is currently configured to open. An existing target is refused unless
// --replace is given, and the same flag is handed on to the copying call.
int runDbSaveAs(Invocation& inv)
{
    const QCommandLineOption replace{u"replace"_s, u"Заменить существующий файл."_s};
    inv.parser().addOption(replace);
    inv.parser().addPositionalArgument(u"PATH"_s, u"Имя копии файла базы данных."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Сохраняет копию открытого файла базы данных под другим именем."_s, 1,
                   u"Нужно имя файла копии."_s) ||
        !pre.open())
        return pre.exitCode();
    TDBHelper& db = pre.db();
    const QString target = QFileInfo(pre.args()[0]).absoluteFilePath();
    const bool replaceSet = inv.parser().isSet(replace);
    // Only the Exists answer is handled here, with the option name added to the question text. Any
    // other answer falls through to SaveDatabaseAs, whose own error is then reported.
    if (!replaceSet && vestrola::db::checkSaveAsTarget(db.databasePath(), target) == vestrola::db::SaveAsTarget::Exists)
        return inv.fail(forTerminal(vestrola::db::saveAsReplaceQuestion()) + u" (--replace)"_s);
    if (Result<> saved = vestrola::db::SaveDatabaseAs(db, target, replaceSet); !saved)
        return inv.fail(forTerminal(saved.error()));
    return ExitOk;
}

// Does not call pre.open(), since the database to open is the one being created. The local
// settings are therefore loaded here, for the password and the data directory. The steps run in a
// fixed order: restore into the target, then open the result.
int runDbRestore(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"BACKUP"_s, u"Файл резервной копии (*.fbk)."_s);
    inv.parser().addPositionalArgument(u"PATH"_s, u"Новый файл базы данных (по умолчанию: имя копии с .fdb)."_s,
                                       u"[PATH]"_s);
    Preamble pre(inv);
    if (!pre.parse(u"Восстанавливает резервную копию (gbak) в новый файл базы данных и открывает его "
                   u"(структура обновляется)."_s))
        return pre.exitCode();
    const QStringList& args = pre.args();
    // One or two arguments are valid, so the count is checked here and parse() is called without a
    // required number.
    if (args.isEmpty() || args.size() > 2)
        return inv.usageError(u"Нужны BACKUP и, если нужно, PATH."_s);
    services::LocalSettings local = services::LocalSettings::forUser();
    if (Result<> loaded = local.load(); !loaded)
        return inv.fail(loaded.error());
    const QString backup = QFileInfo(args[0]).absoluteFilePath();
    // The test needs the argument as typed. absoluteFilePath() would turn a form like
    // server:/data/shop.fdb into a path below the current directory, and it would no longer look
    // remote.
    if (args.size() > 1 && vestrola::db::isRemoteDatabasePath(args[1]))
        return inv.fail(u"Резервная копия восстанавливается только в файл на этом компьютере."_s);
    const QString target =
        args.size() > 1 ? QFileInfo(args[1]).absoluteFilePath() : vestrola::db::restoredDatabasePath(backup);
    // The same stored password serves the restore login here and the opening of the new file
    // below.
    const vestrola::db::ServiceLogin login{u"SYSDBA"_s, local.databasePassword()};
    // Progress goes to the error stream, which leaves standard output with just the final message;
    // endl flushes each line so it shows while the restore is running.
    const Result<> restored = vestrola::db::restoreBackupAsDatabase(
        backup, target, login, [&inv](const QString& line) { inv.err() << line << Qt::endl; });
    if (!restored)
        return inv.fail(forTerminal(restored.error()));
    // Opening is part of the command: if it fails, the command reports an error although the
    // restore itself has already succeeded.
    TDBHelper db;
    db.setPassword(local.databasePassword());
    const vestrola::db::OpenDatabaseResult r = vestrola::db::OpenDatabaseFile(db, target, local.dataDir());
    if (!r.ok)
        return inv.fail(forTerminal(r.errorText));
    inv.out() << u"База данных восстановлена: "_s << target << Qt::endl;
    return ExitOk;
}

// Shared body of get and set. The write flag decides the number of arguments (3 or 2), the help
// text and which branch runs after the open. The argument count enforced by parse() is what makes
// the indexing of args below valid.
int runSettings(Invocation& inv, bool write)
{
    inv.parser().addPositionalArgument(u"SECTION"_s, u"Раздел."_s);
    inv.parser().addPositionalArgument(u"KEY"_s, u"Параметр."_s);
    if (write)
        inv.parser().addPositionalArgument(u"VALUE"_s, u"Значение."_s);
    Preamble pre(inv);
    if (!pre.parse(write ? u"Записывает параметр в настройки базы данных (значение проверяется)."_s
                         : u"Выводит параметр из настроек базы данных."_s,
                   write ? 3 : 2, write ? u"Нужны SECTION, KEY и VALUE."_s : u"Нужны SECTION и KEY."_s))
        return pre.exitCode();
    const QStringList& args = pre.args();
    if (write) {
        // Only the verdict is used: the checked text is dropped at the end of the if, and
        // writeDbSetting() later receives the argument as typed.
        if (const Result<QString> text = services::dbSettingText(args[0], args[1], args[2]); !text)
            return inv.fail(text.error());  // refused before the database is opened
    }
    if (!pre.open())
        return pre.exitCode();
    TDBHelper& db = pre.db();
    if (write) {
        // An unknown name is a warning, not a refusal: the value is still written, and the notice
        // goes to the error stream.
        if (!services::findDbSettingKey(args[0], args[1]))
            inv.err() << u"Внимание: параметр "_s << args[1] << u" раздела "_s << args[0] << u" программе не известен"_s
                      << Qt::endl;
        if (Result<> written = services::writeDbSetting(db, args[0], args[1], args[2]); !written)
            return inv.fail(forTerminal(operationFailed(written.error())));
        return ExitOk;
    }
    // Three outcomes follow: the read failed, the setting is not stored, or there is a value. The
    // second is a failure too, so a script can tell it from a stored empty text, which passes the
    // test and prints an empty line.
    const Result<std::optional<QString>> read = services::readDbSetting(db, args[0], args[1]);
    if (!read)
        return inv.fail(forTerminal(operationFailed(read.error())));
    const std::optional<QString>& value = *read;
    if (!value)
        return inv.fail(u"Параметр "_s + args[1] + u" раздела "_s + args[0] + u" не задан"_s);
    if (inv.json())
        printJson(inv, QJsonObject{{u"section"_s, args[0]}, {u"key"_s, args[1]}, {u"value"_s, *value}});
    else
        inv.out() << *value << Qt::endl;
    return ExitOk;
}

// Every setting of the program as it applies: the stored value, or the default where none (or a wrong one) is
// stored.
int runSettingsList(Invocation& inv)
{
    Preamble pre(inv);
    if (!pre.parseNoArguments(u"Выводит все параметры настроек базы данных с действующими значениями."_s) ||
        !pre.open())
        return pre.exitCode();
    services::DbSettings settings;
    if (Result<> loaded = services::loadDbSettings(pre.db(), settings); !loaded)
        return inv.fail(forTerminal(operationFailed(loaded.error())));
    // Entries are produced from the filled settings structure and not from stored rows, which is
    // how defaults get into the list.
    const QList<TDBIniFile::Entry> entries = services::dbSettingsEntries(settings, services::allDbSettingsParts);
    if (inv.json()) {
        QJsonArray a;
        for (const TDBIniFile::Entry& e : entries)
            a.append(QJsonObject{{u"section"_s, e.section}, {u"key"_s, e.ident}, {u"value"_s, e.value}});
        // An array of section, key and value objects keeps the order of the entries, which one
        // object keyed by name would not.
        printJson(inv, a);
        return ExitOk;
    }
    for (const TDBIniFile::Entry& e : entries)
        inv.out() << e.section << u'/' << e.ident << u'=' << e.value << u'\n';
    inv.out().flush();
    return ExitOk;
}

}  // namespace

void addDbInfoCommands(QList<Command>& commands)
{
    commands.append({{u"db"_s, u"info"_s}, u"сведения о файле базы данных"_s, runDbInfo});
    commands.append({{u"db"_s, u"save-as"_s}, u"сохранить копию файла базы данных: PATH [--replace]"_s, runDbSaveAs});
    commands.append({{u"db"_s, u"restore"_s},
                     u"восстановить резервную копию (*.fbk) в новый файл базы данных: BACKUP [PATH]"_s,
                     runDbRestore});
}

void addSettingsCommands(QList<Command>& commands)
{
    // A command handler takes just the Invocation, so get and set each wrap runSettings() in a
    // lambda that fixes the write flag.
    commands.append({{u"settings"_s, u"get"_s}, u"параметр настроек базы данных: SECTION KEY"_s, [](Invocation& inv) {
                         return runSettings(inv, false);
                     }});
    commands.append({{u"settings"_s, u"list"_s}, u"все параметры настроек базы данных"_s, runSettingsList});
    commands.append({{u"settings"_s, u"set"_s},
                     u"записать параметр настроек базы данных: SECTION KEY VALUE"_s,
                     [](Invocation& inv) { return runSettings(inv, true); }});
}

}  // namespace cli

// vestrola-cli db info, settings get | set: the database file and its settings store.
#include "cli/cli.h"
#include "cli/preamble.h"

#include "db/tdbhelper.h"
#include "db/tdbinifile.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

int runDbInfo(Invocation& inv)
{
    Preamble pre(inv);
    if (!pre.parseNoArguments(u"Сведения о файле базы данных."_s) || !pre.open())
        return pre.exitCode();
    TDBHelper& db = pre.db();
    const QString charset = db.GetDefaultCharSetName();
    const std::optional<int> version = db.schemaVersion();
    const auto counts = version ? db.GetContentCounts() : std::nullopt;
    if (!counts)
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db.ErrorMessage()));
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

int runSettings(Invocation& inv, bool write)
{
    inv.parser().addPositionalArgument(u"SECTION"_s, u"Раздел."_s);
    inv.parser().addPositionalArgument(u"KEY"_s, u"Параметр."_s);
    if (write)
        inv.parser().addPositionalArgument(u"VALUE"_s, u"Значение."_s);
    Preamble pre(inv);
    if (!pre.parse(
            write ? u"Записывает параметр в настройки базы данных."_s : u"Выводит параметр из настроек базы данных."_s,
            write ? 3 : 2, write ? u"Нужны SECTION, KEY и VALUE."_s : u"Нужны SECTION и KEY."_s) ||
        !pre.open())
        return pre.exitCode();
    const QStringList& args = pre.args();
    TDBHelper* const db = &pre.db();
    QString error;
    auto ini = TDBIniFile::create(db->connection(), &error);
    if (!ini)
        return inv.fail(forTerminal(error));
    if (write) {
        if (!ini->WriteString(args[0], args[1], args[2]))
            return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(ini->ErrorMessage()));
        return ExitOk;
    }
    if (!ini->ValueExistsEx(args[0], args[1])) {
        if (!ini->ErrorMessage().isEmpty())
            return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(ini->ErrorMessage()));
        return inv.fail(u"Параметр "_s + args[1] + u" раздела "_s + args[0] + u" не задан"_s);
    }
    const QString value = ini->ReadString(args[0], args[1], {});
    if (inv.json())
        printJson(inv, QJsonObject{{u"section"_s, args[0]}, {u"key"_s, args[1]}, {u"value"_s, value}});
    else
        inv.out() << value << Qt::endl;
    return ExitOk;
}

}  // namespace

void addDbInfoCommands(QList<Command>& commands)
{
    commands.append({{u"db"_s, u"info"_s}, u"сведения о файле базы данных"_s, runDbInfo});
}

void addSettingsCommands(QList<Command>& commands)
{
    commands.append({{u"settings"_s, u"get"_s}, u"параметр настроек базы данных: SECTION KEY"_s, [](Invocation& inv) {
                         return runSettings(inv, false);
                     }});
    commands.append({{u"settings"_s, u"set"_s},
                     u"записать параметр настроек базы данных: SECTION KEY VALUE"_s,
                     [](Invocation& inv) { return runSettings(inv, true); }});
}

}  // namespace cli

// vestrola-cli products export-json | export-cfg | import-json | import-cfg: a product base in the goods-base JSON
// and in the register's cfg files.

#include "cli/cli.h"
#include "cli/kktsettings.h"
#include "cli/productjson.h"

#include "db/files/datadir.h"
#include "db/store/productcolumns.h"
#include "db/store/tdbhelper.h"
#include "kkt/files/basefiles.h"
#include "services/registers/registerwindow.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Chooses between the two helper calls and the two help texts in runExport and runImport;
// everything else in a run is the same for both kinds.
enum class FileKind { Json, Cfg };

// Without a valueName the option is a plain flag, tested only with isSet, such as --marked. With
// one it takes a value, such as --filter TEXT.
QCommandLineOption option(const QString& name, const QString& description, const QString& valueName = {})
{
    return QCommandLineOption(QStringList{name}, description, valueName);
}

// BASE_ID FILE after the parse; nullopt once the run ends.
std::optional<std::pair<int, QString>> baseAndFile(Preamble& pre, const QString& description)
{
    // The 2 is what makes args()[1] below valid: a run with another number of arguments has to end
    // here.
    if (!pre.parse(description, 2, u"Нужны номер базы товаров и имя файла."_s))
        return std::nullopt;
    const auto id = pre.baseId();
    if (!id)
        return std::nullopt;
    // A quoted empty argument still counts as one of the two, so the count check above lets it
    // through.
    if (pre.args()[1].isEmpty()) {
        // nullopt carries no exit code of its own; end() keeps it, and the callers return it
        // through pre.exitCode().
        pre.end(pre.usageError(u"Не указано имя файла."_s));
        return std::nullopt;
    }
    return std::pair{*id, pre.args()[1]};
}

// The helper over the opened database with the settings of the database (driver, unique barcodes, log).
std::optional<int> prepareHelper(Invocation& inv, TDBHelper& db, TBaseFileHelper& helper)
{
    // Filled by settingsWithDriver when it returns nothing, and then handed on as the result of
    // this function.
    int exitCode = ExitOk;
    const auto settings = settingsWithDriver(inv, db, exitCode);
    if (!settings)
        return exitCode;
    // The helper is given the address of db, so db has to outlive it. Both callers keep to this:
    // the database belongs to `pre`, which is declared before the helper and therefore destroyed
    // after it.
    services::configureBaseFileHelper(helper, &db, vestrola::db::dataDir(), *settings);
    return std::nullopt;
}

// Reached only after a successful run, which is why "ok" is a constant; failures leave through
// inv.fail before this call. The product count is read from the helper, so it must be the same
// object that did the export or import.
int finish(Invocation& inv, const TBaseFileHelper& helper, const QString& done, const QString& file)
{
    if (inv.json()) {
        const QJsonObject o{{u"ok"_s, true}, {u"products"_s, helper.ProductCount()}, {u"file"_s, file}};
        inv.out() << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << Qt::endl;
    } else {
        inv.out() << done << u" (товаров: "_s << helper.ProductCount() << u")"_s << Qt::endl;
    }
    return ExitOk;
}

int runExport(Invocation& inv, FileKind kind)
{
    const QCommandLineOption filter = option(u"filter"_s, u"Текст поиска (как в таблице товаров)."_s, u"text"_s);
    const QCommandLineOption marked = option(u"marked"_s, u"Только отмеченные товары."_s);
    const QCommandLineOption sort = option(u"sort"_s, u"Поле сортировки (PROD_...)."_s, u"field"_s);
    const QCommandLineOption desc = option(u"desc"_s, u"Сортировка по убыванию."_s);
    // Options and positional arguments have to be registered before the parse. The same option
    // objects serve afterwards as keys for value() and isSet().
    inv.parser().addOptions({filter, marked, sort, desc});
    inv.parser().addPositionalArgument(u"base"_s, u"Номер базы товаров."_s);
    inv.parser().addPositionalArgument(u"file"_s, u"Файл, в который записывается база."_s);
    const QString description =
        kind == FileKind::Json
            ? u"Экспорт базы товаров в JSON файл (первые 10000 товаров текущего вида таблицы)."_s
            : u"Экспорт базы товаров в CFG файл через драйвер ККТ (первые 10000 товаров текущего вида таблицы)."_s;
    Preamble pre(inv);
    const auto target = baseAndFile(pre, description);
    if (!target)
        return pre.exitCode();
    TBaseFileHelper::ProductView view;
    view.filterText = inv.parser().value(filter);
    view.onlyMarked = inv.parser().isSet(marked);
    // Assigned only when the option is given, so otherwise the default of ProductView stays in
    // force.
    if (inv.parser().isSet(sort))
        view.sortField = inv.parser().value(sort);
    view.sortDesc = inv.parser().isSet(desc);
    // Checked before the database is opened, so a mistyped field ends the run as a usage error
    // without touching the base. An empty field name passes and is handed to the helper as it is.
    if (!view.sortField.isEmpty() && !productColumnFromName(view.sortField))
        return inv.usageError(u"Неизвестное поле сортировки: "_s + view.sortField);

    if (!pre.open())
        return pre.exitCode();
    TBaseFileHelper helper;
    // The condition asks whether a code is present, not whether it differs from zero: even a
    // returned ExitOk would end the run here.
    if (const auto code = prepareHelper(inv, pre.db(), helper))
        return *code;
    const Result<> done = kind == FileKind::Json ? helper.ExportToJson(target->first, target->second, view)
                                                 : helper.ExportToCfg(target->first, target->second, view);
    if (!done)
        return inv.fail(forTerminal(done.error()));
    return finish(inv, helper, u"Экспорт успешно завершен"_s, target->second);
}

// Follows the order of runExport: register arguments, parse, open, prepare the helper, run,
// report. There is no view to fill, so nothing is checked between the parse and the opening.
int runImport(Invocation& inv, FileKind kind)
{
    inv.parser().addPositionalArgument(u"base"_s, u"Номер базы товаров."_s);
    inv.parser().addPositionalArgument(u"file"_s, u"Файл базы товаров."_s);
    const QString description =
        kind == FileKind::Json
            ? u"Импорт базы товаров из JSON файла: товары базы заменяются товарами файла."_s
            : u"Импорт базы товаров из CFG файла через драйвер ККТ: товары базы заменяются товарами файла."_s;
    Preamble pre(inv);
    const auto target = baseAndFile(pre, description);
    if (!target)
        return pre.exitCode();
    if (!pre.open())
        return pre.exitCode();
    TBaseFileHelper helper;
    if (const auto code = prepareHelper(inv, pre.db(), helper))
        return *code;
    // The base number and the file name come from baseAndFile, so at this point the number has
    // been parsed and the name is not empty.
    const Result<> done = kind == FileKind::Json ? helper.ImportFromJson(target->first, target->second)
                                                 : helper.ImportFromCfg(target->first, target->second);
    if (!done)
        return inv.fail(forTerminal(done.error()));
    return finish(inv, helper, u"Импорт успешно завершен"_s, target->second);
}

}  // namespace

// The command handler takes only an Invocation, so each lambda captures nothing and just fixes the
// FileKind for the shared function.
void addBaseFileCommands(QList<Command>& commands)
{
    commands.append({{u"products"_s, u"export-json"_s}, u"экспорт базы товаров в JSON файл"_s, [](Invocation& inv) {
                         return runExport(inv, FileKind::Json);
                     }});
    commands.append({{u"products"_s, u"export-cfg"_s},
                     u"экспорт базы товаров в CFG файл (через драйвер ККТ)"_s,
                     [](Invocation& inv) { return runExport(inv, FileKind::Cfg); }});
    commands.append({{u"products"_s, u"import-json"_s}, u"импорт базы товаров из JSON файла"_s, [](Invocation& inv) {
                         return runImport(inv, FileKind::Json);
                     }});
    commands.append({{u"products"_s, u"import-cfg"_s},
                     u"импорт базы товаров из CFG файла (через драйвер ККТ)"_s,
                     [](Invocation& inv) { return runImport(inv, FileKind::Cfg); }});
}

}  // namespace cli

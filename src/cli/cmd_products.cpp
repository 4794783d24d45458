// vestrola-cli products …: the product list, the checks before writing a base, group changes and deletion
// (through the group handling of the services), and the CSV files of a product base.

#include "cli/cli.h"
#include "cli/kktsettings.h"
#include "cli/productjson.h"
#include "services/settings/localsettings.h"

#include "db/csv/csvformat.h"
#include "db/store/tdbhelper.h"
#include "services/products/grouphandling.h"
#include "services/products/productlist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Without valueName the option is a flag. The function is local to this source through the
// anonymous namespace, as is its twin among the product editing commands.
QCommandLineOption option(const QString& name, const QString& description, const QString& valueName = {})
{
    return QCommandLineOption(QStringList{name}, description, valueName);
}

// ---- products list

int runList(Invocation& inv)
{
    const QCommandLineOption filter = option(u"filter"_s, u"Текст поиска (как в таблице товаров)."_s, u"text"_s);
    const QCommandLineOption marked = option(u"marked"_s, u"Только отмеченные товары."_s);
    const QCommandLineOption sort = option(u"sort"_s, u"Поле сортировки (PROD_...)."_s, u"field"_s);
    const QCommandLineOption desc = option(u"desc"_s, u"Сортировка по убыванию."_s);
    inv.parser().addOptions({filter, marked, sort, desc});
    inv.parser().addPositionalArgument(u"base"_s, u"Номер базы товаров."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Список товаров базы."_s, 1, u"Нужен номер базы товаров."_s))
        return pre.exitCode();
    const auto baseId = pre.baseId();
    // baseId() and openBase() both leave their exit code in pre, and openBase runs just when the
    // number is good, so one return covers both.
    if (!baseId || !pre.openBase(*baseId))
        return pre.exitCode();
    TDBHelper& db = pre.db();
    const QString sortField = inv.parser().isSet(sort) ? inv.parser().value(sort) : services::GridSort().field;
    // Without --sort the field of a default GridSort is used. An unknown column is refused here,
    // before it reaches the query; an empty name passes the check and is handed on as it is.
    if (!sortField.isEmpty() && !productColumnFromName(sortField))
        return inv.usageError(u"Неизвестное поле сортировки: "_s + sortField);
    const QString filterText = inv.parser().value(filter);
    const bool onlyMarked = inv.parser().isSet(marked);
    const bool descending = inv.parser().isSet(desc);
    const auto failed = [&](const Result<>& read) { return inv.fail(forTerminal(operationFailed(read.error()))); };

    if (inv.json()) {
        // Written a block at a time as the rows come: the list never sits in memory as text.
        constexpr qsizetype block = 1 << 20;
        QByteArray out;
        // The block is 1048576 bytes. The extra 4096 leave room for the product that crosses the
        // limit, because the size is tested after a whole product has been added; a longer one
        // just makes the array grow.
        out.reserve(block + 4096);
        out += '[';
        bool first = true;
        const Result<> read = services::forEachListedProduct(
            db, {*baseId, filterText, onlyMarked, sortField, descending}, [&](const TProduct& p) {
                // The comma goes before every product but the first, so no trailing comma can
                // appear: two products give [a,b] and an empty base gives [].
                if (!first)
                    out += ',';
                first = false;
                appendProductJson(out, p);
                if (out.size() >= block) {
                    inv.writeOut(out);
                    out.truncate(0);  // the block keeps its memory
                }
            });
        // The products collected so far are still written, but without the closing bracket, so a
        // reader can't take the part for a complete list; the failure also sets the exit code.
        if (!read) {
            inv.writeOut(out);
            return inv.fail(forTerminal(read.error()));
        }
        // Writes the last block, which is below the limit, together with the end of the array.
        inv.writeOut(out + "]\n");
        return ExitOk;
    }
    TProductCollection products;
    // Unlike the JSON branch, this one loads the whole list into memory before printing its first
    // row.
    if (Result<> read = db.GetProdList(*baseId, products, filterText, onlyMarked, sortField, descending); !read)
        return failed(read);
    // Columns are separated by tabs: code, bar code, name and price with two decimals. A marked
    // product has one more column with an asterisk, so rows differ in their number of columns.
    for (const TProduct& p : products) {
        inv.out() << p.Code << u'\t' << p.Barcode << u'\t' << p.Name << u'\t' << p.Price.toString(2)
                  << (p.Marked ? u"\t*"_s : QString()) << u'\n';
    }
    inv.out() << u"Товаров: "_s << products.Count() << Qt::endl;
    return ExitOk;
}

// ---- products check

int runCheck(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"base"_s, u"Номер базы товаров."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Проверки базы перед загрузкой в ККТ: диапазон кодов, уникальность кодов и штрих-кодов."_s, 1,
                   u"Нужен номер базы товаров."_s))
        return pre.exitCode();
    const auto baseId = pre.baseId();
    if (!baseId || !pre.openBase(*baseId))
        return pre.exitCode();
    TDBHelper& db = pre.db();

    int exitCode = ExitOk;
    const auto settings = loadSettings(inv, db, exitCode);
    if (!settings)
        return exitCode;
    // Whether repeated bar codes count as an error depends on the database settings, which is why
    // they are loaded first.
    const Result<TProdBaseWriteCheck> checked = db.CheckProdBaseForWrite(*baseId, settings->prodBase.uniqueBarCode);
    if (!checked)
        return inv.fail(forTerminal(operationFailed(checked.error())));
    const TProdBaseWriteCheck& check = *checked;
    // An empty message means that the check passed. Both output forms and the exit code are
    // derived from this one string, so they can't disagree.
    const QString failure = check.message();
    if (inv.json()) {
        // The message and the product id are added just for a base that did not pass; a good one
        // gives {"ok":true}.
        QJsonObject o{{u"ok"_s, failure.isEmpty()}};
        if (!failure.isEmpty()) {
            o.insert(u"message"_s, failure);
            o.insert(u"productId"_s, check.productID);
        }
        inv.out() << QJsonDocument(o).toJson(QJsonDocument::Compact) << Qt::endl;
        return failure.isEmpty() ? ExitOk : ExitFailed;
    }
    if (!failure.isEmpty())
        return inv.fail(forTerminal(failure));
    inv.out() << u"Проверка пройдена"_s << Qt::endl;
    return ExitOk;
}

// ---- products set-field / delete

// The scope of a group operation from --marked, --id and --ids (none: all products of the base).
struct Target {
    // The default covers the whole base, so a Target must not be used as a fallback after an
    // error. That is why targetOptions returns nothing in that case and its callers stop.
    services::GroupScope scope = services::GroupScope::All;
    QList<int> ids;
};

// Returns the scope for set-field and delete, or nothing after a usage error whose code is then in
// exitCode. The ids are filled just for the Selected scope.
std::optional<Target> targetOptions(Invocation& inv, const QCommandLineOption& marked, const QCommandLineOption& id,
                                    const QCommandLineOption& ids, int& exitCode)
{
    QCommandLineParser& p = inv.parser();
    // At most one of the three may be given. None at all is a valid request and means every
    // product of the base.
    if (int(p.isSet(marked)) + int(p.isSet(id)) + int(p.isSet(ids)) > 1) {
        exitCode = inv.usageError(u"Укажите либо --marked, либо --id, либо --ids."_s);
        return std::nullopt;
    }
    Target t;
    if (p.isSet(marked))
        t.scope = services::GroupScope::Marked;
    if (p.isSet(id) || p.isSet(ids)) {
        t.scope = services::GroupScope::Selected;
        const QString text = p.isSet(id) ? p.value(id) : p.value(ids);
        // The value of --id is not split, so "--id 5,6" is refused as a bad number, while "--ids
        // 5,6" gives two products. Spaces around each number are dropped in both forms.
        const QStringList parts = p.isSet(id) ? QStringList{text} : text.split(u',');
        for (const QString& part : parts) {
            bool ok = false;
            const int value = part.trimmed().toInt(&ok);
            // An identity of 0 or below never stands for "the whole base".
            if (!ok || value <= 0) {
                exitCode = inv.usageError(u"Неверный идентификатор товара: "_s + part);
                return std::nullopt;
            }
            // Repeated numbers are kept, so the size of the list is the number of ids typed and
            // not of distinct products.
            t.ids.append(value);
        }
    }
    return t;
}

int runSetField(Invocation& inv)
{
    const QCommandLineOption marked = option(u"marked"_s, u"Только отмеченные товары."_s);
    const QCommandLineOption id = option(u"id"_s, u"Только товар с этим идентификатором."_s, u"id"_s);
    const QCommandLineOption ids = option(u"ids"_s, u"Только товары с этими идентификаторами."_s, u"id,id,..."_s);
    inv.parser().addOptions({marked, id, ids});
    inv.parser().addPositionalArgument(u"base"_s, u"Номер базы товаров."_s);
    inv.parser().addPositionalArgument(u"field"_s, u"Поле товара (PROD_...)."_s);
    inv.parser().addPositionalArgument(u"value"_s, u"Новое значение."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Групповая обработка: установить значение одного параметра для товаров базы (всех, отмеченных "
                   u"или перечисленных)."_s,
                   3, u"Нужны номер базы, поле и значение."_s))
        return pre.exitCode();
    // Parsing has demanded three arguments, so args[1] and args[2] exist. The base number,
    // args[0], is read and checked through pre.baseId().
    const QStringList& args = pre.args();
    const auto baseId = pre.baseId();
    if (!baseId)
        return pre.exitCode();
    int exitCode = ExitOk;
    // The target is settled before the base is opened, so a bad id ends the command while nothing
    // has been touched.
    const auto target = targetOptions(inv, marked, id, ids, exitCode);
    if (!target)
        return exitCode;
    if (!pre.openBase(*baseId))
        return pre.exitCode();
    TDBHelper& db = pre.db();
    services::GroupFieldChange change;
    change.baseId = *baseId;
    // A version that can't be read becomes an empty string, and the change goes on with it.
    change.baseVer = db.GetProdBaseVer(*baseId).value_or(QString());
    change.field = args[1];
    change.value = args[2];
    change.scope = target->scope;
    change.ids = target->ids;
    // The settings are read from the open database. The uniqueness flag from them goes into the
    // change, so setting a bar code follows the same setting as adding a product.
    const std::optional<services::DbSettings> settings = loadSettings(inv, db, exitCode);
    if (!settings)
        return exitCode;
    change.uniqueBarCode = settings->prodBase.uniqueBarCode;
    const Result<int> applied = services::applyGroupFieldChange(db, change);
    if (!applied)
        return inv.fail(forTerminal(applied.error()));
    const int changed = *applied;
    // The number of changed products appears just in the JSON answer; the text form says that the
    // work is done.
    if (!inv.json())
        inv.out() << u"Готово"_s << Qt::endl;
    else
        inv.out() << QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"changed"_s, changed}}).toJson(QJsonDocument::Compact)
                  << Qt::endl;
    return ExitOk;
}

int runDelete(Invocation& inv)
{
    const QCommandLineOption marked = option(u"marked"_s, u"Только отмеченные товары."_s);
    const QCommandLineOption id = option(u"id"_s, u"Только товар с этим идентификатором."_s, u"id"_s);
    const QCommandLineOption ids = option(u"ids"_s, u"Только товары с этими идентификаторами."_s, u"id,id,..."_s);
    inv.parser().addOptions({marked, id, ids});
    inv.parser().addPositionalArgument(u"base"_s, u"Номер базы товаров."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Удалить товары базы (все, отмеченные или перечисленные)."_s, 1, u"Нужен номер базы товаров."_s))
        return pre.exitCode();
    const auto baseId = pre.baseId();
    if (!baseId)
        return pre.exitCode();
    int exitCode = ExitOk;
    // Must be tested before anything is deleted: an empty target is an error and not a request for
    // the whole base, whereas a valid target without options does mean the whole base.
    const auto target = targetOptions(inv, marked, id, ids, exitCode);
    if (!target)
        return exitCode;
    if (!pre.openBase(*baseId))
        return pre.exitCode();
    TDBHelper& db = pre.db();
    const Result<int> removed = services::applyGroupDelete(db, *baseId, target->scope, target->ids);
    if (!removed)
        return inv.fail(forTerminal(removed.error()));
    const int deleted = *removed;
    // One named product that was not there is reported as a failure, whether it came from --id or
    // from --ids with a single number. With several ids, or with the other scopes, a result of 0
    // is a normal answer.
    if (target->scope == services::GroupScope::Selected && target->ids.size() == 1 && deleted == 0)
        return inv.fail(u"Товар %1 не найден в базе %2"_s.arg(target->ids[0]).arg(*baseId));
    if (inv.json())
        inv.out() << QJsonDocument(QJsonObject{{u"deleted"_s, deleted}}).toJson(QJsonDocument::Compact) << Qt::endl;
    else
        inv.out() << u"Удалено товаров: "_s << deleted << Qt::endl;
    return ExitOk;
}

// ---- CSV

// Options shared by the import and the export; the defaults come from the database settings store.
struct CsvOptions {
    // The members are built by the option() helper when a CsvOptions is created. Use one in two
    // steps: add() before the command line is parsed, apply() after it, when the stored settings
    // are loaded.
    QCommandLineOption fields =
        option(u"fields"_s, u"Список полей через запятую (PROD_..., NOT_USED)."_s, u"F1,F2,..."_s);
    QCommandLineOption separator = option(u"separator"_s, u"Разделитель между полями."_s, u"text"_s);
    QCommandLineOption quoted = option(u"quoted"_s, u"Значения в кавычках."_s);
    QCommandLineOption unquoted = option(u"unquoted"_s, u"Значения без кавычек."_s);
    QCommandLineOption codePage = option(u"codepage"_s, u"Кодировка: 0 Windows-1251, 1 CP866, 2 UTF-8."_s, u"0|1|2"_s);

    void add(QCommandLineParser& parser) const { parser.addOptions({fields, separator, quoted, unquoted, codePage}); }

    // Applies the options given over the stored settings of either direction; false after a usage error.
    template <typename Settings>
    bool apply(Invocation& inv, Settings& s, int& exitCode) const
    {
        // Works for the import and the export settings alike, as both have fields, separator,
        // commaValues and codePage. After a false result s may already hold some of the options,
        // so callers must drop it and return exitCode.
        QCommandLineParser& p = inv.parser();
        if (p.isSet(fields)) {
            // The option replaces the stored list as a whole and does not add to it.
            s.fields.clear();
            for (const QString& f : p.value(fields).split(u',')) {
                const QString key = f.trimmed();
                // Each name must be the marker of an unused column or one of the default fields;
                // spaces around it are dropped. The typed order is kept and repeats are accepted,
                // so the marker can stand at several positions.
                if (key != QStringView(csv::notUsedKey) && !csv::defaultFieldList().contains(key)) {
                    exitCode = inv.usageError(u"Неизвестное поле: "_s + key);
                    return false;
                }
                s.fields.append(key);
            }
        }
        // The text is taken without trimming, so a space or a tab can serve as the separator.
        if (p.isSet(separator))
            s.separator = p.value(separator);
        // The two flags contradict each other and are refused together. With neither, the stored
        // setting stays in force, which is why there are two flags and not one.
        if (p.isSet(quoted) && p.isSet(unquoted)) {
            exitCode = inv.usageError(u"Укажите либо --quoted, либо --unquoted."_s);
            return false;
        }
        if (p.isSet(quoted))
            s.commaValues = true;
        if (p.isSet(unquoted))
            s.commaValues = false;
        if (p.isSet(codePage)) {
            const QString v = p.value(codePage);
            // The text itself is compared, so "01" and " 1" are refused, and the toInt below can't
            // fail.
            if (v != u"0" && v != u"1" && v != u"2") {
                exitCode = inv.usageError(u"Кодировка должна быть 0, 1 или 2."_s);
                return false;
            }
            s.codePage = v.toInt();
        }
        return true;
    }
};

int runImport(Invocation& inv)
{
    const CsvOptions csvOptions;
    const QCommandLineOption clear = option(u"clear"_s, u"Очистить базу перед импортом."_s);
    const QCommandLineOption keepBad =
        option(u"keep-bad"_s, u"Сохранять записи с некорректными значениями (со значениями по умолчанию)."_s);
    const QCommandLineOption noUniqueBarcode =
        option(u"no-unique-barcode"_s, u"Не проверять уникальность штрих-кодов."_s);
    const QCommandLineOption firstLine = option(u"first-line"_s, u"Номер начальной строки (с 1)."_s, u"N"_s);
    csvOptions.add(inv.parser());
    inv.parser().addOptions({clear, keepBad, noUniqueBarcode, firstLine});
    inv.parser().addPositionalArgument(u"base"_s, u"Номер базы товаров."_s);
    inv.parser().addPositionalArgument(u"file"_s, u"Файл CSV."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Импорт товаров из файла CSV в базу."_s, 2, u"Нужны номер базы товаров и файл."_s))
        return pre.exitCode();
    const QStringList& args = pre.args();
    const auto baseId = pre.baseId();
    if (!baseId || !pre.openBase(*baseId))
        return pre.exitCode();
    TDBHelper& db = pre.db();
    int exitCode = ExitOk;
    const auto settings = loadSettings(inv, db, exitCode);
    if (!settings)
        return exitCode;
    // A copy of the stored settings. The options change this copy for the present run, and nothing
    // here writes it back.
    services::CsvImportSettings s = settings->csvImport;
    bool uniqueBarcode = settings->prodBase.uniqueBarCode;
    if (!csvOptions.apply(inv, s, exitCode))
        return exitCode;
    // The flag has the opposite sense of the setting: keeping bad records means not skipping them.
    // Without it the stored value decides.
    if (inv.parser().isSet(keepBad))
        s.skipRecords = false;
    // The flag can just switch the check off; when the stored setting has already done so, it
    // changes nothing.
    if (inv.parser().isSet(noUniqueBarcode))
        uniqueBarcode = false;
    if (inv.parser().isSet(firstLine)) {
        bool ok = false;
        s.beginStr = inv.parser().value(firstLine).toInt(&ok);
        // Line numbers start at 1, so 0 is refused along with text that is not a number.
        if (!ok || s.beginStr < 1)
            return inv.usageError(u"Номер начальной строки должен быть не меньше 1."_s);
    }

    QStringList errors;
    // Problems are reported in two ways: errors collects texts during the import, while the Result
    // tells whether the import as a whole succeeded. Clearing the base is left to this same call,
    // so nothing is removed by the checks above.
    const Result<int> imported =
        db.ImportFromCSV(*baseId, args[1], s.fields, s.separator, s.commaValues, s.codePage, s.skipRecords,
                         inv.parser().isSet(clear), uniqueBarcode, s.beginStr, errors);
    // Judged by the Result alone. An import that stored its products but collected error texts
    // still counts as successful and returns ExitOk.
    const bool ok = bool(imported);
    const int stored = imported.value_or(0);
    // One object serves success and failure alike, with the stored count at 0 after a failure and
    // the collected errors in both cases. The reason for a failure is added as message.
    if (inv.json()) {
        QJsonObject o{{u"ok"_s, ok}, {u"stored"_s, stored}, {u"errors"_s, QJsonArray::fromStringList(errors)}};
        if (!ok)
            o.insert(u"message"_s, imported.error());
        inv.out() << QJsonDocument(o).toJson(QJsonDocument::Compact) << Qt::endl;
        return ok ? ExitOk : ExitFailed;
    }
    // Printed before the result is tested, so the user sees the collected errors even when the
    // import as a whole has failed.
    for (const QString& e : errors)
        inv.out() << e << u'\n';
    if (!ok)
        return inv.fail(forTerminal(operationFailed(imported.error())));
    // The line is left open, because the number of errors is added to it when there are any.
    inv.out() << u"Сохранено товаров: "_s << stored;
    if (!errors.isEmpty())
        inv.out() << u", ошибок: "_s << errors.size();
    inv.out() << Qt::endl;
    return ExitOk;
}

int runExport(Invocation& inv)
{
    const CsvOptions csvOptions;
    const QCommandLineOption filter = option(u"filter"_s, u"Текст поиска (как в таблице товаров)."_s, u"text"_s);
    const QCommandLineOption marked = option(u"marked"_s, u"Только отмеченные товары."_s);
    const QCommandLineOption sort = option(u"sort"_s, u"Поле сортировки (PROD_...)."_s, u"field"_s);
    const QCommandLineOption desc = option(u"desc"_s, u"Сортировка по убыванию."_s);
    csvOptions.add(inv.parser());
    inv.parser().addOptions({filter, marked, sort, desc});
    inv.parser().addPositionalArgument(u"base"_s, u"Номер базы товаров."_s);
    inv.parser().addPositionalArgument(u"file"_s, u"Файл CSV."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Экспорт товаров базы в файл CSV."_s, 2, u"Нужны номер базы товаров и файл."_s))
        return pre.exitCode();
    const QStringList& args = pre.args();
    const auto baseId = pre.baseId();
    if (!baseId || !pre.openBase(*baseId))
        return pre.exitCode();
    TDBHelper& db = pre.db();
    int exitCode = ExitOk;
    const auto settings = loadSettings(inv, db, exitCode);
    if (!settings)
        return exitCode;
    // A copy again, changed for this run alone. The extraLines member has no option here and comes
    // from the stored settings.
    services::CsvExportSettings s = settings->csvExport;
    if (!csvOptions.apply(inv, s, exitCode))
        return exitCode;
    // The same default and the same check as in products list, so an unknown column is refused
    // before the export is started.
    const QString sortField = inv.parser().isSet(sort) ? inv.parser().value(sort) : services::GridSort().field;
    if (!sortField.isEmpty() && !productColumnFromName(sortField))
        return inv.usageError(u"Неизвестное поле сортировки: "_s + sortField);
    // An option that was not given yields an empty string or false, so without --filter, --marked
    // and --desc the call gets an empty search text, all products and ascending order.
    const Result<int> exported =
        db.ExportToCSV(*baseId, args[1], inv.parser().value(filter), inv.parser().isSet(marked), s.fields, s.separator,
                       s.commaValues, s.codePage, s.extraLines, sortField, inv.parser().isSet(desc));
    if (!exported)
        return inv.fail(forTerminal(operationFailed(exported.error())));
    const int count = *exported;
    if (inv.json())
        inv.out() << QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"exported"_s, count}}).toJson(QJsonDocument::Compact)
                  << Qt::endl;
    else
        inv.out() << u"Выгружено товаров: "_s << count << Qt::endl;
    return ExitOk;
}

}  // namespace

void addProductsCommands(QList<Command>& commands)
{
    // The entries go into the table in this order, and each handler comes with the words that
    // select it.
    commands.append({{u"products"_s, u"list"_s}, u"список товаров базы (фильтр, отметки, сортировка)"_s, runList});
    commands.append({{u"products"_s, u"check"_s}, u"проверки базы перед загрузкой в ККТ"_s, runCheck});
    commands.append({{u"products"_s, u"set-field"_s}, u"установить значение поля для товаров базы"_s, runSetField});
    commands.append({{u"products"_s, u"delete"_s}, u"удалить товары базы"_s, runDelete});
    // The editing commands are defined in another source but belong to the same group; calling
    // their registration here places them between delete and the CSV commands.
    addProductEditCommands(commands);
    commands.append({{u"products"_s, u"import-csv"_s}, u"импорт товаров из файла CSV"_s, runImport});
    commands.append({{u"products"_s, u"export-csv"_s}, u"экспорт товаров в файл CSV"_s, runExport});
}

}  // namespace cli

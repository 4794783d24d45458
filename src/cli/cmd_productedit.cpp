// vestrola-cli products get / add / update / mark / test-base: one product as JSON out and in (through the rules
// of saving a product row), the marks of a base and the generated test base.

#include "cli/cli.h"
#include "cli/kktsettings.h"
#include "cli/productjson.h"

#include "db/store/productgroups.h"
#include "db/store/tdbhelper.h"
#include "services/products/productedit.h"
#include "services/products/productrules.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// An empty valueName makes a plain flag such as --all; with a name the option expects a value
// after it, as --file does.
QCommandLineOption option(const QString& name, const QString& description, const QString& valueName = {})
{
    return QCommandLineOption(QStringList{name}, description, valueName);
}

// Version of a base that the preamble has found.
QString baseVersion(TDBHelper& db, int baseId)
{
    // A failed read is turned into an empty version instead of an error, so the caller goes on
    // with an empty string.
    return db.GetProdBaseVer(baseId).value_or(QString());
}

// The JSON object of one product from the file of option `file`, else from the standard input.
Result<QJsonObject> readProductObject(Invocation& inv, const QCommandLineOption& file)
{
    // The input is read to its end before parsing, so on the standard input the command waits
    // until the writer closes it. Both sources then pass through the same check.
    QByteArray text;
    if (inv.parser().isSet(file)) {
        QFile f(inv.parser().value(file));
        if (!f.open(QIODevice::ReadOnly))
            return Failure(u"Не удается прочитать файл "_s + f.fileName() + u": "_s + f.errorString());
        text = f.readAll();
    } else {
        QFile in;
        // QFile here wraps the C stream that is already open, so it has no file name to put in the
        // message.
        if (!in.open(stdin, QIODevice::ReadOnly))
            return Failure(u"Не удается прочитать стандартный ввод"_s);
        text = in.readAll();
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    // Two cases share this refusal. Broken or empty text gives a parse error, whose description is
    // added; a valid document that is an array, such as [1,2], has no parse error and gets the
    // plain message.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return Failure(u"Нужен объект JSON одного товара"_s +
                       (parseError.error != QJsonParseError::NoError ? u": "_s + parseError.errorString() : QString()));
    return doc.object();
}

// Refused values, nothing stored: one line "Field: message" each on stderr, or with --json the answer
// {"ok":false,"refusals":[{"field":…,"message":…}]} on stdout; exit code 1.
int refused(Invocation& inv, const QList<services::ProductRefusal>& refusals)
{
    // The JSON answer keeps each message unchanged and returns ExitFailed itself, since the output
    // is already complete. The text form leaves the exit code to inv.fail.
    if (inv.json()) {
        QJsonArray list;
        for (const services::ProductRefusal& r : refusals)
            list.append(QJsonObject{{u"field"_s, productFieldName(r.field)}, {u"message"_s, r.message}});
        inv.out() << QJsonDocument(QJsonObject{{u"ok"_s, false}, {u"refusals"_s, list}}).toJson(QJsonDocument::Compact)
                  << Qt::endl;
        return ExitFailed;
    }
    // forTerminal is applied to each message before joining, so the line breaks between the
    // refusals are added after it and are not subject to its changes.
    QStringList lines;
    for (const services::ProductRefusal& r : refusals)
        lines.append(productFieldName(r.field) + u": "_s + forTerminal(r.message));
    return inv.fail(lines.join(u'\n'));
}

// ---- products get

int runGet(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"id"_s, u"Идентификатор товара (PROD_ID)."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Один товар в виде JSON."_s, 1, u"Нужен идентификатор товара."_s))
        return pre.exitCode();
    // An empty id means that positiveId has refused the argument; the code is then in pre, just as
    // after a failed open, so one return serves both. The short circuit keeps the database closed
    // when the id is bad.
    const auto id = pre.positiveId(0, u"Неверный идентификатор товара: "_s);
    if (!id || !pre.open())
        return pre.exitCode();
    TDBHelper& db = pre.db();
    // A read error and an unknown id are different outcomes: the first is in the Result, the
    // second is an empty optional inside a successful Result.
    const Result<std::optional<TProduct>> found = db.GetProductByID(*id);
    if (!found)
        return inv.fail(forTerminal(operationFailed(found.error())));
    const std::optional<TProduct>& product = *found;
    if (!product)
        return inv.fail(u"Товар %1 не найден"_s.arg(*id));
    inv.out() << productToJson(*product) << Qt::endl;
    return ExitOk;
}

// ---- products add

int runAdd(Invocation& inv)
{
    // Input is checked from the cheapest step to the dearest: options, JSON, then the base and its
    // settings. Nothing is stored until addProduct has accepted the row.
    const QCommandLineOption base = option(u"base"_s, u"Номер базы товаров."_s, u"B"_s);
    const QCommandLineOption file = option(u"file"_s, u"Файл с JSON товара (без него: стандартный ввод)."_s, u"F"_s);
    inv.parser().addOptions({base, file});
    Preamble pre(inv);
    if (!pre.parseNoArguments(u"Добавить товар из JSON (поля как у products get) с проверками таблицы товаров; код 0 "
                              u"или без кода: свободный код базы."_s))
        return pre.exitCode();
    if (!inv.parser().isSet(base))
        return inv.usageError(u"Нужен номер базы товаров (--base)."_s);
    bool numeric = false;
    const int baseId = inv.parser().value(base).toInt(&numeric);
    if (!numeric || baseId <= 0)
        return inv.usageError(u"Неверный номер базы товаров: "_s + inv.parser().value(base));

    // Read before the base is opened, so that waiting for the standard input does not hold a
    // database connection, and broken JSON is reported without one.
    const Result<QJsonObject> object = readProductObject(inv, file);
    if (!object)
        return inv.fail(object.error());
    QString message;
    std::optional<TProduct> product = productFromJson(*object, message);
    if (!product)
        return inv.fail(forTerminal(message));
    // The base given by --base replaces whatever base the JSON names, so the output of products
    // get for one base can be fed to another.
    product->BaseID = baseId;

    if (!pre.openBase(baseId))
        return pre.exitCode();
    TDBHelper& db = pre.db();
    int exitCode = ExitOk;
    // The settings live in the database, so this has to follow openBase. An empty result leaves
    // the code to return in exitCode.
    const std::optional<services::DbSettings> settings = loadSettings(inv, db, exitCode);
    if (!settings)
        return exitCode;
    services::RowSave save;
    // The braces fill the context of the save: the version of the base, a default for the second
    // member, and whether bar codes must be unique according to the database settings.
    const bool ok =
        services::addProduct(db, *product, {baseVersion(db, baseId), {}, settings->prodBase.uniqueBarCode}, save);
    // What is printed is the product from the save and not the one parsed from the input, so
    // values settled while saving are visible to the caller.
    if (ok) {
        inv.out() << productToJson(save.product) << Qt::endl;
        return ExitOk;
    }
    // An unsuccessful save has one of two explanations. A failure text is reported first; without
    // it the refusals of single fields are shown.
    if (!save.failure.isEmpty())
        return inv.fail(forTerminal(save.failure));
    return refused(inv, save.refusals);
}

// ---- products update

int runUpdate(Invocation& inv)
{
    const QCommandLineOption file =
        option(u"file"_s, u"Файл с JSON изменяемых полей (без него: стандартный ввод)."_s, u"F"_s);
    inv.parser().addOption(file);
    inv.parser().addPositionalArgument(u"id"_s, u"Идентификатор товара (PROD_ID)."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Изменить товар: JSON с изменяемыми полями (имена и значения как у products get), остальные "
                   u"поля остаются. Проверки как в карточке товара; при отказе ничего не сохраняется. Запись идет "
                   u"поверх товара, как он был прочитан: изменение другого оператора не затирается."_s,
                   1, u"Нужен идентификатор товара."_s))
        return pre.exitCode();
    const auto id = pre.positiveId(0, u"Неверный идентификатор товара: "_s);
    if (!id)
        return pre.exitCode();
    // The JSON is read and converted to field values before the database is opened, so a malformed
    // input ends the command without a connection.
    const Result<QJsonObject> object = readProductObject(inv, file);
    if (!object)
        return inv.fail(object.error());
    // The result is a list of the fields to change and not a whole product; this is what leaves
    // fields absent from the JSON out of the update.
    const Result<QList<services::ProductFieldValue>> fields = productFieldsFromJson(*object);
    if (!fields)
        return inv.fail(forTerminal(fields.error()));
    if (!pre.open())
        return pre.exitCode();
    TDBHelper& db = pre.db();
    int exitCode = ExitOk;
    const std::optional<services::DbSettings> settings = loadSettings(inv, db, exitCode);
    if (!settings)
        return exitCode;
    services::ProductEditContext context;
    context.uniqueBarCode = settings->prodBase.uniqueBarCode;
    // Three outcomes: an error of the Result when the operation failed, a successful Result with
    // refusals when values were not accepted, and the updated product. The refusals have to be
    // tested before the product is printed.
    const Result<services::ProductUpdate> update = services::updateProduct(db, *id, *fields, context);
    if (!update)
        return inv.fail(forTerminal(update.error()));
    if (!update->refusals.isEmpty())
        return refused(inv, update->refusals);
    inv.out() << productToJson(update->product) << Qt::endl;
    return ExitOk;
}

// ---- products mark

int runMark(Invocation& inv)
{
    const QCommandLineOption all = option(u"all"_s, u"Отметить все товары базы."_s);
    const QCommandLineOption ids =
        option(u"ids"_s, u"Отметить товары с этими идентификаторами (отметки других остаются)."_s, u"id,id,..."_s);
    const QCommandLineOption none = option(u"none"_s, u"Снять отметки со всех товаров базы."_s);
    inv.parser().addOptions({all, ids, none});
    inv.parser().addPositionalArgument(u"base"_s, u"Номер базы товаров."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Отметки товаров базы: отметить все, отметить перечисленные или снять все."_s, 1,
                   u"Нужен номер базы товаров."_s))
        return pre.exitCode();
    const auto baseId = pre.baseId();
    if (!baseId)
        return pre.exitCode();
    QCommandLineParser& p = inv.parser();
    // Adding the flags as 0 or 1 accepts exactly one option. Without any option the sum is 0 and
    // with --all --none it is 2; both are refused, so a forgotten option can't clear the marks.
    if (int(p.isSet(all)) + int(p.isSet(ids)) + int(p.isSet(none)) != 1)
        return inv.usageError(u"Укажите одно из --all, --ids, --none."_s);
    // None is a provisional value here. With exactly one option given, it remains just for --none,
    // because --ids replaces it below.
    services::MarkScope scope = p.isSet(all) ? services::MarkScope::All : services::MarkScope::None;
    QList<int> list;
    if (p.isSet(ids)) {
        scope = services::MarkScope::Ids;
        // Spaces around a number are allowed, so "3, 7" gives 3 and 7. An empty part, as in
        // "3,,7", is not a number and refuses the whole list, before the base is opened and any
        // mark is changed.
        for (const QString& part : p.value(ids).split(u',')) {
            bool ok = false;
            const int value = part.trimmed().toInt(&ok);
            if (!ok || value <= 0)
                return inv.usageError(u"Неверный идентификатор товара: "_s + part);
            list.append(value);
        }
    }
    if (!pre.openBase(*baseId))
        return pre.exitCode();
    // The list is filled for the Ids scope alone; for the other two it is passed empty and the
    // scope decides.
    const Result<int> changed = services::markProducts(pre.db(), *baseId, scope, list);
    if (!changed)
        return inv.fail(forTerminal(changed.error()));
    if (inv.json())
        inv.out()
            << QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"changed"_s, *changed}}).toJson(QJsonDocument::Compact)
            << Qt::endl;
    else
        inv.out() << (scope == services::MarkScope::None ? u"Снято отметок: "_s : u"Отмечено товаров: "_s) << *changed
                  << Qt::endl;
    return ExitOk;
}

// ---- products test-base

int runTestBase(Invocation& inv)
{
    const QCommandLineOption count = option(u"count"_s, u"Кол-во товаров, 1..99999."_s, u"N"_s);
    const QCommandLineOption replace = option(u"replace"_s, u"Удалить товары базы перед созданием."_s);
    inv.parser().addOptions({count, replace});
    inv.parser().addPositionalArgument(u"base"_s, u"Номер базы товаров."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Создать тестовую базу: товары с кодами 1..N. Базу с товарами очищает только --replace."_s, 1,
                   u"Нужен номер базы товаров."_s))
        return pre.exitCode();
    const auto baseId = pre.baseId();
    if (!baseId)
        return pre.exitCode();
    if (!inv.parser().isSet(count))
        return inv.usageError(u"Нужно кол-во товаров (--count)."_s);
    // The range check and its message come from the same module, so a change of the limits there
    // reaches this command too. The option's help text repeats the limits and has to be changed by
    // hand.
    const std::optional<int> n = productgroups::testBaseCountFromText(inv.parser().value(count));
    if (!n)
        return inv.usageError(productgroups::testBaseCountMessage());
    if (!pre.openBase(*baseId))
        return pre.exitCode();
    TDBHelper& db = pre.db();
    // The --replace flag is handed on as it is; whether a base with products may be filled is
    // decided by CreateTestBase, and its refusal arrives here as an ordinary error.
    if (Result<> created = productgroups::CreateTestBase(db, *baseId, *n, inv.parser().isSet(replace)); !created)
        return inv.fail(forTerminal(created.error()));
    // The number printed is the requested count, since a successful CreateTestBase returns no
    // number of its own.
    if (inv.json())
        inv.out() << QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"created"_s, *n}}).toJson(QJsonDocument::Compact)
                  << Qt::endl;
    else
        inv.out() << u"Создано товаров: "_s << *n << Qt::endl;
    return ExitOk;
}

}  // namespace

void addProductEditCommands(QList<Command>& commands)
{
    // Each command is typed as two words, the group and the action. The handlers sit in the
    // anonymous namespace, so runMark here does not clash with the handler of the same name for
    // the separate mark command.
    commands.append({{u"products"_s, u"get"_s}, u"один товар в виде JSON"_s, runGet});
    commands.append({{u"products"_s, u"add"_s}, u"добавить товар из JSON с проверками"_s, runAdd});
    commands.append({{u"products"_s, u"update"_s}, u"изменить поля товара из JSON с проверками"_s, runUpdate});
    commands.append({{u"products"_s, u"mark"_s}, u"отметить товары базы или снять отметки"_s, runMark});
    commands.append({{u"products"_s, u"test-base"_s}, u"создать тестовую базу товаров"_s, runTestBase});
}

}  // namespace cli

// vestrola-cli products get / add / test-base: one product as JSON out and in (through the rules of saving a
// product row) and the generated test base.

#include "cli/cli.h"
#include "cli/kktsettings.h"
#include "cli/productjson.h"

#include "db/store/productgroups.h"
#include "db/store/tdbhelper.h"
#include "services/products/productrules.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

QCommandLineOption option(const QString& name, const QString& description, const QString& valueName = {})
{
    return QCommandLineOption(QStringList{name}, description, valueName);
}

// Version of a base that the preamble has found.
QString baseVersion(TDBHelper& db, int baseId)
{
    return db.GetProdBaseVer(baseId).value_or(QString());
}

// ---- products get

int runGet(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"id"_s, u"Идентификатор товара (PROD_ID)."_s);
    Preamble pre(inv);
    if (!pre.parse(u"Один товар в виде JSON."_s, 1, u"Нужен идентификатор товара."_s))
        return pre.exitCode();
    const auto id = pre.positiveId(0, u"Неверный идентификатор товара: "_s);
    if (!id || !pre.open())
        return pre.exitCode();
    TDBHelper& db = pre.db();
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

    QByteArray text;
    if (inv.parser().isSet(file)) {
        QFile f(inv.parser().value(file));
        if (!f.open(QIODevice::ReadOnly))
            return inv.fail(u"Не удается прочитать файл "_s + f.fileName() + u": "_s + f.errorString());
        text = f.readAll();
    } else {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return inv.fail(u"Не удается прочитать стандартный ввод"_s);
        text = in.readAll();
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return inv.fail(u"Нужен объект JSON одного товара"_s + (parseError.error != QJsonParseError::NoError
                                                                    ? u": "_s + parseError.errorString()
                                                                    : QString()));
    QString message;
    std::optional<TProduct> product = productFromJson(doc.object(), message);
    if (!product)
        return inv.fail(forTerminal(message));
    product->BaseID = baseId;

    if (!pre.openBase(baseId))
        return pre.exitCode();
    TDBHelper& db = pre.db();
    int exitCode = ExitOk;
    const std::optional<services::DbSettings> settings = loadSettings(inv, db, exitCode);
    if (!settings)
        return exitCode;
    services::RowSave save;
    const bool ok =
        services::addProduct(db, *product, {baseVersion(db, baseId), {}, settings->prodBase.uniqueBarCode}, save);
    if (ok) {
        inv.out() << productToJson(save.product) << Qt::endl;
        return ExitOk;
    }
    if (!save.failure.isEmpty())
        return inv.fail(forTerminal(save.failure));
    if (inv.json()) {
        QJsonArray refusals;
        for (const services::ProductRefusal& r : save.refusals)
            refusals.append(QJsonObject{{u"field"_s, productFieldName(r.field)}, {u"message"_s, r.message}});
        inv.out()
            << QJsonDocument(QJsonObject{{u"ok"_s, false}, {u"refusals"_s, refusals}}).toJson(QJsonDocument::Compact)
            << Qt::endl;
        return ExitFailed;
    }
    QStringList lines;
    for (const services::ProductRefusal& r : save.refusals)
        lines.append(productFieldName(r.field) + u": "_s + forTerminal(r.message));
    return inv.fail(lines.join(u'\n'));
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
    const std::optional<int> n = productgroups::testBaseCountFromText(inv.parser().value(count));
    if (!n)
        return inv.usageError(productgroups::testBaseCountMessage());
    if (!pre.openBase(*baseId))
        return pre.exitCode();
    TDBHelper& db = pre.db();
    if (Result<> created = productgroups::CreateTestBase(db, *baseId, *n, inv.parser().isSet(replace)); !created)
        return inv.fail(forTerminal(created.error()));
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
    commands.append({{u"products"_s, u"get"_s}, u"один товар в виде JSON"_s, runGet});
    commands.append({{u"products"_s, u"add"_s}, u"добавить товар из JSON с проверками"_s, runAdd});
    commands.append({{u"products"_s, u"test-base"_s}, u"создать тестовую базу товаров"_s, runTestBase});
}

}  // namespace cli

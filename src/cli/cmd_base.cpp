// vestrola-cli base …: the directory of product bases.
#include "cli/cli.h"
#include "cli/preamble.h"

#include "db/store/tdbhelper.h"
#include "model/records.h"
#include "services/registers/directorydelete.h"
#include "services/registers/registersave.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Builds the help text from the same list the program works with, so a new version shows up in
// both add and update.
QString versionListText()
{
    return BaseVersionList().join(u", "_s);
}

QJsonObject baseJson(const TProdBase& b)
{
    return QJsonObject{{u"ID"_s, b.ID}, {u"Name"_s, b.Name}, {u"BaseVer"_s, b.BaseVer}};
}

// Parsing comes before opening, so help and usage errors need no database. Text rows are separated
// by tabs in the order ID, version, name, register count; JSON adds a flag that tells whether the
// base is used.
int runBaseList(Invocation& inv)
{
    Preamble pre(inv);
    if (!pre.parse(u"Список баз товаров: ID, версия, наименование, число касс, которые её используют."_s) ||
        !pre.open())
        return pre.exitCode();
    std::vector<TProdBaseUse> bases;
    if (Result<> read = pre.db().GetProdBaseListWithUse(bases); !read)
        return inv.fail(forTerminal(operationFailed(read.error())));
    if (inv.json()) {
        QJsonArray a;
        for (const TProdBaseUse& b : bases) {
            QJsonObject o = baseJson(b.Base);
            o.insert(u"Used"_s, b.IsUsed());
            o.insert(u"KktCount"_s, b.KktCount);
            a.append(o);
        }
        printJson(inv, a);
        return ExitOk;
    }
    for (const TProdBaseUse& b : bases)
        inv.out() << b.Base.ID << u'\t' << b.Base.BaseVer << u'\t' << b.Base.Name << u'\t' << b.KktCount << u'\n';
    inv.out().flush();
    return ExitOk;
}

// A failed save: a refusal as it is, a database failure after the usual prefix.
int saveFailure(Invocation& inv, const services::SaveResult& r)
{
    if (r.status == services::SaveResult::Failed)
        return inv.fail(forTerminal(operationFailed(r.message)));
    return inv.fail(forTerminal(r.message));
}

// The values are checked before the database is opened, so a bad name or version ends with the
// usage code 2 and nothing is touched.
int runBaseAdd(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"NAME"_s, u"Наименование базы товаров."_s);
    inv.parser().addPositionalArgument(u"VERSION"_s, u"Версия базы: "_s + versionListText() + u'.');
    Preamble pre(inv);
    if (!pre.parse(u"Добавляет базу товаров и выводит её ID."_s, 2, u"Нужны NAME и VERSION."_s))
        return pre.exitCode();
    const QStringList& args = pre.args();
    // The ID starts at 0 and is printed from this same object after saving, so saveProdBase has to
    // put the new ID into it.
    TProdBase base{0, args[0].trimmed(), args[1].trimmed()};
    if (const auto check = services::checkProdBase(base); !check.ok())
        return inv.usageError(forTerminal(check.message));
    if (!pre.open())
        return pre.exitCode();
    if (const auto saved = services::saveProdBase(pre.db(), base); !saved.ok())
        return saveFailure(inv, saved);
    if (inv.json())
        printJson(inv, baseJson(base));
    else
        inv.out() << base.ID << Qt::endl;
    return ExitOk;
}

// Loads the stored record, overwrites only the fields given as options and saves the whole record.
// With neither option it is saved with the values just read.
int runBaseUpdate(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"ID"_s, u"ID базы товаров."_s);
    const QCommandLineOption nameOpt(u"name"_s, u"Новое наименование."_s, u"N"_s);
    // This name is free for the command because the shared global options leave out --version.
    const QCommandLineOption versionOpt(u"version"_s,
                                        u"Новая версия базы: "_s + versionListText() +
                                            u". Версию базы, которая используется в ККТ, меняет только kkt update."_s,
                                        u"V"_s);
    inv.parser().addOption(nameOpt);
    inv.parser().addOption(versionOpt);
    Preamble pre(inv);
    const QString idError = u"Нужен числовой ID базы товаров."_s;
    if (!pre.parse(u"Изменяет наименование и версию базы товаров."_s, 1, idError))
        return pre.exitCode();
    const auto id = pre.number(0, idError);
    // The ID is tested first, so a malformed one ends the run without opening the database.
    if (!id || !pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    // Two levels of result: an error means the read failed, while an empty optional means that no
    // base has this ID. Both end with code 1, but only the first gets the database failure
    // wording.
    const Result<std::optional<TProdBase>> found = db->GetProdBase(*id);
    if (!found)
        return inv.fail(forTerminal(operationFailed(found.error())));
    std::optional<TProdBase> base = *found;
    if (!base)
        return inv.fail(u"База товаров с ID "_s + QString::number(*id) + u" не найдена"_s);
    // isSet() separates an omitted option from an empty one: without --name the stored name stays,
    // while --name "" puts an empty name before the check below.
    if (inv.parser().isSet(nameOpt))
        base->Name = inv.parser().value(nameOpt).trimmed();
    if (inv.parser().isSet(versionOpt))
        base->BaseVer = inv.parser().value(versionOpt).trimmed();
    // Unlike in add, the check has to wait for the read, because it needs the merged name and
    // version.
    if (const auto check = services::checkProdBase(*base); !check.ok())
        return inv.usageError(forTerminal(check.message));
    // A used base keeps its version (it follows its registers); a change of an unused one converts its goods.
    if (const auto saved = services::saveProdBase(*db, *base); !saved.ok())
        return saveFailure(inv, saved);
    // Without --json a successful update prints nothing; the exit code alone tells the result.
    if (inv.json())
        printJson(inv, baseJson(*base));
    return ExitOk;
}

// Asks for a delete plan first and deletes only if it neither failed nor was refused. The plan's
// text explains a refusal to the user, and nothing has been deleted at that point.
int runBaseDelete(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"ID"_s, u"ID базы товаров."_s);
    Preamble pre(inv);
    const QString idError = u"Нужен числовой ID базы товаров."_s;
    if (!pre.parse(u"Удаляет базу товаров вместе с её товарами."_s, 1, idError))
        return pre.exitCode();
    const auto id = pre.number(0, idError);
    if (!id || !pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    const services::DeletePlan plan = services::planProdBaseDelete(*db, *id);
    if (plan.status == services::DeletePlan::Failed)
        return inv.fail(forTerminal(operationFailed(plan.text)));
    if (plan.status == services::DeletePlan::Refused)
        return inv.fail(forTerminal(plan.text));
    // DeleteProdBase refuses a used base on its own as well.
    if (Result<> deleted = db->DeleteProdBase(*id); !deleted)
        return inv.fail(forTerminal(operationFailed(deleted.error())));
    return ExitOk;
}

}  // namespace

// The words are what runCli matches, and the summary is the line shown in the overview. Arguments
// named in a summary are only text; each handler declares its own to the parser.
void addBaseCommands(QList<Command>& commands)
{
    commands.append({{u"base"_s, u"list"_s}, u"список баз товаров"_s, runBaseList});
    commands.append({{u"base"_s, u"add"_s}, u"добавить базу товаров: NAME VERSION"_s, runBaseAdd});
    commands.append({{u"base"_s, u"update"_s}, u"изменить базу товаров: ID [--name N] [--version V]"_s, runBaseUpdate});
    commands.append({{u"base"_s, u"delete"_s}, u"удалить базу товаров: ID"_s, runBaseDelete});
}

}  // namespace cli

// vestrola-cli base …: the directory of product bases.
#include "cli/cli.h"
#include "cli/preamble.h"

#include "db/tdbhelper.h"
#include "model/records.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

bool knownVersion(const QString& v)
{
    return BaseVersionList().contains(v);
}

QString versionListText()
{
    return BaseVersionList().join(u", "_s);
}

QJsonObject baseJson(const TProdBase& b)
{
    return QJsonObject{{u"ID"_s, b.ID}, {u"Name"_s, b.Name}, {u"BaseVer"_s, b.BaseVer}};
}

int runBaseList(Invocation& inv)
{
    Preamble pre(inv);
    if (!pre.parse(u"Список баз товаров."_s) || !pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    db->setErrorMessage({});
    const TProdBaseCollection bases = db->GetProdBaseList();
    if (!db->ErrorMessage().isEmpty())
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    if (inv.json()) {
        QJsonArray a;
        for (const TProdBase& b : bases)
            a.append(baseJson(b));
        printJson(inv, a);
        return ExitOk;
    }
    for (const TProdBase& b : bases)
        inv.out() << b.ID << u'\t' << b.BaseVer << u'\t' << b.Name << u'\n';
    inv.out().flush();
    return ExitOk;
}

int runBaseAdd(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"NAME"_s, u"Наименование базы товаров."_s);
    inv.parser().addPositionalArgument(u"VERSION"_s, u"Версия базы: "_s + versionListText() + u'.');
    Preamble pre(inv);
    if (!pre.parse(u"Добавляет базу товаров и выводит её ID."_s, 2, u"Нужны NAME и VERSION."_s))
        return pre.exitCode();
    const QStringList& args = pre.args();
    TProdBase base{0, args[0].trimmed(), args[1].trimmed()};
    if (base.Name.isEmpty())
        return inv.usageError(u"Не указано наименование базы товаров"_s);
    if (!knownVersion(base.BaseVer))
        return inv.usageError(u"Неизвестная версия базы: "_s + base.BaseVer + u" (допустимы: "_s + versionListText() +
                              u")"_s);
    if (!pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    if (!db->InsertProdBase(&base))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    if (inv.json())
        printJson(inv, baseJson(base));
    else
        inv.out() << base.ID << Qt::endl;
    return ExitOk;
}

// The registers that use a base, as the directory lists them: "name №factory".
QString usersText(const TQuarKKTCollection& users)
{
    QString text;
    for (const TQuarKKT& k : users) {
        text += k.Name;
        if (!k.FactoryNum.isEmpty())
            text += u" №"_s + k.FactoryNum;
        text += u'\n';
    }
    return text;
}

int runBaseUpdate(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"ID"_s, u"ID базы товаров."_s);
    const QCommandLineOption nameOpt(u"name"_s, u"Новое наименование."_s, u"N"_s);
    const QCommandLineOption versionOpt(u"version"_s, u"Новая версия базы: "_s + versionListText() + u'.', u"V"_s);
    inv.parser().addOption(nameOpt);
    inv.parser().addOption(versionOpt);
    Preamble pre(inv);
    const QString idError = u"Нужен числовой ID базы товаров."_s;
    if (!pre.parse(u"Изменяет наименование и версию базы товаров."_s, 1, idError))
        return pre.exitCode();
    const auto id = pre.number(0, idError);
    if (!id)
        return pre.exitCode();
    if (inv.parser().isSet(nameOpt) && inv.parser().value(nameOpt).trimmed().isEmpty())
        return inv.usageError(u"Не указано наименование базы товаров"_s);
    if (inv.parser().isSet(versionOpt) && !knownVersion(inv.parser().value(versionOpt).trimmed()))
        return inv.usageError(u"Неизвестная версия базы: "_s + inv.parser().value(versionOpt) + u" (допустимы: "_s +
                              versionListText() + u")"_s);
    if (!pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    std::optional<TProdBase> base = db->GetProdBase(*id);
    if (!base)
        return inv.fail(u"База товаров с ID "_s + QString::number(*id) + u" не найдена"_s);
    if (inv.parser().isSet(nameOpt))
        base->Name = inv.parser().value(nameOpt).trimmed();
    if (inv.parser().isSet(versionOpt)) {
        const QString version = inv.parser().value(versionOpt).trimmed();
        // A used base follows its registers: its version changes only with the register (kkt update).
        if (version != base->BaseVer && db->ProdBaseIsUsed(base->ID))
            return inv.fail(
                u"Версию базы товаров, которая используется в ККТ, можно изменить только в параметрах "
                u"ККТ:\n\n"_s +
                usersText(db->GetProdBaseKKtList(base->ID)));
        base->BaseVer = version;
    }
    if (!db->UpdateProdBase(&*base))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    if (inv.json())
        printJson(inv, baseJson(*base));
    return ExitOk;
}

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
    if (!db->GetProdBase(*id))
        return inv.fail(u"База товаров с ID "_s + QString::number(*id) + u" не найдена"_s);
    const TQuarKKTCollection users = db->GetProdBaseKKtList(*id);
    if (!users.isEmpty())
        return inv.fail(u"Удаление невозможно.\n\nДанная база товаров используется в ККТ:\n\n"_s + usersText(users));
    if (!db->DeleteProdBase(*id))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    return ExitOk;
}

}  // namespace

void addBaseCommands(QList<Command>& commands)
{
    commands.append({{u"base"_s, u"list"_s}, u"список баз товаров"_s, runBaseList});
    commands.append({{u"base"_s, u"add"_s}, u"добавить базу товаров: NAME VERSION"_s, runBaseAdd});
    commands.append({{u"base"_s, u"update"_s}, u"изменить базу товаров: ID [--name N] [--version V]"_s, runBaseUpdate});
    commands.append({{u"base"_s, u"delete"_s}, u"удалить базу товаров: ID"_s, runBaseDelete});
}

}  // namespace cli

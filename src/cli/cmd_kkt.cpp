// vestrola-cli kkt list | add | update | delete: the directory of registers.
#include "cli/cli.h"
#include "cli/preamble.h"

#include "db/tdbhelper.h"
#include "model/records.h"
#include "util/commonhelper.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

std::optional<int> parseId(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

bool knownVersion(const QString& v)
{
    return BaseVersionList().contains(v);
}

QString versionListText()
{
    return BaseVersionList().join(u", "_s);
}

QJsonObject kktJson(const TQuarKKT& k)
{
    return QJsonObject{
        {u"ID"_s, k.ID},
        {u"Name"_s, k.Name},
        {u"Model"_s, k.Model},
        {u"FactoryNum"_s, k.FactoryNum},
        {u"PortNum"_s, k.PortNum},
        {u"PortType"_s, k.PortType},
        {u"InterfaceType"_s, k.InterfaceType},
        {u"InputFileName"_s, k.InputFileName},
        {u"InputFileDialog"_s, k.InputFileDialog},
        {u"OutputFileName"_s, k.OutputFileName},
        {u"OutputFileDialog"_s, k.OutputFileDialog},
        {u"KktBaseVer"_s, k.KktBaseVer},
        {u"IPAddr"_s, k.IPAddr},
        {u"UserName"_s, k.UserName},
        // The password is never shown, not even in its stored form.
        {u"UserPass"_s, k.UserPass.isEmpty() ? QString() : u"********"_s},
        {u"FtpKktID"_s, k.FtpKktID},
        {u"ExtFtp"_s, k.ExtFtp},
        {u"SamNum"_s, k.SamNum},
        {u"FtpFileType"_s, k.FtpFileType},
        {u"BaseID"_s, k.BaseID},
        {u"BaseName"_s, k.BaseName},
    };
}

struct KktOptions {
    QCommandLineOption name{u"name"_s, u"Наименование ККТ."_s, u"N"_s};
    QCommandLineOption factoryNum{u"factory-num"_s, u"Заводской номер."_s, u"S"_s};
    QCommandLineOption baseVer{u"base-ver"_s, u"Версия базы товаров ККТ."_s, u"V"_s};
    QCommandLineOption base{u"base"_s, u"ID базы товаров."_s, u"ID"_s};
    QCommandLineOption interface {
        u"interface"_s, u"Связь: 0 - порт, 1 - файлы, 2 - FTP-сервер."_s, u"0|1|2"_s
    };
    QCommandLineOption portType{u"port-type"_s, u"Тип порта (COM, USB ...)."_s, u"T"_s};
    QCommandLineOption portNum{u"port-num"_s, u"Номер порта."_s, u"N"_s};
    QCommandLineOption inputFile{u"input-file"_s, u"Файл для загрузки базы в ККТ."_s, u"F"_s};
    QCommandLineOption outputFile{u"output-file"_s, u"Файл для чтения базы из ККТ."_s, u"F"_s};
    QCommandLineOption ftpAddress{u"ftp-address"_s, u"Адрес FTP-сервера."_s, u"A"_s};
    QCommandLineOption ftpUser{u"ftp-user"_s, u"Пользователь FTP."_s, u"U"_s};
    QCommandLineOption ftpPassword{u"ftp-password"_s, u"Пароль FTP (хранится в защищённом виде)."_s, u"P"_s};
    QCommandLineOption ftpId{u"ftp-id"_s, u"Идентификатор ККТ на FTP-сервере."_s, u"I"_s};
    QCommandLineOption ftpFileType{u"ftp-file-type"_s, u"Файл на FTP-сервере: 0 - CFG, 1 - CSV."_s, u"0|1"_s};

    void addTo(QCommandLineParser& p) const
    {
        for (const QCommandLineOption* o :
             {&name, &factoryNum, &baseVer, &base, &interface, &portType, &portNum, &inputFile, &outputFile,
              &ftpAddress, &ftpUser, &ftpPassword, &ftpId, &ftpFileType})
            p.addOption(*o);
    }
};

// Applies the options that are set to `k`; an error text for the user, or empty.
QString applyKktOptions(Invocation& inv, const KktOptions& o, TQuarKKT& k, TDBHelper& db)
{
    QCommandLineParser& p = inv.parser();
    const auto intOption = [&](const QCommandLineOption& opt, int min, int max, int& target) -> QString {
        if (!p.isSet(opt))
            return {};
        const auto v = parseId(p.value(opt));
        if (!v || *v < min || *v > max)
            return u"Неверное значение --%1: %2 (допустимо %3..%4)"_s.arg(opt.names().first(), p.value(opt))
                .arg(min)
                .arg(max);
        target = *v;
        return {};
    };
    if (p.isSet(o.name)) {
        k.Name = p.value(o.name).trimmed();
        if (k.Name.isEmpty())
            return u"Не указано наименование ККТ"_s;
    }
    if (p.isSet(o.factoryNum))
        k.FactoryNum = p.value(o.factoryNum).trimmed();
    for (const auto& [opt, min, max, target] :
         {std::tuple<const QCommandLineOption&, int, int, int&>{o.interface, 0, 2, k.InterfaceType},
          {o.portNum, 0, 255, k.PortNum},
          {o.ftpFileType, 0, 1, k.FtpFileType}}) {
        const QString e = intOption(opt, min, max, target);
        if (!e.isEmpty())
            return e;
    }
    if (p.isSet(o.base)) {
        const auto id = parseId(p.value(o.base));
        if (!id)
            return u"Неверное значение --base: "_s + p.value(o.base);
        const auto base = db.GetProdBase(*id);
        if (*id != 0 && !base)
            return u"База товаров с ID "_s + QString::number(*id) + u" не найдена"_s;
        k.BaseID = *id;
        // The register follows its base's version unless one is given.
        if (base && !p.isSet(o.baseVer))
            k.KktBaseVer = base->BaseVer;
    }
    if (p.isSet(o.baseVer)) {
        const QString v = p.value(o.baseVer).trimmed();
        if (!knownVersion(v))
            return u"Неизвестная версия базы: "_s + v + u" (допустимы: "_s + versionListText() + u")"_s;
        k.KktBaseVer = v;
    }
    if (p.isSet(o.portType))
        k.PortType = p.value(o.portType).trimmed();
    if (p.isSet(o.inputFile))
        k.InputFileName = p.value(o.inputFile);
    if (p.isSet(o.outputFile))
        k.OutputFileName = p.value(o.outputFile);
    if (p.isSet(o.ftpAddress))
        k.IPAddr = p.value(o.ftpAddress).trimmed();
    if (p.isSet(o.ftpUser))
        k.UserName = p.value(o.ftpUser);
    if (p.isSet(o.ftpId))
        k.FtpKktID = p.value(o.ftpId).trimmed();
    if (p.isSet(o.ftpPassword)) {
        bool ok = false;
        k.UserPass = TCommonHelper::ScramblePassword(p.value(o.ftpPassword), &ok);
        if (!ok)
            return u"Пароль FTP содержит символы, которые нельзя сохранить"_s;
    }
    if (k.InterfaceType == kitFtp && k.UserPass.isEmpty())
        return u"Не указан пароль FTP (--ftp-password)"_s;
    return {};
}

// Base versions from "0.4" on flag marked goods by the subject type 33, older ones by the marking flag: a register
// whose version crosses "0.4" takes its base's products across.
bool convertMarking(TDBHelper& db, int baseID, const QString& fromVer, const QString& toVer)
{
    const qint64 border = TCommonHelper::VerToInt(u"0.4");
    const bool wasNew = TCommonHelper::VerToInt(fromVer) >= border;
    const bool isNew = TCommonHelper::VerToInt(toVer) >= border;
    if (wasNew == isNew)
        return true;
    return isNew ? db.Products_Convert_Marking_To_PPR(baseID) : db.Products_Convert_PPR_To_Marking(baseID);
}

int runKktList(Invocation& inv)
{
    Preamble pre(inv);
    if (!pre.parse(u"Список ККТ."_s) || !pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    TQuarKKTCollection list;
    if (!db->GetKktList(list))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    if (inv.json()) {
        QJsonArray a;
        for (const TQuarKKT& k : list)
            a.append(kktJson(k));
        printJson(inv, a);
        return ExitOk;
    }
    for (const TQuarKKT& k : list)
        inv.out() << k.ID << u'\t' << k.Name << u'\t' << k.FactoryNum << u'\t' << k.KktBaseVer << u'\t' << k.BaseID
                  << u'\t' << k.BaseName << u'\n';
    inv.out().flush();
    return ExitOk;
}

int runKktAddOrUpdate(Invocation& inv, bool update)
{
    KktOptions o;
    o.addTo(inv.parser());
    if (update)
        inv.parser().addPositionalArgument(u"ID"_s, u"ID ККТ."_s);
    Preamble pre(inv);
    const QString idError = u"Нужен числовой ID ККТ."_s;
    if (!pre.parse(update ? u"Изменяет параметры ККТ."_s : u"Добавляет ККТ и выводит её ID."_s, update ? 1 : -1,
                   idError))
        return pre.exitCode();
    const QStringList& args = pre.args();
    std::optional<int> id;
    if (update) {
        id = pre.number(0, idError);
        if (!id)
            return pre.exitCode();
    } else {
        if (!args.isEmpty())
            return inv.usageError(u"Лишние аргументы: "_s + args.join(u' '));
        if (!inv.parser().isSet(o.name))
            return inv.usageError(u"Не указано наименование ККТ (--name)"_s);
    }
    if (!pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    TQuarKKT k;
    if (update) {
        const auto existing = db->GetKkt(*id);
        if (!existing)
            return inv.fail(u"ККТ с ID "_s + QString::number(*id) + u" не найдена"_s);
        k = *existing;
    } else {
        // A new register as the directory makes it.
        k.PortType = u"COM"_s;
        k.PortNum = 1;
        k.InputFileDialog = true;
        k.OutputFileDialog = true;
        k.KktBaseVer.clear();
    }
    const QString storedVer = k.KktBaseVer;
    const QString error = applyKktOptions(inv, o, k, *db);
    if (!error.isEmpty())
        return inv.usageError(error);
    if (k.KktBaseVer.isEmpty())
        return inv.usageError(u"Не указана версия базы товаров ККТ (--base-ver)"_s);
    if (!update && k.BaseID == 0) {
        // As the register card offers: a register without a base gets a new one of its own.
        TProdBase base{0, u"База товаров ККТ \""_s + k.Name + u"\""_s, k.KktBaseVer};
        if (!db->InsertProdBase(&base))
            return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
        k.BaseID = base.ID;
        inv.err() << u"Создана база товаров "_s << base.ID << u": "_s << base.Name << Qt::endl;
    }
    if (k.BaseID != 0) {
        const auto base = db->GetProdBase(k.BaseID);
        if (base && base->BaseVer != k.KktBaseVer) {
            // The base follows the register's version when no other register uses it.
            const TQuarKKTCollection users = db->GetProdBaseKKtList(k.BaseID);
            const bool onlyThis = users.isEmpty() || (users.Count() == 1 && update && users[0].ID == k.ID);
            if (!onlyThis)
                return inv.fail(
                    u"Версия выбранной базы товаров не соответствует версии базы товаров ККТ. Не удается изменить "
                    u"версию выбранной базы товаров, так как она уже используется "_s +
                    (users.Count() == 1 ? u"другой ККТ."_s : u"другими ККТ."_s));
            TProdBase changed = *base;
            changed.BaseVer = k.KktBaseVer;
            if (!db->UpdateProdBase(&changed))
                return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
        }
    }
    if (update && k.BaseID != 0 && !convertMarking(*db, k.BaseID, storedVer, k.KktBaseVer))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    if (!(update ? db->UpdateKKT(&k) : db->InsertKKT(&k)))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    if (inv.json()) {
        const auto stored = db->GetKkt(k.ID);
        printJson(inv, kktJson(stored ? *stored : k));
    } else if (!update) {
        inv.out() << k.ID << Qt::endl;
    }
    return ExitOk;
}

int runKktDelete(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"ID"_s, u"ID ККТ."_s);
    Preamble pre(inv);
    const QString idError = u"Нужен числовой ID ККТ."_s;
    if (!pre.parse(u"Удаляет ККТ вместе с её журналом продаж (база товаров остаётся)."_s, 1, idError))
        return pre.exitCode();
    const auto id = pre.number(0, idError);
    if (!id || !pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    if (!db->GetKkt(*id))
        return inv.fail(u"ККТ с ID "_s + QString::number(*id) + u" не найдена"_s);
    if (!db->DeleteKKT(*id))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    return ExitOk;
}

}  // namespace

void addKktCommands(QList<Command>& commands)
{
    commands.append({{u"kkt"_s, u"list"_s}, u"список ККТ"_s, runKktList});
    commands.append({{u"kkt"_s, u"add"_s}, u"добавить ККТ: --name N [параметры]"_s, [](Invocation& inv) {
                         return runKktAddOrUpdate(inv, false);
                     }});
    commands.append({{u"kkt"_s, u"update"_s}, u"изменить ККТ: ID [параметры]"_s, [](Invocation& inv) {
                         return runKktAddOrUpdate(inv, true);
                     }});
    commands.append({{u"kkt"_s, u"delete"_s}, u"удалить ККТ: ID"_s, runKktDelete});
}

}  // namespace cli

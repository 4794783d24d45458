// vestrola-cli kkt list | add | update | delete: the directory of registers.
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

// Backs the register directory commands with the shared Preamble, the database helper and the
// register services. Handlers declare their options, let Preamble parse, then open the database,
// and return pre.exitCode() as soon as one of these steps refuses. Add and update share one path:
// a TQuarKKT is loaded or given defaults, the options that were set are laid over it,
// checkRegister judges the result and saveRegister stores it. Delete first obtains a plan and acts
// only if that plan and the user's consent permit it. Results go to inv.out(), side notes to
// inv.err().
std::optional<int> parseId(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // toInt clears ok for empty text, stray characters and numbers outside int, so all of these
    // become nullopt: " 12 " gives 12, "12a" gives nothing. Zero and negative numbers pass, so
    // callers must apply their own range.
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Shared by the list and by add and update with --json, so a field added here shows up in all
// three outputs.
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

// One object both registers the options and is asked about them later, so it has to live until
// applyKktOptions is done. Options without a value name, such as --ftp-password-stdin, are plain
// flags.
struct KktOptions {
    QCommandLineOption name{u"name"_s, u"Наименование ККТ."_s, u"N"_s};
    QCommandLineOption factoryNum{u"factory-num"_s, u"Заводской номер."_s, u"S"_s};
    QCommandLineOption baseVer{u"base-ver"_s, u"Версия базы товаров ККТ."_s, u"V"_s};
    QCommandLineOption base{u"base"_s, u"ID базы товаров."_s, u"ID"_s};
    QCommandLineOption interface {
        u"interface"_s, u"Связь: 0 - порт, 1 - файлы, 2 - FTP-сервер."_s, u"0|1|2"_s
    };
    // The help takes its list from registerPortTypes(), the same source applyKktOptions checks
    // against, so the two cannot drift apart.
    QCommandLineOption portType{u"port-type"_s, u"Тип порта: "_s + services::registerPortTypes().join(u", "_s) + u'.',
                                u"T"_s};
    QCommandLineOption portNum{u"port-num"_s, u"Номер порта, 0..999."_s, u"N"_s};
    QCommandLineOption inputFile{u"input-file"_s,
                                 u"Входящий файл (для чтения из кассы); выключает диалог выбора этого файла, если не "
                                 u"задан --input-file-dialog."_s,
                                 u"F"_s};
    QCommandLineOption inputDialog{u"input-file-dialog"_s,
                                   u"Открывать диалог выбора входящего файла: 1 - да, 0 - нет (тогда используется "
                                   u"--input-file)."_s,
                                   u"0|1"_s};
    QCommandLineOption outputFile{u"output-file"_s,
                                  u"Исходящий файл (для загрузки в кассу); выключает диалог выбора этого файла, если "
                                  u"не задан --output-file-dialog."_s,
                                  u"F"_s};
    QCommandLineOption outputDialog{u"output-file-dialog"_s,
                                    u"Открывать диалог выбора исходящего файла: 1 - да, 0 - нет (тогда используется "
                                    u"--output-file)."_s,
                                    u"0|1"_s};
    QCommandLineOption ftpAddress{u"ftp-address"_s, u"Адрес FTP-сервера, IP адрес [:Порт]."_s, u"A"_s};
    QCommandLineOption ftpUser{u"ftp-user"_s, u"Пользователь FTP."_s, u"U"_s};
    QCommandLineOption ftpPassword{u"ftp-password"_s,
                                   u"Пароль FTP (хранится в защищённом виде). Внимание: командную строку видят другие "
                                   u"пользователи компьютера; лучше --ftp-password-stdin или --ftp-password-env."_s,
                                   u"P"_s};
    QCommandLineOption ftpPasswordStdin{u"ftp-password-stdin"_s,
                                        u"Прочитать пароль FTP из первой строки стандартного ввода."_s};
    QCommandLineOption ftpPasswordEnv{u"ftp-password-env"_s,
                                      u"Взять пароль FTP из переменной окружения VESTROLA_FTP_PASSWORD."_s};
    QCommandLineOption ftpId{u"ftp-id"_s, u"ID кассы на FTP-сервере (не более 10 символов)."_s, u"I"_s};
    QCommandLineOption ftpFileType{u"ftp-file-type"_s, u"Файл на FTP-сервере: 0 - CFG, 1 - CSV."_s, u"0|1"_s};

    void addTo(QCommandLineParser& p) const
    {
        // The list is kept by hand: a new member must be added here too, or the parser rejects it
        // on the command line as an unknown option.
        for (const QCommandLineOption* o : {&name, &factoryNum, &baseVer, &base, &interface, &portType, &portNum,
                                            &inputFile, &inputDialog, &outputFile, &outputDialog, &ftpAddress, &ftpUser,
                                            &ftpPassword, &ftpPasswordStdin, &ftpPasswordEnv, &ftpId, &ftpFileType})
            p.addOption(*o);
    }
};

// The FTP password from the one source given (command line, standard input or the environment); nullopt when
// none is given. A failure when the sources conflict or the chosen one is empty.
Result<std::optional<QString>> ftpPasswordOption(Invocation& inv, const KktOptions& o)
{
    QCommandLineParser& p = inv.parser();
    // Counting the sources first means a conflict is reported before standard input is touched.
    // With --ftp-password and --ftp-password-env together the sum is 2 and the call fails.
    const int sources = int(p.isSet(o.ftpPassword)) + int(p.isSet(o.ftpPasswordStdin)) + int(p.isSet(o.ftpPasswordEnv));
    if (sources == 0)
        return std::optional<QString>();
    if (sources > 1)
        return Failure(u"Укажите только одно из --ftp-password, --ftp-password-stdin и --ftp-password-env."_s);
    if (p.isSet(o.ftpPassword))
        return std::optional<QString>(p.value(o.ftpPassword));
    if (p.isSet(o.ftpPasswordEnv)) {
        const QString value = qEnvironmentVariable("VESTROLA_FTP_PASSWORD");
        // qEnvironmentVariable gives an empty string for a variable that does not exist, so this
        // one test covers both unset and empty.
        if (value.isEmpty())
            return Failure(u"Переменная окружения VESTROLA_FTP_PASSWORD не задана"_s);
        return std::optional<QString>(value);
    }
    // The stream reads ahead into its own buffer, so input after the first line may be lost to
    // later readers; nothing else in the command should rely on standard input after this.
    QTextStream in(stdin);
    QString line = in.readLine();
    // A carriage return left from a CRLF line end must not become part of the password. Other
    // characters, spaces included, are kept as typed.
    if (line.endsWith(u'\r'))
        line.chop(1);
    if (line.isEmpty())
        return Failure(u"Пароль FTP не прочитан из стандартного ввода"_s);
    return std::optional<QString>(line);
}

// Applies the options that are set to `k`; an error text for the user, or empty.
QString applyKktOptions(Invocation& inv, const KktOptions& o, TQuarKKT& k, TDBHelper& db)
{
    // Options that are not set leave their fields alone, which is what lets update change one
    // value and keep the rest. On an error `k` may already be partly changed, so the caller must
    // drop it and not save it.
    QCommandLineParser& p = inv.parser();
    // Writes `target` only when the option is set and its value lies within min..max, both ends
    // included. For --interface 3 with the range 0..2 the text names the option, the value 3 and
    // the limits, and the field keeps its old value.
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
        // A name of spaces only trims to empty and is refused, so update cannot blank the name of
        // an existing register.
        k.Name = p.value(o.name).trimmed();
        if (k.Name.isEmpty())
            return u"Не указано наименование ККТ"_s;
    }
    if (p.isSet(o.factoryNum))
        k.FactoryNum = p.value(o.factoryNum).trimmed();
    // intOption writes through an int reference, so the two flags pass through int copies and are
    // written back after the loop. Starting from the record's own values keeps a flag that no
    // option mentions.
    int inputDialog = k.InputFileDialog ? 1 : 0;
    int outputDialog = k.OutputFileDialog ? 1 : 0;
    // A file given on the command line is meant to be used: its dialog goes off unless said otherwise.
    if (p.isSet(o.inputFile))
        inputDialog = 0;
    // Has to come before the loop, where an explicit dialog option overrides it: --output-file
    // alone gives 0, and together with --output-file-dialog 1 the result is 1.
    if (p.isSet(o.outputFile))
        outputDialog = 0;
    // Each tuple holds a reference to its target, so a valid value lands directly in the record or
    // in the local flag. The first bad value ends the loop.
    for (const auto& [opt, min, max, target] :
         {std::tuple<const QCommandLineOption&, int, int, int&>{o.interface, 0, 2, k.InterfaceType},
          {o.portNum, 0, services::MaxPortNum, k.PortNum},
          {o.ftpFileType, 0, 1, k.FtpFileType},
          {o.inputDialog, 0, 1, inputDialog},
          {o.outputDialog, 0, 1, outputDialog}}) {
        const QString e = intOption(opt, min, max, target);
        if (!e.isEmpty())
            return e;
    }
    k.InputFileDialog = inputDialog != 0;
    k.OutputFileDialog = outputDialog != 0;
    if (p.isSet(o.base)) {
        const auto id = parseId(p.value(o.base));
        if (!id)
            return u"Неверное значение --base: "_s + p.value(o.base);
        // Stays empty for --base 0, which means no base: the lookup is skipped, BaseID becomes 0
        // and the version is not taken from anywhere.
        std::optional<TProdBase> base;
        if (*id != 0) {
            // The result has two layers: an outer failure is a database error, while an empty
            // inner value means there is no base with this ID. Checking both keeps the register
            // from pointing at a missing base.
            const Result<std::optional<TProdBase>> found = db.GetProdBase(*id);
            if (!found)
                return forTerminal(operationFailed(found.error()));
            base = *found;
        }
        if (*id != 0 && !base)
            return u"База товаров с ID "_s + QString::number(*id) + u" не найдена"_s;
        k.BaseID = *id;
        // The register follows its base's version unless one is given.
        if (base && !p.isSet(o.baseVer))
            k.KktBaseVer = base->BaseVer;
    }
    // An explicit version wins over the one taken from the base, whatever the order of the options
    // on the command line.
    if (p.isSet(o.baseVer))
        k.KktBaseVer = p.value(o.baseVer).trimmed();
    if (p.isSet(o.portType)) {
        k.PortType = p.value(o.portType).trimmed();
        // The comparison is case-sensitive, and only the surrounding spaces are dropped before it.
        if (!services::registerPortTypes().contains(k.PortType))
            return u"Неизвестный тип порта: "_s + k.PortType + u" (допустимы: "_s +
                   services::registerPortTypes().join(u", "_s) + u")"_s;
    }
    // File names and the FTP user are stored exactly as given, while the FTP address and the FTP
    // ID below are trimmed.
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
    // Comes last so that standard input is read only after the other options have passed. An empty
    // inner value means no password was given, and the stored one stays.
    const Result<std::optional<QString>> password = ftpPasswordOption(inv, o);
    if (!password)
        return password.error();
    if (*password) {
        // UserPass holds the stored form, not the typed text, so the password must go through
        // storeFtpPassword first. If that fails, the old value is still in place.
        const Result<QString> stored = services::storeFtpPassword(**password);
        if (!stored)
            return forTerminal(stored.error());
        k.UserPass = *stored;
    }
    return {};
}

// An empty directory is not an error: the array or the table is simply empty and the exit code is
// ExitOk.
int runKktList(Invocation& inv)
{
    Preamble pre(inv);
    if (!pre.parse(u"Список ККТ."_s) || !pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    TQuarKKTCollection list;
    // The whole list is read before anything is printed, so a failed read leaves no partial output
    // behind.
    if (Result<> read = db->GetKktList(list); !read)
        return inv.fail(forTerminal(operationFailed(read.error())));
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

// A failed save: a refusal as it is, a database failure after the usual prefix.
int saveFailure(Invocation& inv, const services::SaveResult& r)
{
    if (r.status == services::SaveResult::Failed)
        return inv.fail(forTerminal(operationFailed(r.message)));
    return inv.fail(forTerminal(r.message));
}

// `update` decides four things: whether an ID is required, where the starting record comes from,
// whether a missing base may be created, and what is printed at the end.
int runKktAddOrUpdate(Invocation& inv, bool update)
{
    KktOptions o;
    o.addTo(inv.parser());
    if (update)
        inv.parser().addPositionalArgument(u"ID"_s, u"ID ККТ."_s);
    Preamble pre(inv);
    const QString idError = u"Нужен числовой ID ККТ."_s;
    // Update asks for one positional argument; add passes -1 and looks for stray arguments itself
    // below.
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
        // Like the ID check, this runs before the database is opened, so a mistyped command ends
        // without touching it.
        if (!inv.parser().isSet(o.name))
            return inv.usageError(u"Не указано наименование ККТ (--name)"_s);
    }
    if (!pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    TQuarKKT k;
    if (update) {
        const Result<std::optional<TQuarKKT>> existing = db->GetKkt(*id);
        if (!existing)
            return inv.fail(forTerminal(operationFailed(existing.error())));
        if (!*existing)
            return inv.fail(u"ККТ с ID "_s + QString::number(*id) + u" не найдена"_s);
        // Starting from the full stored record matters because saveRegister receives the whole
        // TQuarKKT, not just the changed fields.
        k = **existing;
    } else {
        // A new register as the directory makes it.
        k.PortType = u"COM"_s;
        // These defaults are set before applyKktOptions, so the matching options override them.
        // The version starts empty and is filled by --base-ver or by the base given with --base.
        k.PortNum = 1;
        k.InputFileDialog = true;
        k.OutputFileDialog = true;
        k.KktBaseVer.clear();
    }
    const QString error = applyKktOptions(inv, o, k, *db);
    if (!error.isEmpty())
        return inv.usageError(error);
    // As the register card offers: a new register without a base gets a new one of its own, in the same save.
    const services::RegisterSaveOptions options{.createBaseWhenNone = !update};
    // The same options object goes to the check and to the save, so both judge a missing base by
    // the same rule. A refusal here is a usage error and comes before any write.
    if (const auto check = services::checkRegister(k, options); !check.ok())
        return inv.usageError(forTerminal(check.message));
    // The save fills in `k` as well: the new ID and the name of a created base are read from it
    // below, so output has to wait until this has succeeded.
    const services::SaveResult saved = services::saveRegister(*db, k, options);
    if (!saved.ok())
        return saveFailure(inv, saved);
    // A createdBaseID of 0 means no base was made. The note goes to inv.err() so that inv.out()
    // carries only the ID or the JSON and stays easy for scripts to read.
    if (saved.createdBaseID != 0)
        inv.err() << u"Создана база товаров "_s << saved.createdBaseID << u": "_s << k.BaseName << Qt::endl;
    // A successful update without --json prints no result; the exit code tells the outcome.
    if (inv.json())
        printJson(inv, kktJson(k));
    else if (!update)
        inv.out() << k.ID << Qt::endl;
    return ExitOk;
}

int runKktDelete(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"ID"_s, u"ID ККТ."_s);
    // Matters only when the plan reports sales. A register without them is deleted without the
    // flag, and the command never stops to ask.
    const QCommandLineOption yes(u"yes"_s,
                                 u"Подтверждает удаление ККТ, у которой есть данные о продажах (они удаляются вместе с "
                                 u"ней)."_s);
    inv.parser().addOption(yes);
    Preamble pre(inv);
    const QString idError = u"Нужен числовой ID ККТ."_s;
    if (!pre.parse(u"Удаляет ККТ вместе с её журналом продаж (база товаров остаётся)."_s, 1, idError))
        return pre.exitCode();
    const auto id = pre.number(0, idError);
    if (!id || !pre.open())
        return pre.exitCode();
    TDBHelper* const db = &pre.db();
    // The plan tells apart a database error (Failed), a rule that forbids the deletion (Refused)
    // and a deletion that may go on, possibly taking sales with it.
    const services::DeletePlan plan = services::planRegisterDelete(*db, *id);
    if (plan.status == services::DeletePlan::Failed)
        return inv.fail(forTerminal(operationFailed(plan.text)));
    if (plan.status == services::DeletePlan::Refused)
        return inv.fail(forTerminal(plan.text));
    // Sales data go with the register: that needs a word of consent.
    if (plan.hasSales && !inv.parser().isSet(yes))
        return inv.fail(forTerminal(plan.text) + u"\n(--yes: удалить ККТ вместе с данными о продажах)"_s);
    // Reached only after the plan allowed it and any needed consent was given. The note below
    // relies on hasSales as it was found before the rows were removed.
    if (Result<> deleted = db->DeleteKKT(*id); !deleted)
        return inv.fail(forTerminal(operationFailed(deleted.error())));
    if (plan.hasSales)
        inv.err() << u"Удалены также все данные о продажах, связанные с этой ККТ."_s << Qt::endl;
    return ExitOk;
}

}  // namespace

// A handler takes nothing but the Invocation, so add and update use small lambdas to fix the flag
// of their shared function.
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

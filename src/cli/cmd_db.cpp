// Database commands: db info, base *, kkt *, settings *.
#include "cli/cli.h"
#include "cli/productjson.h"

#include "db/datadir.h"
#include "db/dbfiles.h"
#include "db/fbstatement.h"
#include "db/fbtransaction.h"
#include "db/tdbhelper.h"
#include "db/tdbinifile.h"
#include "model/records.h"
#include "util/commonhelper.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Takes an array or an object. Any other kind of value would come out as an empty object, because
// toObject() on it yields one. The flush is needed since the JSON text is written without
// Qt::endl.
void printJson(Invocation& inv, const QJsonValue& value)
{
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    inv.out() << QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
    inv.out().flush();
}

// Accepts the whole text as one decimal int, with spaces around it allowed: " 12 " gives 12, while
// "12a", an empty text and 3000000000 (beyond int) give nullopt. Zero and negative numbers pass,
// so callers that need a range or an existing record check that themselves.
std::optional<int> parseId(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// An exact match against the list, so callers trim the user's text first.
bool knownVersion(const QString& v)
{
    return BaseVersionList().contains(v);
}

// Built from the same list that knownVersion searches, so the help and the error texts name
// exactly the accepted versions.
QString versionListText()
{
    return BaseVersionList().join(u", "_s);
}

// Shared by base list, base add and base update, so a script sees the same keys from all three.
QJsonObject baseJson(const TProdBase& b)
{
    return QJsonObject{{u"ID"_s, b.ID}, {u"Name"_s, b.Name}, {u"BaseVer"_s, b.BaseVer}};
}

// Used for the list and for a single register after kkt add or update, which keeps the keys the
// same in both. A masked password still tells a set one from an empty one: empty stays empty.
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

// ----- db info -----

int runDbInfo(Invocation& inv)
{
    // parse returns a code when the run is already over; that code is passed on unchanged. The
    // other commands here use the same pattern.
    if (const auto done = inv.parse(u"Сведения о файле базы данных."_s))
        return *done;
    if (!inv.arguments().isEmpty())
        return inv.usageError(u"Лишние аргументы: "_s + inv.arguments().join(u' '));
    // openDatabase gives no database on failure and leaves the exit code here.
    int rc = ExitOk;
    auto db = openDatabase(inv, rc);
    if (!db)
        return rc;
    const QString charset = db->GetDefaultCharSetName();
    // Not checked at once: a missing version is reported together with a failed count below.
    const std::optional<int> version = db->schemaVersion();
    struct Count {
        const char16_t* key;
        const char16_t* label;
        const char16_t* table;
        int value = 0;
    };
    // The order here is the order of the printed lines. The key goes to JSON, the label to the
    // plain text, and the table name into the query, so a new counter needs only a new row.
    Count counts[] = {{u"bases", u"Баз товаров", u"PROD_BASE_LIST"},
                      {u"registers", u"Касс", u"KKT_LIST"},
                      {u"products", u"Товаров", u"PRODUCTS"},
                      {u"shifts", u"Смен в журнале продаж", u"SHIFTS"}};
    // All the counts are read in one read-only transaction. The lambda writes into `counts` by
    // reference, so the values are used only after `ok` has been checked.
    const bool ok = db->runReadOnly([&](vestrola::db::FbTransaction& tra) {
        for (Count& c : counts) {
            // Table names are constants of this table.
            vestrola::db::FbStatement st(tra, u"SELECT COUNT(*) AS CNT FROM "_s + QString::fromUtf16(c.table));
            st.execute();
            // SELECT COUNT(*) without grouping returns exactly one row, zero for an empty table,
            // so the fetch needs no loop.
            st.fetch();
            c.value = st.getInt(u"CNT");
        }
    });
    if (!ok || !version)
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    if (inv.json()) {
        QJsonObject o{{u"path"_s, db->databasePath()}, {u"schemaVersion"_s, *version}, {u"charset"_s, charset}};
        // The counters join the same object as path, schemaVersion and charset, so their keys must
        // not repeat those three.
        for (const Count& c : counts)
            o.insert(QString::fromUtf16(c.key), c.value);
        printJson(inv, o);
        return ExitOk;
    }
    inv.out() << u"Файл: "_s << db->databasePath() << u'\n' << u"Версия схемы: "_s << *version << u'\n'
              << u"Кодировка: "_s << charset << u'\n';
    for (const Count& c : counts)
        inv.out() << QString::fromUtf16(c.label) << u": "_s << c.value << u'\n';
    inv.out().flush();
    return ExitOk;
}

// ----- db save-as -----

int runDbSaveAs(Invocation& inv)
{
    const QCommandLineOption replace{u"replace"_s, u"Заменить существующий файл."_s};
    inv.parser().addOption(replace);
    inv.parser().addPositionalArgument(u"PATH"_s, u"Имя копии файла базы данных."_s);
    if (const auto done = inv.parse(u"Сохраняет копию открытого файла базы данных под другим именем."_s))
        return *done;
    const QStringList args = inv.arguments();
    // The size is tested first, so args[0] is read only when it exists.
    if (args.size() != 1 || args[0].isEmpty())
        return inv.usageError(u"Нужно имя файла копии."_s);
    int rc = ExitOk;
    auto db = openDatabase(inv, rc);
    if (!db)
        return rc;
    // A relative name is resolved against the current directory before it is compared with the
    // path of the open database and written to.
    const QString target = QFileInfo(args[0]).absoluteFilePath();
    const bool replaceSet = inv.parser().isSet(replace);
    // Without --replace an existing target stops the run, and the replace question is printed as
    // an error with the option that answers it. Other outcomes of the check are not handled here:
    // SaveDatabaseAs runs and reports its own error text.
    if (!replaceSet &&
        vestrola::db::checkSaveAsTarget(db->databasePath(), target) == vestrola::db::SaveAsTarget::Exists)
        return inv.fail(forTerminal(vestrola::db::saveAsReplaceQuestion()) + u" (--replace)"_s);
    QString error;
    if (!vestrola::db::SaveDatabaseAs(*db, target, replaceSet, error))
        return inv.fail(forTerminal(error));
    return ExitOk;
}

// ----- base -----

int runBaseList(Invocation& inv)
{
    if (const auto done = inv.parse(u"Список баз товаров."_s))
        return *done;
    int rc = ExitOk;
    auto db = openDatabase(inv, rc);
    if (!db)
        return rc;
    // GetProdBaseList returns only a collection, so an empty one could mean no bases or a failure.
    // Clearing the message first lets the test below tell the two apart without tripping over an
    // older error.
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
    // Tab-separated as ID, version, name. The name comes last because it is free text.
    for (const TProdBase& b : bases)
        inv.out() << b.ID << u'\t' << b.BaseVer << u'\t' << b.Name << u'\n';
    inv.out().flush();
    return ExitOk;
}

// Both arguments are checked before the database is opened, so a usage error changes nothing. The
// ID on the output is the one the insert has put into the record.
int runBaseAdd(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"NAME"_s, u"Наименование базы товаров."_s);
    inv.parser().addPositionalArgument(u"VERSION"_s, u"Версия базы: "_s + versionListText() + u'.');
    if (const auto done = inv.parse(u"Добавляет базу товаров и выводит её ID."_s))
        return *done;
    const QStringList args = inv.arguments();
    if (args.size() != 2)
        return inv.usageError(u"Нужны NAME и VERSION."_s);
    // The fields are ID, Name, BaseVer in that order. The 0 is a placeholder that InsertProdBase
    // replaces through the pointer.
    TProdBase base{0, args[0].trimmed(), args[1].trimmed()};
    if (base.Name.isEmpty())
        return inv.usageError(u"Не указано наименование базы товаров"_s);
    if (!knownVersion(base.BaseVer))
        return inv.usageError(u"Неизвестная версия базы: "_s + base.BaseVer + u" (допустимы: "_s + versionListText() +
                              u")"_s);
    int rc = ExitOk;
    auto db = openDatabase(inv, rc);
    if (!db)
        return rc;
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
        // A register without a factory number is listed by name alone, with no empty "№" after it.
        if (!k.FactoryNum.isEmpty())
            text += u" №"_s + k.FactoryNum;
        text += u'\n';
    }
    return text;
}

// Reads the stored base, changes only what the options name and writes the whole record back.
// Without options the record is written unchanged. On success only --json prints anything.
int runBaseUpdate(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"ID"_s, u"ID базы товаров."_s);
    const QCommandLineOption nameOpt(u"name"_s, u"Новое наименование."_s, u"N"_s);
    const QCommandLineOption versionOpt(u"version"_s, u"Новая версия базы: "_s + versionListText() + u'.', u"V"_s);
    inv.parser().addOption(nameOpt);
    inv.parser().addOption(versionOpt);
    if (const auto done = inv.parse(u"Изменяет наименование и версию базы товаров."_s))
        return *done;
    const QStringList args = inv.arguments();
    // Zero or several arguments give the same nullopt as a text that is not a number, so one
    // message covers them all.
    const auto id = args.size() == 1 ? parseId(args[0]) : std::nullopt;
    if (!id)
        return inv.usageError(u"Нужен числовой ID базы товаров."_s);
    // Only a name that is given but blank is an error; a missing --name means that the old name
    // stays.
    if (inv.parser().isSet(nameOpt) && inv.parser().value(nameOpt).trimmed().isEmpty())
        return inv.usageError(u"Не указано наименование базы товаров"_s);
    if (inv.parser().isSet(versionOpt) && !knownVersion(inv.parser().value(versionOpt).trimmed()))
        return inv.usageError(u"Неизвестная версия базы: "_s + inv.parser().value(versionOpt) + u" (допустимы: "_s +
                              versionListText() + u")"_s);
    int rc = ExitOk;
    auto db = openDatabase(inv, rc);
    if (!db)
        return rc;
    std::optional<TProdBase> base = db->GetProdBase(*id);
    // Checked before any field is touched, since everything below dereferences `base`.
    if (!base)
        return inv.fail(u"База товаров с ID "_s + QString::number(*id) + u" не найдена"_s);
    if (inv.parser().isSet(nameOpt))
        base->Name = inv.parser().value(nameOpt).trimmed();
    if (inv.parser().isSet(versionOpt)) {
        // Trimmed as in the check above, so the stored text is exactly a known version. Giving a
        // used base the version it already has is allowed, so a rename with an unchanged --version
        // still works.
        const QString version = inv.parser().value(versionOpt).trimmed();
        // A used base follows its registers: its version changes only with the register (kkt update).
        if (version != base->BaseVer && db->ProdBaseIsUsed(base->ID))
            return inv.fail(
                u"Версию базы товаров, которая используется в ККТ, можно изменить только в параметрах "
                u"ККТ:\n\n"_s +
                usersText(db->GetProdBaseKKtList(base->ID)));
        base->BaseVer = version;
    }
    // `&*base` is the address of the record inside the optional, which stays alive until the end
    // of the function.
    if (!db->UpdateProdBase(&*base))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    if (inv.json())
        printJson(inv, baseJson(*base));
    return ExitOk;
}

// Two checks come before the deletion: the base must exist, and no register may use it. The first
// one gives an unknown ID its own message instead of passing it on to the delete.
int runBaseDelete(Invocation& inv)
{
    inv.parser().addPositionalArgument(u"ID"_s, u"ID базы товаров."_s);
    if (const auto done = inv.parse(u"Удаляет базу товаров вместе с её товарами."_s))
        return *done;
    const QStringList args = inv.arguments();
    const auto id = args.size() == 1 ? parseId(args[0]) : std::nullopt;
    if (!id)
        return inv.usageError(u"Нужен числовой ID базы товаров."_s);
    int rc = ExitOk;
    auto db = openDatabase(inv, rc);
    if (!db)
        return rc;
    if (!db->GetProdBase(*id))
        return inv.fail(u"База товаров с ID "_s + QString::number(*id) + u" не найдена"_s);
    // The list serves both as the test and as the text of the refusal, so the user sees which
    // registers to detach first.
    const TQuarKKTCollection users = db->GetProdBaseKKtList(*id);
    if (!users.isEmpty())
        return inv.fail(u"Удаление невозможно.\n\nДанная база товаров используется в ККТ:\n\n"_s + usersText(users));
    if (!db->DeleteProdBase(*id))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    return ExitOk;
}

// ----- kkt -----

struct KktOptions {
    // One object both registers the options and looks them up later: addTo passes them to the
    // parser, and applyKktOptions uses the same members as keys. A new option therefore needs a
    // member, an entry in addTo and a place in applyKktOptions.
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

    // Goes over pointers, so the options are not copied into the list. It has to run before the
    // parse, or the parser would reject the options as unknown.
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
    // Leaves `target` alone when the option is absent or wrong, and returns an empty text for
    // success. With bounds 0 and 2, "--interface 3" and "--interface x" both give the error with
    // "0..2", while "--interface 2" is stored.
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
    // A missing --name keeps the name already in `k`; a blank one is an error. On any error `k`
    // may be partly changed, so the caller must drop it, as runKktAddOrUpdate does.
    if (p.isSet(o.name)) {
        k.Name = p.value(o.name).trimmed();
        if (k.Name.isEmpty())
            return u"Не указано наименование ККТ"_s;
    }
    if (p.isSet(o.factoryNum))
        k.FactoryNum = p.value(o.factoryNum).trimmed();
    // The last tuple element is a reference into `k`, so intOption writes straight to the field
    // even though the tuple itself is const. The first wrong value ends the loop.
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
        // ID 0 stands for "no base" and needs no record; any other ID must be found. So "--base 0"
        // detaches the register from its base.
        if (*id != 0 && !base)
            return u"База товаров с ID "_s + QString::number(*id) + u" не найдена"_s;
        k.BaseID = *id;
        // The register follows its base's version unless one is given.
        if (base && !p.isSet(o.baseVer))
            k.KktBaseVer = base->BaseVer;
    }
    // Handled after --base, so an explicit version is the one that remains. With a base of version
    // A and "--base-ver B" the register gets B, and the caller then deals with the difference
    // between the two.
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
        // The record holds only the scrambled form; the text from the command line is not stored.
        // ok becomes false when the text cannot be converted, and the run then ends before
        // anything is written.
        k.UserPass = TCommonHelper::ScramblePassword(p.value(o.ftpPassword), &ok);
        if (!ok)
            return u"Пароль FTP содержит символы, которые нельзя сохранить"_s;
    }
    // Tested last, because both the interface and the password may come either from the options or
    // from the stored record. An update to FTP therefore needs no --ftp-password when the register
    // already has one.
    if (k.InterfaceType == kitFtp && k.UserPass.isEmpty())
        return u"Не указан пароль FTP (--ftp-password)"_s;
    return {};
}

// Base versions from "0.4" on flag marked goods by the subject type 33, older ones by the marking flag: a register
// whose version crosses "0.4" takes its base's products across.
bool convertMarking(TDBHelper& db, int baseID, const QString& fromVer, const QString& toVer)
{
    // Both versions are compared with the border as numbers; only the side of the border matters.
    // From "0.4" to a later version both flags are true and nothing is done; from a version below
    // "0.4" up to it they differ, and the products are converted.
    const qint64 border = TCommonHelper::VerToInt(u"0.4");
    const bool wasNew = TCommonHelper::VerToInt(fromVer) >= border;
    const bool isNew = TCommonHelper::VerToInt(toVer) >= border;
    if (wasNew == isNew)
        return true;
    return db.runInTransaction([&](vestrola::db::FbTransaction& tra) {
        // The order of the three steps down to an old version matters. The first two derive the
        // flag from type 33, and the last turns 33 into 1. If the last ran first, no product would
        // have type 33 any more and the second step would clear every flag. A product with type 33
        // ends with flag 1 and type 1; one with type 2 ends with flag 0 and type 2.
        const QStringList steps =
            isNew ? QStringList{u"UPDATE PRODUCTS SET PROD_TYPE_CODE = 33 WHERE PROD_BASE_ID = :ID AND PROD_MARKING = 1"_s}
                  : QStringList{
                        u"UPDATE PRODUCTS SET PROD_MARKING = 1 WHERE PROD_BASE_ID = :ID AND PROD_TYPE_CODE = 33"_s,
                        u"UPDATE PRODUCTS SET PROD_MARKING = 0 WHERE PROD_BASE_ID = :ID AND PROD_TYPE_CODE <> 33"_s,
                        u"UPDATE PRODUCTS SET PROD_TYPE_CODE = 1 WHERE PROD_BASE_ID = :ID AND PROD_TYPE_CODE = 33"_s};
        for (const QString& sql : steps) {
            // Every step binds the same base ID, so products of other bases stay as they are. All
            // steps run in the one transaction opened above.
            vestrola::db::FbStatement st(tra, sql);
            st.bind(u"ID", baseID).execute();
        }
    });
}

int runKktList(Invocation& inv)
{
    if (const auto done = inv.parse(u"Список ККТ."_s))
        return *done;
    int rc = ExitOk;
    auto db = openDatabase(inv, rc);
    if (!db)
        return rc;
    TQuarKKTCollection list;
    // Unlike GetProdBaseList, this call returns success separately from the list, so an empty list
    // needs no look at the error message.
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

// Builds the register record in `k`, from the stored one or from defaults, lays the options over
// it, then brings the base in line and writes the register last. The steps depend on each other:
// the base needs the final version of the register, and the register needs the ID of its base.
int runKktAddOrUpdate(Invocation& inv, bool update)
{
    KktOptions o;
    o.addTo(inv.parser());
    if (update)
        inv.parser().addPositionalArgument(u"ID"_s, u"ID ККТ."_s);
    if (const auto done = inv.parse(update ? u"Изменяет параметры ККТ."_s : u"Добавляет ККТ и выводит её ID."_s))
        return *done;
    const QStringList args = inv.arguments();
    std::optional<int> id;
    // An update names its register by ID and may leave out every option. An add takes no
    // positional argument but must have --name, since there is no stored name to fall back on.
    if (update) {
        id = args.size() == 1 ? parseId(args[0]) : std::nullopt;
        if (!id)
            return inv.usageError(u"Нужен числовой ID ККТ."_s);
    } else {
        if (!args.isEmpty())
            return inv.usageError(u"Лишние аргументы: "_s + args.join(u' '));
        if (!inv.parser().isSet(o.name))
            return inv.usageError(u"Не указано наименование ККТ (--name)"_s);
    }
    int rc = ExitOk;
    auto db = openDatabase(inv, rc);
    if (!db)
        return rc;
    TQuarKKT k;
    if (update) {
        const auto existing = db->GetKkt(*id);
        if (!existing)
            return inv.fail(u"ККТ с ID "_s + QString::number(*id) + u" не найдена"_s);
        // A copy of the whole record, so fields without an option keep their stored values in the
        // update.
        k = *existing;
    } else {
        // A new register as the directory makes it.
        k.PortType = u"COM"_s;
        // These defaults are set before the options are applied, so --port-type and --port-num can
        // still replace them.
        k.PortNum = 1;
        k.InputFileDialog = true;
        k.OutputFileDialog = true;
        // Left empty on purpose: the version has to come from --base-ver or from the chosen base,
        // and the check after applyKktOptions catches the case where neither gave one.
        k.KktBaseVer.clear();
    }
    // Kept before applyKktOptions overwrites the field; convertMarking later needs the old and the
    // new version side by side.
    const QString storedVer = k.KktBaseVer;
    const QString error = applyKktOptions(inv, o, k, *db);
    if (!error.isEmpty())
        return inv.usageError(error);
    // Has to come before the base is created or changed, because the version is copied into it
    // below.
    if (k.KktBaseVer.isEmpty())
        return inv.usageError(u"Не указана версия базы товаров ККТ (--base-ver)"_s);
    // Only for an add; an update with BaseID 0 leaves the register without a base. The new base
    // gets the version of the register, so the comparison below then finds nothing to change.
    if (!update && k.BaseID == 0) {
        // As the register card offers: a register without a base gets a new one of its own.
        TProdBase base{0, u"База товаров ККТ \""_s + k.Name + u"\""_s, k.KktBaseVer};
        if (!db->InsertProdBase(&base))
            return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
        k.BaseID = base.ID;
        // Goes to the error stream, so the output still holds only the ID or the JSON that a
        // script reads.
        inv.err() << u"Создана база товаров "_s << base.ID << u": "_s << base.Name << Qt::endl;
    }
    if (k.BaseID != 0) {
        const auto base = db->GetProdBase(k.BaseID);
        if (base && base->BaseVer != k.KktBaseVer) {
            // The base follows the register's version when no other register uses it.
            const TQuarKKTCollection users = db->GetProdBaseKKtList(k.BaseID);
            // Nobody uses the base, or its single user is the register being updated. On an add
            // the ID in `k` is not yet that of a stored register, hence the test of `update`.
            // Example: when register 5 is updated and the users are {5}, the base may change; with
            // {5, 7} or {7} it may not.
            const bool onlyThis = users.isEmpty() || (users.Count() == 1 && update && users[0].ID == k.ID);
            if (!onlyThis)
                return inv.fail(
                    u"Версия выбранной базы товаров не соответствует версии базы товаров ККТ. Не удается изменить "
                    u"версию выбранной базы товаров, так как она уже используется "_s +
                    (users.Count() == 1 ? u"другой ККТ."_s : u"другими ККТ."_s));
            // A copy, because `base` is const; the name and the ID go back unchanged and only the
            // version differs.
            TProdBase changed = *base;
            changed.BaseVer = k.KktBaseVer;
            if (!db->UpdateProdBase(&changed))
                return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
        }
    }
    // The products follow the change from the stored version to the new one. The call returns true
    // without any SQL when both versions lie on the same side of the border.
    if (update && k.BaseID != 0 && !convertMarking(*db, k.BaseID, storedVer, k.KktBaseVer))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    // Last of the writes, so a failure in the base or in the products ends the run with the
    // register record still as it was.
    if (!(update ? db->UpdateKKT(&k) : db->InsertKKT(&k)))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    if (inv.json()) {
        // Read back because some shown fields, such as BaseName, are not set by the options and
        // would be out of date in `k`. If the read finds nothing, `k` is printed instead.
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
    if (const auto done = inv.parse(u"Удаляет ККТ вместе с её журналом продаж (база товаров остаётся)."_s))
        return *done;
    const QStringList args = inv.arguments();
    const auto id = args.size() == 1 ? parseId(args[0]) : std::nullopt;
    if (!id)
        return inv.usageError(u"Нужен числовой ID ККТ."_s);
    int rc = ExitOk;
    auto db = openDatabase(inv, rc);
    if (!db)
        return rc;
    // Gives an unknown ID its own message rather than leaving it to the delete call.
    if (!db->GetKkt(*id))
        return inv.fail(u"ККТ с ID "_s + QString::number(*id) + u" не найдена"_s);
    if (!db->DeleteKKT(*id))
        return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(db->ErrorMessage()));
    return ExitOk;
}

// ----- settings -----

int runSettings(Invocation& inv, bool write)
{
    inv.parser().addPositionalArgument(u"SECTION"_s, u"Раздел."_s);
    inv.parser().addPositionalArgument(u"KEY"_s, u"Параметр."_s);
    if (write)
        inv.parser().addPositionalArgument(u"VALUE"_s, u"Значение."_s);
    if (const auto done = inv.parse(write ? u"Записывает параметр в настройки базы данных."_s
                                          : u"Выводит параметр из настроек базы данных."_s))
        return *done;
    const QStringList args = inv.arguments();
    // The exact count makes args[0], args[1] and, when writing, args[2] valid below. Their
    // contents are not checked, so an empty VALUE can be written.
    if (args.size() != (write ? 3 : 2))
        return inv.usageError(write ? u"Нужны SECTION, KEY и VALUE."_s : u"Нужны SECTION и KEY."_s);
    int rc = ExitOk;
    auto db = openDatabase(inv, rc);
    if (!db)
        return rc;
    QString error;
    // Works over the connection of `db`, so `db` has to stay open as long as `ini` is used. It is
    // declared first and therefore destroyed last.
    auto ini = TDBIniFile::create(db->connection(), &error);
    if (!ini)
        return inv.fail(forTerminal(error));
    if (write) {
        if (!ini->WriteString(args[0], args[1], args[2]))
            return inv.fail(u"Не удается выполнить операцию\n\n"_s + forTerminal(ini->ErrorMessage()));
        return ExitOk;
    }
    // A false result can mean a failed query or a missing parameter; only the error message tells
    // them apart. Asking for existence first also keeps a missing parameter distinct from one
    // stored with an empty value.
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

// Commands whose function takes only an Invocation are registered directly. The pairs add/update
// and get/set share a function, so a lambda supplies the bool that tells them apart.
void addDbCommands(QList<Command>& commands)
{
    commands.append({{u"db"_s, u"info"_s}, u"сведения о файле базы данных"_s, runDbInfo});
    commands.append({{u"db"_s, u"save-as"_s}, u"сохранить копию файла базы данных: PATH [--replace]"_s, runDbSaveAs});
    commands.append({{u"base"_s, u"list"_s}, u"список баз товаров"_s, runBaseList});
    commands.append({{u"base"_s, u"add"_s}, u"добавить базу товаров: NAME VERSION"_s, runBaseAdd});
    commands.append({{u"base"_s, u"update"_s}, u"изменить базу товаров: ID [--name N] [--version V]"_s, runBaseUpdate});
    commands.append({{u"base"_s, u"delete"_s}, u"удалить базу товаров: ID"_s, runBaseDelete});
    commands.append({{u"kkt"_s, u"list"_s}, u"список ККТ"_s, runKktList});
    commands.append({{u"kkt"_s, u"add"_s}, u"добавить ККТ: --name N [параметры]"_s, [](Invocation& inv) {
                         return runKktAddOrUpdate(inv, false);
                     }});
    commands.append({{u"kkt"_s, u"update"_s}, u"изменить ККТ: ID [параметры]"_s, [](Invocation& inv) {
                         return runKktAddOrUpdate(inv, true);
                     }});
    commands.append({{u"kkt"_s, u"delete"_s}, u"удалить ККТ: ID"_s, runKktDelete});
    commands.append({{u"settings"_s, u"get"_s}, u"параметр настроек базы данных: SECTION KEY"_s, [](Invocation& inv) {
                         return runSettings(inv, false);
                     }});
    commands.append({{u"settings"_s, u"set"_s},
                     u"записать параметр настроек базы данных: SECTION KEY VALUE"_s,
                     [](Invocation& inv) { return runSettings(inv, true); }});
}

}  // namespace cli

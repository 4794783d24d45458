/*
 * Validates register and base records and saves them, keeping the version of a base in step with
 * the registers that use it. Each save first runs its checks without touching the database, then
 * does its work in one transaction through runSave. Rules that depend on stored rows are tested
 * inside that transaction and leave it by throwing a Refusal, which undoes what was written so
 * far. The work is done on copies, and the caller's record is replaced only after success. A
 * changed version also means converting the marking of the base's products, so both are written
 * together.
 */
#include "services/registers/registersave.h"

#include "db/firebird/fberror.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/kktstore.h"
#include "db/store/tdbhelper.h"
#include "kkt/files/ftphelper.h"
#include "util/commonhelper.h"

using namespace Qt::StringLiterals;
namespace kktstore = vestrola::db::kktstore;
using vestrola::db::FbTransaction;

namespace services {

namespace {

// A password starting with this character is taken as already in its stored form and is not
// scrambled again; any other non-empty password counts as plain text.
constexpr QChar scrambledMark = QChar(0x0002);

const QString& baseVersionMissingText()
{
    static const QString text =
        u"Не указана версия базы товаров ККТ.\r\n\r\nВерсию базы можно узнать в меню ККТ: \r\n\r\n\"ПРОГРАММИРОВ. "
        u"БАЗ -> ВЕРСИЯ БД\"."_s;
    return text;
}

// For input that the operator can correct; the field tells the card where to put the focus.
// Database errors go through failed() instead and name no field.
SaveResult refused(CardField field, const QString& message)
{
    SaveResult r;
    r.status = SaveResult::Refused;
    r.field = field;
    r.message = message;
    return r;
}

// The card's refusal of an empty FTP field, with the field to focus.
SaveResult emptyFtpFieldRefusal(KktFtpField field)
{
    switch (field) {
        case KktFtpField::FactoryNum:
            return refused(CardField::FactoryNum, u"Не указан заводской номер кассы"_s);
        case KktFtpField::FtpKktID:
            return refused(CardField::FtpKktID,
                           u"Не указан ID кассы.\r\n\r\nID кассы можно узнать в меню ККТ: \r\n\r\n"
                           u"\"ПРОГРАММИРОВАНИЕ->СЕРВ.FTP ККТ->ID КАССЫ\"."_s);
        case KktFtpField::IPAddr:
            return refused(CardField::IPAddr, u"Не указан IP адрес FTP сервера"_s);
        case KktFtpField::UserName:
            return refused(CardField::UserName, u"Не указано имя пользователя FTP сервера"_s);
        case KktFtpField::UserPass:
            break;
    }
    return refused(CardField::UserPass, u"Не указан пароль пользователя FTP сервера"_s);
}

SaveResult failed(const QString& message)
{
    SaveResult r;
    r.status = SaveResult::Failed;
    r.message = message;
    return r;
}

// The placeholders are filled in the order label, width, length, which differs from the parameter
// order. A width of 50 and a length of 61 read as "длиннее 50 символов (указано 61)".
QString tooLongText(const QString& label, qsizetype length, int width)
{
    return u"Поле \"%1\" не может быть длиннее %2 символов (указано %3)."_s.arg(label).arg(width).arg(length);
}

const QString& passwordTooLongText()
{
    static const QString text =
        u"Пароль пользователя FTP сервера слишком длинный: в защищённом виде он не "
        u"помещается в базу данных.\r\n\r\nУкажите более короткий пароль."_s;
    return text;
}

// A refusal found inside the save transaction; thrown to roll it back.
struct Refusal {
    SaveResult result;
};

// Runs a save in one transaction: a Refusal rolls it back and becomes the result, a server failure becomes
// Failed with the database layer's message.
SaveResult runSave(TDBHelper& db, const std::function<void(FbTransaction&)>& work)
{
    // A Refusal is not an error of the database layer, so it is caught here separately from the
    // failed Result. Other exceptions are not handled at this point.
    try {
        if (Result<> saved = db.runInTransaction(work); !saved)
            return failed(saved.error());
    } catch (const Refusal& r) {
        return r.result;
    }
    return {};
}

// The name of the base made for a register; the register's name is shortened so that the closing quote stays.
QString registerBaseName(const QString& kktName)
{
    // The opening part takes 18 characters and the closing quote one more. If the width were 100,
    // the name would be cut to 81 characters and the whole would fill exactly 100. Shorter names
    // are left whole.
    const QString head = u"База товаров ККТ \""_s;
    return head + kktName.left(kktstore::NameWidth - head.size() - 1) + u'"';
}

// The version step of a save inside its transaction: `base` takes `version` when no register but `kktID` uses it,
// and its products are converted from the base's own stored version. Returns whether products were converted.
bool followVersion(FbTransaction& tra, TProdBase& base, const QString& version, int kktID)
{
    // Equal versions need no look at the other users, so any number of registers can share a base
    // as long as they agree on its version.
    if (base.BaseVer == version)
        return false;
    const TQuarKKTCollection users = kktstore::registersOfBase(tra, base.ID);
    // A register not yet saved has ID 0 and cannot be the existing user. If only register 7 uses
    // the base, saving register 7 may change the version, while a new register with a different
    // version is refused.
    const bool onlyThis = users.isEmpty() || (users.Count() == 1 && kktID != 0 && users[0].ID == kktID);
    if (!onlyThis)
        throw Refusal{refused(CardField::Base,
                              u"Версия выбранной базы товаров не соответствует версии базы товаров ККТ. Не удается "
                              u"изменить версию выбранной базы товаров, так как она уже используется "_s +
                                  (users.Count() == 1 ? u"другой ККТ."_s : u"другими ККТ."_s))};
    // Must be worked out before base.BaseVer is overwritten below, because it depends on the old
    // version as well as the new one.
    const kktstore::MarkingConversion conversion = kktstore::markingConversion(base.BaseVer, version);
    kktstore::convertMarking(tra, base.ID, conversion);
    base.BaseVer = version;
    kktstore::updateProdBase(tra, base);
    // The version can change without the products needing conversion; the result is then false
    // although the base was updated.
    return conversion != kktstore::MarkingConversion::None;
}

}  // namespace

// Also the list of permitted values: checkRegister refuses a serial register whose port type is
// not in it.
const QStringList& registerPortTypes()
{
    static const QStringList types = {u"COM"_s, u"ttyUSB"_s, u"ttyACM"_s, u"ttyS"_s, u"rfcomm"_s};
    return types;
}

// An interface outside the three cases gives an empty text. The port type is shown as stored, with
// no default for an empty one.
QString registerInterfaceText(const TQuarKKT& kkt)
{
    switch (kkt.InterfaceType) {
        case kitSerialPort:
            return kkt.PortType + QString::number(kkt.PortNum);
        case kitFile:
            return u"Файл"_s;
        case kitFtp:
            return u"FTP-сервер"_s;
    }
    return {};
}

QString registerChoiceText(const TQuarKKT& kkt)
{
    if (kkt.FactoryNum.isEmpty())
        return kkt.Name;
    return kkt.Name + u"  №"_s + kkt.FactoryNum;
}

QString prodBaseChoiceText(const TProdBase& base)
{
    return base.Name + u"  ("_s + base.BaseVer + u")"_s;
}

// The version is deliberately empty: checkRegister refuses the record until one has been chosen.
// Both file dialogs are switched on, since there are no file names yet.
TQuarKKT newRegisterRecord()
{
    TQuarKKT kkt;
    kkt.Name = u"Новая касса"_s;
    kkt.InterfaceType = kitSerialPort;
    kkt.PortNum = 1;
    kkt.PortType = u"COM"_s;
    kkt.InputFileDialog = true;
    kkt.OutputFileDialog = true;
    kkt.FtpFileType = 0;
    kkt.KktBaseVer.clear();
    kkt.ExtFtp = false;
    return kkt;
}

// ID 0 marks the record as not yet stored, which makes saveProdBase insert it instead of looking
// for a row to update.
TProdBase newProdBaseRecord()
{
    TProdBase base;
    base.ID = 0;
    base.Name = u"Новая база товаров"_s;
    base.BaseVer = u"0.6.1"_s;
    return base;
}

Result<QString> storeFtpPassword(const QString& clear)
{
    bool ok = false;
    const QString scrambled = TCommonHelper::ScramblePassword(clear, &ok);
    if (!ok)
        return Failure(
            u"Пароль пользователя FTP сервера содержит символы, которые нельзя сохранить (допустимы только "
            u"символы кодировки Windows-1251)."_s);
    // The limit applies to the scrambled text, since that is what goes into the column. The
    // message therefore speaks of the protected form and gives no permitted length.
    if (scrambled.size() > kktstore::NameWidth)
        return Failure(passwordTooLongText());
    return scrambled;
}

SaveResult checkRegister(const TQuarKKT& kkt, const RegisterSaveOptions& options)
{
    // The card's own order.
    if (kkt.KktBaseVer.isEmpty())
        return refused(CardField::KktBaseVer, baseVersionMissingText());
    if (!BaseVersionList().contains(kkt.KktBaseVer))
        return refused(CardField::KktBaseVer, u"Неизвестная версия базы товаров ККТ: "_s + kkt.KktBaseVer +
                                                  u" (допустимы: "_s + BaseVersionList().join(u", "_s) + u")."_s);
    // The refusal text is itself a question. A repeated call with createBaseWhenNone set passes
    // this step, and saveRegister then makes the base.
    if (kkt.BaseID == 0 && !options.createBaseWhenNone)
        return refused(CardField::Base, u"Не выбрана база товаров\r\n\r\nСоздать для данной ККТ новую базу товаров?"_s);
    if (kkt.InterfaceType == kitFtp) {
        if (const auto missing = firstEmptyFtpField(kkt))
            return emptyFtpFieldRefusal(*missing);
    }

    // Values against their ranges and columns: nothing is ever cut on the way into the database.
    if (kkt.Model != 0)
        return refused(CardField::Model, u"Неизвестная модель ККТ: %1"_s.arg(kkt.Model));
    // Compares against the ends of the range, so it relies on kitSerialPort being the lowest and
    // kitFtp the highest interface value.
    if (kkt.InterfaceType < kitSerialPort || kkt.InterfaceType > kitFtp)
        return refused(CardField::InterfaceType, u"Неизвестный интерфейс обмена: %1"_s.arg(kkt.InterfaceType));
    if (kkt.PortNum < 0 || kkt.PortNum > MaxPortNum)
        return refused(CardField::PortNum,
                       u"Номер порта должен быть от 0 до %1 (указано %2)."_s.arg(MaxPortNum).arg(kkt.PortNum));
    // Only a serial register needs a known port type. File and FTP registers may keep any type,
    // which is still held to its column width below.
    if (kkt.InterfaceType == kitSerialPort && !registerPortTypes().contains(kkt.PortType))
        return refused(CardField::PortType, u"Неизвестный тип порта: \""_s + kkt.PortType + u"\" (допустимы: "_s +
                                                registerPortTypes().join(u", "_s) + u")."_s);
    if (kkt.FtpFileType < 0 || kkt.FtpFileType > 1)
        return refused(CardField::FtpFileType, u"Неизвестный тип файла: %1"_s.arg(kkt.FtpFileType));
    // The register's ID and factory number become pieces of the FTP upload path.
    if (!kkt.FtpKktID.isEmpty() && !isSafeFtpPathPiece(kkt.FtpKktID))
        return refused(CardField::FtpKktID, unsafeFtpPathPieceMessage(u"ID кассы"_s));
    if (!kkt.FactoryNum.isEmpty() && !isSafeFtpPathPiece(kkt.FactoryNum))
        return refused(CardField::FactoryNum, unsafeFtpPathPieceMessage(u"Заводской номер"_s));
    // The table refers to the strings of `kkt` instead of copying them, so it must not outlive
    // this call. Its order decides which field is reported when several are too long. A new text
    // column of the register needs a row here, or its length goes unchecked.
    const struct {
        const QString& value;
        CardField field;
        const char16_t* label;
        int width;
    } columns[] = {
        {kkt.Name, CardField::Name, u"Наименование", kktstore::NameWidth},
        {kkt.FactoryNum, CardField::FactoryNum, u"Заводской номер", kktstore::ShortWidth},
        {kkt.PortType, CardField::PortType, u"Тип порта", kktstore::ShortWidth},
        {kkt.InputFileName, CardField::InputFileName, u"Входящий файл (для чтения из кассы)", kktstore::FileNameWidth},
        {kkt.OutputFileName, CardField::OutputFileName, u"Исходящий файл (для загрузки в кассу)",
         kktstore::FileNameWidth},
        {kkt.IPAddr, CardField::IPAddr, u"IP адрес [:Порт]", kktstore::ShortWidth},
        {kkt.UserName, CardField::UserName, u"Пользователь", kktstore::NameWidth},
        {kkt.FtpKktID, CardField::FtpKktID, u"ID кассы", MaxFtpKktIDLength},
        {kkt.SamNum, CardField::SamNum, u"Номер SAM-модуля", kktstore::ShortWidth},
    };
    // Lengths are QString sizes, that is UTF-16 units. A value exactly as long as its column is
    // accepted.
    for (const auto& c : columns) {
        if (c.value.size() > c.width)
            return refused(c.field, tooLongText(QString::fromUtf16(c.label), c.value.size(), c.width));
    }
    // Covers a password already scrambled, which is not processed any further. A plain one is
    // measured again below in its scrambled form.
    if (kkt.UserPass.size() > kktstore::NameWidth)
        return refused(CardField::UserPass, passwordTooLongText());
    // The scrambled text is made only to find out whether it can be stored, and is then dropped.
    // saveRegister makes it again for the row.
    if (!kkt.UserPass.isEmpty() && kkt.UserPass.front() != scrambledMark) {
        if (const Result<QString> stored = storeFtpPassword(kkt.UserPass); !stored)
            return refused(CardField::UserPass, stored.error());
    }
    return {};
}

// Inserts a register with ID 0 and updates any other, creating or adjusting its base in the same
// transaction. A failure at any step leaves `kkt` as the caller passed it.
SaveResult saveRegister(TDBHelper& db, TQuarKKT& kkt, const RegisterSaveOptions& options)
{
    SaveResult check = checkRegister(kkt, options);
    if (!check.ok())
        return check;
    TQuarKKT row = kkt;
    // A plain password of an earlier version is stored scrambled from now on.
    if (!row.UserPass.isEmpty() && row.UserPass.front() != scrambledMark)
        row.UserPass = storeFtpPassword(kkt.UserPass).value_or(QString());  // checked above
    // Two results are kept: `outcome` tells whether the transaction went through, while `result`
    // collects the created base and the conversion flag. The second is returned only when the
    // first is ok, so a rolled back base is never reported as created.
    SaveResult result;
    SaveResult outcome = runSave(db, [&](FbTransaction& tra) {
        result = {};
        // An ID that no longer exists is refused rather than inserted as a new register.
        if (row.ID != 0 && !kktstore::findKkt(tra, row.ID))
            throw Refusal{refused(CardField::None, u"ККТ с ID %1 не найдена"_s.arg(row.ID))};
        TProdBase base;
        // The base has to be inserted first, because the register row stores its ID. It starts
        // with the register's own version, so there is nothing to convert and followVersion is not
        // needed.
        if (row.BaseID == 0) {
            base = TProdBase{0, registerBaseName(row.Name), row.KktBaseVer};
            kktstore::insertProdBase(tra, base);
            row.BaseID = base.ID;
            result.createdBaseID = base.ID;
        } else {
            const auto found = kktstore::findProdBase(tra, row.BaseID);
            if (!found)
                throw Refusal{refused(CardField::Base, u"База товаров с ID %1 не найдена"_s.arg(row.BaseID))};
            base = *found;
            // Throws when other registers hold the base to a different version, and the register
            // row is then not written either.
            result.productsConverted = followVersion(tra, base, row.KktBaseVer, row.ID);
        }
        if (row.ID == 0)
            kktstore::insertKkt(tra, row);
        else
            kktstore::updateKkt(tra, row);
        row.BaseName = base.Name;
    });
    if (!outcome.ok())
        return outcome;
    // Hands back what the save filled in: the IDs, the name of the base and the scrambled
    // password.
    kkt = row;
    return result;
}

// Makes only the base. The register is neither saved nor linked to it: `kkt` is const, and the
// caller gets the new ID through `base` and createdBaseID.
SaveResult createRegisterBase(TDBHelper& db, const TQuarKKT& kkt, TProdBase& base)
{
    if (kkt.KktBaseVer.isEmpty())
        return refused(CardField::KktBaseVer, baseVersionMissingText());
    TProdBase made{0, registerBaseName(kkt.Name), kkt.KktBaseVer};
    SaveResult outcome = runSave(db, [&](FbTransaction& tra) {
        made.ID = 0;
        kktstore::insertProdBase(tra, made);
    });
    if (!outcome.ok())
        return outcome;
    base = made;
    outcome.createdBaseID = made.ID;
    return outcome;
}

SaveResult checkProdBase(const TProdBase& base)
{
    // Judged without surrounding blanks, so a name of spaces counts as missing and trailing spaces
    // do not count towards the width. saveProdBase trims in the same way before storing.
    const QString name = base.Name.trimmed();
    if (name.isEmpty())
        return refused(CardField::Name, u"Не указано наименование базы товаров"_s);
    if (base.BaseVer.isEmpty())
        return refused(CardField::KktBaseVer, u"Не указана версия базы"_s);
    if (!BaseVersionList().contains(base.BaseVer))
        return refused(CardField::KktBaseVer, u"Неизвестная версия базы: "_s + base.BaseVer + u" (допустимы: "_s +
                                                  BaseVersionList().join(u", "_s) + u")."_s);
    if (name.size() > kktstore::NameWidth)
        return refused(CardField::Name, tooLongText(u"Наименование"_s, name.size(), kktstore::NameWidth));
    return {};
}

SaveResult saveProdBase(TDBHelper& db, TProdBase& base)
{
    SaveResult check = checkProdBase(base);
    if (!check.ok())
        return check;
    TProdBase row = base;
    row.Name = row.Name.trimmed();
    bool converted = false;
    SaveResult outcome = runSave(db, [&](FbTransaction& tra) {
        converted = false;
        if (row.ID == 0) {
            kktstore::insertProdBase(tra, row);
            return;
        }
        // The version in the database decides whether anything changes, not what the caller
        // believes it was. This holds even if the row changed after the caller loaded it.
        const auto stored = kktstore::findProdBase(tra, row.ID);
        if (!stored)
            throw Refusal{refused(CardField::None, u"База товаров с ID %1 не найдена"_s.arg(row.ID))};
        // An unchanged version skips this whole block, so a base in use can still be renamed.
        if (stored->BaseVer != row.BaseVer) {
            // A used base follows its registers: its version changes only with the register card.
            const TQuarKKTCollection users = kktstore::registersOfBase(tra, row.ID);
            if (!users.isEmpty()) {
                QString text =
                    u"Версию базы товаров, которая используется в ККТ, можно изменить только в "
                    u"параметрах ККТ:\r\n\r\n"_s;
                for (const TQuarKKT& k : users)
                    text += kktDisplayName(k) + u"\r\n"_s;
                throw Refusal{refused(CardField::KktBaseVer, text)};
            }
            // Reached only for a base that no register uses. The products are converted from the
            // stored version, and updateProdBase then writes the new one in the same transaction.
            const auto conversion = kktstore::markingConversion(stored->BaseVer, row.BaseVer);
            kktstore::convertMarking(tra, row.ID, conversion);
            converted = conversion != kktstore::MarkingConversion::None;
        }
        kktstore::updateProdBase(tra, row);
    });
    if (!outcome.ok())
        return outcome;
    // After the commit the caller's record receives the trimmed name and, for a new base, its ID.
    base = row;
    outcome.productsConverted = converted;
    return outcome;
}

}  // namespace services

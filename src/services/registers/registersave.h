#pragma once

// Saving a register of the register directory and a product base of the base directory. Each save applies the
// card's checks with their texts, refuses values that do not fit their columns instead of cutting them, and
// commits in one transaction: the register row, the version of its base and the conversion of that base's marked
// goods (marking flag before "0.4", subject type 33 from "0.4" on) land together or not at all. Whether products
// are converted is decided from the base's own stored version, so a repeated save never converts twice.
// Used by the register card, the base directory and vestrola-cli.

#include "model/records.h"
#include "util/result.h"

#include <QString>
#include <QStringList>

class TDBHelper;

namespace services {

// The card field a refusal concerns: the card puts the focus there.
enum class CardField {
    None,
    Name,
    FactoryNum,
    KktBaseVer,  // also the version box of the base card
    Base,
    InterfaceType,
    PortType,
    PortNum,
    InputFileName,
    OutputFileName,
    FtpKktID,
    FtpFileType,
    IPAddr,
    UserName,
    UserPass,
    SamNum,
    Model,
};

struct SaveResult {
    enum Status { Saved, Refused, Failed };
    Status status = Saved;
    CardField field = CardField::None;
    // Refused: the text for the user, exactly as the card shows it. Failed: the database layer's message.
    QString message;
    int createdBaseID = 0;           // a base made for the register (createBaseWhenNone)
    bool productsConverted = false;  // the base's marked goods were converted across "0.4"

    bool ok() const { return status == Saved; }
};

// Port kinds of the card, in its order.
const QStringList& registerPortTypes();
inline constexpr int MaxPortNum = 999;
// The card's "ID кассы" holds at most this many characters.
inline constexpr int MaxFtpKktIDLength = 10;

// How the register lists show a register: its interface ("COM1", "Файл", "FTP-сервер"), and its name with "№" and
// the factory number when there is one (the choice window).
QString registerInterfaceText(const TQuarKKT& kkt);
QString registerChoiceText(const TQuarKKT& kkt);
// A base in the register card's pick list: its name, two blanks and its version in parentheses.
QString prodBaseChoiceText(const TProdBase& base);
// The record the register directory adds and the one the base directory adds.
TQuarKKT newRegisterRecord();
TProdBase newProdBaseRecord();

struct RegisterSaveOptions {
    // A register without a base gets a new one ("База товаров ККТ \"name\"" with the register's version) in the
    // same transaction; otherwise such a register is refused with the card's question.
    bool createBaseWhenNone = false;
};

// The checks that need no database, in the card's order: base version, base chosen, the FTP fields, then every
// value against its range and column. `kkt.UserPass` is the stored form (a plain password from earlier versions,
// without the leading U+0002, is accepted and stored scrambled by saveRegister).
SaveResult checkRegister(const TQuarKKT& kkt, const RegisterSaveOptions& options = {});

// The stored form of a password typed in clear; a failure when it holds characters outside Windows-1251 or its
// stored form does not fit the column. An empty password gives an empty stored form.
Result<QString> storeFtpPassword(const QString& clear);

// Inserts (`kkt.ID` 0) or updates the register after checkRegister. When the chosen base's version differs from
// the register's: a base used by no other register takes the register's version and its products are converted;
// a base of other registers refuses the save. On success `kkt` holds the stored values (ID, BaseID, BaseName,
// the stored password).
SaveResult saveRegister(TDBHelper& db, TQuarKKT& kkt, const RegisterSaveOptions& options = {});

// The base the register card creates with "+": "База товаров ККТ \"name\"" with the card's version. Refused
// without a version.
SaveResult createRegisterBase(TDBHelper& db, const TQuarKKT& kkt, TProdBase& base);

// The base card's checks: the name (trimmed) not empty and fitting its column, a known version.
SaveResult checkProdBase(const TProdBase& base);

// Inserts (`base.ID` 0) or updates a base of the base directory after checkProdBase: the name trimmed and not empty, a
// known version; the version of a base that a register uses is refused (it changes only with the register); a version
// change of an unused base converts its products in the same transaction.
SaveResult saveProdBase(TDBHelper& db, TProdBase& base);

}  // namespace services

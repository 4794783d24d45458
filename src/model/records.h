#pragma once

#include "model/recordlist.h"
#include "util/currency.h"
#include "util/tdatetime.h"

#include <QString>
#include <QStringList>

#include <optional>

// One goods item of a product base. A new record is a piece item of department 1, subject type 1 ("Товар"),
// the register's default taxation system, "Без НДС". Texts are not limited here: they are cut to their column
// widths when stored.
struct TProduct {
    int BaseID = 0;
    int ID = 0;
    bool Marked = false;
    int Code = 0;
    QString Barcode;
    QString Name;
    Currency Price;
    int Section = 1;
    int TypeCode = 1;
    bool Undivided = true;
    int TaxSystem = -1;
    int TaxCode = 6;
    int Agent = 0;
    bool Marking = false;
    Currency TaxValue = Currency::fromUnits(-1);
    Currency ExcizeValue;
    QString CustomsDeclaration;
    QString CountryOfOrigin;
    int ProdUnitUZ = 1;
    QString ComitterInnUZ;
    int UnitOfMeasure = 0;
    int PartsCount = 0;
    Currency PartPrice;
    int ProdUnitKZ = 796;
    QString ProdIcpuUZ;
    qint64 ProdPackCodeUZ = 0;
    QString ProdPackNameUZ;
    TDateTime ProdCheckDateTimeUZ;
    bool Blocked = false;
    bool ProdAlc = false;
    bool DMDK = false;

    // Copies every field except BaseID and ID, which the caller sets itself.
    void assignFieldsFrom(const TProduct& other)
    {
        const int baseId = BaseID;
        const int id = ID;
        *this = other;
        BaseID = baseId;
        ID = id;
    }

    friend bool operator==(const TProduct&, const TProduct&) = default;
};

// The product every way of making one starts from: the card and the table (with `code` > 0: that code and the
// name "Новый товар <code>"), the CSV, JSON and cfg imports, reading a register's base and the command line (no
// code: an empty name). Fields a file or the register does not carry keep these values, so that the same product
// comes out equal whichever way it came in.
TProduct newProduct(int baseId = 0, int code = 0);

// Model list of the register directory has one entry.
inline const QString& kktModelName()
{
    static const QString name = QStringLiteral("Кварион 410Ф, 420Ф, 430Ф, 440Ф");
    return name;
}

// Goods-file interface of a register.
enum TKktInterfaceType { kitSerialPort = 0, kitFile = 1, kitFtp = 2 };

// One cash register of the register directory.
struct TQuarKKT {
    int ID = 0;
    QString Name;
    int Model = 0;
    QString FactoryNum;
    int PortNum = 0;
    QString PortType;
    int InterfaceType = kitSerialPort;
    QString InputFileName;
    bool InputFileDialog = false;
    QString OutputFileName;
    bool OutputFileDialog = false;
    QString KktBaseVer = QStringLiteral("0.1");
    QString IPAddr;
    QString UserName;
    QString UserPass;  // stored (scrambled) form
    QString FtpKktID;
    bool ExtFtp = false;
    QString SamNum;
    int FtpFileType = 0;
    int BaseID = 0;
    QString BaseName;  // joined from the base directory when read; never stored with the register

    void CopyFrom(const TQuarKKT& kkt) { *this = kkt; }

    friend bool operator==(const TQuarKKT&, const TQuarKKT&) = default;
};

// How the lists and messages name a register: its name, then " №" and the factory number when there is one.
QString kktDisplayName(const QString& name, const QString& factoryNum);
QString kktDisplayName(const TQuarKKT& kkt);

// The register's goods-base version is not known: empty or "0" (a register read before its version was asked).
bool baseVersionMissing(const TQuarKKT& kkt);

// The fields an FTP register must have, in the order they are checked.
enum class KktFtpField { FactoryNum, FtpKktID, IPAddr, UserName, UserPass };
// The first of them left empty; nullopt when all are given (whatever the register's interface).
std::optional<KktFtpField> firstEmptyFtpField(const TQuarKKT& kkt);

// One named product base.
struct TProdBase {
    int ID = 0;
    QString Name;
    QString BaseVer;

    void CopyFrom(const TProdBase& base) { *this = base; }

    friend bool operator==(const TProdBase&, const TProdBase&) = default;
};

using TProductCollection = RecordList<TProduct>;
using TQuarKKTCollection = RecordList<TQuarKKT>;
using TProdBaseCollection = RecordList<TProdBase>;

// Known goods-base versions of the registers, oldest first.
const QStringList& BaseVersionList();

// Whether this edition shows and handles the product column at all.
bool FieldUsed(QStringView fieldName);

// Whether a product base of version `baseVer` carries the product column; true for every column when the
// version is not one of BaseVersionList().
bool FieldEnabled(QStringView fieldName, QStringView baseVer);

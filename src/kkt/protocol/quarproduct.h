#pragma once

#include "model/recordlist.h"
#include "util/currency.h"
#include "util/tdatetime.h"

#include <QString>

// One product as exchanged with the driver service. Mirrors TProduct field for field, without BaseID, ID and
// Marked; the fields marked "not exchanged" never reach the driver and keep their new values when a base is read.
struct TQuarProduct {
    int Code = 0;
    QString Barcode;
    QString Name;
    Currency Price;
    int Section = 0;
    int TypeCode = 1;
    bool Undivided = true;
    int TaxSystem = -1;
    int TaxCode = 6;
    int Agent = 0;
    bool Marking = false;
    Currency TaxValue = Currency::fromUnits(-1);  // not exchanged
    Currency ExcizeValue;
    QString CustomsDeclaration;
    QString CountryOfOrigin;
    int ProdUnitUZ = 0;     // not exchanged
    QString ComitterInnUZ;  // not exchanged
    int UnitOfMeasure = 0;
    int PartsCount = 0;
    Currency PartPrice;
    int ProdUnitKZ = 796;           // not exchanged
    QString ProdIcpuUZ;             // not exchanged
    qint64 ProdPackCodeUZ = 0;      // not exchanged
    QString ProdPackNameUZ;         // not exchanged
    TDateTime ProdCheckDateTimeUZ;  // not exchanged
    bool Blocked = false;
    bool ProdAlc = false;
    bool DMDK = false;

    friend bool operator==(const TQuarProduct&, const TQuarProduct&) = default;
};

using TQuarProductCollection = RecordList<TQuarProduct>;

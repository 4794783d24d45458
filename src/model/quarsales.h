#pragma once

#include "util/currency.h"
#include "util/tdatetime.h"

#include <QList>
#include <QString>

// The sales journal of a register as the driver service hands it over: shifts, the checks of each shift and the
// sale lines of each check. Amounts are money (kopecks on the wire), quantities are ten-thousandths of a unit.

// Opening or closing document of a shift.
struct TCloseOpenShiftInfo {
    int FDNum = 0;
    QString FiscalSign;
    TDateTime DateTime;
    QString CashierName;
    QString CashierINN;

    friend bool operator==(const TCloseOpenShiftInfo&, const TCloseOpenShiftInfo&) = default;
};

// One industry requisite of a sale line.
struct TIndustryAttribute {
    QString IdFOIV;
    TDateTime DocDate;
    QString DocNum;
    QString Value;

    friend bool operator==(const TIndustryAttribute&, const TIndustryAttribute&) = default;
};

// Marking-code information of a sale line.
struct TmcInfo {
    QString mcGoodsID;
    int mcType = 0;
    int CRC = 0;
    int mcCheckResultRaw = 0;
    int PartNumerator = 0;
    int PartDenominator = 0;

    friend bool operator==(const TmcInfo&, const TmcInfo&) = default;
};

// One sale line of a check.
struct TSale {
    int ProdCode = 0;
    QString ProdName;
    Currency Qty;
    int MeasureUnit = 0;
    int Section = 0;
    int TaxCode = 0;
    Currency Price;
    int ProductTypeCode = 0;
    int PaymentFormCode = 0;
    Currency TaxSum;
    Currency Sum;
    Currency ExciseAmount;
    QString CustomsDeclaration;
    QString CountryOfOrigin;
    QString UinDmdk;
    QList<TIndustryAttribute> IndustryAttributes;
    TmcInfo mcInfo;

    friend bool operator==(const TSale&, const TSale&) = default;
};

// One fiscal check.
struct TCheck {
    bool Annulled = false;
    int FDNum = 0;
    QString FiscalSign;
    TDateTime DateTime;
    int CheckNum = 0;
    int CheckType = 0;
    int TaxSystem = 0;
    QString AdditionalProps;
    QString SendCheckTo;
    QString BuyerName;
    QString BuyerINN;
    int CorrectionType = 0;
    TDateTime CorrectionCauseDocDate;
    QString CorrectionCauseDocNum;
    Currency TotalSum;
    Currency CashSum;
    Currency ECashSum;
    Currency PrepaymentSum;
    Currency CreditSum;
    Currency ConsiderationSum;
    QList<TSale> Sales;

    friend bool operator==(const TCheck&, const TCheck&) = default;
};

// One shift with its opening and closing documents and its checks.
struct TShift {
    int ShiftNum = 0;
    QString FNNum;
    TCloseOpenShiftInfo OpenInfo;
    TCloseOpenShiftInfo CloseInfo;
    QList<TCheck> Checks;

    friend bool operator==(const TShift&, const TShift&) = default;
};

// A sales journal read from a register (or converted from a register's sales file).
struct TQuarSalesData {
    QString KktRegNum;
    QString KktNum;
    QString OwnerInn;
    QString FfdVer;
    QString SalesVer;
    TDateTime ProgramDate;
    QList<TShift> Shifts;
    QString SourceJson;  // the whole response, indented, non-ASCII characters literal

    void Clear() { *this = TQuarSalesData{}; }
    static void ClearShift(TShift& shift) { shift = TShift{}; }
    static void ClearCheck(TCheck& check) { check = TCheck{}; }
    static void ClearSale(TSale& sale) { sale = TSale{}; }
    static void ClearIA(TIndustryAttribute& ia) { ia = TIndustryAttribute{}; }

    friend bool operator==(const TQuarSalesData&, const TQuarSalesData&) = default;
};

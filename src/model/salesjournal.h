#pragma once

#include "util/currency.h"
#include "util/tdatetime.h"

#include <QString>

#include <vector>

// A register's sales journal as the database stores it: shifts, the checks of each shift and the sale lines of
// each check. The register exchange fills it from the driver's sales record (field for field, same names); the
// database layer stores it (TDBHelper::SaveSales). Money and quantities are fixed-point, date-times day counts.
struct SalesJournal {
    // Opening or closing of a shift.
    struct ShiftEdge {
        int FDNum = 0;
        QString FiscalSign;
        TDateTime DateTime;
        QString CashierName;
        QString CashierINN;
    };

    struct IndustryAttribute {
        QString IdFOIV;
        TDateTime DocDate;
        QString DocNum;
        QString Value;
    };

    // Marking-code information of a sale line.
    struct McInfo {
        QString mcGoodsID;
        int mcType = 0;
        int CRC = 0;
        int mcCheckResultRaw = 0;
        int PartNumerator = 0;
        int PartDenominator = 0;
    };

    struct Sale {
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
        std::vector<IndustryAttribute> IndustryAttributes;  // only the first one is stored
        McInfo mcInfo;
    };

    struct Check {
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
        std::vector<Sale> Sales;
    };

    struct Shift {
        int ShiftNum = 0;
        QString FNNum;
        ShiftEdge OpenInfo;
        ShiftEdge CloseInfo;
        std::vector<Check> Checks;
    };

    QString KktRegNum;
    QString KktNum;
    QString OwnerInn;
    QString FfdVer;
    QString SalesVer;
    TDateTime ProgramDate;
    std::vector<Shift> Shifts;
};

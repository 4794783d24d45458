// The sales-journal JSON and the sales commands.

#include "kkt/protocol/driveramounts.h"
#include "kkt/protocol/jsonvalue.h"
#include "kkt/protocol/offlineprotocol.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

using namespace kkt::json;

// Reads one key when it is present.
template <typename Apply>
void read(const QJsonObject& o, QStringView key, Apply&& apply)
{
    // An absent key never calls apply, so the target keeps its earlier value. A key present with a
    // JSON null does count as present.
    const auto it = o.constFind(key);
    if (it != o.constEnd())
        apply(*it);
}

void readText(const QJsonObject& o, QStringView key, QString& target)
{
    read(o, key, [&](const QJsonValue& v) { target = toText(v); });
}

void readInt(const QJsonObject& o, QStringView key, int& target)
{
    read(o, key, [&](const QJsonValue& v) { target = toInt(v); });
}

void readMoney(const QJsonObject& o, QStringView key, Currency& target)
{
    // Every money field of the journal passes through this one conversion; the quantity has a
    // different scale and is read separately in readSale.
    read(o, key, [&](const QJsonValue& v) { target = kopecksToCurrency(v); });
}

void readDate(const QJsonObject& o, QStringView key, TDateTime& target)
{
    // Parsing is shared with the rest of the client, so a blank or invalid date becomes 0 instead
    // of failing the whole journal.
    read(o, key, [&](const QJsonValue& v) { target = TPQQuarionOfflineProtocol::ParseDriverDateTime(toText(v)); });
}

// A sub-object; its keys are read only when it is present.
template <typename Apply>
void readObject(const QJsonObject& o, QStringView key, Apply&& apply)
{
    read(o, key, [&](const QJsonValue& v) {
        // A present key of another type is skipped just like an absent one, so the nested fields
        // keep their cleared values.
        if (v.isObject())
            apply(v.toObject());
    });
}

// An array of records: the list gets the array's length, each element cleared and then read.
template <typename T, typename Apply>
void readArray(const QJsonObject& o, QStringView key, QList<T>& target, Apply&& apply)
{
    // An absent key leaves the list alone, but a present value that is not an array empties it,
    // because toArray() then returns an empty array.
    read(o, key, [&](const QJsonValue& v) {
        const QJsonArray items = v.toArray();
        target.clear();
        target.resize(items.size());
        // An element that is not an object is read as an empty object. It still takes its place,
        // so the list length and the positions match the JSON array.
        for (qsizetype i = 0; i < items.size(); ++i)
            apply(items.at(i).toObject(), target[i]);
    });
}

// Serves both the opening and the closing of a shift. It clears nothing itself and relies on
// readShift having cleared the whole shift first.
void readShiftInfo(const QJsonObject& o, TCloseOpenShiftInfo& info)
{
    readInt(o, u"fiscalDocNum", info.FDNum);
    readText(o, u"fiscalSign", info.FiscalSign);
    readDate(o, u"dateTime", info.DateTime);
    readObject(o, u"cashierInfo", [&](const QJsonObject& cashier) {
        readText(cashier, u"cashierName", info.CashierName);
        // JSON keys are case-sensitive: this one starts with a capital C, unlike its neighbours.
        readText(cashier, u"CashierINN", info.CashierINN);
    });
}

void readSale(const QJsonObject& o, TSale& sale)
{
    // Clearing comes first because the readers below skip absent keys; what the driver leaves out
    // then shows the cleared value.
    TQuarSalesData::ClearSale(sale);
    readInt(o, u"code", sale.ProdCode);
    readText(o, u"productName", sale.ProdName);
    // The quantity arrives in ten-thousandths, not in kopecks, so 15000 stands for 1.5.
    read(o, u"qty", [&](const QJsonValue& v) { sale.Qty = tenThousandthsToCurrency(v); });
    readInt(o, u"measureUnit", sale.MeasureUnit);
    readInt(o, u"section", sale.Section);
    readInt(o, u"taxCode", sale.TaxCode);
    readMoney(o, u"price", sale.Price);
    readInt(o, u"productTypeCode", sale.ProductTypeCode);
    readInt(o, u"paymentFormCode", sale.PaymentFormCode);
    readMoney(o, u"taxSum", sale.TaxSum);
    readMoney(o, u"sum", sale.Sum);
    readMoney(o, u"exciseAmount", sale.ExciseAmount);
    readText(o, u"customsDeclaration", sale.CustomsDeclaration);
    readText(o, u"countryOfOrigin", sale.CountryOfOrigin);
    readText(o, u"uin", sale.UinDmdk);
    readArray(o, u"industryAttribute", sale.IndustryAttributes, [](const QJsonObject& a, TIndustryAttribute& ia) {
        TQuarSalesData::ClearIA(ia);
        readText(a, u"idFOIV", ia.IdFOIV);
        readDate(a, u"docDate", ia.DocDate);
        readText(a, u"docNum", ia.DocNum);
        readText(a, u"value", ia.Value);
    });
    readObject(o, u"mcInfo", [&](const QJsonObject& mc) {
        readText(mc, u"mcGoodsID", sale.mcInfo.mcGoodsID);
        readInt(mc, u"mcType", sale.mcInfo.mcType);
        readInt(mc, u"crc", sale.mcInfo.CRC);
        readInt(mc, u"mcCheckResultRaw", sale.mcInfo.mcCheckResultRaw);
        // The fraction sits one level deeper, inside "mcInfo", so without that object neither
        // numerator nor denominator is read.
        readObject(mc, u"part", [&](const QJsonObject& part) {
            readInt(part, u"numerator", sale.mcInfo.PartNumerator);
            readInt(part, u"denominator", sale.mcInfo.PartDenominator);
        });
    });
}

void readCheck(const QJsonObject& o, TCheck& check)
{
    // Must run before any key is read, since it would wipe whatever had been filled in by then.
    TQuarSalesData::ClearCheck(check);
    read(o, u"annulled", [&](const QJsonValue& v) { check.Annulled = toBool(v); });
    readInt(o, u"fiscalDocNum", check.FDNum);
    readText(o, u"fiscalSign", check.FiscalSign);
    readDate(o, u"dateTime", check.DateTime);
    readInt(o, u"num", check.CheckNum);
    readInt(o, u"checkType", check.CheckType);
    readInt(o, u"taxSystem", check.TaxSystem);
    readText(o, u"additionalProps", check.AdditionalProps);
    readText(o, u"sendCheckTo", check.SendCheckTo);
    readObject(o, u"buyerInfo", [&](const QJsonObject& buyer) {
        readText(buyer, u"buyerName", check.BuyerName);
        readText(buyer, u"buyerINN", check.BuyerINN);
    });
    readObject(o, u"correctionInfo", [&](const QJsonObject& correction) {
        readInt(correction, u"correctionType", check.CorrectionType);
        readDate(correction, u"causeDocDate", check.CorrectionCauseDocDate);
        readText(correction, u"causeDocNum", check.CorrectionCauseDocNum);
    });
    readMoney(o, u"total", check.TotalSum);
    readObject(o, u"payment", [&](const QJsonObject& payment) {
        readMoney(payment, u"cash", check.CashSum);
        readMoney(payment, u"ecash", check.ECashSum);
        readMoney(payment, u"prepayment", check.PrepaymentSum);
        readMoney(payment, u"credit", check.CreditSum);
        readMoney(payment, u"consideration", check.ConsiderationSum);
    });
    // Each element goes through readSale, which clears its own record before reading it.
    readArray(o, u"goods", check.Sales, readSale);
}

void readShift(const QJsonObject& o, TShift& shift)
{
    TQuarSalesData::ClearShift(shift);
    readInt(o, u"num", shift.ShiftNum);
    readText(o, u"fnNum", shift.FNNum);
    readObject(o, u"open", [&](const QJsonObject& info) { readShiftInfo(info, shift.OpenInfo); });
    readObject(o, u"close", [&](const QJsonObject& info) { readShiftInfo(info, shift.CloseInfo); });
    // Descends one level: every check reads its own goods, so one call fills the whole tree of a
    // shift.
    readArray(o, u"checks", shift.Checks, readCheck);
}

}  // namespace

// Does not clear salesData as a whole. GetSales and ConvertSalesFromBin pass a newly emplaced
// object, so absent keys there mean default values.
void TPQQuarionOfflineProtocol::SalesFromJson(const QJsonObject& json, TQuarSalesData& salesData)
{
    // Keeps the complete response as text, including keys that no field below takes up.
    salesData.SourceJson = JsonText(json);
    readText(json, u"kktRegNum", salesData.KktRegNum);
    readText(json, u"kktNum", salesData.KktNum);
    readText(json, u"ownerInn", salesData.OwnerInn);
    readText(json, u"ffd", salesData.FfdVer);
    readText(json, u"salesVer", salesData.SalesVer);
    readDate(json, u"programDate", salesData.ProgramDate);
    readArray(json, u"shifts", salesData.Shifts, readShift);
}

Result<> TPQQuarionOfflineProtocol::ReadSales()
{
    // The returned response is not needed: runCommand keeps the code and the description, and
    // outcome() builds the Result from them. The journal itself is fetched later by GetSales, once
    // the operation has ended.
    runCommand(u"ReadSales"_s, {}, SessionKey::Send);
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::GetSales(std::optional<TQuarSalesData>& salesData)
{
    // Emptied before the request, so a journal from an earlier call cannot pass for the answer to
    // this one.
    salesData.reset();
    const auto response = runCommand(u"GetSales"_s, {}, SessionKey::Send);
    if (!response)
        return outcome();
    // Amounts are checked only in a successful answer. With a non-zero code the check is skipped,
    // the journal is still filled and outcome() reports the driver's failure.
    if (m_errorCode == 0) {
        if (const QString misfit = kkt::salesAmountMisfit(*response); !misfit.isEmpty()) {
            // Turns a driver success into a failure before anything is parsed: salesData stays
            // empty and outcome() carries the misfit text.
            fail("Amount", misfit);
            return outcome();
        }
    }
    salesData.emplace();
    SalesFromJson(*response, *salesData);
    // May be a failure even though salesData is set, so callers have to test the Result and not
    // just the optional.
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::ClearSales()
{
    runCommand(u"ClearSales"_s, {}, SessionKey::Send);
    return outcome();
}

Result<> TPQQuarionOfflineProtocol::ConvertSalesFromBin(const QString& base64Data, std::optional<TQuarSalesData>& salesData)
{
    salesData.reset();
    QJsonObject request;
    request.insert(u"sales"_s, base64Data);
    // Sent without a session key: the data comes from the caller, so no register session has to be
    // open.
    const auto response = runCommand(u"ConvertSalesFromBin"_s, request, SessionKey::Omit);
    if (!response)
        return outcome();
    // Same rule as in GetSales: an amount that does not fit rejects a successful answer before it
    // is parsed.
    if (m_errorCode == 0) {
        if (const QString misfit = kkt::salesAmountMisfit(*response); !misfit.isEmpty()) {
            fail("Amount", misfit);
            return outcome();
        }
    }
    salesData.emplace();
    SalesFromJson(*response, *salesData);
    return outcome();
}

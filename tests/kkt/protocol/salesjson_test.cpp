// The sales-journal JSON: nesting of shifts, checks, sale lines and their sub-objects, conversions of money,
// quantities and dates, and the sales commands against a scripted peer.

#include "kkt/protocol/offlineprotocol.h"
#include "kkt/scriptedpeer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Money here is in integer hundredths (12345 is 123.45) and quantities in integer ten-thousandths
// (15000 is 1.5). Some parts are left out on purpose: shift 13 has no "close" or "checks", the
// annulled check has no "payment" or "goods", and the second industry attribute has a single key,
// so the test can tell what absent parts turn into.
const char* const kJournal = R"({
  "result": 0, "description": "",
  "kktRegNum": "0000000001012345", "kktNum": "00106700123456", "ownerInn": "7707083893",
  "ffd": "1.2", "salesVer": "2", "programDate": "2024-02-01",
  "shifts": [
    {
      "num": 12, "fnNum": "9999078900001234",
      "open": {"fiscalDocNum": 100, "fiscalSign": "1234567890", "dateTime": "2025-03-14 08:00:01",
               "cashierInfo": {"cashierName": "Иванова А.", "CashierINN": "500100732259"}},
      "close": {"fiscalDocNum": 140, "dateTime": "2025-03-14 20:10:00",
                "cashierInfo": {"cashierName": "Петров", "cashierINN": "lower-case key"}},
      "checks": [
        {
          "annulled": false, "fiscalDocNum": 101, "fiscalSign": "987", "dateTime": "2025-03-14 09:15:30",
          "num": 1, "checkType": 1, "taxSystem": 0, "additionalProps": "доп", "sendCheckTo": "a@b.ru",
          "buyerInfo": {"buyerName": "ООО «Ромашка»", "buyerINN": "7700000000"},
          "total": 12345,
          "payment": {"cash": 10000, "ecash": 2345, "prepayment": 0, "credit": 0, "consideration": 0},
          "goods": [
            {
              "code": 5, "productName": "Молоко 2,5%", "qty": 15000, "measureUnit": 0, "section": 1, "taxCode": 1,
              "price": 8230, "productTypeCode": 1, "paymentFormCode": 4, "taxSum": 2058, "sum": 12345,
              "exciseAmount": 0, "customsDeclaration": "", "countryOfOrigin": "643", "uin": "U-1",
              "industryAttribute": [
                {"idFOIV": "030", "docDate": "2020-11-26", "docNum": "1944", "value": "mode=horeca"},
                {"idFOIV": "031"}
              ],
              "mcInfo": {"mcGoodsID": "0104601234567890215abc", "mcType": 2, "crc": 17, "mcCheckResultRaw": 15,
                         "part": {"numerator": 1, "denominator": 4}}
            },
            {"code": 6, "qty": 1}
          ]
        },
        {
          "annulled": true, "num": 2, "checkType": 2,
          "correctionInfo": {"correctionType": 1, "causeDocDate": "2025-03-01", "causeDocNum": "П-7"},
          "total": 1
        }
      ]
    },
    {"num": 13, "open": {"fiscalDocNum": 141}}
  ]
})";

// Fills a new object, so a field the text doesn't set shows its default. A syntax error in the
// text isn't reported here: QJsonDocument::fromJson then gives a null document whose object() is
// empty, and the mistake surfaces as missing values in the caller's checks.
TQuarSalesData readJournal(const char* text)
{
    TQuarSalesData data;
    TPQQuarionOfflineProtocol::SalesFromJson(QJsonDocument::fromJson(text).object(), data);
    return data;
}

}  // namespace

TEST(SalesJson, JournalIsReadWithItsWholeNesting)
{
    const TQuarSalesData data = readJournal(kJournal);
    EXPECT_EQ(data.KktRegNum, u"0000000001012345");
    EXPECT_EQ(data.KktNum, u"00106700123456");
    EXPECT_EQ(data.OwnerInn, u"7707083893");
    EXPECT_EQ(data.FfdVer, u"1.2");
    EXPECT_EQ(data.SalesVer, u"2");
    EXPECT_EQ(data.ProgramDate.date(), QDate(2024, 2, 1));
    // Sizes are asserted rather than expected where elements are indexed next, because going on
    // with a shorter list would read past its end instead of just failing.
    ASSERT_EQ(data.Shifts.size(), 2);

    const TShift& shift = data.Shifts[0];
    EXPECT_EQ(shift.ShiftNum, 12);
    EXPECT_EQ(shift.FNNum, u"9999078900001234");
    EXPECT_EQ(shift.OpenInfo.FDNum, 100);
    EXPECT_EQ(shift.OpenInfo.FiscalSign, u"1234567890");
    // The journal text carries no time zone. The expected value is built in local time,
    // QDateTime's default, so the wall-clock time must come through unshifted.
    EXPECT_EQ(shift.OpenInfo.DateTime.toQDateTime(), QDateTime(QDate(2025, 3, 14), QTime(8, 0, 1)));
    EXPECT_EQ(shift.OpenInfo.CashierName, u"Иванова А.");
    EXPECT_EQ(shift.OpenInfo.CashierINN, u"500100732259");
    EXPECT_EQ(shift.CloseInfo.FDNum, 140);
    EXPECT_EQ(shift.CloseInfo.CashierName, u"Петров");
    EXPECT_TRUE(shift.CloseInfo.CashierINN.isEmpty());  // only "CashierINN" with a capital C counts
    ASSERT_EQ(shift.Checks.size(), 2);

    const TCheck& check = shift.Checks[0];
    EXPECT_FALSE(check.Annulled);
    EXPECT_EQ(check.FDNum, 101);
    EXPECT_EQ(check.CheckNum, 1);
    EXPECT_EQ(check.CheckType, 1);
    EXPECT_EQ(check.AdditionalProps, u"доп");
    EXPECT_EQ(check.SendCheckTo, u"a@b.ru");
    EXPECT_EQ(check.BuyerName, u"ООО «Ромашка»");
    EXPECT_EQ(check.BuyerINN, u"7700000000");
    // The three sums also agree with each other: cash 10000 plus ecash 2345 makes the total 12345,
    // or 100.00 + 23.45 = 123.45.
    EXPECT_EQ(check.TotalSum.toString(), u"123.45");
    EXPECT_EQ(check.CashSum.toString(), u"100.00");
    EXPECT_EQ(check.ECashSum.toString(), u"23.45");
    // This check has no "correctionInfo", so the type stays 0, while the annulled check below has
    // one and reads 1.
    EXPECT_EQ(check.CorrectionType, 0);
    ASSERT_EQ(check.Sales.size(), 2);

    const TSale& sale = check.Sales[0];
    EXPECT_EQ(sale.ProdCode, 5);
    EXPECT_EQ(sale.ProdName, u"Молоко 2,5%");
    // 15000 ten-thousandths are 1.5; the short form drops the trailing zeros.
    EXPECT_EQ(sale.Qty.toShortString(), u"1.5");
    EXPECT_EQ(sale.Price.toString(), u"82.30");
    EXPECT_EQ(sale.PaymentFormCode, 4);
    EXPECT_EQ(sale.TaxSum.toString(), u"20.58");
    EXPECT_EQ(sale.Sum.toString(), u"123.45");
    EXPECT_EQ(sale.CountryOfOrigin, u"643");
    EXPECT_EQ(sale.UinDmdk, u"U-1");
    ASSERT_EQ(sale.IndustryAttributes.size(), 2);
    EXPECT_EQ(sale.IndustryAttributes[0].IdFOIV, u"030");
    EXPECT_EQ(sale.IndustryAttributes[0].DocDate.date(), QDate(2020, 11, 26));
    EXPECT_EQ(sale.IndustryAttributes[0].Value, u"mode=horeca");
    // An entry with only "idFOIV" still takes its place in the list, with its date, number and
    // value left at their defaults.
    EXPECT_EQ(sale.IndustryAttributes[1], (TIndustryAttribute{u"031"_s, {}, {}, {}}));
    EXPECT_EQ(sale.mcInfo.mcGoodsID, u"0104601234567890215abc");
    EXPECT_EQ(sale.mcInfo.mcType, 2);
    EXPECT_EQ(sale.mcInfo.CRC, 17);
    EXPECT_EQ(sale.mcInfo.mcCheckResultRaw, 15);
    EXPECT_EQ(sale.mcInfo.PartNumerator, 1);
    EXPECT_EQ(sale.mcInfo.PartDenominator, 4);
    EXPECT_EQ(check.Sales[1].Qty.raw(), 1);  // 0.0001
    EXPECT_TRUE(check.Sales[1].IndustryAttributes.isEmpty());

    const TCheck& annulled = shift.Checks[1];
    EXPECT_TRUE(annulled.Annulled);  // kept, nothing is filtered
    EXPECT_EQ(annulled.CorrectionType, 1);
    EXPECT_EQ(annulled.CorrectionCauseDocDate.date(), QDate(2025, 3, 1));
    EXPECT_EQ(annulled.CorrectionCauseDocNum, u"П-7");
    // Raw sums count ten-thousandths while the JSON counts hundredths, so a total of 1 (0.01) is
    // held as 1 * 100.
    EXPECT_EQ(annulled.TotalSum.raw(), 100);
    EXPECT_TRUE(annulled.CashSum.isZero());  // no "payment"
    EXPECT_TRUE(annulled.ConsiderationSum.isZero());
    EXPECT_TRUE(annulled.Sales.isEmpty());  // no "goods"

    const TShift& open = data.Shifts[1];
    EXPECT_EQ(open.ShiftNum, 13);
    EXPECT_EQ(open.OpenInfo.FDNum, 141);
    EXPECT_EQ(open.CloseInfo, TCloseOpenShiftInfo{});  // still open
    EXPECT_TRUE(open.Checks.isEmpty());

    // The whole answer is kept, indented, with its "result" and Cyrillic written literally.
    EXPECT_TRUE(data.SourceJson.contains(u"\"result\": 0"_s));
    EXPECT_TRUE(data.SourceJson.contains(u"\"description\": \"\""_s));
    EXPECT_TRUE(data.SourceJson.contains(u"Иванова А."_s));
}

// The target is filled in beforehand to show that reading merges into it: with no "kktNum" in the
// answer the old value survives. An empty shift object still adds one default shift. A caller that
// reuses an object therefore has to call Clear() first to be rid of old values.
TEST(SalesJson, AbsentKeysLeaveFieldsAsTheyWere)
{
    TQuarSalesData data;
    data.KktNum = u"kept"_s;
    TPQQuarionOfflineProtocol::SalesFromJson(QJsonDocument::fromJson(R"({"result":0,"shifts":[{}]})").object(), data);
    EXPECT_EQ(data.KktNum, u"kept");
    ASSERT_EQ(data.Shifts.size(), 1);
    EXPECT_EQ(data.Shifts[0], TShift{});
    data.Clear();
    EXPECT_EQ(data, TQuarSalesData{});
}

TEST(SalesJson, QuantitiesAndSumsConvert)
{
    // Quantities keep their number as the raw value, and sums are multiplied by 100. The last row
    // sits at the limit: its quantity is the largest qint64, which a detour through double would
    // round, and 92233720368547758 * 100 = 9223372036854775800 is the largest product that fits,
    // since one more hundredth would overflow.
    const struct {
        const char* qty;
        const char* sum;
        qint64 qtyRaw;
        qint64 sumRaw;
    } cases[] = {
        {"15000", "12345", 15'000, 1'234'500},
        {"1", "1", 1, 100},
        {"-10000", "-5", -10'000, -500},
        {"0", "0", 0, 0},
        {"9223372036854775807", "92233720368547758", std::numeric_limits<qint64>::max(), 9'223'372'036'854'775'800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qty);
        // The digits are pasted in as text so the parser meets them exactly as written. The first
        // row gives {"shifts":[{"checks":[{"goods":[{"qty":15000,"sum":12345}]}]}]}.
        const QByteArray text =
            QByteArray(R"({"shifts":[{"checks":[{"goods":[{"qty":)") + c.qty + R"(,"sum":)" + c.sum + "}]}]}]}";
        const TQuarSalesData data = readJournal(text.constData());
        const TSale& sale = data.Shifts.at(0).Checks.at(0).Sales.at(0);
        EXPECT_EQ(sale.Qty.raw(), c.qtyRaw);
        EXPECT_EQ(sale.Sum.raw(), c.sumRaw);
    }
}

// Separates two kinds of failure. When an answer arrives with a non-zero result, the call returns
// false but still hands out the data that came with it; when no answer arrives, the optional is
// left empty. The same variable is passed to each call, so leftovers of an earlier one would show.
TEST(SalesCommands, JournalIsHandedOutAlsoWhenTheDriverRefused)
{
    using Peer = ScriptedPeer;
    // Each step is used up by one request, so their order must match the calls below: OpenSession,
    // ReadSales, GetSales, ConvertSalesFromBin, ClearSales and the second GetSales, which gets no
    // reply.
    Peer peer({
        Peer::reply(QJsonObject{{u"result"_s, 0}, {u"sessionKey"_s, u"S"_s}}),
        Peer::replyText(R"({"result":0})"),
        Peer::replyText(kJournal),
        Peer::replyText(R"({"result":-5,"description":"Нет данных","kktNum":"42"})"),
        Peer::replyText(R"({"result":0})"),
        Peer::silent(),
    });
    TPQQuarionOfflineProtocol client;
    ASSERT_TRUE(client.Connect(u"127.0.0.1"_s, peer.port(), 2000, 150, 100));
    ASSERT_TRUE(client.OpenSession(0, {}, 0, 1, u"COM"_s, 115200));
    ASSERT_TRUE(client.ReadSales());
    std::optional<TQuarSalesData> sales;
    ASSERT_TRUE(client.GetSales(sales));
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->Shifts.size(), 2);

    EXPECT_FALSE(client.ConvertSalesFromBin(u"c2FsZXM="_s, sales));
    // The code is the answer's own "result". The data is replaced as a whole: the number is now 42
    // and the two shifts from the journal are gone.
    EXPECT_EQ(client.ErrorCode(), -5);
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->KktNum, u"42");
    EXPECT_TRUE(sales->Shifts.isEmpty());

    ASSERT_TRUE(client.ClearSales());
    EXPECT_FALSE(client.GetSales(sales));  // no answer at all
    // The optional still held the refused conversion's data before this call, so being empty now
    // means the call itself reset it.
    EXPECT_FALSE(sales);

    const QList<QJsonObject> requests = peer.requestObjects();
    // Six requests for six steps: the unanswered GetSales is counted too, because the peer records
    // a request before it decides on a reply.
    ASSERT_EQ(requests.size(), 6);
    EXPECT_EQ(requests[1], QJsonObject({{u"command"_s, u"ReadSales"_s}, {u"sessionKey"_s, u"S"_s}}));
    EXPECT_EQ(requests[2], QJsonObject({{u"command"_s, u"GetSales"_s}, {u"sessionKey"_s, u"S"_s}}));
    // The conversion passes its argument on unchanged and carries no session key, unlike the
    // commands around it, which send the "S" given out by the first reply.
    EXPECT_EQ(requests[3], QJsonObject({{u"command"_s, u"ConvertSalesFromBin"_s}, {u"sales"_s, u"c2FsZXM="_s}}));
    EXPECT_EQ(requests[4], QJsonObject({{u"command"_s, u"ClearSales"_s}, {u"sessionKey"_s, u"S"_s}}));
}

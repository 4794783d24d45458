// Sales journal storage operations of TDBHelper.

#include "db/store/tdbhelper.h"

#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/salessql.h"

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

namespace {

QString sql(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Prepared statements of the journal, used for one shift after another in one transaction.
class JournalWriter {
public:
    // All four statements are prepared at once and bound to tra, so the writer must not outlive
    // the transaction. Saving many shifts then only binds and executes them.
    explicit JournalWriter(FbTransaction& tra)
        : m_deleteShift(tra, sql(salessql::deleteShift)),
          m_insertShift(tra, sql(salessql::insertShift)),
          m_insertCheck(tra, sql(salessql::insertCheck)),
          m_insertSale(tra, sql(salessql::insertSaleColumns))
    {}

    // A shift is identified by the register, the FN number and the shift number together. Deleting
    // one that is not stored matches no row and is no error, which SaveSales relies on for new
    // shifts.
    void deleteShift(int kktId, const QString& fnNum, int shiftNum)
    {
        m_deleteShift.bind(u"KKT_ID", kktId).bind(u"FN_NUM", fnNum).bind(u"SHIFT_NUM", shiftNum);
        m_deleteShift.execute();
    }

    // Positions follow the column lists of the inserts.
    int insertShift(int kktId, const TQuarSalesData& data, const TShift& shift)
    {
        FbStatement& st = m_insertShift;
        // The index grows with each value, so the order of the calls is the order of the columns.
        // Chained calls may use i++ several times because C++17 evaluates them from left to right.
        int i = 0;
        st.bindAt(i++, kktId).bindAt(i++, data.KktRegNum).bindAt(i++, data.KktNum).bindAt(i++, data.OwnerInn);
        st.bindAt(i++, data.FfdVer).bindAt(i++, data.SalesVer).bindAt(i++, data.ProgramDate);
        st.bindAt(i++, shift.ShiftNum).bindAt(i++, shift.FNNum);
        // The opening and the closing have the same five fields. The nine values above take
        // positions 0 to 8, the opening 9 to 13 and the closing 14 to 18.
        for (const TCloseOpenShiftInfo* edge : {&shift.OpenInfo, &shift.CloseInfo}) {
            st.bindAt(i++, edge->FDNum).bindAt(i++, edge->FiscalSign).bindAt(i++, edge->DateTime);
            st.bindAt(i++, edge->CashierName).bindAt(i++, edge->CashierINN);
        }
        st.execute();
        return st.getInt(0);  // SH_ID
    }

    // Binds positions 0 to 20 and returns the ID of the new check, which its sales need as their
    // parent. The ID comes with the execute itself, so no fetch is made.
    int insertCheck(int shiftId, const TCheck& c)
    {
        FbStatement& st = m_insertCheck;
        int i = 0;
        st.bindAt(i++, shiftId).bindAt(i++, c.Annulled).bindAt(i++, c.FDNum).bindAt(i++, c.FiscalSign);
        st.bindAt(i++, c.DateTime).bindAt(i++, c.CheckNum).bindAt(i++, c.CheckType).bindAt(i++, c.TaxSystem);
        st.bindAt(i++, c.AdditionalProps).bindAt(i++, c.SendCheckTo).bindAt(i++, c.BuyerName);
        st.bindAt(i++, c.BuyerINN).bindAt(i++, c.CorrectionType).bindAt(i++, c.CorrectionCauseDocDate);
        st.bindAt(i++, c.CorrectionCauseDocNum).bindAt(i++, c.TotalSum).bindAt(i++, c.CashSum);
        st.bindAt(i++, c.ECashSum).bindAt(i++, c.PrepaymentSum).bindAt(i++, c.CreditSum);
        st.bindAt(i++, c.ConsiderationSum);
        st.execute();
        return st.getInt(0);  // CH_ID
    }

    void insertSale(int checkId, const TSale& s) { bindSale(m_insertSale, checkId, s).execute(); }

    // Static and given the statement from outside, so that SaveSales and InsertSaleInfo bind the
    // same columns although their statements differ in the ending. It only binds; the caller
    // executes.
    static FbStatement& bindSale(FbStatement& st, int checkId, const TSale& s)
    {
        static const QString unnamed = u"Товар без наименования"_s;
        int i = 0;
        st.bindAt(i++, checkId).bindAt(i++, s.ProdCode).bindAt(i++, s.ProdName.isEmpty() ? unnamed : s.ProdName);
        st.bindAt(i++, s.Qty).bindAt(i++, s.MeasureUnit).bindAt(i++, s.Section).bindAt(i++, s.TaxCode);
        st.bindAt(i++, s.Price).bindAt(i++, s.ProductTypeCode).bindAt(i++, s.PaymentFormCode);
        st.bindAt(i++, s.TaxSum).bindAt(i++, s.Sum).bindAt(i++, s.ExciseAmount).bindAt(i++, s.CustomsDeclaration);
        st.bindAt(i++, s.CountryOfOrigin).bindAt(i++, s.UinDmdk);
        // The attribute takes positions 16 to 19 in either case. Without one, four nulls fill
        // them, so the fields of mcInfo still start at 20.
        if (s.IndustryAttributes.isEmpty()) {
            for (int k = 0; k < 4; ++k)
                st.bindNullAt(i++);
        } else {
            // Only the first industry attribute is stored.
            const TIndustryAttribute& ia = s.IndustryAttributes.front();
            st.bindAt(i++, ia.IdFOIV).bindAt(i++, ia.DocDate).bindAt(i++, ia.DocNum).bindAt(i++, ia.Value);
        }
        st.bindAt(i++, s.mcInfo.mcGoodsID).bindAt(i++, s.mcInfo.mcType).bindAt(i++, s.mcInfo.CRC);
        st.bindAt(i++, s.mcInfo.mcCheckResultRaw).bindAt(i++, s.mcInfo.PartNumerator);
        st.bindAt(i++, s.mcInfo.PartDenominator);
        return st;
    }

private:
    FbStatement m_deleteShift;
    FbStatement m_insertShift;
    FbStatement m_insertCheck;
    FbStatement m_insertSale;
};

}  // namespace

Result<> TDBHelper::SaveSales(int kktID, const TQuarSalesData& salesData)
{
    // The whole journal lands in one transaction: a failure stores nothing and keeps the shifts stored before.
    return runInTransaction([&](FbTransaction& tra) {
        JournalWriter writer(tra);
        for (const TShift& shift : salesData.Shifts) {
            // The stored shift goes before the new one is inserted, so saving the same journal
            // again replaces shifts and does not double them. If the data holds the same shift
            // twice, the later one stays.
            writer.deleteShift(kktID, shift.FNNum, shift.ShiftNum);
            const int shiftId = writer.insertShift(kktID, salesData, shift);
            for (const TCheck& check : shift.Checks) {
                // The IDs run down the levels: the shift gives the parent of its checks and each
                // check the parent of its sales, so a parent is always inserted first.
                const int checkId = writer.insertCheck(shiftId, check);
                for (const TSale& sale : check.Sales)
                    writer.insertSale(checkId, sale);
            }
        }
    });
}

Result<bool> TDBHelper::CheckSales(int kktID)
{
    bool hasSales = false;
    const Result<> read = runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, sql(salessql::firstShiftOfKkt));
        st.bind(u"KKT_ID", kktID);
        st.execute();
        // One successful fetch answers the question; the row itself is not read.
        hasSales = st.fetch();
        st.close();
    });
    if (!read)
        return failureOf(read);
    return hasSales;
}

Result<> TDBHelper::DeleteShift(int kktID, const QString& fnNum, int shiftNum)
{
    // The temporary writer lasts until the end of the statement, so it is gone before the
    // transaction commits.
    return runInTransaction([&](FbTransaction& tra) { JournalWriter(tra).deleteShift(kktID, fnNum, shiftNum); });
}

namespace {

// The identity `work` gives inside a transaction of its own.
Result<int> insertedId(TDBHelper& db, const std::function<int(FbTransaction&)>& work)
{
    // The ID is set inside the transaction but returned only after it succeeded, so a caller never
    // gets the ID of a row that was rolled back.
    int id = 0;
    if (Result<> written = db.runInTransaction([&](FbTransaction& tra) { id = work(tra); }); !written)
        return failureOf(written);
    return id;
}

}  // namespace

// Inserts the shift row alone, without its checks, and unlike SaveSales does not delete a stored
// shift first.
Result<int> TDBHelper::InsertShiftInfo(int kktID, const TQuarSalesData* salesData, int idx)
{
    if (!isConnected())
        return Failure(notConnectedMessage());
    if (!salesData)
        return Failure(u"SalesData not assigned"_s);
    // The index counts from 0: with three shifts 0 to 2 are accepted, and -1 and 3 are refused
    // before the list is accessed.
    if (idx < 0 || idx >= salesData->Shifts.size())
        return Failure(u"Смена с номером %1 отсутствует в данных продаж"_s.arg(idx));
    return insertedId(*this, [&](FbTransaction& tra) {
        return JournalWriter(tra).insertShift(kktID, *salesData, salesData->Shifts[idx]);
    });
}

// The shift must be given by its ID in the database, as InsertShiftInfo returns it, not by its
// shift number. The sales of the check are not stored here.
Result<int> TDBHelper::InsertCheckInfo(int shiftID, const TCheck& check)
{
    return insertedId(*this, [&](FbTransaction& tra) { return JournalWriter(tra).insertCheck(shiftID, check); });
}

Result<int> TDBHelper::InsertSaleInfo(int checkID, const TSale& sale)
{
    return insertedId(*this, [&](FbTransaction& tra) {
        // The insert of JournalWriter gives no ID back, so the returning clause is appended here.
        // The columns stay the same, and bindSale fits both forms.
        FbStatement st(tra, sql(salessql::insertSaleColumns) + sql(salessql::returningSaleId));
        JournalWriter::bindSale(st, checkID, sale).execute();
        return st.getInt(0);  // SL_ID
    });
}

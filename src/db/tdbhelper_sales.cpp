// Sales journal storage operations of TDBHelper.

#include "db/tdbhelper.h"

#include "db/fberror.h"
#include "db/fbstatement.h"
#include "db/fbtransaction.h"
#include "db/salessql.h"

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

namespace {

// The text is read up to its terminating zero, so the statement constants must be zero-terminated
// UTF-16. The QString is a copy of its own and can be extended, as InsertSaleInfo does.
QString sql(const char16_t* text)
{
    return QString::fromUtf16(text);
}

QVariant money(Currency value)
{
    return QVariant::fromValue(value);
}

// Gives bindSale a ready QVariant, so that a date and an empty QVariant can be the two branches of
// one conditional expression.
QVariant stamp(TDateTime value)
{
    return QVariant::fromValue(value);
}

// Prepared statements of the journal, used for one shift after another in one transaction.
class JournalWriter {
public:
    // The four statements are created together over the transaction passed in. The callers
    // therefore build the writer inside the transaction body, and it goes away before that body
    // returns.
    explicit JournalWriter(FbTransaction& tra)
        : m_deleteShift(tra, sql(salessql::deleteShift)),
          m_insertShift(tra, sql(salessql::insertShift)),
          m_insertCheck(tra, sql(salessql::insertCheck)),
          m_insertSale(tra, sql(salessql::insertSaleColumns))
    {}

    // A shift is addressed by three values together: the KKT, the FN number and the shift number.
    // The shift number alone is not enough to name one.
    void deleteShift(int kktId, const QString& fnNum, int shiftNum)
    {
        m_deleteShift.bind(u"KKT_ID", kktId).bind(u"FN_NUM", fnNum).bind(u"SHIFT_NUM", shiftNum);
        m_deleteShift.execute();
    }

    // The journal's own fields (registration number, owner INN, versions, program date) are
    // repeated in the row of each shift, which is why the whole journal is passed along with the
    // shift. The returned SH_ID is what insertCheck expects as its shiftId.
    int insertShift(int kktId, const SalesJournal& data, const SalesJournal::Shift& shift)
    {
        FbStatement& st = m_insertShift;
        st.bind(u"KKT_ID", kktId)
            .bind(u"KKT_REG_NUM", data.KktRegNum)
            .bind(u"KKT_NUM", data.KktNum)
            .bind(u"OWNER_INN", data.OwnerInn)
            .bind(u"FFD_VER", data.FfdVer)
            .bind(u"SALES_VER", data.SalesVer)
            .bind(u"PROG_DATE", data.ProgramDate)
            .bind(u"SHIFT_NUM", shift.ShiftNum)
            .bind(u"FN_NUM", shift.FNNum)
            .bind(u"OPEN_FD_NUM", shift.OpenInfo.FDNum)
            .bind(u"OPEN_FISCAL_SIGN", shift.OpenInfo.FiscalSign)
            .bind(u"OPEN_DATE_TIME", shift.OpenInfo.DateTime)
            .bind(u"OPEN_CASHIER_NAME", shift.OpenInfo.CashierName)
            .bind(u"OPEN_CASHIER_INN", shift.OpenInfo.CashierINN)
            .bind(u"CLOSE_FD_NUM", shift.CloseInfo.FDNum)
            .bind(u"CLOSE_FISCAL_SIGN", shift.CloseInfo.FiscalSign)
            .bind(u"CLOSE_DATE_TIME", shift.CloseInfo.DateTime)
            .bind(u"CLOSE_CASHIER_NAME", shift.CloseInfo.CashierName)
            .bind(u"CLOSE_CASHIER_INN", shift.CloseInfo.CashierINN);
        st.execute();
        // The new id comes from the row the insert gives back, so it is taken here, before the
        // same statement is executed for the next shift.
        return st.getInt(u"SH_ID");
    }

    // The shift row must exist first, because its id goes into SHIFT_ID. The returned CH_ID links
    // the sales to this check in the same way.
    int insertCheck(int shiftId, const SalesJournal::Check& c)
    {
        FbStatement& st = m_insertCheck;
        st.bind(u"SHIFT_ID", shiftId)
            .bind(u"ANNULLED", c.Annulled)
            .bind(u"FD_NUM", c.FDNum)
            .bind(u"FISCAL_SIGN", c.FiscalSign)
            .bind(u"DATE_TIME", c.DateTime)
            .bind(u"CHECK_NUM", c.CheckNum)
            .bind(u"CHECK_TYPE", c.CheckType)
            .bind(u"TAX_SYSTEM", c.TaxSystem)
            .bind(u"ADD_PROPS", c.AdditionalProps)
            .bind(u"SEND_CHECK_TO", c.SendCheckTo)
            .bind(u"BUYER_NAME", c.BuyerName)
            .bind(u"BUYER_INN", c.BuyerINN)
            .bind(u"CORR_TYPE", c.CorrectionType)
            .bind(u"CORR_CAUSE_DOC_DATE", c.CorrectionCauseDocDate)
            .bind(u"CORR_CAUSE_DOC_NUM", c.CorrectionCauseDocNum)
            .bind(u"TOTAL_SUM", c.TotalSum)
            .bind(u"CASH_SUM", c.CashSum)
            .bind(u"ECASH_SUM", c.ECashSum)
            .bind(u"PREPAY_SUM", c.PrepaymentSum)
            .bind(u"CREDIT_SUM", c.CreditSum)
            .bind(u"CONSID_SUM", c.ConsiderationSum);
        st.execute();
        return st.getInt(u"CH_ID");
    }

    // The id of the new sale is not read back here, since nothing in the journal hangs below a
    // sale. InsertSaleInfo, whose caller wants the id, runs its own statement over the same
    // bindings.
    void insertSale(int checkId, const SalesJournal::Sale& s) { bindSale(m_insertSale, checkId, s).execute(); }

    // Positions follow the column list of the insert.
    static FbStatement& bindSale(FbStatement& st, int checkId, const SalesJournal::Sale& s)
    {
        // A null or empty name is replaced by a fixed text, so the row does not get an empty
        // product name. A name of spaces counts as filled and is kept.
        const QString name = s.ProdName.isEmpty() ? u"Товар без наименования"_s : s.ProdName;
        // The row has room for one industry attribute, so the first one is stored. With an empty
        // list the pointer is null, and the four attribute columns get empty values below.
        const SalesJournal::IndustryAttribute* ia = s.IndustryAttributes.empty() ? nullptr : &s.IndustryAttributes[0];
        // The index runs from 0 (the check id) to 25 (PartDenominator). The order of these lines
        // is the mapping to columns: a line added or moved here shifts the values after it, so the
        // column list of the insert must change with it.
        int i = 0;
        st.bindVariantAt(i++, checkId);
        st.bindVariantAt(i++, s.ProdCode);
        st.bindVariantAt(i++, name);
        st.bindVariantAt(i++, money(s.Qty));
        st.bindVariantAt(i++, s.MeasureUnit);
        st.bindVariantAt(i++, s.Section);
        st.bindVariantAt(i++, s.TaxCode);
        st.bindVariantAt(i++, money(s.Price));
        st.bindVariantAt(i++, s.ProductTypeCode);
        st.bindVariantAt(i++, s.PaymentFormCode);
        st.bindVariantAt(i++, money(s.TaxSum));
        st.bindVariantAt(i++, money(s.Sum));
        st.bindVariantAt(i++, money(s.ExciseAmount));
        st.bindVariantAt(i++, s.CustomsDeclaration);
        st.bindVariantAt(i++, s.CountryOfOrigin);
        st.bindVariantAt(i++, s.UinDmdk);
        // Positions 16 to 19 are bound even without an attribute. Skipping them would move
        // mcGoodsID from 20 to 16 and put the marking data into the wrong columns.
        st.bindVariantAt(i++, ia ? QVariant(ia->IdFOIV) : QVariant());
        st.bindVariantAt(i++, ia ? stamp(ia->DocDate) : QVariant());
        st.bindVariantAt(i++, ia ? QVariant(ia->DocNum) : QVariant());
        st.bindVariantAt(i++, ia ? QVariant(ia->Value) : QVariant());
        st.bindVariantAt(i++, s.mcInfo.mcGoodsID);
        st.bindVariantAt(i++, s.mcInfo.mcType);
        st.bindVariantAt(i++, s.mcInfo.CRC);
        st.bindVariantAt(i++, s.mcInfo.mcCheckResultRaw);
        st.bindVariantAt(i++, s.mcInfo.PartNumerator);
        st.bindVariantAt(i++, s.mcInfo.PartDenominator);
        return st;
    }

private:
    FbStatement m_deleteShift;
    FbStatement m_insertShift;
    FbStatement m_insertCheck;
    FbStatement m_insertSale;
};

}  // namespace

// Ids flow down the nested loops: shift to checks, check to sales. One shift with two checks of
// three sales each runs one delete, one shift insert, two check inserts and six sale inserts.
bool TDBHelper::SaveSales(int kktID, const SalesJournal& salesData)
{
    // The whole journal lands in one transaction: a failure stores nothing and keeps the shifts stored before.
    return runInTransaction([&](FbTransaction& tra) {
        JournalWriter writer(tra);
        for (const SalesJournal::Shift& shift : salesData.Shifts) {
            // Deleting first makes a repeated save replace the shift instead of adding it again.
            // If one journal holds the same shift twice, the later one takes the place of the
            // earlier.
            writer.deleteShift(kktID, shift.FNNum, shift.ShiftNum);
            const int shiftId = writer.insertShift(kktID, salesData, shift);
            for (const SalesJournal::Check& check : shift.Checks) {
                const int checkId = writer.insertCheck(shiftId, check);
                for (const SalesJournal::Sale& sale : check.Sales)
                    writer.insertSale(checkId, sale);
            }
        }
    });
}

bool TDBHelper::CheckSales(int kktID, bool& hasSales)
{
    // Cleared before the read, so a failed read also leaves false. The return value is what tells
    // "no shifts stored" from "could not look".
    hasSales = false;
    return runReadOnly([&](FbTransaction& tra) {
        FbStatement st(tra, sql(salessql::firstShiftOfKkt));
        st.bind(u"KKT_ID", kktID);
        st.execute();
        // Whether a first row exists is the whole answer; its columns are not read.
        hasSales = st.fetch();
        st.close();
    });
}

bool TDBHelper::DeleteShift(int kktID, const QString& fnNum, int shiftNum)
{
    return runInTransaction([&](FbTransaction& tra) { JournalWriter(tra).deleteShift(kktID, fnNum, shiftNum); });
}

// Stores the shift row alone, without its checks and without deleting an earlier copy as SaveSales
// does. The index counts from 0: with three shifts, 0 to 2 are accepted, while -1 and 3 give the
// error text. The early returns leave shiftID as it was.
bool TDBHelper::InsertShiftInfo(int kktID, const SalesJournal* salesData, int idx, int& shiftID)
{
    if (!isConnected()) {
        setErrorMessage(notConnectedMessage());
        return false;
    }
    if (!salesData) {
        setErrorMessage(u"SalesData not assigned"_s);
        return false;
    }
    if (idx < 0 || std::size_t(idx) >= salesData->Shifts.size()) {
        setErrorMessage(u"Смена с номером %1 отсутствует в данных продаж"_s.arg(idx));
        return false;
    }
    return runInTransaction([&](FbTransaction& tra) {
        // The id is assigned inside the transaction body, before the outcome of the transaction is
        // known, so it should be used when the method returns true.
        shiftID = JournalWriter(tra).insertShift(kktID, *salesData, salesData->Shifts[std::size_t(idx)]);
    });
}

// The shiftID must belong to a shift row already stored, such as one from InsertShiftInfo. Calls
// to these single-row methods run separately, so a later failure does not take back the rows of
// earlier calls.
bool TDBHelper::InsertCheckInfo(int shiftID, const SalesJournal::Check& check, int& checkID)
{
    return runInTransaction([&](FbTransaction& tra) { checkID = JournalWriter(tra).insertCheck(shiftID, check); });
}

bool TDBHelper::InsertSaleInfo(int checkID, const SalesJournal::Sale& sale, int& saleID)
{
    return runInTransaction([&](FbTransaction& tra) {
        // The returning clause is appended to the same insert that the journal uses, so the column
        // positions of bindSale hold unchanged and SL_ID can be read after execution.
        FbStatement st(tra, sql(salessql::insertSaleColumns) + sql(salessql::returningSaleId));
        JournalWriter::bindSale(st, checkID, sale).execute();
        saleID = st.getInt(u"SL_ID");
    });
}

#include "kkt/kktflowconvert.h"

namespace kkt::flow {

TQuarProduct toQuarProduct(const TProduct& p)
{
    TQuarProduct q;
    q.Code = p.Code;
    q.Barcode = p.Barcode;
    q.Name = p.Name;
    q.Price = p.Price;
    q.Section = p.Section;
    q.TypeCode = p.TypeCode;
    q.Undivided = p.Undivided;
    q.TaxSystem = p.TaxSystem;
    q.TaxCode = p.TaxCode;
    q.Agent = p.Agent;
    q.Marking = p.Marking;
    q.ExcizeValue = p.ExcizeValue;
    q.CustomsDeclaration = p.CustomsDeclaration;
    q.CountryOfOrigin = p.CountryOfOrigin;
    q.UnitOfMeasure = p.UnitOfMeasure;
    q.PartsCount = p.PartsCount;
    q.PartPrice = p.PartPrice;
    q.ProdUnitKZ = p.ProdUnitKZ;
    q.Blocked = p.Blocked;
    q.ProdAlc = p.ProdAlc;
    q.DMDK = p.DMDK;
    return q;
}

TProduct toProduct(const TQuarProduct& q)
{
    // The fields the driver does not exchange keep the values of a new product.
    TProduct p;
    p.Code = q.Code;
    p.Barcode = q.Barcode;
    p.Name = q.Name;
    p.Price = q.Price;
    p.Section = q.Section;
    p.TypeCode = q.TypeCode;
    p.Undivided = q.Undivided;
    p.TaxSystem = q.TaxSystem;
    p.TaxCode = q.TaxCode;
    p.Agent = q.Agent;
    p.Marking = q.Marking;
    p.ExcizeValue = q.ExcizeValue;
    p.CustomsDeclaration = q.CustomsDeclaration;
    p.CountryOfOrigin = q.CountryOfOrigin;
    p.UnitOfMeasure = q.UnitOfMeasure;
    p.PartsCount = q.PartsCount;
    p.PartPrice = q.PartPrice;
    p.Blocked = q.Blocked;
    p.ProdAlc = q.ProdAlc;
    p.DMDK = q.DMDK;
    return p;
}

TProductCollection toProducts(const TQuarProductCollection& products)
{
    TProductCollection result;
    result.reserve(std::size_t(products.Count()));
    for (const TQuarProduct& q : products)
        result.Add(toProduct(q));
    return result;
}

namespace {

SalesJournal::ShiftEdge toEdge(const TCloseOpenShiftInfo& i)
{
    return {i.FDNum, i.FiscalSign, i.DateTime, i.CashierName, i.CashierINN};
}

SalesJournal::Sale toSale(const TSale& s)
{
    SalesJournal::Sale r;
    r.ProdCode = s.ProdCode;
    r.ProdName = s.ProdName;
    r.Qty = s.Qty;
    r.MeasureUnit = s.MeasureUnit;
    r.Section = s.Section;
    r.TaxCode = s.TaxCode;
    r.Price = s.Price;
    r.ProductTypeCode = s.ProductTypeCode;
    r.PaymentFormCode = s.PaymentFormCode;
    r.TaxSum = s.TaxSum;
    r.Sum = s.Sum;
    r.ExciseAmount = s.ExciseAmount;
    r.CustomsDeclaration = s.CustomsDeclaration;
    r.CountryOfOrigin = s.CountryOfOrigin;
    r.UinDmdk = s.UinDmdk;
    r.IndustryAttributes.reserve(std::size_t(s.IndustryAttributes.size()));
    for (const TIndustryAttribute& a : s.IndustryAttributes)
        r.IndustryAttributes.push_back({a.IdFOIV, a.DocDate, a.DocNum, a.Value});
    r.mcInfo = {s.mcInfo.mcGoodsID,        s.mcInfo.mcType,        s.mcInfo.CRC,
                s.mcInfo.mcCheckResultRaw, s.mcInfo.PartNumerator, s.mcInfo.PartDenominator};
    return r;
}

SalesJournal::Check toCheck(const TCheck& c)
{
    SalesJournal::Check r;
    r.Annulled = c.Annulled;
    r.FDNum = c.FDNum;
    r.FiscalSign = c.FiscalSign;
    r.DateTime = c.DateTime;
    r.CheckNum = c.CheckNum;
    r.CheckType = c.CheckType;
    r.TaxSystem = c.TaxSystem;
    r.AdditionalProps = c.AdditionalProps;
    r.SendCheckTo = c.SendCheckTo;
    r.BuyerName = c.BuyerName;
    r.BuyerINN = c.BuyerINN;
    r.CorrectionType = c.CorrectionType;
    r.CorrectionCauseDocDate = c.CorrectionCauseDocDate;
    r.CorrectionCauseDocNum = c.CorrectionCauseDocNum;
    r.TotalSum = c.TotalSum;
    r.CashSum = c.CashSum;
    r.ECashSum = c.ECashSum;
    r.PrepaymentSum = c.PrepaymentSum;
    r.CreditSum = c.CreditSum;
    r.ConsiderationSum = c.ConsiderationSum;
    r.Sales.reserve(std::size_t(c.Sales.size()));
    for (const TSale& s : c.Sales)
        r.Sales.push_back(toSale(s));
    return r;
}

}  // namespace

SalesJournal toSalesJournal(const TQuarSalesData& sales)
{
    SalesJournal r;
    r.KktRegNum = sales.KktRegNum;
    r.KktNum = sales.KktNum;
    r.OwnerInn = sales.OwnerInn;
    r.FfdVer = sales.FfdVer;
    r.SalesVer = sales.SalesVer;
    r.ProgramDate = sales.ProgramDate;
    r.Shifts.reserve(std::size_t(sales.Shifts.size()));
    for (const TShift& s : sales.Shifts) {
        SalesJournal::Shift shift;
        shift.ShiftNum = s.ShiftNum;
        shift.FNNum = s.FNNum;
        shift.OpenInfo = toEdge(s.OpenInfo);
        shift.CloseInfo = toEdge(s.CloseInfo);
        shift.Checks.reserve(std::size_t(s.Checks.size()));
        for (const TCheck& c : s.Checks)
            shift.Checks.push_back(toCheck(c));
        r.Shifts.push_back(std::move(shift));
    }
    return r;
}

}  // namespace kkt::flow

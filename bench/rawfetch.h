#pragma once

// The floors of the product benchmarks: products read by one prepared select, every column by position in its own
// type, into the same records, nothing else; and rows written by one prepared insert with typed binding in one
// transaction.

#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/productsql.h"
#include "db/store/tdbhelper.h"

#include <vector>

// `ordered`: ORDER BY PROD_CODE (the engine sorts the records); else in no order.
inline std::vector<TProduct> rawFetch(TDBHelper& db, int baseId, bool ordered = true)
{
    using vestrola::db::FbStatement;
    using vestrola::db::FbTransaction;
    std::vector<TProduct> rows;
    FbTransaction tra(db.connection(), FbTransaction::ReadOnly);
    FbStatement st(tra, QString::fromUtf16(productsql::selectColumns) +
                            QStringLiteral(" WHERE PROD_BASE_ID = :BASE_ID") +
                            (ordered ? QStringLiteral(" ORDER BY PROD_CODE") : QString()));
    st.bindAt(0, baseId);
    st.execute();
    while (st.fetch()) {
        TProduct p;
        p.BaseID = st.getInt(0);
        p.ID = st.getInt(1);
        p.Marked = st.getBool(2);
        p.Code = st.getInt(3);
        p.Barcode = st.getString(4);
        p.Name = st.getString(5);
        p.Price = st.getCurrency(6);
        p.Section = st.getInt(7);
        p.TypeCode = st.getInt(8);
        p.Undivided = st.getBool(9);
        p.TaxSystem = st.getInt(10);
        p.TaxCode = st.getInt(11);
        p.Agent = st.getInt(12);
        p.Marking = st.getBool(13);
        p.TaxValue = st.getCurrency(14);
        p.ExcizeValue = st.getCurrency(15);
        p.CustomsDeclaration = st.getString(16);
        p.CountryOfOrigin = st.getString(17);
        p.ProdUnitUZ = st.getInt(18);
        p.ComitterInnUZ = st.getString(19);
        p.UnitOfMeasure = st.getInt(20);
        p.PartsCount = st.getInt(21);
        p.PartPrice = st.getCurrency(22);
        p.ProdUnitKZ = st.getInt(23);
        p.ProdIcpuUZ = st.getString(24);
        p.ProdPackCodeUZ = st.getInt64(25);
        p.ProdPackNameUZ = st.getString(26);
        p.ProdCheckDateTimeUZ = st.getDateTime(27);
        p.Blocked = st.getBool(28);
        p.ProdAlc = st.getBool(29);
        p.DMDK = st.getBool(30);
        rows.push_back(std::move(p));
    }
    return rows;
}

// Binds every column of a product at its position in its own type (the floor's way of writing a row).
inline void bindTyped(vestrola::db::FbStatement& st, int baseId, const TProduct& p)
{
    st.bindAt(0, baseId).bindNullAt(1).bindAt(2, p.Marked).bindAt(3, p.Code).bindAt(4, p.Barcode).bindAt(5, p.Name);
    st.bindAt(6, p.Price).bindAt(7, p.Section).bindAt(8, p.TypeCode).bindAt(9, p.Undivided).bindAt(10, p.TaxSystem);
    st.bindAt(11, p.TaxCode).bindAt(12, p.Agent).bindAt(13, p.Marking).bindAt(14, p.TaxValue).bindAt(15, p.ExcizeValue);
    st.bindAt(16, p.CustomsDeclaration).bindAt(17, p.CountryOfOrigin).bindAt(18, p.ProdUnitUZ);
    st.bindAt(19, p.ComitterInnUZ).bindAt(20, p.UnitOfMeasure).bindAt(21, p.PartsCount).bindAt(22, p.PartPrice);
    st.bindAt(23, p.ProdUnitKZ).bindAt(24, p.ProdIcpuUZ).bindAt(25, p.ProdPackCodeUZ).bindAt(26, p.ProdPackNameUZ);
    st.bindAt(27, p.ProdCheckDateTimeUZ).bindAt(28, p.Blocked).bindAt(29, p.ProdAlc).bindAt(30, p.DMDK);
}

// One prepared insert of every row with typed binding, in one transaction.
template <typename Rows>
void rawInsertRows(TDBHelper& db, int baseId, const Rows& rows)
{
    vestrola::db::FbTransaction tra(db.connection());
    vestrola::db::FbStatement st(tra, QString::fromUtf16(productsql::insert));
    for (const TProduct& p : rows) {
        bindTyped(st, baseId, p);
        st.execute();
    }
    tra.commit();
}

#pragma once

// The floor of the product benchmarks: products read by one prepared select, every column by position in its own
// type, into the same records, nothing else.

#include "db/fbstatement.h"
#include "db/fbtransaction.h"
#include "db/productsql.h"
#include "db/tdbhelper.h"

#include <vector>

inline std::vector<TProduct> rawFetch(TDBHelper& db, int baseId)
{
    using vestrola::db::FbStatement;
    using vestrola::db::FbTransaction;
    std::vector<TProduct> rows;
    FbTransaction tra(db.connection(), FbTransaction::ReadOnly);
    FbStatement st(tra, QString::fromUtf16(productsql::selectColumns) +
                            QStringLiteral(" WHERE PROD_BASE_ID = :BASE_ID ORDER BY PROD_CODE"));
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

#pragma once

#include "db/dbtestutil.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/tdbhelper.h"
#include "resultcheck.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <memory>

// A new database file with one product base (and a second one for products that must never show up).
class ProductStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_db = vestrola::test::newConnectedDb(QString::fromUtf8(info->test_suite_name()) + u'_' +
                                              QString::fromUtf8(info->name()));
        ASSERT_TRUE(m_db->isConnected());
        baseId = addBase(QStringLiteral("Основная"));
        otherBaseId = addBase(QStringLiteral("Другая"));
    }

    int addBase(const QString& name)
    {
        return insertReturningId(QStringLiteral("INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME, PBL_BASE_VER) VALUES "
                                                "(GEN_ID(GEN_PROD_BASE_LIST_ID, 1), :NAME, '0.6.1') RETURNING PBL_ID"),
                                 name);
    }

    int addKkt(const QString& name)
    {
        return insertReturningId(QStringLiteral("INSERT INTO KKT_LIST (KL_NAME) VALUES (:NAME) RETURNING KL_ID"), name);
    }

    // Runs a statement of its own and commits it (the tests' way to change rows directly).
    void exec(const QString& sql)
    {
        vestrola::db::FbTransaction tra(m_db->connection());
        vestrola::db::FbStatement st(tra, sql);
        st.execute();
        tra.commit();
    }

    int insertReturningId(const QString& sql, const QString& name)
    {
        vestrola::db::FbTransaction tra(m_db->connection());
        vestrola::db::FbStatement st(tra, sql);
        st.bind(u"NAME", name);
        st.execute();
        const int id = st.value(0).toInt();
        tra.commit();
        return id;
    }

    TProduct product(int code, const QString& name, const QString& barcode = {}, qint64 priceRaw = 0)
    {
        TProduct p;
        p.BaseID = baseId;
        p.Code = code;
        p.Name = name;
        p.Barcode = barcode;
        p.Price = Currency::fromRaw(priceRaw);
        return p;
    }

    int add(TProduct p)
    {
        EXPECT_TRUE(succeeded(m_db->InsertProduct(&p)));
        return p.ID;
    }

    // The base as a file of an older program may hold it, its codes repeated: the code index is dropped (such a
    // file keeps it off until the repeats are mended).
    void allowRepeatedCodes() { m_db->connection().executeDdl(QStringLiteral("DROP INDEX PRODUCTS_CODE_UNQ")); }

    // A trigger that refuses products (or other rows) carrying the given name: a failing row for the tests of
    // operations that must land whole or not at all.
    void refuseRowsNamed(const QString& table, const QString& column, const QString& name)
    {
        m_db->connection().executeDdl(QStringLiteral("CREATE EXCEPTION E_TEST_REFUSED 'refused by the test'"));
        m_db->connection().executeDdl(QStringLiteral("CREATE TRIGGER T_TEST_REFUSE FOR %1 BEFORE INSERT AS BEGIN "
                                                     "IF (NEW.%2 = '%3') THEN EXCEPTION E_TEST_REFUSED; END")
                                          .arg(table, column, name));
    }

    QStringList names(const TProductCollection& list)
    {
        QStringList out;
        for (const TProduct& p : list)
            out.append(p.Name);
        return out;
    }

    QStringList baseNames(int id, const QString& sort = QStringLiteral("PROD_CODE"))
    {
        TProductCollection list;
        EXPECT_TRUE(succeeded(m_db->GetProdList(id, list, {}, false, sort, false)));
        return names(list);
    }

    // One value of a query (tests look at columns the records do not carry, such as NULLs).
    QVariant queryValue(const QString& sql)
    {
        vestrola::db::FbTransaction tra(m_db->connection(), vestrola::db::FbTransaction::ReadOnly);
        vestrola::db::FbStatement st(tra, sql);
        st.execute();
        if (!st.fetch())
            return QStringLiteral("<no row>");
        QVariant v = st.value(0);
        st.close();
        return v;
    }

    std::unique_ptr<TDBHelper> m_db;
    int baseId = 0;
    int otherBaseId = 0;
};

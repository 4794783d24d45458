/*
 * Runs the SQL calls of TDM against a new database in the order a script uses them: start a
 * transaction, set the text, set parameters, execute, read fields, then commit or roll back.
 * Failures come back as return values, with the reason in FrSQLLastError.
 */
#include "reports/tdm.h"

#include "db/dbtestutil.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using vestrola::test::newConnectedDb;

TEST(ReportSql, ScriptsRunStatementsWithParameters)
{
    auto db = newConnectedDb(u"tdm"_s);
    TDM dm(db->connection());
    EXPECT_FALSE(dm.FrSQLExec());  // no transaction
    EXPECT_FALSE(dm.FrSQLLastError().isEmpty());
    ASSERT_TRUE(dm.FrSQLStartTransaction());
    ASSERT_TRUE(dm.FrSetSQLText(u"INSERT INTO PROD_BASE_LIST (PBL_NAME, PBL_BASE_VER) VALUES (:NAME, '0.4')"_s));
    // Parameter names match without regard to case: :NAME is set here as "name".
    EXPECT_EQ(dm.FrSQLSetParamValue(u"name"_s, u"Этикетки"_s), QVariant(true));
    EXPECT_EQ(dm.FrSQLParamByName(u"NAME"_s), QVariant(u"Этикетки"_s));
    EXPECT_EQ(dm.FrSQLSetParamValue(u"OTHER"_s, 1), QVariant(false));
    EXPECT_FALSE(dm.FrSQLLastError().isEmpty());
    ASSERT_TRUE(dm.FrSQLExec()) << dm.FrSQLLastError().toStdString();
    // The successful execution must clear the error left by the unknown parameter OTHER.
    EXPECT_TRUE(dm.FrSQLLastError().isEmpty());
    ASSERT_TRUE(dm.FrSQLCommit());

    ASSERT_TRUE(dm.FrSQLStartTransaction());
    ASSERT_TRUE(dm.FrSetSQLText(u"SELECT PBL_ID, PBL_NAME FROM PROD_BASE_LIST WHERE PBL_NAME = :N"_s));
    dm.FrSQLSetParamValue(u"N"_s, u"Этикетки"_s);
    ASSERT_TRUE(dm.FrSQLExec());
    EXPECT_EQ(dm.FrSQLFieldByName(u"PBL_NAME"_s).toString(), u"Этикетки"_s);
    // An unknown field yields an empty string plus an error text.
    EXPECT_EQ(dm.FrSQLFieldByName(u"NOPE"_s), QVariant(QString()));
    EXPECT_FALSE(dm.FrSQLLastError().isEmpty());
    EXPECT_TRUE(dm.FrSQLClose());
    ASSERT_TRUE(dm.FrSetSQLText(u"SELECT * FROM NO_TABLE"_s));
    EXPECT_FALSE(dm.FrSQLExec());
    EXPECT_TRUE(dm.FrSQLLastError().contains(u"NO_TABLE"_s));
    EXPECT_TRUE(dm.FrSQLRollBack());
}

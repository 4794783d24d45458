// The schema for several operators: the operators' role with its rights, and the unique index of product codes
// in new and upgraded files.

#include "db/dbtestutil.h"
#include "db/firebird/fbapi.h"
#include "db/firebird/fbconnection.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/schema/schema.h"
#include "db/schema/schemacatalog.h"
#include "db/schema/schemarights.h"
#include "resultcheck.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::freshDbPath;
using vestrola::test::newConnectedDb;
using vestrola::test::scalar;

namespace {

// A file at version 18 (before the operators' schema), connected.
std::unique_ptr<TDBHelper> fileAtVersion18(const QString& name)
{
    const QString path = freshDbPath(name);
    {
        FbConnection c;
        c.create(path, FbApi::defaultPassword());
    }
    auto db = std::make_unique<TDBHelper>();
    // Set before DBConnect, which runs the steps. The next connect without this limit has only the
    // step to 19 left.
    db->setStopAfterStepForTests(18);
    EXPECT_TRUE(succeeded(db->DBConnect(path)));
    return db;
}

// Closes the file and opens it with a new helper, so that everything DBConnect does on opening
// runs again: the remaining step for a file at 18, or the checks and repairs for a file already at
// 19.
std::unique_ptr<TDBHelper> reconnect(TDBHelper& old)
{
    const QString path = old.databasePath();
    old.disconnect();
    auto db = std::make_unique<TDBHelper>();
    EXPECT_TRUE(succeeded(db->DBConnect(path)));
    return db;
}

// Inserts a row straight into PRODUCTS; false with the server's error when it is refused.
bool insertRow(FbConnection& c, int base, const QString& code, FbError* error = nullptr)
{
    // Turns a refusal by the server into a return value, so a test can expect it. The code comes
    // as text because it goes straight into the SQL, which lets a caller pass NULL as well as a
    // number. On success the error argument is left untouched.
    try {
        c.executeDdl(u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_NAME) VALUES (%1, %2, 'x')"_s.arg(
            QString::number(base), code));
        return true;
    } catch (const FbError& e) {
        if (error)
            *error = e;
        return false;
    }
}

}  // namespace

TEST(OperatorsSchema, NewFileGrantsTheRoleEveryObject)
{
    auto db = newConnectedDb(u"ops-new"_s);
    FbConnection& c = db->connection();
    EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM RDB$ROLES WHERE RDB$ROLE_NAME = 'VESTROLA_OPERATOR'"_s).toInt(), 1);
    // This compares the file with the list of grants, so it cannot notice an object absent from
    // that list. The loops below close the gap by comparing the list with the tables and
    // generators really in the file.
    EXPECT_EQ(schema::missingOperatorRights(c), QStringList());
    // Every table, generator and the label procedure is covered.
    QStringList covered;
    for (const schema::GrantDef& g : schema::operatorGrants())
        covered.append(g.object);
    // Firebird's system tables keep object names in fixed-width columns padded with blanks, hence
    // the trimming before the comparison.
    for (const QString& t : schema::userTables(c))
        EXPECT_TRUE(covered.contains(t.trimmed())) << t.toStdString();
    for (const QString& g : schema::userGenerators(c))
        EXPECT_TRUE(covered.contains(g.trimmed())) << g.toStdString();
    EXPECT_TRUE(covered.contains(u"SPC_REP_REPEAT_PRODUCT"_s));
    EXPECT_TRUE(schema::indexExists(c, u"PRODUCTS"_s, schema::codeIndexName()));
    EXPECT_TRUE(db->ConnectNotice().isEmpty());
}

// Uniqueness holds for the pair of base and code. Code 0 and NULL are left out of it and may
// repeat, while negative codes are held to it like positive ones.
TEST(OperatorsSchema, CodeIndexRefusesOnlyARepeatedCodeWithinABase)
{
    auto db = newConnectedDb(u"ops-index"_s);
    FbConnection& c = db->connection();
    ASSERT_TRUE(insertRow(c, 1, u"5"_s));
    const struct {
        const char* what;
        int base;
        const char16_t* code;
        bool stored;
    } cases[] = {
        {"same code, same base", 1, u"5", false}, {"same code, other base", 2, u"5", true},
        {"other code, same base", 1, u"6", true}, {"code 0 repeats", 1, u"0", true},
        {"code 0 again", 1, u"0", true},          {"no code", 1, u"NULL", true},
        {"no code again", 1, u"NULL", true},      {"largest code", 1, u"2147483647", true},
        {"negative code", 1, u"-5", true},        {"negative code again", 1, u"-5", false},
    };
    // The cases share one file and run in order, each stored row staying for the next. The second
    // -5 is refused only because the first went in, so reordering the table changes the results.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        FbError error(u""_s);
        EXPECT_EQ(insertRow(c, k.base, QString::fromUtf16(k.code), &error), k.stored);
        if (!k.stored) {
            // The refusal must come from this index and not from some other constraint, so its
            // name is looked for in the message.
            EXPECT_TRUE(error.message().contains(schema::codeIndexName())) << error.what();
        }
    }
    // A changed code meets the index too.
    EXPECT_THROW(c.executeDdl(u"UPDATE PRODUCTS SET PROD_CODE = 5 WHERE PROD_CODE = 6"_s), FbError);
}

// Two products with code 0 do not count as a repeat, so the index is built, the notice stays empty
// and the three rows remain.
TEST(OperatorsSchema, UpgradedFileGetsTheRoleAndTheIndex)
{
    auto old = fileAtVersion18(u"ops-up"_s);
    ASSERT_TRUE(insertRow(old->connection(), 1, u"1"_s));
    ASSERT_TRUE(insertRow(old->connection(), 1, u"0"_s));
    ASSERT_TRUE(insertRow(old->connection(), 1, u"0"_s));
    auto db = reconnect(*old);
    FbConnection& c = db->connection();
    EXPECT_EQ(db->schemaVersion(), 19);
    EXPECT_EQ(schema::missingOperatorRights(c), QStringList());
    EXPECT_TRUE(schema::indexExists(c, u"PRODUCTS"_s, schema::codeIndexName()));
    EXPECT_TRUE(db->ConnectNotice().isEmpty());
    EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM PRODUCTS"_s).toInt(), 3);
}

// Repeated codes in an older file are never changed by the upgrade: the file opens with every row, keeps the
// index off and says which codes repeat; once they are mended the next connect builds the index.
TEST(OperatorsSchema, RepeatedCodesKeepTheIndexOffAndAreNamed)
{
    auto old = fileAtVersion18(u"ops-repeats"_s);
    FbConnection& oc = old->connection();
    oc.executeDdl(u"INSERT INTO PROD_BASE_LIST (PBL_ID, PBL_NAME, PBL_BASE_VER) VALUES (1, 'Бакалея', '0.6.1')"_s);
    // At version 18 the unique index is not there yet, so the repeats go in: code 7 three times, 9
    // twice and 8 once.
    for (const char16_t* code : {u"7", u"7", u"7", u"8", u"9", u"9"})
        ASSERT_TRUE(insertRow(oc, 1, QString::fromUtf16(code)));
    // Code 8 now stands once in each of two bases. That is no repeat, so the notice must not
    // mention it.
    ASSERT_TRUE(insertRow(oc, 2, u"8"_s));
    auto db = reconnect(*old);
    FbConnection& c = db->connection();
    EXPECT_EQ(db->schemaVersion(), 19);
    EXPECT_EQ(scalar(c, u"SELECT COUNT(*) FROM PRODUCTS"_s).toInt(), 7);
    EXPECT_FALSE(schema::indexExists(c, u"PRODUCTS"_s, schema::codeIndexName()));
    // missingObjects does not count the index that was held back; otherwise this list would not be
    // empty.
    EXPECT_EQ(schema::missingObjects(c), QStringList());  // the role and its rights stand all the same
    const QString notice = db->ConnectNotice();
    // Each repeated code is reported with the name and id of its base and the number of products
    // that share it.
    EXPECT_TRUE(notice.contains(u"база «Бакалея» (1): код 7 — 3 товара"_s)) << notice.toStdString();
    EXPECT_TRUE(notice.contains(u"база «Бакалея» (1): код 9 — 2 товара"_s)) << notice.toStdString();
    EXPECT_FALSE(notice.contains(u"код 8"_s)) << notice.toStdString();

    // Takes out the five rows with repeated codes and leaves code 8 in either base. The file is
    // already at version 19, so the index that appears next is built by the connect itself, not by
    // an upgrade step.
    c.executeDdl(u"DELETE FROM PRODUCTS WHERE PROD_CODE IN (7, 9) AND PROD_BASE_ID = 1"_s);
    auto mended = reconnect(*db);
    EXPECT_TRUE(schema::indexExists(mended->connection(), u"PRODUCTS"_s, schema::codeIndexName()));
    EXPECT_TRUE(mended->ConnectNotice().isEmpty());
}

// The file is at version 19 and has no step left to run, so the rights can come back only through
// the check made on connect.
TEST(OperatorsSchema, LostRightsAreGrantedAgainAtConnect)
{
    auto db = newConnectedDb(u"ops-lost"_s);
    FbConnection& c = db->connection();
    c.executeDdl(u"REVOKE ALL ON PRODUCTS FROM ROLE VESTROLA_OPERATOR"_s);
    c.executeDdl(u"REVOKE USAGE ON SEQUENCE GEN_PRODUCTS_ID FROM ROLE VESTROLA_OPERATOR"_s);
    // The order matters in this comparison: the table is listed before the generator.
    EXPECT_EQ(schema::missingObjects(c), (QStringList{u"права роли VESTROLA_OPERATOR на таблицу PRODUCTS"_s,
                                                      u"права роли VESTROLA_OPERATOR на генератор GEN_PRODUCTS_ID"_s}));
    auto again = reconnect(*db);
    EXPECT_EQ(schema::missingObjects(again->connection()), QStringList());
}

// A user granted the role lists and edits products; a user without it is refused with a message that says why.
TEST(OperatorsSchema, RoleGivesAnOperatorTheRights)
{
    auto owner = newConnectedDb(u"ops-rights"_s);
    const QString path = owner->databasePath();
    TProdBase base{0, u"Основная"_s, u"0.6.1"_s};
    ASSERT_TRUE(owner->InsertProdBase(&base));
    TProduct p;
    p.BaseID = base.ID;
    p.Code = 1;
    p.Name = u"Хлеб"_s;
    ASSERT_TRUE(owner->InsertProduct(&p));
    // The role is granted by the owner to a user name; clerk below connects under that name and
    // gets its rights on the tables through the role.
    owner->connection().executeDdl(u"GRANT VESTROLA_OPERATOR TO CLERK"_s);

    TDBHelper clerk;
    // The user has to be set before DBConnect, which attaches under that name.
    clerk.connection().setUser(u"CLERK"_s);
    ASSERT_TRUE(succeeded(clerk.DBConnect(path)));
    TProductCollection list;
    ASSERT_TRUE(succeeded(clerk.GetProdList(base.ID, list, {}, false, u"PROD_CODE"_s, false)));
    ASSERT_EQ(list.Count(), 1);
    // A copy, so the row as it was read stays in the list. UpdateProductIfUnchanged needs both:
    // the row as read, to compare with the stored one, and the edited row to write.
    TProduct edited = list.items().front();
    edited.Name = u"Хлеб ржаной"_s;
    EXPECT_EQ(clerk.UpdateProductIfUnchanged(list.items().front(), edited), TDBHelper::RowWrite::Written);
    TProduct added;
    added.BaseID = base.ID;
    added.Code = 2;
    added.Name = u"Соль"_s;
    EXPECT_TRUE(succeeded(clerk.InsertProduct(&added)));
    TProductCollection pasted;
    pasted.items().push_back(added);
    EXPECT_TRUE(succeeded(clerk.SaveProducts(base.ID, pasted)));
    clerk.disconnect();

    TDBHelper stranger;
    stranger.connection().setUser(u"STRANGER"_s);
    // STRANGER was not granted the role. The refusal has to come as a readable message that names
    // the role, and the helper must not stay half connected.
    const auto outcome = stranger.DBConnect(path);
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().startsWith(u"Недостаточно прав для работы с базой данных."_s));
    EXPECT_TRUE(outcome.error().contains(u"VESTROLA_OPERATOR"_s));
    EXPECT_FALSE(stranger.isConnected());
}

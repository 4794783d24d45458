/*
 * Checks how cash registers and product bases are stored, read, listed and deleted through
 * TDBHelper. Inserts take a record by pointer and write the drawn identity back into it, which the
 * tests then use to link registers to bases. Plain SQL helpers plant rows and count what is left,
 * so results are not judged by the methods under test alone. A recurring theme is the difference
 * between a lookup that found nothing, which succeeds, and one that could not run, which fails
 * with a message; the last test covers the second kind without a connection.
 */
#include "db/dbtestutil.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "resultcheck.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::newConnectedDb;

namespace {

// Opens a separate database for each test, named after it, so identities start from 1 and counts
// over whole tables are exact.
class KktStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = newConnectedDb(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE(m_db->isConnected());
    }

    // Counts past the helper's own methods, in a read-only transaction that ends with the call.
    int count(const QString& sql)
    {
        FbTransaction tra(m_db->connection(), FbTransaction::ReadOnly);
        FbStatement st(tra, sql);
        st.execute();
        EXPECT_TRUE(st.fetch());
        return int(st.getInt64(st.columnName(0)));
    }

    // Changes rows directly, for states the helper's methods would not produce or that the tests
    // merely need as a background.
    void exec(const QString& sql) { m_db->connection().executeDdl(sql); }

    // Fills the stored fields except ID, which the insert assigns. Related fields get different
    // values, such as true for the input dialog flag and false for the output one, so that swapped
    // columns are noticed. Tests that need no product base pass 0 as baseId.
    TQuarKKT sampleKkt(const QString& name, int baseId)
    {
        TQuarKKT k;
        k.Name = name;
        k.Model = 0;
        k.FactoryNum = u"00106700012345"_s;
        k.PortNum = 7;
        k.PortType = u"USB"_s;
        k.InterfaceType = kitFtp;
        k.InputFileName = u"/home/оператор/in.cfg"_s;
        k.InputFileDialog = true;
        k.OutputFileName = u"/home/оператор/out.cfg"_s;
        k.OutputFileDialog = false;
        k.KktBaseVer = u"0.6.1"_s;
        k.IPAddr = u"127.0.0.1"_s;
        k.UserName = u"ftpuser"_s;
        k.UserPass = u"scrambled-form"_s;
        k.FtpKktID = u"KKT-1"_s;
        k.ExtFtp = true;
        k.SamNum = u"SAM42"_s;
        k.FtpFileType = 1;
        k.BaseID = baseId;
        return k;
    }

    std::unique_ptr<TDBHelper> m_db;
};

}  // namespace

TEST_F(KktStorage, RegisterRoundTripsEveryField)
{
    // ID 0 asks InsertProdBase to draw an identity and write it back; the register below needs
    // that number.
    TProdBase base{0, u"Основная"_s, u"0.6.1"_s};
    ASSERT_TRUE(succeeded(m_db->InsertProdBase(&base)));
    TQuarKKT k = sampleKkt(u"Касса №1"_s, base.ID);
    ASSERT_TRUE(succeeded(m_db->InsertKKT(&k)));
    EXPECT_EQ(k.ID, 1);
    // GetKkt returns an optional inside a Result. A failed read and a missing record both become
    // nullopt here, and the assertion stops on either.
    const auto read = m_db->GetKkt(k.ID).value_or(std::nullopt);
    ASSERT_TRUE(read);
    // BaseName is not set by the insert. Reading fills it in from the linked base, so it has to be
    // added to the expected record.
    TQuarKKT expected = k;
    expected.BaseName = u"Основная"_s;
    EXPECT_EQ(*read, expected);
    EXPECT_EQ(m_db->GetKktBaseVer(k.ID), u"0.6.1"_s);

    k.Name = u"Касса №2"_s;
    k.ExtFtp = false;
    k.PortType = u"COM"_s;
    ASSERT_TRUE(m_db->UpdateKKT(&k));
    EXPECT_EQ((*m_db->GetKkt(k.ID))->Name, u"Касса №2"_s);
    EXPECT_FALSE((*m_db->GetKkt(k.ID))->ExtFtp);
    // An unknown identity is no error: the read succeeds and finds nothing. The version lookup
    // likewise gives an empty string.
    EXPECT_TRUE(foundNone(m_db->GetKkt(999)));
    EXPECT_EQ(m_db->GetKktBaseVer(999), QString());
}

TEST_F(KktStorage, LongTextsAreCutToTheirColumns)
{
    // Overlong register texts are shortened silently and the insert still succeeds: 100 characters
    // become 80 in the name, 40 become 25 in the factory number and 300 become 250 in the file
    // name.
    TQuarKKT k = sampleKkt(QString(100, u'К'), 0);
    k.FactoryNum = QString(40, u'9');
    k.InputFileName = QString(300, u'f');
    ASSERT_TRUE(succeeded(m_db->InsertKKT(&k)));
    EXPECT_GT(k.ID, 0);
    const auto read = m_db->GetKkt(k.ID).value_or(std::nullopt);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Name, QString(80, u'К'));
    EXPECT_EQ(read->FactoryNum, QString(25, u'9'));
    EXPECT_EQ(read->InputFileName, QString(250, u'f'));
}

TEST_F(KktStorage, RegisterOfADeletedBaseKeepsItsBaseID)
{
    TProdBase base{0, u"Временная"_s, u"0.4"_s};
    ASSERT_TRUE(m_db->InsertProdBase(&base));
    TQuarKKT k = sampleKkt(u"Касса"_s, base.ID);
    ASSERT_TRUE(m_db->InsertKKT(&k));
    // Compared with true because the result can also be a failure, which must not pass for an
    // answer.
    EXPECT_EQ(m_db->ProdBaseIsUsed(base.ID), true);
    EXPECT_EQ(m_db->GetProdBaseKKtCount(base.ID), 1);
    // DeleteProdBase refuses a used base; a base removed behind the program's back leaves the register as it was.
    exec(u"DELETE FROM PROD_BASE_LIST WHERE PBL_ID = %1"_s.arg(base.ID));
    const auto read = m_db->GetKkt(k.ID).value_or(std::nullopt);
    ASSERT_TRUE(read);
    // The register must still be found although its base is gone. It keeps the old number, and the
    // name stays empty because no base row supplies one.
    EXPECT_EQ(read->BaseID, base.ID);
    EXPECT_EQ(read->BaseName, QString());
}

TEST_F(KktStorage, ExplicitBaseIdentityLeavesTheGeneratorAlone)
{
    // A nonzero ID is stored as given and the generator is not touched. It therefore still stands
    // at 0, and the next base inserted with ID 0 receives 1.
    TProdBase seven{7, u"Седьмая"_s, u"0.5"_s};
    ASSERT_TRUE(m_db->InsertProdBase(&seven));
    EXPECT_EQ(seven.ID, 7);
    EXPECT_EQ(count(u"SELECT GEN_ID(GEN_PROD_BASE_LIST_ID, 0) FROM RDB$DATABASE"_s), 0);
    TProdBase drawn{0, u"Новая"_s, u"0.5"_s};
    ASSERT_TRUE(m_db->InsertProdBase(&drawn));
    EXPECT_EQ(drawn.ID, 1);
    const TProdBaseCollection list = m_db->GetProdBaseList().value_or(TProdBaseCollection());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], drawn);  // ordered by identity
    EXPECT_EQ(list[1], seven);
    EXPECT_EQ(m_db->GetProdBaseCount(), 2);
    EXPECT_EQ(m_db->GetProdBaseVer(7), u"0.5"_s);
    EXPECT_EQ(m_db->GetProdBaseVer(8), QString());

    // Updates shorten names just as inserts do: 90 characters become 80.
    drawn.Name = QString(90, u'Б');
    ASSERT_TRUE(m_db->UpdateProdBase(&drawn));
    EXPECT_EQ((*m_db->GetProdBase(drawn.ID))->Name, QString(80, u'Б'));
}

TEST_F(KktStorage, DeletingARegisterKeepsItsBaseAndRemovesItsSalesJournal)
{
    TProdBase base{0, u"База"_s, u"0.6.1"_s};
    ASSERT_TRUE(m_db->InsertProdBase(&base));
    TQuarKKT k = sampleKkt(u"Касса"_s, base.ID);
    ASSERT_TRUE(m_db->InsertKKT(&k));
    TQuarKKT other = sampleKkt(u"Другая"_s, base.ID);
    ASSERT_TRUE(m_db->InsertKKT(&other));
    // Products belong to the base, not to the register, so this row has to outlive the deletion
    // below.
    exec(u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_NAME) VALUES (%1, 1, 'Хлеб')"_s.arg(base.ID));
    // Each register gets one shift with one check and one sale, so removing one register's journal
    // must bring each table from two rows down to one.
    for (const TQuarKKT* reg : {&k, &other}) {
        exec(u"INSERT INTO SHIFTS (SH_KKT_ID, SH_SHIFT_NUM) VALUES (%1, 1)"_s.arg(reg->ID));
        // MAX picks the shift inserted just before, because identities grow; the sale below finds
        // its check in the same way.
        exec(u"INSERT INTO CHECKS (CH_SHIFT_ID, CH_CHECK_NUM) SELECT MAX(SH_ID), 1 FROM SHIFTS"_s);
        exec(u"INSERT INTO SALES (SL_CH_ID, SL_PROD_CODE) SELECT MAX(CH_ID), 1 FROM CHECKS"_s);
    }
    ASSERT_TRUE(m_db->DeleteKKT(k.ID));
    EXPECT_TRUE(foundNone(m_db->GetKkt(k.ID)));
    EXPECT_TRUE(found(m_db->GetProdBase(base.ID)));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM PRODUCTS"_s), 1);
    // Only the other register's journal is left.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SHIFTS"_s), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM CHECKS"_s), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM SALES"_s), 1);
    // The one row left in each table does not say which register went; this list confirms that it
    // is the other one.
    TQuarKKTCollection users;
    ASSERT_TRUE(m_db->GetProdBaseKKtList(base.ID, users));
    ASSERT_EQ(users.Count(), 1);
    EXPECT_EQ(users[0].ID, other.ID);
}

TEST_F(KktStorage, UsedBaseIsNeverDeleted)
{
    TProdBase used{0, u"Рабочая"_s, u"0.6.1"_s};
    TProdBase spare{0, u"Запасная"_s, u"0.4"_s};
    ASSERT_TRUE(m_db->InsertProdBase(&used));
    ASSERT_TRUE(m_db->InsertProdBase(&spare));
    TQuarKKT a = sampleKkt(u"Касса 1"_s, used.ID);
    TQuarKKT b = sampleKkt(u"Касса 2"_s, used.ID);
    // Without a factory number the refusal message lists the register by name alone, with no "№"
    // after it.
    b.FactoryNum.clear();
    ASSERT_TRUE(m_db->InsertKKT(&a));
    ASSERT_TRUE(m_db->InsertKKT(&b));
    exec(u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_NAME) VALUES (%1, 1, 'Хлеб')"_s.arg(used.ID));

    const auto outcome = m_db->DeleteProdBase(used.ID);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              u"Удаление невозможно.\r\n\r\nДанная база товаров используется в ККТ:\r\n\r\n"
              u"Касса 1 №00106700012345\r\nКасса 2\r\n"_s);
    // The refusal must come before anything is removed, so both the base and its product are still
    // there.
    EXPECT_TRUE(found(m_db->GetProdBase(used.ID)));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM PRODUCTS"_s), 1);
    ASSERT_TRUE(succeeded(m_db->DeleteProdBase(spare.ID)));
    EXPECT_TRUE(foundNone(m_db->GetProdBase(spare.ID)));
}

TEST_F(KktStorage, BaseListCarriesTheUseOfEachBaseInOneRead)
{
    TProdBase first{0, u"Первая"_s, u"0.6.1"_s};
    TProdBase second{0, u"Вторая"_s, u"0.3"_s};
    TProdBase third{0, u"Третья"_s, u"0.4"_s};
    for (TProdBase* b : {&first, &second, &third})
        ASSERT_TRUE(m_db->InsertProdBase(b));
    // The first base gets one register, the third two and the second none. The second must still
    // be listed, with a count of 0.
    for (int baseId : {first.ID, third.ID, third.ID}) {
        TQuarKKT k = sampleKkt(u"Касса"_s, baseId);
        ASSERT_TRUE(m_db->InsertKKT(&k));
    }
    std::vector<TProdBaseUse> list;
    ASSERT_TRUE(succeeded(m_db->GetProdBaseListWithUse(list)));
    ASSERT_EQ(list.size(), 3u);
    const struct {
        // Refers to the records above, which by now hold their drawn identities. They were
        // inserted in this order, so their identities rise in the order the list is expected to
        // have.
        const TProdBase& base;
        int kktCount;
    } expected[] = {{first, 1}, {second, 0}, {third, 2}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].Base, expected[i].base);
        EXPECT_EQ(list[i].KktCount, expected[i].kktCount);
        EXPECT_EQ(list[i].IsUsed(), expected[i].kktCount > 0);
    }
    const Result<TProdBaseCollection> plain = m_db->GetProdBaseList();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Count(), 3);
}

TEST_F(KktStorage, ListAppendsToWhatTheListHolds)
{
    TQuarKKT a = sampleKkt(u"A"_s, 0);
    TQuarKKT b = sampleKkt(u"B"_s, 0);
    ASSERT_TRUE(m_db->InsertKKT(&a));
    ASSERT_TRUE(m_db->InsertKKT(&b));
    TQuarKKTCollection list;
    ASSERT_TRUE(m_db->GetKktList(list));
    // The second call adds to the list and does not clear it, giving A, B, A, B. A caller that
    // reuses a list has to empty it first.
    ASSERT_TRUE(m_db->GetKktList(list));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[0].Name, u"A"_s);
    EXPECT_EQ(list[1].Name, u"B"_s);
    EXPECT_EQ(list[2].Name, u"A"_s);
}

TEST_F(KktStorage, UpdatingAMissingIdentityChangesNothing)
{
    TQuarKKT ghost = sampleKkt(u"Призрак"_s, 0);
    ghost.ID = 42;
    // Updating an identity that does not exist counts as success, so the return value does not
    // prove that a row was changed.
    EXPECT_TRUE(m_db->UpdateKKT(&ghost));
    TProdBase none{42, u"Нет"_s, u"0.1"_s};
    EXPECT_TRUE(m_db->UpdateProdBase(&none));
    // Neither update may insert the missing record. Counts cannot be negative, so a sum of 0 means
    // that both tables are empty.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM KKT_LIST"_s) + count(u"SELECT COUNT(*) FROM PROD_BASE_LIST"_s), 0);
}

// Runs the operations on a helper that was never connected, then the null-pointer cases on a
// connected one. The missing connection has to be reported with the same message everywhere, so
// callers can show it without regard to the operation.
TEST(KktStorageErrors, MissingConnectionOrRecord)
{
    TDBHelper db;
    TQuarKKT k;
    TProdBase b;
    const struct {
        const char* what;
        // Wrapping each call in a function delays it until the loop runs, under a trace that names
        // the operation.
        std::function<Result<>()> op;
    } cases[] = {
        {"InsertKKT", [&] { return db.InsertKKT(&k); }},
        {"UpdateKKT", [&] { return db.UpdateKKT(&k); }},
        {"DeleteKKT", [&] { return db.DeleteKKT(1); }},
        {"GetKktList",
         [&] {
             TQuarKKTCollection l;
             return db.GetKktList(l);
         }},
        {"InsertProdBase", [&] { return db.InsertProdBase(&b); }},
        {"UpdateProdBase", [&] { return db.UpdateProdBase(&b); }},
        {"DeleteProdBase", [&] { return db.DeleteProdBase(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result<> outcome = c.op();
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), u"Нет подключения к базе данных"_s);
    }
    EXPECT_FALSE(db.GetKkt(1));
    EXPECT_FALSE(db.GetProdBase(1));
    EXPECT_FALSE(db.GetProdBaseVer(1));

    // Lookups that cannot tell say so instead of answering "no", "none" or 0.
    TQuarKKTCollection users;
    // Put in beforehand so that the check after the loop means something: a failed
    // GetProdBaseKKtList must empty the list and not leave old entries that look like an answer.
    users.Add(TQuarKKT{});
    std::vector<TProdBaseUse> withUse;
    const struct {
        const char* what;
        // The lookups return different value types; failureOf reduces them to a plain Result<> so
        // that one loop can check them all.
        std::function<Result<>()> op;
    } lookups[] = {
        {"ProdBaseIsUsed", [&] { return failureOf(db.ProdBaseIsUsed(1)); }},
        {"GetProdBaseKKtList", [&] { return db.GetProdBaseKKtList(1, users); }},
        {"GetKkt", [&] { return failureOf(db.GetKkt(1)); }},
        {"GetProdBase", [&] { return failureOf(db.GetProdBase(1)); }},
        {"GetProdBaseListWithUse", [&] { return db.GetProdBaseListWithUse(withUse); }},
        {"GetProdBaseList", [&] { return failureOf(db.GetProdBaseList()); }},
    };
    for (const auto& c : lookups) {
        SCOPED_TRACE(c.what);
        const Result<> outcome = c.op();
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), u"Нет подключения к базе данных"_s);
    }
    EXPECT_TRUE(users.isEmpty());
    // What is tested is the success of the Result, not the number in it: a count of 0 that was
    // really read would count as true.
    EXPECT_FALSE(db.GetProdBaseCount());
    EXPECT_FALSE(db.GetProdBaseKKtCount(1));

    // A connected helper is needed here, so that the null record and not the missing connection is
    // the cause of the failure.
    auto connected = newConnectedDb(u"nulls"_s);
    const auto outcome2 = connected->InsertKKT(nullptr);
    EXPECT_FALSE(outcome2);
    EXPECT_EQ(outcome2.error(), u"KKT not assigned"_s);
    const auto outcome3 = connected->UpdateKKT(nullptr);
    EXPECT_FALSE(outcome3);
    EXPECT_EQ(outcome3.error(), u"KKT not assigned"_s);
    const auto outcome4 = connected->InsertProdBase(nullptr);
    EXPECT_FALSE(outcome4);
    EXPECT_EQ(outcome4.error(), u"ProdBase not assigned"_s);
    const auto outcome5 = connected->UpdateProdBase(nullptr);
    EXPECT_FALSE(outcome5);
    EXPECT_EQ(outcome5.error(), u"ProdBase not assigned"_s);
}

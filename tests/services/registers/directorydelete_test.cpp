/*
 * Checks the plans made before a register or a product base is deleted: whether to ask, refuse or
 * report a failure, and with what text. The plans are computed from the database, so each test
 * first shapes its contents, down to removing a column to make a query fail. A plan that could not
 * learn the facts must come out as Failed, with canDelete() false.
 */
#include "services/registers/directorydelete.h"
#include "db/dbtestutil.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using services::DeletePlan;
using vestrola::test::newConnectedDb;

TEST(DirectoryDelete, RegisterQuestionSaysWhenSalesGoToo)
{
    auto db = newConnectedDb(u"delete-plans"_s);
    TProdBase base{0, u"База"_s, u"0.6.1"_s};
    // The insert fills in base.ID, which the registers below need.
    ASSERT_TRUE(db->InsertProdBase(&base));
    TQuarKKT plain;
    plain.Name = u"Без продаж"_s;
    plain.BaseID = base.ID;
    // Copied before either insert, so both registers share the base and each gets its own ID from
    // the database.
    TQuarKKT selling = plain;
    selling.Name = u"С продажами"_s;
    selling.FactoryNum = u"0012"_s;
    ASSERT_TRUE(db->InsertKKT(&plain));
    ASSERT_TRUE(db->InsertKKT(&selling));
    // A single shift row is enough for the register to count as having sales.
    db->connection().executeDdl(u"INSERT INTO SHIFTS (SH_KKT_ID, SH_SHIFT_NUM) VALUES (%1, 1)"_s.arg(selling.ID));

    const struct {
        const char* name;
        int kktID;
        DeletePlan::Status status;
        const char* caption;
        QString text;
        bool hasSales;
    } cases[] = {
        {"no sales", plain.ID, DeletePlan::Ask, "Подтверждение", u"Удалить выбранную ККТ?"_s, false},
        {"sales", selling.ID, DeletePlan::Ask, "Внимание",
         u"Из программы также будут удалены все данные о продажах, связанные с этой ККТ.\r\n\r\nУдалить выбранную "
         u"ККТ?"_s,
         true},
        {"missing", 99, DeletePlan::Refused, "", u"ККТ с ID 99 не найдена"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DeletePlan plan = services::planRegisterDelete(*db, c.kktID);
        EXPECT_EQ(plan.status, c.status);
        EXPECT_EQ(plan.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(plan.text, c.text);
        EXPECT_EQ(plan.hasSales, c.hasSales);
        // The warning flag follows the sales flag: a missing register has neither, and its plan is
        // a refusal with an empty caption.
        EXPECT_EQ(plan.warning, c.hasSales);
    }

    // A base that registers use cannot go; the refusal names them.
    const DeletePlan used = services::planProdBaseDelete(*db, base.ID);
    EXPECT_EQ(used.status, DeletePlan::Refused);
    // Each register takes one line ending in CRLF. The number sign and factory number are added
    // only when a number is set, so the first line is just the name.
    EXPECT_EQ(used.text,
              u"Удаление невозможно.\r\n\r\nДанная база товаров используется в ККТ:\r\n\r\nБез "
              u"продаж\r\nС продажами №0012\r\n"_s);
    // No register refers to this base, so the plan asks instead of refusing.
    TProdBase spare{0, u"Запасная"_s, u"0.4"_s};
    ASSERT_TRUE(db->InsertProdBase(&spare));
    const DeletePlan free = services::planProdBaseDelete(*db, spare.ID);
    EXPECT_EQ(free.status, DeletePlan::Ask);
    EXPECT_EQ(free.caption, u"Подтверждение"_s);
    EXPECT_EQ(free.text, u"Удалить выбранную базу товаров?\r\n\r\nЭту операцию нельзя будет отменить."_s);
    EXPECT_EQ(services::planProdBaseDelete(*db, 99).text, u"База товаров с ID 99 не найдена"_s);
}

// A database that cannot answer never yields "no sales" or "unused": the plan fails and nothing may be deleted.
TEST(DirectoryDelete, FailureToFindOutIsNeverReadAsNothingToLose)
{
    // The register can be read, its sales journal cannot: the question must not lose its warning.
    auto db = newConnectedDb(u"delete-plans-failing"_s);
    TQuarKKT k;
    k.Name = u"Касса"_s;
    ASSERT_TRUE(db->InsertKKT(&k));
    // The order matters: the trigger and the index go first, so that they do not hold on to the
    // column when it is dropped.
    for (const QString& ddl :
         {u"DROP TRIGGER KKT_LIST_BD1"_s, u"DROP INDEX SHIFTS_IDX2"_s, u"ALTER TABLE SHIFTS DROP SH_KKT_ID"_s})
        db->connection().executeDdl(ddl);
    // Testing a Result as a bool tells whether there is an answer, not what the answer is. Here it
    // is false because the query failed, which differs from a successful "no sales".
    const Result<bool> outcome = db->CheckSales(k.ID);
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(outcome.error().isEmpty());
    const DeletePlan broken = services::planRegisterDelete(*db, k.ID);
    EXPECT_EQ(broken.status, DeletePlan::Failed);
    EXPECT_FALSE(broken.canDelete());
    // The text carries the database error, recognised by the name of the dropped column.
    EXPECT_TRUE(broken.text.contains(u"SH_KKT_ID"_s)) << broken.text.toStdString();

    // Never connected, so both plans must fail before any lookup and give the same text.
    TDBHelper closed;
    const struct {
        const char* name;
        DeletePlan plan;
    } cases[] = {
        {"register", services::planRegisterDelete(closed, 1)},
        {"base", services::planProdBaseDelete(closed, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.plan.status, DeletePlan::Failed);
        EXPECT_FALSE(c.plan.canDelete());
        EXPECT_EQ(c.plan.text, u"Нет подключения к базе данных"_s);
    }
}

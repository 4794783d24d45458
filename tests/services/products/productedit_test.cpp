// One stored product changed by its given fields against the row as read, and the marks of a base set or cleared
// (the services behind vestrola-cli products update / mark).

#include "services/products/productedit.h"

#include "resultcheck.h"
#include "db/firebird/fbconflict.h"
#include "db/productstore_fixture.h"

using namespace Qt::StringLiterals;
using services::MarkScope;
using services::ProductFieldValue;

namespace {

using ProductEditTest = ProductStoreTest;

// Another operator changes the row between the read and the write (inside the code lookup, which runs between
// them): nothing is written over the change, and the update says why.
TEST_F(ProductEditTest, UpdateRefusesARowChangedMeanwhile)
{
    const int id = add(product(3, u"Хлеб"_s));
    TDBHelper other;
    ASSERT_TRUE(succeeded(other.DBConnect(m_db->databasePath())));
    services::ProductEditContext context;
    context.lookup = services::ProductLookup::of(*m_db);
    context.lookup.idByCode = [&](int base, int code) {
        TProduct changed = other.GetProductByID(id).value().value();
        changed.Name = u"Хлеб ржаной"_s;
        EXPECT_TRUE(succeeded(other.UpdateProduct(&changed)));
        return m_db->GetProductIDByCode(base, code);
    };
    const Result<services::ProductUpdate> update =
        services::updateProduct(*m_db, id, {{ProductColumn::Code, 4}, {ProductColumn::Price, u"5"_s}}, context);
    ASSERT_FALSE(update);
    EXPECT_EQ(update.error(), vestrola::db::conflict::productChangedMessage());
    const TProduct now = m_db->GetProductByID(id).value().value();
    EXPECT_EQ(now.Name, u"Хлеб ржаной"_s);
    EXPECT_EQ(now.Code, 3);
    EXPECT_EQ(now.Price, Currency());
}

TEST_F(ProductEditTest, UpdateWritesOnlyTheGivenFields)
{
    TProduct p = product(3, u"Хлеб"_s, u"4600000000012"_s, 450'000);
    p.Section = 4;
    const int id = add(p);
    const Result<services::ProductUpdate> update =
        services::updateProduct(*m_db, id, {{ProductColumn::Price, u"12.5"_s}}, {});
    ASSERT_TRUE(update) << update.error().toStdString();
    EXPECT_TRUE(update->refusals.isEmpty());
    p.ID = id;
    p.Price = Currency::fromRaw(125'000);
    EXPECT_EQ(update->product, p);
    EXPECT_EQ(m_db->GetProductByID(id).value().value(), p);

    // A value that is not of its column fails before anything is checked; so does a closed connection.
    const Result<services::ProductUpdate> wrong =
        services::updateProduct(*m_db, id, {{ProductColumn::Section, u"пять"_s}}, {});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), u"Некорректное значение поля \"Section\""_s);
    m_db->disconnect();
    const Result<services::ProductUpdate> closed =
        services::updateProduct(*m_db, id, {{ProductColumn::Price, u"1"_s}}, {});
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), operationFailed(TDBHelper::notConnectedMessage()));
}

TEST_F(ProductEditTest, MarksByScope)
{
    const int a = add(product(1, u"a"_s));
    const int b = add(product(2, u"b"_s));
    TProduct foreign = product(1, u"x"_s);
    foreign.BaseID = otherBaseId;
    const int x = add(foreign);
    const auto marked = [&](int id) { return m_db->GetProductByID(id).value().value().Marked; };

    Result<int> r = services::markProducts(*m_db, baseId, MarkScope::Ids, {b, x});
    ASSERT_TRUE(r) << r.error().toStdString();
    EXPECT_EQ(*r, 1);
    EXPECT_FALSE(marked(a));
    EXPECT_TRUE(marked(b));
    EXPECT_FALSE(marked(x));  // another base's product stays as it is
    r = services::markProducts(*m_db, baseId, MarkScope::All);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 2);
    EXPECT_TRUE(marked(a));
    r = services::markProducts(*m_db, baseId, MarkScope::None);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 2);
    EXPECT_FALSE(marked(a) || marked(b));
    m_db->disconnect();
    r = services::markProducts(*m_db, baseId, MarkScope::All);
    EXPECT_FALSE(r);
}

}  // namespace

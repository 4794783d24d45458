// Two operators on one database: two attachments to the same file in this process, writing at the same time.

#include "db/csv/csvformat.h"
#include "db/firebird/fbconflict.h"
#include "db/firebird/fberror.h"
#include "db/productstore_fixture.h"
#include "db/store/productgroups.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QFile>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using vestrola::db::FbStatement;
using vestrola::db::FbTransaction;

namespace {

class OperatorsTest : public ProductStoreTest {
protected:
    void SetUp() override
    {
        ProductStoreTest::SetUp();
        m_other = std::make_unique<TDBHelper>();
        ASSERT_TRUE(succeeded(m_other->DBConnect(m_db->databasePath())));
    }

    // Codes of the base that more than one product holds.
    int repeatedCodes(int base)
    {
        return queryValue(
                   u"SELECT COUNT(*) FROM (SELECT PROD_CODE FROM PRODUCTS WHERE PROD_BASE_ID = %1 "
                   u"AND PROD_CODE <> 0 GROUP BY PROD_CODE HAVING COUNT(*) > 1)"_s.arg(base))
            .toInt();
    }

    int count(int base)
    {
        return queryValue(u"SELECT COUNT(*) FROM PRODUCTS WHERE PROD_BASE_ID = %1"_s.arg(base)).toInt();
    }

    QString csvOfCodes(const QString& name, int first, int last)
    {
        const QString path = vestrola::test::testRootDir() + u'/' + name + u".csv"_s;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text = "\xEF\xBB\xBF";
        for (int code = first; code <= last; ++code)
            text += QStringLiteral("\"%1\",\"Товар %1\",\"%2\"\r\n").arg(code).arg(code % 100).toUtf8();
        f.write(text);
        return path;
    }

    // Gives the number of products stored.
    Result<int> import(TDBHelper& db, const QString& file)
    {
        QStringList errors;
        const Result<int> stored = db.ImportFromCSV(baseId, file, {u"PROD_CODE"_s, u"PROD_NAME"_s, u"PROD_PRICE"_s},
                                                    u","_s, true, csv::CodePageUtf8, true, false, false, 1, errors);
        // The rows the other import stored first come back as refused repeats, never as anything else.
        for (const QString& e : errors)
            EXPECT_TRUE(e.contains(u"код"_s, Qt::CaseInsensitive)) << e.toStdString();
        return stored;
    }

    TProductCollection pasteOf(int first, int last)
    {
        TProductCollection list;
        for (int code = first; code <= last; ++code)
            list.items().push_back(product(code, u"Вставка %1"_s.arg(code)));
        return list;
    }

    std::unique_ptr<TDBHelper> m_other;
};

}  // namespace

// Both operators import the same codes into one base at once: the database never stores a repeat; the import
// that meets the other one's rows is repeated whole and then leaves the taken codes out as repeats.
TEST_F(OperatorsTest, SimultaneousImportsOfTheSameCodesNeverRepeatACode)
{
    const QString file = csvOfCodes(u"same-codes"_s, 1, 3000);
    std::atomic<bool> go{false};
    Result<int> storedA = 0;
    Result<int> storedB = 0;
    std::thread a([&] {
        while (!go) {
        }
        storedA = import(*m_db, file);
    });
    std::thread b([&] {
        while (!go) {
        }
        storedB = import(*m_other, file);
    });
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(repeatedCodes(baseId), 0);
    // Whatever the interleaving: each code is stored once, by the one import that got it.
    EXPECT_EQ(count(baseId), 3000);
    EXPECT_EQ(storedA.value_or(0) + storedB.value_or(0), 3000);
    // The second waits for the first and is then repeated over the codes the first stored: both succeed.
    EXPECT_TRUE(succeeded(storedA));
    EXPECT_TRUE(succeeded(storedB));
}

// Pastes of the same codes at once: every pasted product is stored, each under a code of its own.
TEST_F(OperatorsTest, SimultaneousPastesGetCodesThatNeverCollide)
{
    std::atomic<bool> go{false};
    TProductCollection pasteA = pasteOf(1, 500);
    TProductCollection pasteB = pasteOf(1, 500);
    Result<> okA;
    Result<> okB;
    std::thread a([&] {
        while (!go) {
        }
        okA = productgroups::InsertPastedProducts(*m_db, baseId, pasteA);
    });
    std::thread b([&] {
        while (!go) {
        }
        okB = productgroups::InsertPastedProducts(*m_other, baseId, pasteB);
    });
    go = true;
    a.join();
    b.join();
    ASSERT_TRUE(succeeded(okA));
    ASSERT_TRUE(succeeded(okB));
    EXPECT_EQ(count(baseId), 1000);
    EXPECT_EQ(repeatedCodes(baseId), 0);
}

// The other operator's paste is still open when this one pastes the same codes: this paste waits through its
// repeats until the other commits, then takes the next free codes.
TEST_F(OperatorsTest, PasteRepeatedAfterTheOtherCommitsTakesTheNextFreeCodes)
{
    auto open = std::make_unique<FbTransaction>(m_other->connection());
    {
        FbStatement st(*open, u"INSERT INTO PRODUCTS (PROD_BASE_ID, PROD_CODE, PROD_NAME) VALUES (:B, :C, 'чужой')"_s);
        for (int code : {1, 2, 3})
            st.bind(u"B", baseId).bind(u"C", code).execute();
    }
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        open->commit();
    });
    TProductCollection paste = pasteOf(1, 3);
    const Result<> ok = productgroups::InsertPastedProducts(*m_db, baseId, paste);
    committer.join();
    ASSERT_TRUE(succeeded(ok));
    QList<int> codes;
    for (const TProduct& p : paste)
        codes.append(p.Code);
    EXPECT_EQ(codes, (QList<int>{4, 5, 6}));
    EXPECT_EQ(repeatedCodes(baseId), 0);
    EXPECT_EQ(count(baseId), 6);
}

// Operations that meet a row the other operator holds: the conflict message, nothing written, no crash. Those
// that are repeated give up after their repeats.
TEST_F(OperatorsTest, RowHeldByTheOtherOperatorGivesTheConflictMessage)
{
    const int id = add(product(1, u"Хлеб"_s));
    add(product(2, u"Соль"_s));
    FbTransaction held(m_other->connection());
    {
        FbStatement st(held, u"UPDATE PRODUCTS SET PROD_NAME = 'держит' WHERE PROD_ID = :ID"_s);
        st.bind(u"ID", id).execute();
    }
    const TProduct before = **m_db->GetProductByID(id);
    TProduct edited = before;
    edited.Price = Currency::fromUnits(5);
    const struct {
        const char* what;
        std::function<Result<>()> run;
    } cases[] = {
        {"edit", [&] { return m_db->UpdateProduct(&edited); }},
        {"checked edit",
         [&]() -> Result<> {
             const Result<TDBHelper::RowWrite> written = m_db->UpdateProductIfUnchanged(before, edited);
             if (!written)
                 return failureOf(written);
             return {};
         }},
        {"group set",
         [&]() -> Result<> {
             const Result<int> changed =
                 productgroups::UpdateFieldValueForIds(*m_db, baseId, ProductColumn::Price, 7, QList<int>{id});
             if (!changed)
                 return failureOf(changed);
             return {};
         }},
        {"delete", [&] { return m_db->DeleteProduct(id); }},
        {"set for the base", [&] { return m_db->UpdateFieldValue(baseId, u"PROD_SECTION"_s, 2, 0, false); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const Result<> outcome = k.run();
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), vestrola::db::conflict::concurrentWriteMessage());
    }
    held.rollback();
    EXPECT_EQ((*m_db->GetProductByID(id))->Name, u"Хлеб"_s);
    EXPECT_EQ((*m_db->GetProductByID(id))->Price, Currency());
    EXPECT_EQ(queryValue(u"SELECT COUNT(*) FROM PRODUCTS WHERE PROD_SECTION = 2"_s).toInt(), 0);
}

// A product code that the other operator stored after this one chose it: refused by the database, with the
// message, never stored twice.
TEST_F(OperatorsTest, NewProductWithACodeTheOtherJustStoredIsRefused)
{
    TProduct mine = product(m_db->GetUniqueProductCode(baseId).value_or(0), u"Мой"_s);
    TProduct theirs = product(m_other->GetUniqueProductCode(baseId).value_or(0), u"Чужой"_s);
    ASSERT_EQ(mine.Code, theirs.Code);
    ASSERT_TRUE(succeeded(m_other->InsertProduct(&theirs)));
    const auto outcome = m_db->InsertProduct(&mine);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), vestrola::db::conflict::repeatedCodeMessage());
    EXPECT_EQ(count(baseId), 1);
}

// An edit of a product that the other operator changed or deleted after it was read is not written.
TEST_F(OperatorsTest, EditOfAProductChangedMeanwhileIsNotWritten)
{
    const struct {
        const char* what;
        std::function<void(TDBHelper&, int)> meanwhile;
        TDBHelper::RowWrite result;
    } cases[] = {
        {"nothing changed", [](TDBHelper&, int) {}, TDBHelper::RowWrite::Written},
        {"price changed",
         [](TDBHelper& other, int id) {
             TProduct p = **other.GetProductByID(id);
             p.Price = Currency::fromUnits(99);
             ASSERT_TRUE(other.UpdateProduct(&p));
         },
         TDBHelper::RowWrite::Changed},
        {"marked",
         [](TDBHelper& other, int id) {
             TProduct p = **other.GetProductByID(id);
             p.Marked = true;
             ASSERT_TRUE(other.UpdateProduct(&p));
         },
         TDBHelper::RowWrite::Changed},
        {"deleted", [](TDBHelper& other, int id) { ASSERT_TRUE(other.DeleteProduct(id)); },
         TDBHelper::RowWrite::Changed},
    };
    int code = 10;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const int id = add(product(++code, u"Чай"_s));
        const TProduct before = **m_db->GetProductByID(id);
        k.meanwhile(*m_other, id);
        TProduct edited = before;
        edited.Name = u"Чай зелёный"_s;
        EXPECT_EQ(m_db->UpdateProductIfUnchanged(before, edited), k.result);
        const std::optional<TProduct> stored = *m_db->GetProductByID(id);
        if (k.result == TDBHelper::RowWrite::Written) {
            EXPECT_EQ(stored->Name, u"Чай зелёный"_s);
        } else {
            EXPECT_EQ(TDBHelper::productChangedMessage(), vestrola::db::conflict::productChangedMessage());
            if (stored) {
                EXPECT_EQ(stored->Name, u"Чай"_s);  // the other operator's row stays as they left it
            }
        }
    }
}

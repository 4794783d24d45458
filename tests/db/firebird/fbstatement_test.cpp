/*
 * Covers statements from the SQL text to the values read back. Named parameters are first turned
 * into question marks; then a statement is prepared in a transaction, bound, executed and fetched.
 * The fixture gives each of its tests a database and a table T with one column for each kind of
 * value, and the round-trip tests write to a column and read it back in the same transaction.
 * Later tests cover reuse across transactions, rollback, error texts, statements released after a
 * failed constructor, and access by index.
 */
#include "db/firebird/fbstatement.h"
#include "db/dbtestutil.h"
#include "db/firebird/fberror.h"
#include "db/firebird/fbtransaction.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::newConnectedDb;

// Each replaced name adds one entry to the list in order of appearance, so the list lines up with
// the question marks. Names are folded to upper case (":b" becomes "B"), and one used twice is
// listed twice, as with :H. Text inside quotes and comments is copied as it stands, and a doubled
// quote does not end a literal.
TEST(FbNamedSql, ReplacesNamesOutsideLiteralsAndComments)
{
    const struct {
        const char16_t* text;
        const char16_t* sql;
        QStringList names;
    } cases[] = {
        {u"SELECT * FROM T WHERE A = :A AND B = :b", u"SELECT * FROM T WHERE A = ? AND B = ?", {u"A"_s, u"B"_s}},
        {u"SELECT ':X' FROM T WHERE Y = :Y", u"SELECT ':X' FROM T WHERE Y = ?", {u"Y"_s}},
        {u"SELECT 'it''s :x' || :Z FROM T", u"SELECT 'it''s :x' || ? FROM T", {u"Z"_s}},
        {u"-- :C\nSELECT :D FROM T", u"-- :C\nSELECT ? FROM T", {u"D"_s}},
        {u"/* :E */ SELECT :F_1 FROM T", u"/* :E */ SELECT ? FROM T", {u"F_1"_s}},
        {u"SELECT \"A:B\" FROM T WHERE G = :G", u"SELECT \"A:B\" FROM T WHERE G = ?", {u"G"_s}},
        {u"UPDATE T SET A = :H WHERE B = :H", u"UPDATE T SET A = ? WHERE B = ?", {u"H"_s, u"H"_s}},
        {u"SELECT 1 FROM T", u"SELECT 1 FROM T", {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const FbNamedSql parsed = FbNamedSql::parse(text);
        EXPECT_EQ(parsed.sql, QString::fromUtf16(c.sql));
        EXPECT_EQ(parsed.names, c.names);
    }
}

// Builds the database anew for each test, so row counts and generated identities start from a
// known state.
class FbStatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's own name goes into the file name, which keeps the databases of different
        // tests apart.
        m_db = newConnectedDb(QString::fromUtf8(info->name()));
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // missing connection.
        ASSERT_TRUE(m_db->isConnected());
        // The columns named D_* use domains that the schema of the new database already defines.
        // None is declared NOT NULL here, and the NULL test relies on that.
        m_db->connection().executeDdl(
            u"CREATE TABLE T (ID INTEGER, M D_MONEY, Q D_NUM_10_3, P D_PERCENT, BIG NUMERIC(18,0), "
            u"S D_STR_25, B D_BOOLEAN, TS D_DATETIME, N INTEGER)"_s);
    }

    // The reference belongs to m_db and must not outlive it.
    FbConnection& conn() { return m_db->connection(); }

    std::unique_ptr<TDBHelper> m_db;
};

TEST_F(FbStatementTest, NumericValuesAreExact)
{
    // The value carries four decimals and the column two, so storing rounds: 1.005 becomes 1.01
    // and -1.005 becomes -1.01, away from zero on both sides, while 0.0049 drops to 0.00. The
    // largest row would show a detour through a floating-point type if digits went missing.
    const struct {
        const char* text;
        const char* stored;  // as the column keeps it (two decimals, rounded half away from zero)
    } cases[] = {
        {"12345678901.23", "12345678901.23"},
        {"-0.01", "-0.01"},
        {"0", "0.00"},
        {"9999999999999.99", "9999999999999.99"},
        {"1.005", "1.01"},
        {"-1.005", "-1.01"},
        {"0.0049", "0.00"},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = Currency::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(value);
        FbTransaction tra(conn());
        FbStatement ins(tra, u"INSERT INTO T (ID, M) VALUES (:ID, :M)"_s);
        ins.bind(u"ID", ++id).bind(u"M", *value).execute();
        // The read runs in the same transaction as the insert, so it sees the row before the
        // commit.
        FbStatement sel(tra, u"SELECT M FROM T WHERE ID = :ID"_s);
        sel.bind(u"ID", id).execute();
        ASSERT_TRUE(sel.fetch());
        EXPECT_EQ(sel.getString(u"M"), QString::fromUtf8(c.stored));
        EXPECT_EQ(sel.getCurrency(u"M"), *Currency::parse(QString::fromUtf8(c.stored)));
        tra.commit();
    }
}

TEST_F(FbStatementTest, ScaledColumnsOfOtherWidths)
{
    FbTransaction tra(conn());
    FbStatement ins(tra, u"INSERT INTO T (ID, Q, P, BIG) VALUES (1, :Q, :P, :BIG)"_s);
    ins.bind(u"Q", *Currency::parse(u"1234567.125"))
        .bind(u"P", *Currency::parse(u"-12.5"))
        .bind(u"BIG", qint64(999999999999999999LL))
        .execute();
    FbStatement sel(tra, u"SELECT Q, P, BIG FROM T"_s);
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    // raw() counts ten-thousandths whatever the scale of the column: 1234567.125 gives 12345671250
    // and -12.5 gives -125000.
    EXPECT_EQ(sel.getCurrency(u"Q").raw(), 12345671250LL);
    EXPECT_EQ(sel.getCurrency(u"P").raw(), -125000);
    // Eighteen nines are beyond what a double holds exactly, so the value has to stay an integer
    // all the way.
    EXPECT_EQ(sel.getInt64(u"BIG"), 999999999999999999LL);
    // The generic value of a scaled column holds a Currency, so it is exact as well.
    EXPECT_EQ(sel.value(u"P").value<Currency>().raw(), -125000);
}

TEST_F(FbStatementTest, TimestampsRoundTrip)
{
    // The rows cover a leap day, the zero date, a date before it with a time of day, and the last
    // millisecond of a day, where an error in sign or rounding would move the value to another
    // day.
    const TDateTime values[] = {
        TDateTime::fromDateTime(QDate(2024, 2, 29), QTime(13, 45, 10, 123)),
        TDateTime::fromDateTime(QDate(1899, 12, 30), QTime(0, 0)),  // 0: "not set" is still a timestamp
        TDateTime::fromDateTime(QDate(1850, 1, 1), QTime(6, 0)),
        TDateTime::fromDateTime(QDate(2099, 12, 31), QTime(23, 59, 59, 999)),
    };
    int id = 0;
    for (const TDateTime& v : values) {
        SCOPED_TRACE(v.toQDateTime().toString(Qt::ISODateWithMs).toStdString());
        FbTransaction tra(conn());
        FbStatement ins(tra, u"INSERT INTO T (ID, TS) VALUES (:ID, :TS)"_s);
        ins.bind(u"ID", ++id).bind(u"TS", v).execute();
        // The text is produced by the server, so an error that cancels out between writing and
        // reading would still show here. Only the start is compared because the cast adds
        // fractions of a second.
        FbStatement sel(tra, u"SELECT TS, CAST(TS AS VARCHAR(30)) AS TXT FROM T WHERE ID = :ID"_s);
        sel.bind(u"ID", id).execute();
        ASSERT_TRUE(sel.fetch());
        EXPECT_FALSE(sel.isNull(u"TS"));
        EXPECT_EQ(sel.getDateTime(u"TS").toMsecsSinceEpoch(), v.toMsecsSinceEpoch());
        // The server sees the same calendar value.
        EXPECT_TRUE(sel.getString(u"TXT").startsWith(v.toQDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s)))
            << sel.getString(u"TXT").toStdString();
    }
}

TEST_F(FbStatementTest, NullsReadAsEmptyValues)
{
    FbTransaction tra(conn());
    FbStatement ins(tra, u"INSERT INTO T (ID, M, S, B, TS, N) VALUES (1, :M, :S, :B, :TS, :N)"_s);
    // The last binding wins: S gets a text and then NULL, and NULL is what is stored. Parameters
    // that were not bound go in as NULL.
    ins.bindNull(u"M").bind(u"S", u"x"_s).bindNull(u"S").execute();  // B, TS, N never bound
    FbStatement sel(tra, u"SELECT M, S, B, TS, N FROM T"_s);
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    for (const char16_t* col : {u"M", u"S", u"B", u"TS", u"N"}) {
        SCOPED_TRACE(QString::fromUtf16(col).toStdString());
        EXPECT_TRUE(sel.isNull(col));
        // The generic value of a NULL is an invalid QVariant, not a zero or an empty text.
        EXPECT_FALSE(sel.value(col).isValid());
    }
    // The typed getters turn NULL into the empty value of their type without an error. A caller
    // who must tell NULL from a real 0 has to ask isNull first.
    EXPECT_EQ(sel.getInt(u"N"), 0);
    EXPECT_EQ(sel.getString(u"S"), QString());
    EXPECT_EQ(sel.getCurrency(u"M"), Currency());
    EXPECT_FALSE(sel.getBool(u"B"));
    EXPECT_TRUE(sel.getDateTime(u"TS").isNull());
}

TEST_F(FbStatementTest, TextsAreUnicodeAndCutToTheColumnWidth)
{
    // Width is counted in characters, not in UTF-16 units or bytes. In the third row "abc", the
    // emoji and "d" to "x" make 3 + 1 + 21 = 25 characters, although the emoji takes two units in
    // a QString; cutting by units would lose the "x".
    const struct {
        QString in;
        QString stored;
    } cases[] = {
        {u"Молоко 3,2% «Домик»"_s, u"Молоко 3,2% «Домик»"_s},
        {QString(30, u'Ж'), QString(25, u'Ж')},
        {u"abc😀defghijklmnopqrstuvwxyz"_s, u"abc😀defghijklmnopqrstuvwx"_s},  // 25 characters, one a pair
        {QString(), QString()},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        FbTransaction tra(conn());
        FbStatement ins(tra, u"INSERT INTO T (ID, S) VALUES (:ID, :S)"_s);
        ins.bind(u"ID", ++id).bind(u"S", c.in).execute();
        FbStatement sel(tra, u"SELECT S, CHAR_LENGTH(S) AS L FROM T WHERE ID = :ID"_s);
        sel.bind(u"ID", id).execute();
        ASSERT_TRUE(sel.fetch());
        EXPECT_EQ(sel.getString(u"S"), c.stored);
        // CHAR_LENGTH is the server's own count of characters. An empty or NULL text also passes,
        // as it reads as 0.
        EXPECT_LE(sel.getInt(u"L"), 25);
        tra.commit();
    }
}

TEST_F(FbStatementTest, BooleansAreZeroOrOne)
{
    FbTransaction tra(conn());
    FbStatement ins(tra, u"INSERT INTO T (ID, B) VALUES (:ID, :B)"_s);
    ins.bind(u"ID", 1).bind(u"B", true).execute();
    // The same prepared statement runs again with new values, without a reset in between.
    ins.bind(u"ID", 2).bind(u"B", false).execute();
    // The cast shows the stored number next to the Boolean reading, and the ordering makes the two
    // fetches predictable.
    FbStatement sel(tra, u"SELECT ID, B, CAST(B AS INTEGER) AS RAW FROM T ORDER BY ID"_s);
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    EXPECT_TRUE(sel.getBool(u"B"));
    EXPECT_EQ(sel.getInt(u"RAW"), 1);
    ASSERT_TRUE(sel.fetch());
    EXPECT_FALSE(sel.getBool(u"B"));
    EXPECT_EQ(sel.getInt(u"RAW"), 0);
    EXPECT_FALSE(sel.fetch());
}

TEST_F(FbStatementTest, InsertReturningGivesTheTriggerIdentity)
{
    FbTransaction tra(conn());
    // PBL_ID is not in the column list; the database assigns it and RETURNING brings it back. The
    // returned row can be read straight after execute, with no fetch.
    FbStatement ins(tra,
                    u"INSERT INTO PROD_BASE_LIST (PBL_NAME, PBL_BASE_VER) VALUES (:NAME, :VER) RETURNING PBL_ID"_s);
    ins.bind(u"NAME", u"Первая"_s).bind(u"VER", u"0.6.1"_s).execute();
    EXPECT_EQ(ins.getInt(u"PBL_ID"), 1);
    // Only NAME is bound anew before the second run, which must yield the next identity.
    ins.bind(u"NAME", u"Вторая"_s).execute();
    EXPECT_EQ(ins.getInt(u"PBL_ID"), 2);
    tra.commit();
}

TEST_F(FbStatementTest, PreparedOnceRunsInLaterTransactions)
{
    FbTransaction first(conn());
    FbStatement ins(first, u"INSERT INTO T (ID) VALUES (:ID)"_s);
    ins.bind(u"ID", 1).execute();
    first.commit();
    FbTransaction second(conn());
    // The transaction in which the statement was prepared is finished, so it must be attached to a
    // live one before it can run again. It is not prepared a second time.
    ins.setTransaction(second);
    ins.bind(u"ID", 2).execute();
    second.commit();
    FbTransaction read(conn(), FbTransaction::ReadOnly);
    FbStatement cnt(read, u"SELECT COUNT(*) AS C FROM T"_s);
    cnt.execute();
    ASSERT_TRUE(cnt.fetch());
    // Two rows show that both transactions were committed, the second one through the reused
    // statement.
    EXPECT_EQ(cnt.getInt(u"C"), 2);
}

TEST_F(FbStatementTest, UncommittedWorkIsRolledBack)
{
    {
        // The scope ends without a commit, so the destructor has to undo the insert. The statement
        // is declared after the transaction and therefore goes first.
        FbTransaction tra(conn());
        FbStatement ins(tra, u"INSERT INTO T (ID) VALUES (1)"_s);
        ins.execute();
    }
    FbTransaction read(conn(), FbTransaction::ReadOnly);
    FbStatement cnt(read, u"SELECT COUNT(*) AS C FROM T"_s);
    cnt.execute();
    ASSERT_TRUE(cnt.fetch());
    EXPECT_EQ(cnt.getInt(u"C"), 0);
}

TEST_F(FbStatementTest, FailuresCarryTheServerText)
{
    // The first two texts are refused when the statement is prepared, the third only when it runs,
    // because the check on the D_BOOLEAN column does not accept 2. The try block spans both steps.
    const struct {
        const char16_t* sql;
        const char16_t* fragment;
    } cases[] = {
        {u"SELEC * FROM T", u"Token unknown"},
        {u"SELECT * FROM NO_SUCH_TABLE", u"NO_SUCH_TABLE"},
        {u"INSERT INTO T (ID, B) VALUES (1, 2)", u"validation error for column \"T\".\"B\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.sql).toStdString());
        FbTransaction tra(conn());
        try {
            FbStatement st(tra, QString::fromUtf16(c.sql));
            st.execute();
            ADD_FAILURE() << "no error";
        } catch (const FbError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.fragment))) << e.message().toStdString();
        }
    }
}

// Statements the connection holds prepared and idle (the one that counts them is running, not idle).
int idleStatements(FbConnection& c)
{
    // Firebird freezes its monitoring tables at the first read within a transaction, so each count
    // needs a new one to see the present state.
    FbTransaction tra(c, FbTransaction::ReadOnly);
    FbStatement st(tra,
                   u"SELECT COUNT(*) AS C FROM MON$STATEMENTS "
                   u"WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION AND MON$STATE = 0"_s);
    st.execute();
    // No row gives -1, which cannot be confused with a count of zero.
    return st.fetch() ? st.getInt(u"C") : -1;
}

TEST_F(FbStatementTest, ConstructorThatFailsLeavesNoPreparedStatement)
{
    const struct {
        const char16_t* sql;
        const char16_t* fragment;
    } cases[] = {
        // Prepared, then refused: the server counts two parameters, the names are one.
        {u"SELECT ID FROM T WHERE ID = ? AND N = :N", u"Число параметров запроса"},
        // Refused by the prepare itself.
        {u"SELECT NO_SUCH_COLUMN FROM T", u"NO_SUCH_COLUMN"},
    };
    // Only the difference matters: the connection may already hold idle statements, so the later
    // counts are compared with this one and not with zero.
    const int before = idleStatements(conn());
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.sql).toStdString());
        // Several failures in a row would make a leak add up, by three for each text if one
        // statement stayed behind each time.
        for (int i = 0; i < 3; ++i) {
            FbTransaction tra(conn());
            try {
                FbStatement st(tra, QString::fromUtf16(c.sql));
                ADD_FAILURE() << "no error";
            } catch (const FbError& e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.fragment))) << e.message().toStdString();
            }
        }
        EXPECT_EQ(idleStatements(conn()), before);
    }
}

TEST_F(FbStatementTest, UnknownParameterNameIsAnError)
{
    FbTransaction tra(conn());
    FbStatement st(tra, u"SELECT ID FROM T WHERE ID = :ID"_s);
    // A misspelt name must fail at the call, because an ignored binding would quietly store or
    // compare NULL.
    EXPECT_THROW(st.bind(u"NOPE", 1), FbError);
    EXPECT_THROW((void)st.getInt(u"ID"), FbError);  // no row yet
}

// Indexes start at 0 and follow the order of the parameters in the text and of the columns in the
// select list. Here both lists have the same order, so one number means the same field on either
// side.
TEST_F(FbStatementTest, PositionalBindingAndReadingByIndexMatchTheNamedForms)
{
    FbTransaction tra(conn());
    FbStatement ins(tra, u"INSERT INTO T (ID, M, S, B, TS, BIG, N) VALUES (:ID, :M, :S, :B, :TS, :BIG, :N)"_s);
    const TDateTime stamp = TDateTime::fromDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    // The values suit their columns: 1 << 40 is 1099511627776 and does not fit into 32 bits, and
    // the last parameter is an explicit NULL.
    ins.bindAt(0, 1)
        .bindAt(1, *Currency::parse(u"-12.35"_s))
        .bindAt(2, u"Молоко ёлочное"_s)
        .bindAt(3, true)
        .bindAt(4, stamp)
        .bindAt(5, qint64(1) << 40)
        .bindNullAt(6)
        .execute();
    FbStatement sel(tra, u"SELECT ID, M, S, B, TS, BIG, N FROM T"_s);
    sel.execute();
    ASSERT_TRUE(sel.fetch());
    const char16_t* names[] = {u"ID", u"M", u"S", u"B", u"TS", u"BIG", u"N"};
    // The NULL in the last column is part of the comparison, so both forms must treat it alike.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sel.columnIndex(names[i]), i);
        EXPECT_EQ(sel.isNull(i), sel.isNull(names[i]));
        EXPECT_EQ(sel.getString(i), sel.getString(names[i]));
        EXPECT_EQ(sel.value(i), sel.value(names[i]));
    }
    EXPECT_EQ(sel.getInt(0), 1);
    EXPECT_EQ(sel.getCurrency(1), *Currency::parse(u"-12.35"_s));
    EXPECT_EQ(sel.getString(2), u"Молоко ёлочное"_s);
    EXPECT_TRUE(sel.getBool(3));
    EXPECT_EQ(sel.getDateTime(4), stamp);
    EXPECT_EQ(sel.getInt64(5), qint64(1) << 40);
    EXPECT_TRUE(sel.isNull(6));
    EXPECT_EQ(sel.getInt(6), 0);
    // Bytes of a text column come as UTF-8, without a conversion to UTF-16.
    EXPECT_EQ(sel.getBytes(2), u"Молоко ёлочное"_s.toUtf8());

    // An index outside the row or the parameters is an error, never a stray read.
    EXPECT_THROW((void)sel.getInt(7), FbError);
    // These reads happen while a row is current, so the index is the only reason for the error.
    EXPECT_THROW((void)sel.getString(-1), FbError);
    EXPECT_THROW(ins.bindAt(7, 1), FbError);
    // The failed fetch past the last row also ends access to the row before it: index 0 was valid
    // a moment ago and now throws.
    EXPECT_FALSE(sel.fetch());
    EXPECT_THROW((void)sel.getInt(0), FbError);  // no current row
}

/*
 * Tests a settings store that keeps section, key and value as rows of the CONFIG table. Numbers,
 * flags, dates and times share one text form, so several tests write through a typed method and
 * read the raw string back to pin what is stored. Writes report failure through their Result,
 * while typed reads take a default and return it when the value is missing or cannot be parsed.
 * The store works on a connection owned by the database helper, so disconnecting the helper makes
 * its later calls fail. Writes stand alone unless an outer transaction is set or they are passed
 * as one batch.
 */
#include "db/dbtestutil.h"
#include "db/firebird/fbstatement.h"
#include "db/firebird/fbtransaction.h"
#include "db/store/tdbinifile.h"
#include "resultcheck.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace vestrola::db;
using vestrola::test::newConnectedDb;

namespace {

// Gives a test its own database and a store on that database's connection. m_ini is declared after
// m_db and is therefore destroyed first, while the connection it uses still exists.
class DbIniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name becomes the database name, which keeps the tests apart.
        m_db = newConnectedDb(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        Result<std::unique_ptr<TDBIniFile>> created = TDBIniFile::create(m_db->connection());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use m_ini
        // without checking it.
        ASSERT_TRUE(succeeded(created));
        m_ini = std::move(created).value();
    }

    // Counts in CONFIG directly, past the store, because a duplicate row would stay hidden behind
    // a read by key.
    int rows(const QString& section, const QString& key)
    {
        FbTransaction tra(m_db->connection(), FbTransaction::ReadOnly);
        FbStatement st(tra, u"SELECT COUNT(*) AS C FROM CONFIG WHERE CFG_SECTION = :S AND CFG_PARAM = :P"_s);
        st.bind(u"S", section).bind(u"P", key).execute();
        st.fetch();
        return st.getInt(u"C");
    }

    std::unique_ptr<TDBHelper> m_db;
    std::unique_ptr<TDBIniFile> m_ini;
};

}  // namespace

TEST_F(DbIniFile, BooleansAreOneOrZero)
{
    // "1" is true and any other number is false whatever the default: "2" with default true gives
    // false. Text that is no number yields the default, as the two "yes" cases show.
    const struct {
        const char16_t* stored;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {u"1", false, true}, {u"0", true, false}, {u"2", true, false}, {u"yes", true, true}, {u"yes", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.stored).toStdString());
        ASSERT_TRUE(m_ini->WriteString(u"S"_s, u"B"_s, QString::fromUtf16(c.stored)));
        EXPECT_EQ(m_ini->ReadBool(u"S"_s, u"B"_s, c.defaultValue), c.expected);
    }
    ASSERT_TRUE(m_ini->WriteBool(u"S"_s, u"T"_s, true));
    EXPECT_EQ(m_ini->ReadString(u"S"_s, u"T"_s, {}), u"1"_s);
    EXPECT_TRUE(m_ini->ReadBool(u"S"_s, u"missing"_s, true));
}

TEST_F(DbIniFile, IntegersAndStrings)
{
    ASSERT_TRUE(m_ini->WriteInteger(u"DriverKKT"_s, u"Port"_s, 50009));
    EXPECT_EQ(m_ini->ReadString(u"DriverKKT"_s, u"Port"_s, {}), u"50009"_s);
    EXPECT_EQ(m_ini->ReadInteger(u"DriverKKT"_s, u"Port"_s, 1), 50009);
    // The quote and the SQL after it must come back unchanged, which requires the value to travel
    // as data and not as part of the statement.
    ASSERT_TRUE(m_ini->WriteString(u"DriverKKT"_s, u"Host"_s, u"адрес'; DROP TABLE CONFIG; --"_s));
    EXPECT_EQ(m_ini->ReadString(u"DriverKKT"_s, u"Host"_s, {}), u"адрес'; DROP TABLE CONFIG; --"_s);
    // The key exists, but its text is no number, so the default 7 is returned just as for a
    // missing key.
    EXPECT_EQ(m_ini->ReadInteger(u"DriverKKT"_s, u"Host"_s, 7), 7);
    // Keys are case-sensitive.
    EXPECT_EQ(m_ini->ReadInteger(u"DriverKKT"_s, u"port"_s, 3), 3);
    EXPECT_EQ(m_ini->ReadString(u"drivers"_s, u"Port"_s, u"def"_s), u"def"_s);
}

TEST_F(DbIniFile, WritingTwiceKeepsOneRow)
{
    ASSERT_TRUE(m_ini->WriteString(u"Common"_s, u"SelectedKktID"_s, u"1"_s));
    // The second write replaces the value although it comes through another typed method.
    ASSERT_TRUE(m_ini->WriteInteger(u"Common"_s, u"SelectedKktID"_s, 2));
    EXPECT_EQ(rows(u"Common"_s, u"SelectedKktID"_s), 1);
    EXPECT_EQ(m_ini->ReadInteger(u"Common"_s, u"SelectedKktID"_s, -1), 2);
}

TEST_F(DbIniFile, SectionsKeysAndDeletion)
{
    ASSERT_TRUE(m_ini->WriteString(u"Csv"_s, u"B"_s, u"2"_s));
    ASSERT_TRUE(m_ini->WriteString(u"Csv"_s, u"A"_s, u"1"_s));
    ASSERT_TRUE(m_ini->WriteString(u"Other"_s, u"C"_s, u"3"_s));
    // The old entry must vanish: ReadSection replaces the content of the list it is given.
    QStringList keys{u"old"_s};
    ASSERT_TRUE(m_ini->ReadSection(u"Csv"_s, keys));
    // Keys come back in the order they were written, B before A, not alphabetically.
    EXPECT_EQ(keys, (QStringList{u"B"_s, u"A"_s}));
    QStringList values;
    ASSERT_TRUE(m_ini->ReadSectionValues(u"Csv"_s, values));
    EXPECT_EQ(values, (QStringList{u"B=2"_s, u"A=1"_s}));
    QStringList sections{u"kept"_s};
    m_ini->ReadSections(sections);
    EXPECT_EQ(sections, QStringList{u"kept"_s});

    EXPECT_TRUE(m_ini->ValueExistsEx(u"Csv"_s, u"A"_s));
    ASSERT_TRUE(m_ini->DeleteKey(u"Csv"_s, u"A"_s));
    EXPECT_FALSE(m_ini->ValueExistsEx(u"Csv"_s, u"A"_s));
    ASSERT_TRUE(m_ini->EraseSection(u"Csv"_s));
    EXPECT_FALSE(m_ini->ValueExistsEx(u"Csv"_s, u"B"_s));
    EXPECT_TRUE(m_ini->ValueExistsEx(u"Other"_s, u"C"_s));
}

TEST_F(DbIniFile, DatesReadBackUnderAnotherSeparator)
{
    // Day and month are both below 13, so reading them in the wrong order would give a valid but
    // different date, 3 July.
    const QDate day(2024, 3, 7);
    m_ini->setLocale(QLocale(QLocale::Russian, QLocale::Russia));  // dd.MM.yyyy
    ASSERT_TRUE(m_ini->WriteDate(u"S"_s, u"D"_s, TDateTime::fromDate(day)));
    EXPECT_EQ(m_ini->ReadString(u"S"_s, u"D"_s, {}), u"07.03.2024"_s);
    m_ini->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));  // dd/MM/yyyy
    // The stored text still has dots while the current locale writes slashes; "07.03.2024" must
    // nevertheless be read as 7 March.
    EXPECT_EQ(m_ini->ReadDate(u"S"_s, u"D"_s, TDateTime()).date(), day);
    ASSERT_TRUE(m_ini->WriteString(u"S"_s, u"bad"_s, u"31.02.x"_s));
    // Unparsable text gives the default. The raw day number 5.0 is compared, so the default has to
    // come through unaltered.
    EXPECT_EQ(m_ini->ReadDate(u"S"_s, u"bad"_s, TDateTime(5.0)).value(), 5.0);
}

TEST_F(DbIniFile, FloatsAndTimesFollowTheLocale)
{
    m_ini->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_TRUE(m_ini->WriteFloat(u"S"_s, u"F"_s, 1234.5));
    // Decimal comma but no thousands separator.
    EXPECT_EQ(m_ini->ReadString(u"S"_s, u"F"_s, {}), u"1234,5"_s);
    EXPECT_EQ(m_ini->ReadFloat(u"S"_s, u"F"_s, 0.0), 1234.5);
    // 30 December 1899 is day zero of TDateTime, so the value consists of the time of day alone.
    const TDateTime t = TDateTime::fromDateTime(QDate(1899, 12, 30), QTime(13, 5, 9));
    ASSERT_TRUE(m_ini->WriteTime(u"S"_s, u"T"_s, t));
    EXPECT_EQ(m_ini->ReadTime(u"S"_s, u"T"_s, TDateTime()).time(), QTime(13, 5, 9));
}

TEST_F(DbIniFile, OverlongWritesAreRefusedAndTheStoreGoesOn)
{
    // One character over the limit of 250 for a value; the section name below is one over its
    // limit of 80. Both are refused outright and not shortened.
    const auto outcome = m_ini->WriteString(u"S"_s, u"K"_s, QString(251, u'x'));
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(outcome.error().isEmpty());
    EXPECT_FALSE(m_ini->WriteString(QString(81, u's'), u"K"_s, u"v"_s));
    EXPECT_FALSE(m_ini->ValueExistsEx(u"S"_s, u"K"_s));
    // Exactly 250 characters fit even though they take 500 bytes in UTF-8, so the limit counts
    // characters. The same key was refused above, which shows that a refusal does not block later
    // writes.
    ASSERT_TRUE(m_ini->WriteString(u"S"_s, u"K"_s, QString(250, u'ж')));
    EXPECT_EQ(m_ini->ReadString(u"S"_s, u"K"_s, {}), QString(250, u'ж'));
    // A key cut to 80 characters would be another key: a longer one is never found.
    const QString key80(80, u'k');
    ASSERT_TRUE(m_ini->WriteString(u"S"_s, key80, u"v"_s));
    EXPECT_EQ(m_ini->ReadString(u"S"_s, key80 + u"more"_s, u"none"_s), u"none"_s);
}

TEST_F(DbIniFile, OuterTransactionGroupsWrites)
{
    {
        FbTransaction tra(m_db->connection());
        m_ini->setOuterTransaction(&tra);
        EXPECT_TRUE(m_ini->TransIsActive());
        ASSERT_TRUE(m_ini->WriteString(u"G"_s, u"A"_s, u"1"_s));
        ASSERT_TRUE(m_ini->WriteString(u"G"_s, u"B"_s, u"2"_s));
        // The read runs inside the same transaction and therefore sees the uncommitted value.
        EXPECT_EQ(m_ini->ReadString(u"G"_s, u"A"_s, {}), u"1"_s);
        // The store holds a bare pointer to tra, so it must be cleared before tra goes out of
        // scope. From here on the store uses transactions of its own again.
        m_ini->setOuterTransaction(nullptr);
        // Not committed: rolled back here.
    }
    EXPECT_FALSE(m_ini->ValueExistsEx(u"G"_s, u"A"_s));
}

TEST_F(DbIniFile, ManyWritesAsOneAndTheWholeTableInOneRead)
{
    ASSERT_TRUE(m_ini->WriteString(u"Keep"_s, u"K"_s, u"kept"_s));
    ASSERT_TRUE(m_ini->WriteString(u"Erase"_s, u"Old"_s, u"gone"_s));
    // Sections are erased before the values are written: Erase/Old disappears, while Erase/New,
    // from the same batch, survives.
    ASSERT_TRUE(m_ini->WriteValues({{u"Erase"_s, u"New"_s, u"1"_s},
                                    {u"Keep"_s, u"K"_s, u"first"_s},
                                    {u"Keep"_s, u"K"_s, u"второй"_s}},  // the later value of a key wins
                                   {u"Erase"_s}));
    EXPECT_EQ(rows(u"Keep"_s, u"K"_s), 1);

    const int before = m_ini->statementCount();
    const Result<TDBIniFile::Values> all = m_ini->ReadAll();
    ASSERT_TRUE(succeeded(all));
    // The whole table must cost one statement, however many sections and keys it has.
    EXPECT_EQ(m_ini->statementCount() - before, 1);
    EXPECT_EQ(*all, TDBIniFile::Values({{u"Keep"_s, {{u"K"_s, u"второй"_s}}}, {u"Erase"_s, {{u"New"_s, u"1"_s}}}}));

    // One value too long: nothing of the batch is written, not even the erasing.
    const Result<> written =
        m_ini->WriteValues({{u"Keep"_s, u"K"_s, u"x"_s}, {u"Keep"_s, u"L"_s, QString(251, u'x')}}, {u"Erase"_s});
    EXPECT_FALSE(written);
    // The message names the key at fault, L, so the caller can tell which value of the batch was
    // too long.
    EXPECT_EQ(written.error(), u"TDBIniFile: значение параметра L длиннее 250 символов"_s);
    // K's own new value "x" was short enough, yet it is not stored because L failed.
    EXPECT_EQ(m_ini->ReadString(u"Keep"_s, u"K"_s, {}), u"второй"_s);
    EXPECT_TRUE(m_ini->ValueExistsEx(u"Erase"_s, u"New"_s));

    // Unlike the reads with a default, LookupValue keeps two cases apart: a missing key is a
    // success with an empty optional, and a lost connection is a failure, as checked after the
    // disconnect below.
    const Result<std::optional<QString>> value = m_ini->LookupValue(u"Keep"_s, u"Missing"_s);
    ASSERT_TRUE(succeeded(value));
    EXPECT_FALSE(value->has_value());
    m_db->disconnect();
    EXPECT_FALSE(m_ini->LookupValue(u"Keep"_s, u"K"_s));
    const Result<TDBIniFile::Values> unread = m_ini->ReadAll();
    EXPECT_FALSE(unread);
    EXPECT_EQ(unread.error(), u"TDBIniFile: Нет подключения к базе данных"_s);
}

// Covers both moments at which the connection can be missing: creation, which then yields no
// store, and use after a later disconnect. The two have different messages. After the disconnect a
// write fails with an error, while ReadString quietly returns its default.
TEST(DbIniFileErrors, NeedsAnOpenConnection)
{
    FbConnection closed;
    const Result<std::unique_ptr<TDBIniFile>> none = TDBIniFile::create(closed);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.error(), u"TDBIniFile: Не удается подключиться к базе данных"_s);

    auto db = newConnectedDb(u"inidisc"_s);
    Result<std::unique_ptr<TDBIniFile>> created = TDBIniFile::create(db->connection());
    ASSERT_TRUE(created);
    const std::unique_ptr<TDBIniFile> ini = std::move(created).value();
    db->disconnect();
    const auto outcome3 = ini->WriteString(u"S"_s, u"K"_s, u"v"_s);
    EXPECT_FALSE(outcome3);
    EXPECT_EQ(outcome3.error(), u"TDBIniFile: Нет подключения к базе данных"_s);
    EXPECT_EQ(ini->ReadString(u"S"_s, u"K"_s, u"d"_s), u"d"_s);
}

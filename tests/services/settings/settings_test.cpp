/*
 * Checks how program settings travel between a DbSettings structure and section/key text rows in a
 * Firebird database. Reading is lenient: a missing or unfit text gives the default of its field.
 * Saving is strict: an unfit value is refused with a message and the stored rows stay as they
 * were. The DbSettingsTest cases save to a database and compare a fresh load() with what they
 * expect, while the DbSettingsValues cases need no database and pass text straight to the
 * conversion and checking functions. changedSettings() supplies values away from the defaults, so
 * a field that falls back to its default shows up in a comparison.
 */
#include "db/firebird/fbconnection.h"
#include "db/store/tdbinifile.h"
#include "services/settings/dbsettings.h"

#include "db/dbtestutil.h"
#include "util/qtprint.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using services::DbSettings;
using services::DbSettingsPart;
using vestrola::test::newConnectedDb;

namespace {

// Holds one connected database and one store over the same connection. Tests go through the
// services functions with m_db, and use m_store when they must see or write raw rows.
class DbSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test names are unique within a fixture, so no two tests of this one ask for a database
        // under the same name.
        m_db = newConnectedDb(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        QString error;
        m_store = TDBIniFile::create(m_db->connection(), &error);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m_store
        // without checking it for null.
        ASSERT_TRUE(m_store) << error.toStdString();
    }

    // Reads all settings anew from the database. It uses EXPECT because ASSERT needs a function
    // returning void; after a failed read the test goes on with whatever s holds, and the error
    // text is in the output.
    DbSettings load()
    {
        DbSettings s;
        QString error;
        EXPECT_TRUE(services::loadDbSettings(*m_db, s, &error)) << error.toStdString();
        return s;
    }

    // The order of these two matters: members are destroyed in reverse, so the store goes before
    // the database whose connection it was created on.
    std::unique_ptr<TDBHelper> m_db;
    std::unique_ptr<TDBIniFile> m_store;
};

// Every field changed away from its default.
DbSettings changedSettings()
{
    DbSettings s;
    // Filled by position: address, port, log flag. Reordering the members of the structure would
    // change the meaning of this line and of the other braced ones below.
    s.driver = {u"192.168.0.15"_s, 50100, true};
    s.prodBase.uniqueBarCode = false;
    s.prodBase.confirmDeleteProduct = false;
    s.prodBase.confirmWriteBase = false;
    s.prodBase.confirmReadBase = false;
    s.prodBase.bcPref = 27;
    // A font is name, size, bold. The Cyrillic name with a space makes the round trip cover text
    // outside ASCII.
    s.prodBase.font = {u"Шрифт Кассира"_s, 12, true};
    s.sales.font = {u"Arial"_s, 9, true};
    s.scanner = {true, 7};
    s.csvExport.commaValues = false;
    s.csvExport.separator = u";"_s;
    s.csvExport.codePage = 2;
    // NOT_USED stands between two real fields on purpose: it holds a column position and must come
    // back in the same place.
    s.csvExport.fields = {u"PROD_NAME"_s, u"NOT_USED"_s, u"PROD_CODE"_s};
    // The empty line in the middle must survive as an entry of its own, and the quotes, the equals
    // sign and the semicolon must come back as plain text.
    s.csvExport.extraLines = {u"Магазин \"Ромашка\""_s, QString(), u"a=b;c"_s};
    s.csvImport.skipRecords = false;
    s.csvImport.commaValues = false;
    // A tab is a valid separator, so this value must not be trimmed like the numbers are.
    s.csvImport.separator = u"\t"_s;
    s.csvImport.codePage = 1;
    s.csvImport.beginStr = 3;
    s.csvImport.fields = {u"PROD_BARCODE"_s, u"PROD_PRICE"_s};
    s.common = {true, true, 42};
    return s;
}

}  // namespace

// Ties three things together for each key: the default text in the key list, the value an empty
// database gives, and the value written here by hand.
TEST_F(DbSettingsTest, EveryKeyHasItsDefault)
{
    const DbSettings s = load();
    // A FieldCount of 0 does not mean an empty layout: it loads as the full default field list.
    // The Count of the extra lines is different, there 0 is really no lines. The Fields[0] and
    // Items[0] rows leave both values empty, so only their default text is compared.
    const struct {
        const char16_t* section;
        const char16_t* key;
        QString defaultText;  // as the key list tells it
        QVariant loaded;      // as an empty database gives it
        QVariant expected;
    } cases[] = {
        {u"DriverKKT", u"IP", u"127.0.0.1"_s, s.driver.ip, u"127.0.0.1"_s},
        {u"DriverKKT", u"Port", u"50009"_s, s.driver.port, 50009},
        {u"DriverKKT", u"LogFileEnabled", u"0"_s, s.driver.logFileEnabled, false},
        {u"ProdBase", u"UniqueCode", u"1"_s, s.prodBase.uniqueCode, true},
        {u"ProdBase", u"UniqueBarCode", u"1"_s, s.prodBase.uniqueBarCode, true},
        {u"ProdBase", u"ConfirmDeleteProduct", u"1"_s, s.prodBase.confirmDeleteProduct, true},
        {u"ProdBase", u"ConfirmWriteBase", u"1"_s, s.prodBase.confirmWriteBase, true},
        {u"ProdBase", u"ConfirmReadBase", u"1"_s, s.prodBase.confirmReadBase, true},
        {u"ProdBase", u"BCPref", u"20"_s, s.prodBase.bcPref, 20},
        {u"ProdBase", u"Font.Name", u"Tahoma"_s, s.prodBase.font.name, u"Tahoma"_s},
        {u"ProdBase", u"Font.Size", u"10"_s, s.prodBase.font.size, 10},
        {u"ProdBase", u"Font.Bold", u"0"_s, s.prodBase.font.bold, false},
        {u"Sales", u"Font.Name", u"Tahoma"_s, s.sales.font.name, u"Tahoma"_s},
        {u"Sales", u"Font.Size", u"10"_s, s.sales.font.size, 10},
        {u"Sales", u"Font.Bold", u"0"_s, s.sales.font.bold, false},
        {u"COMScaner", u"Enabled", u"0"_s, s.scanner.enabled, false},
        {u"COMScaner", u"Port", u"1"_s, s.scanner.port, 1},
        {u"CsvExp", u"CommaValues", u"1"_s, s.csvExport.commaValues, true},
        {u"CsvExp", u"Separator", u","_s, s.csvExport.separator, u","_s},
        {u"CsvExp", u"CodePage", u"0"_s, s.csvExport.codePage, 0},
        {u"CsvExp", u"FieldCount", u"0"_s, s.csvExport.fields, csv::defaultFieldList()},
        {u"CsvExp", u"Fields[0]", u"NOT_USED"_s, {}, {}},
        {u"CsvExpExtStr", u"Count", u"0"_s, s.csvExport.extraLines, QStringList()},
        {u"CsvExpExtStr", u"Items[0]", QString(), {}, {}},
        {u"CsvImp", u"SkipRecords", u"1"_s, s.csvImport.skipRecords, true},
        {u"CsvImp", u"CommaValues", u"1"_s, s.csvImport.commaValues, true},
        {u"CsvImp", u"Separator", u","_s, s.csvImport.separator, u","_s},
        {u"CsvImp", u"CodePage", u"0"_s, s.csvImport.codePage, 0},
        {u"CsvImp", u"CsvImpBeginStr", u"1"_s, s.csvImport.beginStr, 1},
        {u"CsvImp", u"FieldCount", u"0"_s, s.csvImport.fields, csv::defaultFieldList()},
        {u"CsvImp", u"Fields[0]", u"NOT_USED"_s, {}, {}},
        {u"Common", u"SelectedMode", u"0"_s, s.common.selectedMode, false},
        {u"Common", u"ViewOnlyMarked", u"0"_s, s.common.viewOnlyMarked, false},
        {u"Common", u"SelectedKktID", u"-1"_s, s.common.selectedKktId, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QString::fromUtf16(c.section) + u'/' + QString::fromUtf16(c.key)).toStdString());
        const auto key = services::findDbSettingKey(QString::fromUtf16(c.section), QString::fromUtf16(c.key));
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->defaultText, c.defaultText);
        EXPECT_EQ(c.loaded, c.expected);
    }
    // A key added to the list without a row above fails here. An indexed family such as Fields[0],
    // Fields[1] and so on counts as one key.
    EXPECT_EQ(services::knownDbSettingKeys().size(), std::size(cases));
    // Compares the whole structure too, which also covers members that have no row in the table.
    EXPECT_EQ(s, DbSettings());
}

// Feeds one stored text at a time to the conversion and looks at the single field it should
// affect. Unfit text is replaced by the default, not by the nearest limit: BCPref accepts 20 to
// 29, so 30 gives 20 and not 29.
TEST(DbSettingsValues, OutOfRangeGivesTheDefault)
{
    using Get = std::function<QVariant(const DbSettings&)>;
    // The getters return QVariant so that numbers, flags and texts fit into one table.
    const Get bcPref = [](const DbSettings& s) { return s.prodBase.bcPref; };
    const Get driverPort = [](const DbSettings& s) { return s.driver.port; };
    const Get scannerPort = [](const DbSettings& s) { return s.scanner.port; };
    const Get expCodePage = [](const DbSettings& s) { return s.csvExport.codePage; };
    const Get beginStr = [](const DbSettings& s) { return s.csvImport.beginStr; };
    const Get fontSize = [](const DbSettings& s) { return s.prodBase.font.size; };
    const Get ip = [](const DbSettings& s) { return s.driver.ip; };
    const Get separator = [](const DbSettings& s) { return s.csvImport.separator; };
    const Get fontName = [](const DbSettings& s) { return s.sales.font.name; };
    const Get uniqueBarCode = [](const DbSettings& s) { return s.prodBase.uniqueBarCode; };
    // The list size is wider than the int in the table; QVariant compares the two as numbers.
    const Get expFields = [](const DbSettings& s) { return s.csvExport.fields.size(); };
    const Get extraLines = [](const DbSettings& s) { return s.csvExport.extraLines.size(); };
    const Get kkt = [](const DbSettings& s) { return s.common.selectedKktId; };
    // Rows come in pairs around the limits, such as port 65535 kept and 65536 giving 50009.
    // Numbers are trimmed before parsing, but a separator of one space is kept as it is. For a
    // flag, 2 reads as false, while a text that is no number gives the default. A huge FieldCount
    // gives the 21 default fields instead of a list of that length, and SelectedKktID has no lower
    // limit at its default of -1.
    const struct {
        const char16_t* section;
        const char16_t* key;
        QString stored;
        Get get;
        QVariant expected;
    } cases[] = {
        {u"ProdBase", u"BCPref", u"29"_s, bcPref, 29},
        {u"ProdBase", u"BCPref", u" 21 "_s, bcPref, 21},
        {u"ProdBase", u"BCPref", u"30"_s, bcPref, 20},
        {u"ProdBase", u"BCPref", u"19"_s, bcPref, 20},
        {u"ProdBase", u"BCPref", u"2x"_s, bcPref, 20},
        {u"DriverKKT", u"Port", u"1"_s, driverPort, 1},
        {u"DriverKKT", u"Port", u"65535"_s, driverPort, 65535},
        {u"DriverKKT", u"Port", u"0"_s, driverPort, 50009},
        {u"DriverKKT", u"Port", u"65536"_s, driverPort, 50009},
        {u"COMScaner", u"Port", u"99"_s, scannerPort, 99},
        {u"COMScaner", u"Port", u"100"_s, scannerPort, 1},
        {u"COMScaner", u"Port", u"0"_s, scannerPort, 1},
        {u"CsvExp", u"CodePage", u"2"_s, expCodePage, 2},
        {u"CsvExp", u"CodePage", u"3"_s, expCodePage, 0},
        {u"CsvExp", u"CodePage", u"-1"_s, expCodePage, 0},
        {u"CsvImp", u"CsvImpBeginStr", u"0"_s, beginStr, 1},
        {u"CsvImp", u"CsvImpBeginStr", u"999999999"_s, beginStr, 999999999},
        {u"ProdBase", u"Font.Size", u"5"_s, fontSize, 10},
        {u"ProdBase", u"Font.Size", u"73"_s, fontSize, 10},
        {u"DriverKKT", u"IP", u"  "_s, ip, u"127.0.0.1"_s},
        {u"CsvImp", u"Separator", u""_s, separator, u","_s},
        {u"CsvImp", u"Separator", u" "_s, separator, u" "_s},
        {u"Sales", u"Font.Name", u""_s, fontName, u"Tahoma"_s},
        {u"ProdBase", u"UniqueBarCode", u"0"_s, uniqueBarCode, false},
        {u"ProdBase", u"UniqueBarCode", u"2"_s, uniqueBarCode, false},
        {u"ProdBase", u"UniqueBarCode", u"yes"_s, uniqueBarCode, true},
        {u"CsvExp", u"FieldCount", u"-1"_s, expFields, 21},
        {u"CsvExp", u"FieldCount", u"100001"_s, expFields, 21},
        {u"CsvExp", u"FieldCount", u"2147483647"_s, expFields, 21},
        {u"CsvExp", u"FieldCount", u"3"_s, expFields, 3},
        {u"CsvExpExtStr", u"Count", u"x"_s, extraLines, 0},
        {u"CsvExpExtStr", u"Count", u"2"_s, extraLines, 2},
        {u"Common", u"SelectedKktID", u"-5"_s, kkt, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            (QString::fromUtf16(c.section) + u'/' + QString::fromUtf16(c.key) + u'=' + c.stored).toStdString());
        TDBIniFile::Values values;
        // The other keys are absent, so they read as defaults. With FieldCount 3 and no Fields
        // entries the layout still has three items, as the count alone sets the length.
        values[QString::fromUtf16(c.section)][QString::fromUtf16(c.key)] = c.stored;
        EXPECT_EQ(c.get(services::dbSettingsFromValues(values)), c.expected);
    }
}

// A name that is unknown, differs in case or is missing becomes NOT_USED instead of being dropped,
// so the columns after it keep their positions.
TEST(DbSettingsValues, LayoutNamesOutsideTheFieldListReadAsNotUsed)
{
    TDBIniFile::Values values;
    values[u"CsvImp"_s] = {{u"FieldCount"_s, u"4"_s},
                           {u"Fields[0]"_s, u"PROD_NAME"_s},
                           {u"Fields[1]"_s, u"PROD_TAX_VALUE"_s},  // a column, but not one of the CSV list
                           {u"Fields[2]"_s, u"prod_code"_s}};      // names are case-sensitive; [3] is missing
    // FieldCount 4 gives four items although three entries are stored.
    EXPECT_EQ(services::dbSettingsFromValues(values).csvImport.fields,
              QStringList({u"PROD_NAME"_s, u"NOT_USED"_s, u"NOT_USED"_s, u"NOT_USED"_s}));
}

// Stored text must not depend on the user's locale. Russian formatting groups digits, so a port
// such as 50100 written through the default locale could fail to read back as a plain number.
TEST_F(DbSettingsTest, RoundTripUnderEveryLocale)
{
    // A default-constructed QLocale is a copy of the current default, taken here before the loop
    // changes it.
    const QLocale before;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        DbSettings s = changedSettings();
        // Both passes write to the same database. A different value in each, 22 and then 28, keeps
        // the second load from matching rows left by the first.
        s.prodBase.bcPref = locale == QLocale::c() ? 22 : 28;
        QString error;
        ASSERT_TRUE(services::saveDbSettings(*m_db, s, services::allDbSettingsParts, &error)) << error.toStdString();
        EXPECT_EQ(load(), s);
    }
    // The default locale belongs to the whole process, so the earlier one is put back for the
    // tests that follow.
    QLocale::setDefault(before);
}

// Saves a fully changed structure with one group chosen; the other groups must still load as
// defaults, which shows that nothing of them was written.
TEST_F(DbSettingsTest, SavesOnlyTheChosenGroups)
{
    DbSettings s = changedSettings();
    ASSERT_TRUE(services::saveDbSettings(*m_db, s, DbSettingsPart::Common));
    DbSettings expected;
    expected.common = s.common;
    EXPECT_EQ(load(), expected);

    // A shorter layout leaves no entries of the longer one behind.
    s.csvExport.fields = csv::defaultFieldList();
    // The default list has 21 names, so the section now holds 4 + 21 = 25 keys. Saving the
    // one-field layout must erase the section first, or Fields[1] to Fields[20] would stay.
    ASSERT_TRUE(services::saveDbSettings(*m_db, s, DbSettingsPart::CsvExport));
    s.csvExport.fields = {u"PROD_CODE"_s};
    ASSERT_TRUE(services::saveDbSettings(*m_db, s, DbSettingsPart::CsvExport));
    QStringList keys;
    // Asks the store for raw keys, because load() reads only as many fields as FieldCount says and
    // would hide leftovers.
    ASSERT_TRUE(m_store->ReadSection(u"CsvExp"_s, keys));
    EXPECT_EQ(keys.size(), 5);  // CommaValues, Separator, CodePage, FieldCount, Fields[0]
}

// A save is all or nothing, whether the refusal comes from a check in the program or from the
// server halfway through.
TEST_F(DbSettingsTest, FailedSaveKeepsTheOldValues)
{
    const DbSettings old = changedSettings();
    ASSERT_TRUE(services::saveDbSettings(*m_db, old, services::allDbSettingsParts));

    // Changes valid values in three groups. If a failed save let any of them through, the
    // comparison with old would show it.
    DbSettings changed = old;
    changed.driver.ip = u"10.0.0.1"_s;
    changed.csvImport.fields = {u"PROD_NAME"_s};
    changed.csvExport.extraLines = {u"new"_s};

    // Refused before writing: a value beyond its range, a value longer than the column, an unknown layout field.
    const struct {
        const char* name;
        // Breaks one value in a copy of changed. That copy has one import field and one extra
        // line, so an appended item gets index 1, which is why the messages name Fields[1] and
        // Items[1].
        std::function<void(DbSettings&)> spoil;
        QString message;
    } refused[] = {
        {"range", [](DbSettings& s) { s.prodBase.bcPref = 35; },
         u"Недопустимое значение параметра BCPref раздела ProdBase: ожидается целое число от 20 до 29"_s},
        {"empty separator", [](DbSettings& s) { s.csvExport.separator.clear(); },
         u"Недопустимое значение параметра Separator раздела CsvExp: значение не может быть пустым"_s},
        {"long line", [](DbSettings& s) { s.csvExport.extraLines.append(QString(251, u'я')); },
         u"TDBIniFile: значение параметра Items[1] длиннее 250 символов"_s},
        {"unknown field", [](DbSettings& s) { s.csvImport.fields.append(u"PROD_X"_s); },
         u"Недопустимое значение параметра Fields[1] раздела CsvImp: неизвестное поле PROD_X"_s},
    };
    // The message for the long line begins with TDBIniFile: 251 characters are stopped by the
    // store's limit of 250, while the other three are stopped by the checks of the settings
    // themselves.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        DbSettings bad = changed;
        c.spoil(bad);
        QString error;
        EXPECT_FALSE(services::saveDbSettings(*m_db, bad, services::allDbSettingsParts, &error));
        EXPECT_EQ(error, c.message);
        // Repeated for each case, so a partial write is pinned to the case that caused it.
        EXPECT_EQ(load(), old);
    }

    // Refused by the server in the middle: the sections erased and the keys written before it come back.
    m_db->connection().executeDdl(u"CREATE EXCEPTION E_SCANNER_REFUSED 'scanner refused'"_s);
    // The exception has to exist before a trigger can name it. The trigger lets all sections
    // through except COMScaner, so a full save fails at the insert of its first scanner key.
    m_db->connection().executeDdl(
        u"CREATE TRIGGER CONFIG_REFUSE_SCANNER FOR CONFIG ACTIVE BEFORE INSERT POSITION 10 AS "
        "BEGIN IF (NEW.CFG_SECTION = 'COMScaner') THEN EXCEPTION E_SCANNER_REFUSED; END"_s);
    QString error;
    EXPECT_FALSE(services::saveDbSettings(*m_db, changed, services::allDbSettingsParts, &error));
    // Looks for a part of the text only, as the server adds its own words around the message of
    // the exception.
    EXPECT_TRUE(error.contains(u"scanner refused"_s)) << error.toStdString();
    EXPECT_EQ(load(), old);
    // Groups that do not reach the refusing key are written.
    EXPECT_TRUE(services::saveDbSettings(*m_db, changed, DbSettingsPart::Driver));
    // The trigger is still active, but saving only the driver group inserts no COMScaner row and
    // so does not set it off.
    EXPECT_EQ(load().driver.ip, u"10.0.0.1"_s);
}

// Guards against reading a layout entry by entry, which would cost one query for each column.
TEST_F(DbSettingsTest, LoadIsOneQueryWhateverTheLayoutLength)
{
    // Large enough to make a query per entry obvious, yet under the FieldCount limit of 100000,
    // beyond which the default list would be loaded instead.
    constexpr int count = 20000;
    QList<TDBIniFile::Entry> rows{{u"CsvExp"_s, u"FieldCount"_s, QString::number(count)}};
    for (int i = 0; i < count; ++i) {
        if (i == 7)
            continue;  // a missing entry reads as NOT_USED
        // The 21 default names are repeated in a cycle, with an unknown name at index 3 and a gap
        // at index 7.
        rows.append(
            {u"CsvExp"_s, u"Fields[%1]"_s.arg(i), i == 3 ? u"PROD_UNKNOWN"_s : csv::defaultFieldList()[i % 21]});
    }
    ASSERT_TRUE(m_store->WriteValues(rows, {u"CsvExp"_s})) << m_store->ErrorMessage().toStdString();

    QString error;
    auto store = TDBIniFile::create(m_db->connection(), &error);
    ASSERT_TRUE(store) << error.toStdString();
    // Taken after the store is created, so statements run by create() are not counted.
    const int before = store->statementCount();
    DbSettings s;
    ASSERT_TRUE(services::loadDbSettings(*store, s, &error)) << error.toStdString();
    EXPECT_EQ(store->statementCount() - before, 1);
    ASSERT_EQ(s.csvExport.fields.size(), count);
    EXPECT_EQ(s.csvExport.fields[2], u"PROD_NAME"_s);
    EXPECT_EQ(s.csvExport.fields[3], u"NOT_USED"_s);
    EXPECT_EQ(s.csvExport.fields[7], u"NOT_USED"_s);
    // The last index is 19999, and 19999 % 21 = 7, so the eighth default name is expected. This
    // shows that the list was read to its end.
    EXPECT_EQ(s.csvExport.fields[count - 1], csv::defaultFieldList()[(count - 1) % 21]);
    // The import section has no rows, and the long export layout must not leak into it.
    EXPECT_EQ(s.csvImport.fields, csv::defaultFieldList());
}

// A failed read must be told apart from an empty database: it returns false with a message and
// leaves the caller's structure untouched.
TEST_F(DbSettingsTest, LoadSaysWhenItCannotRead)
{
    // Starts from changed values; with defaults in s, a reset to defaults could not be noticed.
    DbSettings s = changedSettings();
    m_db->disconnect();
    QString error;
    EXPECT_FALSE(services::loadDbSettings(*m_db, s, &error));
    EXPECT_EQ(error, u"TDBIniFile: Не удается подключиться к базе данных"_s);
    EXPECT_EQ(s, changedSettings());  // never quietly replaced by defaults

    DbSettings viaStore = changedSettings();
    // The overload taking a store words the closed connection differently from the one taking the
    // database, so both messages are checked.
    EXPECT_FALSE(services::loadDbSettings(*m_store, viaStore, &error));
    EXPECT_EQ(error, u"TDBIniFile: Нет подключения к базе данных"_s);
    EXPECT_EQ(viaStore, changedSettings());
    EXPECT_FALSE(services::saveDbSettings(*m_store, viaStore, services::allDbSettingsParts, &error));
}

// Checks one value typed in for a key. Unlike reading, which replaces a bad text by the default,
// this refuses it and says which key and range are concerned.
TEST(DbSettingsValues, SingleValuesAreCheckedByTheirKey)
{
    const struct {
        const char16_t* section;
        const char16_t* key;
        QString value;
        // The text to be stored, or nullopt when the value is refused. Accepted values are brought
        // to one form: " 8080 " becomes "8080" and "true" becomes "1".
        std::optional<QString> stored;
        QString error;
    } cases[] = {
        {u"ProdBase", u"BCPref", u"25"_s, u"25"_s, {}},
        {u"ProdBase", u"BCPref", u"30"_s, std::nullopt,
         u"Недопустимое значение параметра BCPref раздела ProdBase: ожидается целое число от 20 до 29"_s},
        {u"DriverKKT", u"Port", u" 8080 "_s, u"8080"_s, {}},
        {u"DriverKKT", u"Port", u"0"_s, std::nullopt,
         u"Недопустимое значение параметра Port раздела DriverKKT: ожидается целое число от 1 до 65535"_s},
        {u"COMScaner", u"Enabled", u"true"_s, u"1"_s, {}},
        {u"COMScaner", u"Enabled", u"0"_s, u"0"_s, {}},
        {u"COMScaner", u"Enabled", u"да"_s, std::nullopt,
         u"Недопустимое значение параметра Enabled раздела COMScaner: ожидается 0 или 1"_s},
        {u"CsvExp", u"Fields[3]", u"PROD_NAME"_s, u"PROD_NAME"_s, {}},
        {u"CsvExp", u"Fields[3]", u"PROD_FOO"_s, std::nullopt,
         u"Недопустимое значение параметра Fields[3] раздела CsvExp: неизвестное поле PROD_FOO"_s},
        {u"CsvImp", u"FieldCount", u"100001"_s, std::nullopt,
         u"Недопустимое значение параметра FieldCount раздела CsvImp: ожидается целое число от 0 до 100000"_s},
        {u"CsvImp", u"Separator", u""_s, std::nullopt,
         u"Недопустимое значение параметра Separator раздела CsvImp: значение не может быть пустым"_s},
        {u"CsvExpExtStr", u"Items[5]", u"Строка; с \"кавычками\""_s, u"Строка; с \"кавычками\""_s, {}},
        {u"CsvExpExtStr", u"Items[5]", QString(251, u'x'), std::nullopt,
         u"Недопустимое значение параметра Items[5] раздела CsvExpExtStr: значение длиннее 250 символов"_s},
        {u"Other", u"Key", u"x' OR '1'='1"_s, u"x' OR '1'='1"_s, {}},
        {u"Common", u"SelectedKktID", u"-1"_s, u"-1"_s, {}},
    };
    // An accepted value must leave the error empty. A key outside the list, as in section Other,
    // has no rule to break and its text passes unchanged, quotes included.
    for (const auto& c : cases) {
        SCOPED_TRACE((QString::fromUtf16(c.section) + u'/' + QString::fromUtf16(c.key) + u'=' + c.value).toStdString());
        QString error;
        EXPECT_EQ(services::dbSettingText(QString::fromUtf16(c.section), QString::fromUtf16(c.key), c.value, &error),
                  c.stored);
        EXPECT_EQ(error, c.error);
    }
    // An index has one spelling, without leading zeros. As FieldCount goes up to 100000, the last
    // valid index is 99999. Items belongs to the CsvExpExtStr section, not to CsvExp.
    EXPECT_FALSE(services::findDbSettingKey(u"CsvExp"_s, u"Fields[007]"_s).has_value());
    EXPECT_FALSE(services::findDbSettingKey(u"CsvExp"_s, u"Fields[100000]"_s).has_value());
    EXPECT_FALSE(services::findDbSettingKey(u"CsvExp"_s, u"Items[1]"_s).has_value());
}

// Writes and reads one key without going through DbSettings, then checks that a full load sees the
// same value.
TEST_F(DbSettingsTest, SingleValueWriteAndRead)
{
    QString error;
    EXPECT_FALSE(services::writeDbSetting(*m_db, u"ProdBase"_s, u"BCPref"_s, u"35"_s, &error));
    std::optional<QString> value;
    ASSERT_TRUE(services::readDbSetting(*m_db, u"ProdBase"_s, u"BCPref"_s, value, &error));
    // The read succeeds but finds no row: an empty optional means nothing is stored, and the
    // default of 20 is not filled in here. It also shows that the refused 35 was not written.
    EXPECT_FALSE(value.has_value());
    ASSERT_TRUE(services::writeDbSetting(*m_db, u"ProdBase"_s, u"BCPref"_s, u"26"_s, &error));
    ASSERT_TRUE(services::readDbSetting(*m_db, u"ProdBase"_s, u"BCPref"_s, value, &error));
    EXPECT_EQ(value, u"26"_s);
    EXPECT_EQ(load().prodBase.bcPref, 26);

    m_db->disconnect();
    // With the connection closed the call itself returns false, which differs from true with an
    // empty value.
    EXPECT_FALSE(services::readDbSetting(*m_db, u"ProdBase"_s, u"BCPref"_s, value, &error));
    EXPECT_FALSE(error.isEmpty());
}

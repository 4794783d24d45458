/*
 * Checks the rules behind the settings window: the values it opens with, the texts, ranges and
 * port choices it offers, and how its contents are saved. Saving spans two places, the settings
 * rows in the database and the database path in a local file, so the tests read both back
 * afterwards. A refused save must leave both unchanged and name the page that holds the bad value.
 * Column visibility is kept in the local file alone. Tests that touch local files get an emptied
 * folder from freshDataDir().
 */
#include "services/settings/settingsrules.h"
#include "services/settings/localsettings.h"
#include "services/products/scannerinput.h"

#include "db/dbtestutil.h"
#include "util/qtprint.h"
#include "testsupport.h"

#include <QDir>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using services::DbSettings;
using services::FontSettings;

namespace {

// Gives the running test an empty folder named after it. The path ends with a slash, and
// DriverPageAndLogFolder expects it back in exactly that form.
QString freshDataDir()
{
    const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QDir dir(vestrola::test::testRootDir() + u"/settingsrules/"_s + name);
    // Clears what an earlier run left, such as a TraceLog folder that would change the result.
    // This removes the folder itself too, hence the mkpath after it.
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path() + u'/';
}

}  // namespace

// The code uniqueness flag is set whatever is stored, while the barcode flag next to it keeps its
// stored value.
TEST(SettingsRulesTest, WindowOpensWithCodeUniquenessTicked)
{
    DbSettings stored;
    stored.prodBase.uniqueCode = false;
    stored.prodBase.uniqueBarCode = false;
    const DbSettings start = services::settingsWindowStart(stored);
    EXPECT_TRUE(start.prodBase.uniqueCode);
    EXPECT_FALSE(start.prodBase.uniqueBarCode);  // the rest as stored
}

TEST(SettingsRulesTest, FontText)
{
    EXPECT_EQ(services::fontDisplayText({u"Tahoma"_s, 10, false}), u"Tahoma, 10"_s);
    EXPECT_EQ(services::fontDisplayText({u"DejaVu Sans"_s, 12, true}), u"DejaVu Sans, 12, Bold"_s);
}

// Turns the answer of a font dialog into settings. A size outside the range moves to the nearest
// limit, so 96 gives 72; this differs from reading a stored size, where 73 gives the default of
// 10.
TEST(SettingsRulesTest, ChosenFont)
{
    struct Case {
        QString family;
        int size;
        bool bold;
        bool italic;
        FontSettings expected;
    };
    const Case cases[] = {
        {u"Arial"_s, 11, true, false, {u"Arial"_s, 11, true}},
        {u"Arial"_s, 11, true, true, {u"Arial"_s, 11, false}},  // bold italic is not bold
        {u"Arial"_s, 11, false, true, {u"Arial"_s, 11, false}},
        {u"Arial"_s, 2, false, false, {u"Arial"_s, 6, false}},  // sizes brought into 6..72
        {u"Arial"_s, 96, false, false, {u"Arial"_s, 72, false}},
        {u" "_s, 10, false, false, {u"Tahoma"_s, 10, false}},  // never an empty name
    };
    for (const Case& c : cases)
        EXPECT_EQ(services::chosenFont(c.family, c.size, c.bold, c.italic), c.expected)
            << qPrintable(c.family) << c.size;
}

// The limits of the input fields come from the same keys that check stored values. A key that is
// no integer or is unknown gives 0 to 0.
TEST(SettingsRulesTest, RangesOfTheWindowFields)
{
    struct Case {
        QString section;
        QString key;
        int minimum;
        int maximum;
    };
    const Case cases[] = {
        {u"DriverKKT"_s, u"Port"_s, 1, 65535}, {u"COMScaner"_s, u"Port"_s, 1, 99},
        {u"ProdBase"_s, u"BCPref"_s, 20, 29},  {u"CsvImp"_s, u"CsvImpBeginStr"_s, 1, 999999999},
        {u"CsvExp"_s, u"CodePage"_s, 0, 2},    {u"DriverKKT"_s, u"IP"_s, 0, 0},  // not an integer
        {u"Nowhere"_s, u"Port"_s, 0, 0},
    };
    for (const Case& c : cases) {
        const services::IntRange r = services::settingRange(c.section, c.key);
        EXPECT_EQ(r.minimum, c.minimum) << qPrintable(c.section) << qPrintable(c.key);
        EXPECT_EQ(r.maximum, c.maximum) << qPrintable(c.section) << qPrintable(c.key);
    }
    // Three names for the three values, 0 to 2, that the CodePage key allows.
    EXPECT_EQ(services::codePageNames(), (QStringList{u"Windows-1251"_s, u"CP866"_s, u"UTF-8"_s}));
}

TEST(SettingsRulesTest, DriverPageAndLogFolder)
{
    // Blanks around the address are cut off before the link is put together.
    EXPECT_EQ(services::driverWebPage(u" 10.0.0.5 "_s, 50009), u"http://10.0.0.5:50009"_s);
    const QString data = freshDataDir();
    EXPECT_EQ(services::logFolderToOpen(data), data);  // no TraceLog yet: the data folder
    ASSERT_TRUE(QDir().mkpath(services::traceLogFolder(data)));
    EXPECT_EQ(services::logFolderToOpen(data), QDir(data).filePath(u"TraceLog"_s));
}

TEST(SettingsRulesTest, ScannerPortChoices)
{
    // Port N is the device the scanner opens for N: USB ports first, then ACM, then the serial ones, each by number.
    const QStringList computer = {u"ttyS2"_s, u"ttyUSB0"_s, u"ttyS0"_s, u"ttyACM1"_s, u"ttyXYZ"_s};
    // Names of no known kind, such as ttyXYZ, are left out. The other four are sorted and numbered
    // from 1, so ttyUSB0 becomes port 1 although it is second in the input. The stored port 3 is
    // among them and adds no entry.
    QList<services::ScannerPortChoice> c = services::scannerPortChoices(computer, 3);
    QStringList texts;
    for (const services::ScannerPortChoice& choice : c)
        texts.append(choice.text);
    EXPECT_EQ(texts, (QStringList{u"1 (ttyUSB0)"_s, u"2 (ttyACM1)"_s, u"3 (ttyS0)"_s, u"4 (ttyS2)"_s}));
    // Cuts the device name out of "1 (ttyUSB0)": the part after the bracket, less its last
    // character. The number shown must lead to the same device that the scanner code opens, or the
    // user would pick one port and get another.
    for (const services::ScannerPortChoice& choice : c)
        EXPECT_EQ(u"/dev/"_s + choice.text.section(u'(', 1).chopped(1),
                  services::scannerDevicePath(choice.port, computer));
    // A stored port beyond this computer's ports is kept, with the device it would open.
    c = services::scannerPortChoices(computer, 7);
    // The extra entry keeps its own number 7 and not the next one, 5. Past the known devices, port
    // N stands for ttyS with N - 1, so 7 gives ttyS6 and, with no ports at all, 1 gives ttyS0.
    ASSERT_EQ(c.size(), 5);
    EXPECT_EQ(c[4].port, 7);
    EXPECT_EQ(c[4].text, u"7 (ttyS6, нет в системе)"_s);
    // No serial ports at all: only the stored one.
    c = services::scannerPortChoices({}, 1);
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0].text, u"1 (ttyS0, нет в системе)"_s);
}

TEST(SettingsRulesTest, GridSetupAndLayoutTexts)
{
    // With 0 as the second argument 130 remains; going from 0 to 10 adds 160, which is 16 for
    // each.
    EXPECT_EQ(services::gridSetupHeight(16, 10), 290);
    EXPECT_EQ(services::gridSetupHeight(16, 0), 130);
    EXPECT_EQ(services::addedLayoutKey(), u"PROD_NAME"_s);
    EXPECT_EQ(services::markColumnSetupTitle(), u"Отметка"_s);
    EXPECT_EQ(services::defaultLayoutQuestion(), u"Установить список полей по умолчанию?"_s);
}

TEST(SettingsRulesTest, StoreWritesDatabaseAndLocalFile)
{
    auto db = vestrola::test::newConnectedDb(u"settingsrules_store"_s);
    const QString data = freshDataDir();
    services::LocalSettings local(data);
    ASSERT_TRUE(local.load());

    DbSettings s = services::settingsWindowStart(DbSettings{});
    s.driver.port = 50100;
    // Set after settingsWindowStart, which turns it on: a choice made in the window is saved as
    // made.
    s.prodBase.uniqueCode = false;
    s.csvImport.fields = {u"PROD_CODE"_s, u"NOT_USED"_s};
    s.csvExport.extraLines = {u"Заголовок"_s};
    s.common.selectedKktId = 77;  // not the window's: not written
    QString error;
    // The blanks around the path are there to be trimmed; the file must hold it without them.
    ASSERT_TRUE(services::storeSettingsWindow(*db, s, local, u" /data/other.fdb "_s, &error)) << qPrintable(error);

    DbSettings back;
    ASSERT_TRUE(services::loadDbSettings(*db, back, &error)) << qPrintable(error);
    EXPECT_EQ(back.driver.port, 50100);
    EXPECT_FALSE(back.prodBase.uniqueCode);
    EXPECT_EQ(back.csvImport.fields, s.csvImport.fields);
    EXPECT_EQ(back.csvExport.extraLines, s.csvExport.extraLines);
    // The default, since the save leaves out the group with this value even though s carries 77.
    EXPECT_EQ(back.common.selectedKktId, -1);
    // A second object on the same folder proves that the path reached the disk and not just the
    // memory of local.
    services::LocalSettings reread(data);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.databasePath(), u"/data/other.fdb"_s);
}

// Each case spoils one value, or the path, and expects the save to be refused as a whole.
TEST(SettingsRulesTest, StoreRefusesBadValuesAndWritesNothing)
{
    auto db = vestrola::test::newConnectedDb(u"settingsrules_refuse"_s);
    const QString data = freshDataDir();
    services::LocalSettings local(data);
    ASSERT_TRUE(local.load());
    const QString before = local.databasePath();

    using P = services::SettingsPage;
    struct Case {
        const char* what;
        std::function<void(DbSettings&)> change;
        // The last case has a valid change of the port and a blank path. Nothing may reach the
        // database there either, so the path has to be checked before the rows are written.
        QString path;
        // The page on which the user finds the value to correct.
        P page;
        QString message;  // the start of the message
    };
    const Case cases[] = {
        {"port out of range", [](DbSettings& s) { s.driver.port = 70000; }, u"/x.fdb"_s, P::Driver,
         u"Недопустимое значение параметра Port раздела DriverKKT"_s},
        {"prefix out of range", [](DbSettings& s) { s.prodBase.bcPref = 30; }, u"/x.fdb"_s, P::Products,
         u"Недопустимое значение параметра BCPref"_s},
        {"font too small", [](DbSettings& s) { s.sales.font.size = 2; }, u"/x.fdb"_s, P::View,
         u"Недопустимое значение параметра Font.Size раздела Sales"_s},
        {"scanner port", [](DbSettings& s) { s.scanner.port = 0; }, u"/x.fdb"_s, P::Scanner,
         u"Недопустимое значение параметра Port раздела COMScaner"_s},
        {"unknown layout field", [](DbSettings& s) { s.csvImport.fields = {u"PROD_X"_s}; }, u"/x.fdb"_s, P::Import,
         u"Недопустимое значение параметра Fields[0]"_s},
        {"empty import separator", [](DbSettings& s) { s.csvImport.separator.clear(); }, u"/x.fdb"_s, P::Import,
         u"Не указан разделитель между полями для импорта из файла"_s},
        {"empty export separator", [](DbSettings& s) { s.csvExport.separator.clear(); }, u"/x.fdb"_s, P::Export,
         u"Не указан разделитель между полями для экспорта в файл"_s},
        {"blank address", [](DbSettings& s) { s.driver.ip = u"  "_s; }, u"/x.fdb"_s, P::Driver,
         u"Не указан IP-адрес драйвера ККТ"_s},
        {"empty database file", [](DbSettings& s) { s.driver.port = 50100; }, u"  "_s, P::Database,
         u"Не указан файл базы данных программы"_s},
    };
    for (const Case& c : cases) {
        DbSettings s;
        c.change(s);
        QString error;
        // Just a starting value; where another page is expected, a match shows that the call has
        // set it.
        P page = P::Database;
        EXPECT_FALSE(services::storeSettingsWindow(*db, s, local, c.path, &error, &page)) << c.what;
        EXPECT_TRUE(error.startsWith(c.message)) << c.what << ": " << qPrintable(error);
        EXPECT_EQ(page, c.page) << c.what;
        DbSettings back;
        ASSERT_TRUE(services::loadDbSettings(*db, back, &error));
        // All cases share one database that starts empty, so it must keep loading as plain
        // defaults after each of them.
        EXPECT_EQ(back, DbSettings{}) << c.what;
        EXPECT_EQ(local.databasePath(), before) << c.what;
    }
}

// A visibility stored in the local file wins over the state the grid has now; a column with
// nothing stored keeps its present state.
TEST(SettingsRulesTest, GridSetupEntriesFollowTheLocalFile)
{
    services::LocalSettings local(freshDataDir());
    ASSERT_TRUE(local.load());
    local.setProductColumnVisible(u"PROD_PRICE"_s, false);
    local.setProductColumnVisible(u"PROD_SECTION"_s, true);
    // The first two entries contradict what was stored above, so the result shows which side wins.
    const QList<services::GridSetupEntry> shown = {
        {u"PROD_PRICE"_s, u"Цена"_s, true},      // stored hidden
        {u"PROD_SECTION"_s, u"Отдел"_s, false},  // stored shown
        {u"PROD_AGENT"_s, u"Агент"_s, false},    // not stored: as shown now
    };
    QList<services::GridSetupEntry> entries = services::gridSetupEntries(shown, local);
    EXPECT_FALSE(entries[0].visible);
    EXPECT_TRUE(entries[1].visible);
    EXPECT_FALSE(entries[2].visible);

    entries[2].visible = true;
    // Stores the edited list back, which gives PROD_AGENT a stored value for the first time and
    // leaves PROD_PRICE hidden.
    services::storeGridSetup(local, entries);
    EXPECT_EQ(local.productColumnVisible(u"PROD_PRICE"_s), false);
    EXPECT_EQ(local.productColumnVisible(u"PROD_AGENT"_s), true);
}

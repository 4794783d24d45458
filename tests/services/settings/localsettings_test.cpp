/*
 * Checks the settings kept in Vestrola.ini, from the bytes of the file up to the typed getters and
 * setters. Most tests fill a LocalSettings, save it and read the folder again through a second
 * object, so that what is compared has passed through the file. Others hand raw ini text to the
 * parser or place it on disk before load(). The last ones cover the order load, change, save: a
 * save puts a new file in place of the old one, and after a failed load it refuses to write.
 */
#include "services/settings/localsettings.h"
#include "db/firebird/fbapi.h"
#include "services/settings/inifile.h"

#include "util/qtprint.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using services::Confirm;
using services::GridColumn;
using services::LocalSettings;
using services::WindowBounds;

namespace {

// A data folder of its own for each test, with a trailing separator as the program's folders have.
QString freshDataDir()
{
    const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QDir dir(vestrola::test::testRootDir() + u"/local/"_s + name);
    // Tests here look for an absent ini or list the folder's files, so nothing of an earlier run
    // may remain.
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path() + u'/';
}

// The file is opened without text translation, so line ends and Windows-1251 bytes reach the disk
// as given. A failed ASSERT leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(LocalSettings, KeysOfAnEmptyFileHaveTheirDefaults)
{
    const QString data = freshDataDir();
    LocalSettings s(data);
    ASSERT_TRUE(s.load());
    EXPECT_EQ(s.filePath(), data + u"Vestrola.ini"_s);
    EXPECT_EQ(s.databasePath(), data + u"Vestrola.fdb"_s);
    EXPECT_EQ(s.databasePassword(), vestrola::db::FbApi::defaultPassword());
    EXPECT_FALSE(s.readSalesSupported());
    EXPECT_TRUE(s.confirm(Confirm::QueryScannerDisable));
    EXPECT_TRUE(s.confirm(Confirm::ReplaceOnRead));
    EXPECT_EQ(s.productGridSort(), services::GridSort({u"PROD_CODE"_s, false}));
    // No value means that visibility was not stored for this column, which is different from a
    // stored "hidden".
    EXPECT_FALSE(s.productColumnVisible(u"PROD_NAME"_s).has_value());
    EXPECT_FALSE(s.hasProductColumnVisibility());
    EXPECT_TRUE(s.groupWriteChecked(5));
    EXPECT_TRUE(s.gridColumns(u"DBGridCols"_s).isEmpty());
    const WindowBounds defaults{10, 20, 300, 400, 0};
    // The caller brings the defaults, and with nothing stored they come back unchanged.
    EXPECT_EQ(s.windowBounds(LocalSettings::KktListForm, defaults), defaults);
    EXPECT_FALSE(QFile::exists(s.filePath()));  // reading writes nothing
}

TEST(LocalSettings, DefaultBoundsFollowTheScreen)
{
    const struct {
        const char* name;
        WindowBounds bounds;
        int left, top, width, height;
    } cases[] = {
        {"main 1920x1080", LocalSettings::mainFormDefaultBounds({1920, 1080}), 384, 108, 1152, 864},
        {"main 1366x768", LocalSettings::mainFormDefaultBounds({1366, 768}), 274, 78, 819, 612},
        {"sales 1920x1080", LocalSettings::salesFormDefaultBounds({1920, 1080}), 480, 180, 960, 720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bounds, WindowBounds({c.left, c.top, c.width, c.height, 0}));
        EXPECT_FALSE(c.bounds.maximized());
    }
}

TEST(LocalSettings, RoundTripWithCyrillic)
{
    const QString data = freshDataDir();
    LocalSettings s(data);
    ASSERT_TRUE(s.load());
    s.setDatabasePath(u"/home/кассир/Базы/Магазин №1.fdb"_s);
    s.setReadSalesSupported(true);
    s.setConfirm(Confirm::ReplaceOnRead, false);
    s.setWindowBounds(LocalSettings::MainForm, {15, 25, 1000, 700, WindowBounds::Maximized});
    // With WindowSize only 300 and 200 go to the file; the position 1, 2 and the state 2 are there
    // to show that they are left out.
    s.setWindowBounds(LocalSettings::SelectKktForm, {1, 2, 300, 200, 2}, services::WindowSize);
    const QList<GridColumn> columns{
        {u"PROD_NAME"_s, 250, true}, {u"PROD_CODE"_s, 60, false}, {u"PROD_PRICE"_s, 90, true}};
    s.setGridColumns(LocalSettings::ProductGrid, columns);
    s.setProductColumnVisible(u"PROD_BARCODE"_s, false);
    s.setProductGridSort({u"PROD_NAME"_s, true});
    s.setGroupWriteChecked(12, false);
    // Blanks at the ends and inner quotes are what a plain ini line would lose, so this value
    // checks that they survive the file.
    EXPECT_TRUE(s.setValue(u"Поиск"_s, u"Текст"_s, u"  молоко \"Простоквашино\"  "_s));
    EXPECT_TRUE(s.writeFloat(u"Report"_s, u"Sum"_s, 1234.5678));
    EXPECT_TRUE(s.writeDate(LocalSettings::SalesForm, u"BeginDateEdit.Date"_s, QDate(2026, 12, 1)));
    // Setters change only the object and mark it as modified; a successful save clears the mark.
    EXPECT_TRUE(s.isModified());
    QString error;
    ASSERT_TRUE(s.save(&error)) << error.toStdString();
    EXPECT_FALSE(s.isModified());

    const QByteArray bytes = readFile(s.filePath());
    // Compared as bytes to fix the format itself: UTF-8 text, CRLF line ends, and the path written
    // without escapes.
    EXPECT_TRUE(bytes.contains(u"[Common]\r\nDatabase=/home/кассир/Базы/Магазин №1.fdb\r\n"_s.toUtf8()));

    LocalSettings r(data);
    ASSERT_TRUE(r.load(&error)) << error.toStdString();
    EXPECT_EQ(r.databasePath(), u"/home/кассир/Базы/Магазин №1.fdb"_s);
    EXPECT_TRUE(r.readSalesSupported());
    EXPECT_FALSE(r.confirm(Confirm::ReplaceOnRead));
    EXPECT_TRUE(r.confirm(Confirm::QueryScannerDisable));
    const WindowBounds main = r.windowBounds(LocalSettings::MainForm, {});
    EXPECT_EQ(main, WindowBounds({15, 25, 1000, 700, WindowBounds::Maximized}));
    EXPECT_TRUE(main.maximized());
    // Only the size was written: the position comes from the defaults.
    EXPECT_EQ(r.windowBounds(LocalSettings::SelectKktForm, {7, 8, 0, 0, 0}), WindowBounds({7, 8, 300, 200, 0}));
    EXPECT_EQ(r.gridColumns(LocalSettings::ProductGrid), columns);
    // The getter returns an optional, and comparing it with false holds only when a stored
    // "hidden" was really found.
    EXPECT_EQ(r.productColumnVisible(u"PROD_BARCODE"_s), false);
    EXPECT_TRUE(r.hasProductColumnVisibility());
    EXPECT_EQ(r.productGridSort(), services::GridSort({u"PROD_NAME"_s, true}));
    EXPECT_FALSE(r.groupWriteChecked(12));
    // Group 13 was never written, and an unknown group counts as checked.
    EXPECT_TRUE(r.groupWriteChecked(13));
    // Section and key are asked for in another letter case than they were written in, which must
    // work for Cyrillic names too.
    EXPECT_EQ(r.readString(u"поиск"_s, u"ТЕКСТ"_s, {}), u"  молоко \"Простоквашино\"  "_s);
    EXPECT_DOUBLE_EQ(r.readFloat(u"Report"_s, u"Sum"_s, 0), 1234.5678);
    EXPECT_EQ(r.readDate(LocalSettings::SalesForm, u"BeginDateEdit.Date"_s, {}), QDate(2026, 12, 1));
}

TEST(LocalSettings, ReadsFilesWrittenByOtherHands)
{
    // These bytes are not valid UTF-8, and the parser is told no encoding: it has to recognise
    // Windows-1251 from the bytes alone.
    QByteArray cp1251 = "[Common]\r\nDatabase=C:\\\xC1\xE0\xE7\xFB\\Vestrola.fdb\r\n";  // "Базы" in Windows-1251
    const struct {
        const char* name;
        QByteArray file;
        const char16_t* section;
        const char16_t* key;
        // No value means that the key must not be found.
        std::optional<QString> value;
    } cases[] = {
        {"backslashes stay", "[Common]\nDatabase=C:\\Users\\Ivan\\Vestrola.fdb\n", u"Common", u"Database",
         u"C:\\Users\\Ivan\\Vestrola.fdb"_s},
        {"Windows-1251", cp1251, u"Common", u"Database", u"C:\\Базы\\Vestrola.fdb"_s},
        {"byte-order mark", "\xEF\xBB\xBF[Common]\r\nReadSalesSupported=1\r\n", u"Common", u"ReadSalesSupported",
         u"1"_s},
        {"case of names", "[common]\r\ndatabase = /x.fdb \r\n", u"Common", u"Database", u"/x.fdb"_s},
        {"quoted", "[A]\nK=\" padded \"\n", u"A", u"K", u" padded "_s},
        {"later line wins", "[A]\nK=1\n[B]\nX=0\n[a]\nk=2\n", u"A", u"K", u"2"_s},
        {"junk skipped", "K=before any section\n[A]\nno equals sign\n=no key\n;K=comment\n", u"A", u"K", std::nullopt},
        {"value with =", "[A]\nK=a=b\n", u"A", u"K", u"a=b"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsing needs no file. In "later line wins", [A] and [a] are one section and K and k one
        // key, so the 2 replaces the 1. In "junk skipped", a K before the first section and a K
        // behind a semicolon both fail to count as a key of A.
        const services::IniFile ini = services::IniFile::parse(c.file);
        EXPECT_EQ(ini.value(QString::fromUtf16(c.section), QString::fromUtf16(c.key)), c.value);
    }

    const QString data = freshDataDir();
    // Switches are also understood as the words true and false. Of the three column lines one is
    // usable: PROD_CODE has two parts instead of three, and PROD_PRICE has a letter where a number
    // belongs.
    writeFile(data + u"Vestrola.ini"_s,
              "[Common]\nReadSalesSupported=true\n[Confirm]\nQueryScannerDisable=false\n"
              "[DBGrid]\nSortField=PROD_NAME; DROP TABLE PRODUCTS\nSortDir=1\n"
              "[DBGridCols]\nPROD_NAME=1,200,1\nPROD_CODE=0,50\nPROD_PRICE=x,1,1\n");
    LocalSettings s(data);
    ASSERT_TRUE(s.load());
    EXPECT_TRUE(s.readSalesSupported());
    EXPECT_FALSE(s.confirm(Confirm::QueryScannerDisable));
    // Field and direction are judged separately: the unknown field falls back to PROD_CODE while
    // the stored direction 1 is kept.
    EXPECT_EQ(s.productGridSort(), services::GridSort({u"PROD_CODE"_s, true}));  // not a column: the default
    EXPECT_EQ(s.gridColumns(LocalSettings::ProductGrid), QList<GridColumn>({{u"PROD_NAME"_s, 200, true}}));
}

TEST(LocalSettings, RefusesWhatAnIniLineCannotHold)
{
    LocalSettings s(freshDataDir());
    // Each of these would read back as something else. The key "K=1" with the value "v" would give
    // the line "K=1=v", which is split at the first equals sign into K and "1=v"; a key starting
    // with a semicolon would turn into a comment.
    const struct {
        const char* name;
        QString section;
        QString key;
        QString value;
    } cases[] = {
        {"line break in value", u"A"_s, u"K"_s, u"one\r\ntwo"_s},
        {"equals in key", u"A"_s, u"K=1"_s, u"v"_s},
        {"empty key", u"A"_s, QString(), u"v"_s},
        {"bracket in section", u"A]"_s, u"K"_s, u"v"_s},
        {"blank around key", u"A"_s, u" K"_s, u"v"_s},
        {"comment key", u"A"_s, u";K"_s, u"v"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(s.setValue(c.section, c.key, c.value));
    }
    // A refused value leaves no trace: the object is not marked as modified and section A is not
    // created.
    EXPECT_FALSE(s.isModified());
    EXPECT_TRUE(s.sectionKeys(u"A"_s).isEmpty());
}

TEST(LocalSettings, SaveReplacesTheFileAsAWhole)
{
    const QString data = freshDataDir();
    const QString path = data + u"Vestrola.ini"_s;
    const QByteArray old = "[Common]\r\nDatabase=/old.fdb\r\nDatabasePassword=secret\r\n";
    writeFile(path, old);
#ifdef Q_OS_UNIX
    // A second name of the old file keeps its text: the new text went into a new file that took the name.
    const QString second = data + u"second-name.ini"_s;
    // A hard link makes both names lead to the same file, so writing into it in place would show
    // under the second name as well.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
#endif
    LocalSettings s(data);
    ASSERT_TRUE(s.load());
    EXPECT_EQ(s.databasePassword(), u"secret"_s);
    s.setDatabasePath(u"/new.fdb"_s);
    QString error;
    ASSERT_TRUE(s.save(&error)) << error.toStdString();
    // Comparing the whole file shows that the untouched key and the order of the lines are kept.
    EXPECT_EQ(readFile(path), QByteArray("[Common]\r\nDatabase=/new.fdb\r\nDatabasePassword=secret\r\n"));
#ifdef Q_OS_UNIX
    EXPECT_EQ(readFile(second), old);
    // Removed so that the listing below can expect exactly one name.
    QFile::remove(second);
#endif
    // Hidden files are listed too, since a temporary file may have a name starting with a dot.
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList({u"Vestrola.ini"_s}));  // no leftovers

    // A folder that cannot take the file: false with the reason, nothing written.
    LocalSettings nowhere(data + u"missing/folder/"_s);
    nowhere.setReadSalesSupported(true);
    EXPECT_FALSE(nowhere.save(&error));
    EXPECT_TRUE(error.startsWith(u"Не удается записать файл "_s + data + u"missing/folder/Vestrola.ini"_s))
        << error.toStdString();
    // The change stays marked as unsaved, so a later save still has it to write.
    EXPECT_TRUE(nowhere.isModified());
}

TEST(LocalSettings, AFileThatCannotBeReadIsNotReplaced)
{
    const QString data = freshDataDir();
    ASSERT_TRUE(QDir().mkpath(data + u"Vestrola.ini"_s));  // a folder where the file should be: cannot be read
    LocalSettings s(data);
    QString error;
    EXPECT_FALSE(s.load(&error));
    EXPECT_TRUE(error.startsWith(u"Не удается прочитать файл "_s + data + u"Vestrola.ini"_s)) << error.toStdString();
    // After the failed load the getters still answer with their defaults.
    EXPECT_EQ(s.databasePath(), data + u"Vestrola.fdb"_s);
    // Gives save() a change to write, so that its refusal cannot come from having nothing to do.
    s.setReadSalesSupported(true);
    QString saveError;
    EXPECT_FALSE(s.save(&saveError));
    // The object remembers the failed load and repeats its message. Otherwise a save would put
    // defaults and this one change in place of settings that were never read.
    EXPECT_EQ(saveError, error);
    EXPECT_TRUE(QFileInfo(data + u"Vestrola.ini"_s).isDir());
}

/*
 * Runs the product store's CSV export and import against real files. A test fills the base through
 * the fixture, then either exports and compares the file's bytes, or writes a file, imports it and
 * compares the stored products and messages. Two kinds of failure are kept apart: a bad row goes
 * into the errors list while the import still succeeds, whereas a failure of the whole call comes
 * back as the error of the Result and must not change the base.
 */
#include "db/csv/csvformat.h"
#include "db/productstore_fixture.h"
#include "resultcheck.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

// Adds file helpers and an import shortcut to the product fixture. The files share one folder, so
// a name used twice means the same file.
class CsvFileTest : public ProductStoreTest {
protected:
    // The folder is created on each call, so the result can be opened for writing at once. The
    // file itself is not created, which the test of a missing file relies on.
    QString path(const QString& name)
    {
        const QString dir = vestrola::test::testRootDir() + u"/csv"_s;
        QDir().mkpath(dir);
        return dir + u'/' + name;
    }

    // Truncating lets a loop reuse one name without bytes left over from a longer earlier case.
    // QFile closes in its destructor, so the data is written out before the caller uses the path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString p = path(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return p;
    }

    // Opened without the Text flag, so line ends and a byte order mark reach the comparison
    // unchanged.
    QByteArray readFile(const QString& p)
    {
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // Import with the settings' defaults unless told otherwise.
    // The import with the usual settings; gives the number of products stored.
    Result<int> import(const QString& file, QStringList& errors, bool skip = true, bool clear = false,
                       const QStringList& fields = csv::defaultFieldList(), int codePage = csv::CodePageWindows1251,
                       int firstLine = 1)
    {
        // Values are taken as quoted and comma-separated here; a test that needs another separator
        // or plain values has to call ImportFromCSV itself.
        return m_db->ImportFromCSV(baseId, file, fields, u","_s, true, codePage, skip, clear, true, firstLine, errors);
    }
};

TEST_F(CsvFileTest, ExportWithSemicolonAndQuotes)
{
    // Code 2 is added before code 1, so the order in the file proves the sort by PROD_CODE. Raw
    // prices count ten-thousandths: 99'990'000 is written as 9999 and 125'000 as 12.5.
    add(product(2, u"Сыр \"Российский\"\r\nвесовой"_s, u"4600000000012"_s, 99'990'000));
    add(product(1, u"Хлеб"_s, {}, 125'000));
    const QString file = path(u"export.csv"_s);
    ASSERT_TRUE(
        succeeded(m_db->ExportToCSV(baseId, file, {}, false, {u"PROD_CODE"_s, u"PROD_NAME"_s, u"PROD_PRICE"_s}, u";"_s,
                                    true, csv::CodePageUtf8, {u"ЗАГОЛОВОК"_s, u"x;y"_s}, u"PROD_CODE"_s, false)));
    // The heading lines go out as they are, without quotes, even though "x;y" holds the separator.
    // In the values the line break turns into one blank and the inner quotes are not doubled.
    EXPECT_EQ(readFile(file), QByteArray("\xEF\xBB\xBF") +
                                  u"ЗАГОЛОВОК\r\nx;y\r\n\"1\";\"Хлеб\";\"12.5\"\r\n"
                                  u"\"2\";\"Сыр \"Российский\" весовой\";\"9999\"\r\n"_s.toUtf8());

    // Windows-1251 and CP866 keep the Cyrillic letters.
    ASSERT_TRUE(m_db->ExportToCSV(baseId, file, u"хлеб"_s, false, {u"PROD_NAME"_s}, u","_s, false,
                                  csv::CodePageWindows1251, {}, {}, false));
    // The lower-case search text finds "Хлеб". The result is one byte for each letter plus CR LF,
    // with no byte order mark, unlike the UTF-8 export above.
    EXPECT_EQ(readFile(file), QByteArray("\xD5\xEB\xE5\xE1\r\n"));
    ASSERT_TRUE(m_db->ExportToCSV(baseId, file, u"хлеб"_s, false, {u"PROD_NAME"_s}, u","_s, false, csv::CodePageCp866,
                                  {}, {}, false));
    EXPECT_EQ(readFile(file), QByteArray("\x95\xAB\xA5\xA1\r\n"));
}

// Sends products out of one base and into another in each code page, then compares them whole.
TEST_F(CsvFileTest, ExportedBaseImportsBack)
{
    // Inner quotes here and the comma in "Молоко 3,2%" below are the hard parts: both must survive
    // with a comma as separator.
    TProduct p = product(5, u"Колбаса \"Докторская\""_s, u"2000000000015"_s, 45'670'000);
    p.Section = 3;
    p.TypeCode = 33;
    p.TaxCode = 11;
    p.UnitOfMeasure = 11;
    p.PartPrice = Currency::fromRaw(12'300);
    p.Blocked = true;
    add(p);
    add(product(6, u"Молоко 3,2%"_s, {}, 890'000));
    for (int codePage : {csv::CodePageWindows1251, csv::CodePageCp866, csv::CodePageUtf8}) {
        SCOPED_TRACE(codePage);
        const QString file = path(u"roundtrip.csv"_s);
        ASSERT_TRUE(m_db->ExportToCSV(baseId, file, {}, false, csv::defaultFieldList(), u","_s, true, codePage, {},
                                      u"PROD_CODE"_s, false));
        QStringList errors;
        // The base is cleared on import because all three rounds fill the same one. Without that,
        // codes 5 and 6 from the first round would count as repeats in the second, and the rows
        // would be skipped.
        const Result<int> stored = m_db->ImportFromCSV(otherBaseId, file, csv::defaultFieldList(), u","_s, true,
                                                       codePage, true, true, true, 1, errors);
        ASSERT_TRUE(succeeded(stored));
        EXPECT_EQ(errors, QStringList());
        EXPECT_EQ(stored, 2);
        TProductCollection original, copy;
        // Both lists are sorted by code, so the same index means the same product in the
        // comparison below.
        ASSERT_TRUE(m_db->GetProdList(baseId, original, {}, false, u"PROD_CODE"_s, false));
        ASSERT_TRUE(m_db->GetProdList(otherBaseId, copy, {}, false, u"PROD_CODE"_s, false));
        ASSERT_EQ(copy.Count(), 2);
        for (int i = 0; i < 2; ++i) {
            TProduct expected = original[i];
            // BaseID and ID belong to the place where a product is stored, so they are taken over
            // before comparing; every other compared field must match.
            expected.BaseID = otherBaseId;
            expected.ID = copy[i].ID;
            EXPECT_EQ(copy[i], expected);
        }
    }
}

TEST_F(CsvFileTest, ImportRulesAgainstTheBase)
{
    // Codes 1 and 2 are now taken, so the first accepted row with code 0 must get 3.
    add(product(1, u"в базе"_s, u"4600000000012"_s));
    add(product(2, u"в базе 2"_s));
    // The file starts with the UTF-8 mark while the import is told Windows-1251, so the names come
    // out right only if the mark wins.
    const QString file = writeFile(u"import.csv"_s, QByteArray("\xEF\xBB\xBF") +
                                                        u"Код,Штрих-код,Имя,Цена\r\n"
                                                        u"0,,Новый А,1.5\r\n"
                                                        u"2,,Повтор кода,1,5\r\n"
                                                        u"0,004600000000012,Повтор штрих-кода,3\r\n"
                                                        u"1000000,,Плохой код,4\r\n"
                                                        u"0,46A,Плохой штрих-код,5\r\n"
                                                        u"0,,Новый Б,abc\r\n"_s.toUtf8());
    const QStringList layout{u"PROD_CODE"_s, u"PROD_BARCODE"_s, u"PROD_NAME"_s, u"PROD_PRICE"_s};
    QStringList errors;
    const Result<int> imported = m_db->ImportFromCSV(baseId, file, layout, u","_s, false, csv::CodePageWindows1251,
                                                     true, false, true, 2, errors);
    ASSERT_TRUE(succeeded(imported));
    const int stored = *imported;
    EXPECT_EQ(errors, (QStringList{
                          u"Строка 5. Некорректное значение кода товара."_s,
                          u"Строка 6. Некорректное значение штрих-кода товара."_s,
                          u"Строка 7. Некорректное значение цены товара."_s,
                          u"Код товара не уникален: 2 Повтор кода"_s,
                          u"Штрих-код товара не уникален: 4600000000012 Повтор штрих-кода"_s,
                      }));
    // "2,,Повтор кода,1,5": the price is "1" (the "5" is an extra value) and code 2 is taken.
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(baseNames(baseId), (QStringList{u"в базе"_s, u"в базе 2"_s, u"Новый А"_s}));
    // The price 1.5 is 15'000 in raw units.
    EXPECT_EQ((*m_db->GetProductByCode(baseId, 3))->Price, Currency::fromRaw(15'000));
}

// With skipping off, a row with a repeated or unreadable code is reported and stored all the same.
// The rows have three values for a longer layout, so the remaining fields keep their defaults.
TEST_F(CsvFileTest, KeepBadRowsWithDefaults)
{
    add(product(1, u"в базе"_s));
    const QString file = writeFile(u"keep.csv"_s, u"\"1\",\"\",\"Повтор\"\r\n\"x\",\"\",\"Плохой код\"\r\n"_s.toUtf8());
    QStringList errors;
    ASSERT_TRUE(import(file, errors, false, false, csv::defaultFieldList(), csv::CodePageUtf8));
    EXPECT_EQ(errors,
              (QStringList{u"Строка 2. Некорректное значение кода товара."_s, u"Код товара не уникален: 1 Повтор"_s}));
    // Sorting by PROD_ID shows the rows in the order they were stored.
    EXPECT_EQ(baseNames(baseId, u"PROD_ID"_s), (QStringList{u"в базе"_s, u"Повтор"_s, u"Плохой код"_s}));
    // Both kept rows wait for their real code with code 0; no free code hides them.
    EXPECT_EQ(queryValue(u"SELECT COUNT(*) FROM PRODUCTS WHERE PROD_CODE = 0"_s).toInt(), 2);
    // Code 2 would have been the next free one; it must stay unused.
    EXPECT_TRUE(foundNone(m_db->GetProductByCode(baseId, 2)));
}

TEST_F(CsvFileTest, FailedImportWithClearLeavesTheBaseAsItWas)
{
    add(product(1, u"старый 1"_s));
    add(product(2, u"старый 2"_s));
    // Makes the database refuse the second of the three rows, so the import has to undo whatever
    // it did before reaching it.
    refuseRowsNamed(u"PRODUCTS"_s, u"PROD_NAME"_s, u"ПЛОХОЙ"_s);
    const QString file = writeFile(
        u"fail.csv"_s, u"\"0\",\"\",\"новый 1\"\r\n\"0\",\"\",\"ПЛОХОЙ\"\r\n\"0\",\"\",\"новый 3\"\r\n"_s.toUtf8());
    // The base is not refilled between the rounds, so the second one also depends on the first
    // having put the cleared products back.
    for (bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        QStringList errors;
        const Result<int> imported = import(file, errors, true, clear, csv::defaultFieldList(), csv::CodePageUtf8);
        EXPECT_FALSE(imported);
        EXPECT_TRUE(imported.error().contains(u"refused by the test"_s));
        EXPECT_EQ(baseNames(baseId), (QStringList{u"старый 1"_s, u"старый 2"_s}));
    }
}

TEST_F(CsvFileTest, BadFilesGiveClearAnswers)
{
    add(product(1, u"в базе"_s));
    QByteArray garbage;
    // As 131 is odd, the formula passes through all 256 byte values before repeating, 16 times in
    // 4096 bytes. The content is the same on each run.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 131 + 7) % 256));
    const QByteArray megaLine = "\"0\",\"\",\"" + QByteArray(1 << 20, 'A') + "\"\r\n";

    // A negative expectation means the number is not fixed: for the garbage only a successful
    // import and a matching product count are required.
    const struct {
        const char* name;
        QByteArray bytes;
        int codePage;
        int firstLine;
        int stored;
        int errors;
    } cases[] = {
        {"empty file", {}, csv::CodePageWindows1251, 1, 0, 0},
        {"only a heading", "\"Код\",\"Имя\"\r\n", csv::CodePageUtf8, 2, 0, 0},
        {"1 MB line", megaLine, csv::CodePageWindows1251, 1, 1, 0},
        {"binary garbage", garbage, csv::CodePageWindows1251, 1, -1, -1},
        {"invalid UTF-8", "\"0\",\"\",\"\xC0\xC1\xFF\"\r\n\"0\",\"\",\"ok\"\r\n", csv::CodePageUtf8, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the count at the end of the loop is that of this file alone.
        ASSERT_TRUE(m_db->DeleteProducts(baseId, false));
        const QString file = writeFile(u"bad.csv"_s, c.bytes);
        QStringList errors;
        const Result<int> imported =
            import(file, errors, true, false, csv::defaultFieldList(), c.codePage, c.firstLine);
        ASSERT_TRUE(succeeded(imported));
        const int stored = *imported;
        if (c.stored >= 0) {
            EXPECT_EQ(stored, c.stored);
        }
        if (c.errors >= 0) {
            EXPECT_EQ(errors.size(), c.errors) << errors.join(u'\n').toStdString();
        }
        EXPECT_EQ(m_db->GetProductsCount(baseId), stored);
    }
    // The base must still be readable after the bad input; the content of the list is not
    // compared.
    TProductCollection list;
    ASSERT_TRUE(m_db->GetProdList(baseId, list, {}, false, {}, false));

    // The old entry shows that even an import that fails early empties the caller's list.
    QStringList errors = {u"old"_s};
    const Result<int> missing = import(path(u"missing.csv"_s), errors);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error(), u"Не найден файл "_s + path(u"missing.csv"_s));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(import(vestrola::test::testRootDir(), errors));  // a folder is no file

    // A target in a folder that cannot be written.
    const QString lockedDir = path(u"locked"_s);
    QDir().mkpath(lockedDir);
    QFile::setPermissions(lockedDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString target = lockedDir + u"/out.csv"_s;
    if (!QFile(target).open(QIODevice::WriteOnly)) {  // skipped when running with rights that ignore it
        const Result<int> exported =
            m_db->ExportToCSV(baseId, target, {}, false, csv::defaultFieldList(), u","_s, true, 0, {}, {}, false);
        EXPECT_FALSE(exported);
        EXPECT_TRUE(exported.error().startsWith(u"Не удается записать файл "_s));
    }
    // Gives the owner write access back, so the folder can be changed or removed later.
    QFile::setPermissions(lockedDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The connection is checked before the file: no test here writes x.csv, yet the answer is the
// missing connection and not a missing file.
TEST_F(CsvFileTest, NotConnected)
{
    m_db->disconnect();
    QStringList errors{u"old"_s};
    const Result<int> imported = import(path(u"x.csv"_s), errors);
    EXPECT_FALSE(imported);
    EXPECT_EQ(imported.error(), u"Нет подключения к базе данных"_s);
    EXPECT_TRUE(errors.isEmpty());
    // An empty field list gets no message of its own either, since the connection comes first.
    const auto outcome3 = m_db->ExportToCSV(baseId, path(u"x.csv"_s), {}, false, {}, u","_s, true, 0, {}, {}, false);
    EXPECT_FALSE(outcome3);
    EXPECT_EQ(outcome3.error(), u"Нет подключения к базе данных"_s);
}

// vestrola-cli print, run as a separate program on a database file the test prepares: shipped forms and templates
// of the test to PDF, read back with pdftotext.

#include "clirun.h"
#include "db/files/datadir.h"
#include "db/store/tdbhelper.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using CliResult = vestrola::test::CliRun;

// Runs the program itself as well as the PDF tools, with nothing added to the environment and 120
// s instead of the default 90.
CliResult runProgram(const QString& program, const QStringList& arguments)
{
    return vestrola::test::runProcess(program, arguments, {{}, 120'000});
}

// Each test gets a database with one base of three products, which is closed again before any
// program runs. The tests start the print command on it and judge the PDF by what the external
// tools say about it.
class PrintCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = vestrola::test::testRootDir() + u"/print-"_s +
                QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(m_dir);
        m_dbPath = m_dir + u"/base.fdb"_s;
        TDBHelper db;
        ASSERT_TRUE(db.CreateDatabase(m_dbPath)) << db.ErrorMessage().toStdString();
        ASSERT_TRUE(db.DBConnect(m_dbPath)) << db.ErrorMessage().toStdString();
        TProdBase base;
        base.Name = u"Магазин"_s;
        ASSERT_TRUE(db.InsertProdBase(&base));
        m_base = QString::number(base.ID);
        // Prices are in kopecks: 123456 is 1234.56 roubles. The first and third products are
        // marked. Their barcodes share the first twelve digits, whose weighted sum is 4 + 6*3 +
        // 1*3 = 25, so the check digit has to be 5 and the 8 of the third is wrong.
        const struct {
            int code;
            const char* name;
            const char* barcode;
            qint64 kopecks;
            bool marked;
        } rows[] = {{1, "Молоко 3,2%", "4600000000015", 8990, true},
                    {2, "Хлеб ржаной", "4601234567893", 4550, false},
                    {3, "Сыр «Российский»", "4600000000018", 123456, true}};  // wrong check digit
        for (const auto& r : rows) {
            TProduct p;
            p.BaseID = base.ID;
            p.Code = r.code;
            p.Name = QString::fromUtf8(r.name);
            p.Barcode = QString::fromUtf8(r.barcode);
            p.Price = Currency::fromKopecks(r.kopecks);
            p.Marked = r.marked;
            ASSERT_TRUE(db.InsertProduct(&p));
        }
        // The program opens the same file, so it has to be closed by now.
        db.disconnect();
    }

    CliResult run(QStringList args)
    {
        args = QStringList{u"--db"_s, m_dbPath, u"print"_s} + args;
        return runProgram(vestrola::test::binaryDir() + u"/src/cli/vestrola-cli"_s, args);
    }

    // The "-" sends the text to standard output, and "-layout" keeps the columns of a table on one
    // line. A failed call gives an empty or partial text, which the checks on its content then
    // catch.
    QString pdfText(const QString& file) { return runProgram(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s}).out; }

    QString m_dir, m_dbPath, m_base;
};

}  // namespace

TEST_F(PrintCliTest, ShippedPriceListToPdf)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    const QString out = m_dir + u"/price.pdf"_s;
    // The form is given by its bare name, without a folder, so the program has to find it among
    // its own.
    const CliResult r = run({u"Прайс-лист A4.fr3"_s, u"--base"_s, m_base, u"--out"_s, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Страниц: 1\n"_s);
    const QString text = pdfText(out);
    for (const QString& s : {u"Прайс-лист"_s, u"База товаров: Магазин"_s, u"Молоко 3,2%"_s, u"1 234,56"_s,
                             u"Всего позиций: 3"_s, u"Страница 1 из 1"_s})
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
    // Sorted by name: Молоко, Сыр, Хлеб.
    EXPECT_LT(text.indexOf(u"Молоко"_s), text.indexOf(u"Сыр"_s));
    // By code the order would be Молоко, Хлеб, Сыр, so this line fails if the list is not sorted
    // by name.
    EXPECT_LT(text.indexOf(u"Сыр"_s), text.indexOf(u"Хлеб"_s));
}

TEST_F(PrintCliTest, LabelsMarkedCopiesAndBarcodeWarnings)
{
    if (QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
        GTEST_SKIP() << "pdfinfo is not installed";
    const QString out = m_dir + u"/labels.pdf"_s;
    // Two of the three products are marked and a page holds one label, hence 2 pages. One of them
    // has the wrong barcode: it costs a warning, not the page or the exit code.
    CliResult r = run({u"Ценник 58x40.fr3"_s, u"--base"_s, m_base, u"--marked"_s, u"--out"_s, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Страниц: 2\n"_s);
    // The wrong check digit is named, never printed as a code.
    EXPECT_TRUE(r.err.contains(u"4600000000018"_s)) << r.err.toStdString();
    // 58 mm are 58 / 25.4 * 72 = 164.4 points and 40 mm are 113.4, cut to 164 and 113.
    const QString info = runProgram(u"pdfinfo"_s, {out}).out;
    // 58 x 40 mm; Qt's PDF writer keeps page sizes in whole points.
    EXPECT_TRUE(info.contains(u"Page size:       164 x 113 pts"_s)) << info.toStdString();

    // Without "--marked" all three products are printed: 3 * 7 copies = 21 labels. A start at the
    // first place would fill one sheet exactly; starting at the second pushes one label onto
    // another.
    r = run({u"Ценники 58x40 на листе A4.fr3"_s, u"--base"_s, m_base, u"--copies"_s, u"7"_s, u"--start"_s, u"2"_s,
             u"--out"_s, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"Страниц: 2\n"_s);  // 1 + 21 labels from the second place: 22 places, a sheet holds 21
}

TEST_F(PrintCliTest, RefusesWhatItCannotPrint)
{
    // A file that exists and can be read but is not a form, to tell "cannot be loaded" from "not
    // found".
    QFile bad(m_dir + u"/bad.fr3"_s);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<html/>");
    bad.close();
    const QString out = m_dir + u"/x.pdf"_s;
    QString unmarkedBase;
    {
        // The helper lives only in this block, so the file is no longer held when the runs below
        // open it. The new base has no products and therefore no marked ones.
        TDBHelper db;
        ASSERT_TRUE(db.DBConnect(m_dbPath)) << db.ErrorMessage().toStdString();
        TProdBase base;
        base.Name = u"Склад"_s;
        ASSERT_TRUE(db.InsertProdBase(&base));
        unmarkedBase = QString::number(base.ID);
    }
    // Code 2 stands for a wrong command line, 1 for a form, base or register that cannot be used.
    // The bad form also appears in cases that expect another message: there the arguments or the
    // base have to be reported, not the form. The last case fails because this database has no
    // registers.
    const struct {
        QStringList args;
        int exitCode;
        QString err;
    } cases[] = {
        {{u"Ценник 58x40.fr3"_s, u"--base"_s, unmarkedBase, u"--marked"_s, u"--out"_s, out},
         1,
         u"Нет отмеченных товаров"_s},
        {{bad.fileName(), u"--base"_s, m_base, u"--out"_s, out},
         1,
         u"Не удается загрузить файл отчета \"%1\""_s.arg(bad.fileName())},
        {{m_dir + u"/none.fr3"_s, u"--base"_s, m_base, u"--out"_s, out},
         1,
         u"Не найден файл отчета \"%1\""_s.arg(m_dir + u"/none.fr3"_s)},
        {{bad.fileName(), u"--out"_s, out}, 2, u"Укажите одно из --base и --sales."_s},
        {{bad.fileName(), u"--base"_s, m_base}, 2, u"Нужен файл результата --out."_s},
        {{bad.fileName(), u"--base"_s, u"99"_s, u"--out"_s, out}, 1, u"База товаров 99 не найдена"_s},
        {{bad.fileName(), u"--base"_s, m_base, u"--copies"_s, u"0"_s, u"--out"_s, out},
         2,
         u"Неверное число экземпляров: 0"_s},
        {{u"Журнал продаж.fr3"_s, u"--sales"_s, u"5"_s, u"--out"_s, out}, 1, u"ККТ 5 не найдена"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
    // The cases that name a result file all name this one, so a single check at the end shows that
    // no refusal left a PDF behind.
    EXPECT_FALSE(QFile::exists(out));
}

// A form the user saved from the designer (the data folder's "Reports") is printed instead of the program's copy
// of the same name, the name matched without regard to case.
TEST_F(PrintCliTest, UserCopyOfAFormWins)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QFile shipped(vestrola::test::sourceDir() + u"/src/reports/forms/Reports/Прайс-лист A4.fr3"_s);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray text = shipped.readAll();
    // Replacing a text that is not there changes nothing and reports nothing. This check makes a
    // reworded form fail here and not later, with a puzzling PDF.
    ASSERT_TRUE(text.contains("Text=\"Прайс-лист\""));
    // The other title tells in the PDF which of the two copies was printed.
    text.replace("Text=\"Прайс-лист\"", "Text=\"Прайс магазина\"");
    const QString userDir = QDir(vestrola::db::dataDir()).filePath(u"Reports"_s);
    QDir().mkpath(userDir);
    // Same name in other letter case, while the run below uses the shipped spelling.
    QFile copy(QDir(userDir).filePath(u"прайс-лист a4.FR3"_s));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(text);
    copy.close();
    const QString out = m_dir + u"/user.pdf"_s;
    const CliResult r = run({u"Прайс-лист A4.fr3"_s, u"--base"_s, m_base, u"--out"_s, out});
    // The data folder lies outside the test's own one, and a copy left there would replace the
    // form in ShippedPriceListToPdf. It is removed before the first assertion on the result, since
    // a failing ASSERT leaves the test at once.
    QFile::remove(copy.fileName());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString pdf = pdfText(out);
    EXPECT_TRUE(pdf.contains(u"Прайс магазина"_s)) << pdf.toStdString();
    // The product shows that the user's copy is filled with data like the shipped form, not just
    // found.
    EXPECT_TRUE(pdf.contains(u"Молоко 3,2%"_s)) << pdf.toStdString();
}

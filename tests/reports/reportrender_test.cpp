/*
 * Draws a prepared report into a PDF and into images, then reads the results back with independent
 * command-line programs instead of comparing pixels. Every test starts from the one-page report of
 * prepareCodes, writes its own file under the test directory and passes it to a reader through
 * run. A test is skipped when its reader is not installed.
 */
#include "enginetestutil.h"

#include "testsupport.h"

#include "reports/engine/reportlayout.h"
#include "reports/engine/reportrender.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

using namespace reports;
using namespace reports::test;

namespace {

// Returns what the program wrote to standard output, waiting up to 60 seconds. A program that does
// not start gives an empty string, so a check for expected text then fails. Arguments go as a
// list, without a shell, so paths need no quoting.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60'000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Puts a text line, a valid EAN-13, a DataMatrix and an EAN-13 with a wrong check digit into one
// title band, which needs no data set. Markers are reused on purpose: %3 is both the memo's height
// and the top of the codes below it, %5 both the bar height and the side of the square code.
PreparedReport prepareCodes()
{
    const QString bands =
        QStringLiteral(
            "<TfrxReportTitle Name=\"T\" Top=\"0\" Height=\"%1\">"
            "<TfrxMemoView Name=\"M\" Left=\"0\" Top=\"0\" Width=\"%2\" Height=\"%3\" Font.Height=\"-21\" "
            "Text=\"Молоко 3,2% — [FormatFloat(',0.00', 1234.5)] ₽\"/>"
            "<TfrxBarCodeView Name=\"E\" Left=\"0\" Top=\"%3\" Width=\"%4\" Height=\"%5\" BarType=\"bcCodeEAN13\" "
            "Text=\"4600000000015\"/>"
            "<TfrxBarcode2DView Name=\"D\" Left=\"%6\" Top=\"%3\" Width=\"%5\" Height=\"%5\" "
            "BarType=\"bcCodeDataMatrix\" "
            "Expression=\"'0104600000000015215abcde' + Chr(29) + '93dGVz'\"/>"
            "<TfrxBarCodeView Name=\"Bad\" Left=\"0\" Top=\"%7\" Width=\"%4\" Height=\"%5\" BarType=\"bcCodeEAN13\" "
            "Text=\"4600000000018\"/>"
            "</TfrxReportTitle>")
            .arg(px(120), px(180), px(10), px(60), px(30), px(100), px(50));
    const ReportTemplate t = loadTemplate(templateText(bands));
    Evaluator ev;
    ReportLayout layout(t, ev);
    PreparedReport out;
    QString error;
    // EXPECT is used because ASSERT cannot return from a function that has a result; the failure
    // is still recorded against the calling test.
    EXPECT_TRUE(layout.prepare(out, error)) << error.toStdString();
    return out;
}

}  // namespace

TEST(ReportRender, PdfKeepsCyrillicTextAndEmbedsFonts)
{
    // pdfinfo and pdffonts belong to the same Poppler tools, so one lookup stands for all three.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    const PreparedReport report = prepareCodes();
    const QString file = QDir(vestrola::test::testRootDir()).filePath(QStringLiteral("codes.pdf"));
    QString error;
    ASSERT_TRUE(writePdf(report, file, QStringLiteral("Проба"), error)) << error.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Молоко 3,2% — 1 234,50 ₽"))) << text.toStdString();
    // The invalid barcode is replaced on the page by a readable error text.
    EXPECT_TRUE(text.contains(QStringLiteral("Ошибка штрихкода"))) << text.toStdString();
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Page size:       595 x 842 pts (A4)"))) << info.toStdString();
    // The first two lines are the column titles and the dashes under them.
    const QStringList fonts = run(QStringLiteral("pdffonts"), {file}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& line : fonts) {
        const QStringList cols = line.split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 5) << line.toStdString();
        // The columns are counted from the end because a font type may itself contain spaces. The
        // last five are emb, sub, uni and the two numbers of the object ID, so the fifth from the
        // end tells whether the font is embedded.
        EXPECT_EQ(cols[cols.size() - 5], QStringLiteral("yes")) << "not embedded: " << line.toStdString();
    }
}

TEST(ReportRender, BarcodesDecodeBack)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    const PreparedReport report = prepareCodes();
    const QString file = QDir(vestrola::test::testRootDir()).filePath(QStringLiteral("codes.png"));
    ASSERT_TRUE(renderPageImage(report.pages[0], 300).save(file));
    const QString decoded = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), file});
    EXPECT_TRUE(decoded.contains(QStringLiteral("EAN-13:4600000000015"))) << decoded.toStdString();
    // Nothing scannable may be drawn for the invalid code, or a reader would return it here.
    EXPECT_FALSE(decoded.contains(QStringLiteral("4600000000018"))) << decoded.toStdString();
}

// zbar reads no DataMatrix: libdmtx's reader gives the marking code back, group separator included.
TEST(ReportRender, DataMatrixDecodesBack)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dmtxread")).isEmpty())
        GTEST_SKIP() << "dmtxread is not installed";
    const PreparedReport report = prepareCodes();
    const QString file = QDir(vestrola::test::testRootDir()).filePath(QStringLiteral("datamatrix.png"));
    ASSERT_TRUE(renderPageImage(report.pages[0], 300).save(file));
    // Stops after one code, or after 60000 ms when none is found.
    const QString decoded = run(QStringLiteral("dmtxread"), {QStringLiteral("-N1"), QStringLiteral("-m60000"), file});
    EXPECT_EQ(decoded.trimmed(), QStringLiteral("0104600000000015215abcde\u001d93dGVz")) << decoded.toStdString();
}

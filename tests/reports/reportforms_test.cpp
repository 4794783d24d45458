// The print forms the program ships, built with sample data: no errors, no barcode warnings, the expected pages.
// Set VESTROLA_FORM_SHOTS to a folder to keep a picture of every first page.

#include "testsupport.h"

#include "reports/engine/reportrender.h"
#include "reports/reportdatamodule.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The forms come from the source tree, so the tests don't depend on an installed copy.
QString formsDir()
{
    return vestrola::test::sourceDir() + u"/src/reports/forms"_s;
}

// Gives the same products on each call, so a test can call it again to get the expected values.
// Five names and codes repeat in turn. Prices rise by 123.45 from 89.90, so the second product
// costs 213.35, and the products at even indexes are marked.
TProductCollection sampleProducts(int count)
{
    static const QStringList names = {u"Молоко пастеризованное 3,2% 930 мл"_s, u"Хлеб «Бородинский» нарезка 400 г"_s,
                                      u"Сыр полутвёрдый «Российский» 50%, весовой"_s, u"Вода питьевая 0,5 л"_s,
                                      u"Шоколад горький 75% какао, 100 г"_s};
    // These are EAN-13 codes with correct check digits. For the first, 4 + 3 * (6 + 1) = 25, and 5
    // more makes 30. A replacement needs a correct last digit too, since it is printed as a
    // barcode and read back.
    static const QStringList codes = {u"4600000000015"_s, u"4607001234562"_s, u"4601234567893"_s, u"4600123456782"_s,
                                      u"4690228012341"_s};
    TProductCollection products;
    for (int i = 0; i < count; ++i) {
        TProduct p;
        p.BaseID = 1;
        p.ID = i + 1;
        p.Code = 1000 + i;
        p.Name = names[i % names.size()];
        p.Barcode = codes[i % codes.size()];
        p.Price = Currency::fromKopecks(8990 + i * 12345);
        p.Marked = i % 2 == 0;
        products.Add(p);
    }
    return products;
}

// Checks are ten minutes apart from 09:00, so 40 of them end at 15:30. QTime wraps at midnight, so
// from 90 checks on the times would start again on the same date.
QList<TSalesJournalRow> sampleChecks(int count)
{
    QList<TSalesJournalRow> rows;
    const QStringList columns = {u"SH_SHIFT_NUM"_s,  u"CH_CHECK_NUM"_s, u"CH_DATE_TIME"_s, u"CH_CHECK_TYPE"_s,
                                 u"CH_TAX_SYSTEM"_s, u"CH_FD_NUM"_s,    u"CH_CASH_SUM"_s,  u"CH_ECASH_SUM"_s,
                                 u"CH_TOTAL_SUM"_s,  u"CH_ANNULLED"_s};
    for (int i = 0; i < count; ++i) {
        TSalesJournalRow r;
        r.columns = columns;
        const Currency total = Currency::fromKopecks(15000 + i * 731);
        const auto money = [](Currency c) { return QVariant::fromValue(c); };
        // Values are matched to columns by position, so both lists must keep the same order. The
        // total goes wholly to cash for even indexes and wholly to the next column for odd ones,
        // which keeps the parts equal to the sum. The fourth check is the annulled one.
        r.values = {QVariant(12),
                    QVariant(i + 1),
                    QVariant(QDateTime(QDate(2026, 12, 15), QTime(9, 0).addSecs(i * 600))),
                    QVariant(i % 3 == 2 ? 2 : 1),
                    QVariant(1),
                    QVariant(100 + i),
                    money(i % 2 ? Currency() : total),
                    money(i % 2 ? total : Currency()),
                    money(total),
                    QVariant(i == 3 ? 1 : 0)};
        rows << r;
    }
    return rows;
}

QString shotsDir()
{
    const QString dir = qEnvironmentVariable("VESTROLA_FORM_SHOTS");
    return dir.isEmpty() ? vestrola::test::testRootDir() : dir;
}

}  // namespace

TEST(ShippedForms, BuildWithSampleData)
{
    // Page counts depend on the number of rows: the single labels give one page per product, while
    // 25 labels on A4 sheets need two. Changing a form's layout or these amounts can change the
    // expected pages.
    const struct {
        const char* file;
        int products;
        int checks;
        int pages;
        const char* firstText;
    } forms[] = {
        {"Reports/Прайс-лист A4.fr3", 120, 0, 3, "Прайс-лист"},
        {"Reports/Ценник 58x40.fr3", 5, 0, 5, "Молоко пастеризованное 3,2% 930 мл"},
        {"Reports/Ценники 58x40 на листе A4.fr3", 25, 0, 2, "Молоко пастеризованное 3,2% 930 мл"},
        {"Reports/Этикетка маркированного товара 58x40.fr3", 3, 0, 3, "Молоко пастеризованное 3,2% 930 мл"},
        {"ReportsSales/Журнал продаж.fr3", 0, 40, 2, "Журнал продаж"},
    };
    for (const auto& f : forms) {
        const QString file = formsDir() + u'/' + QString::fromUtf8(f.file);
        SCOPED_TRACE(file.toStdString());
        // A new module for each form, so products or checks of one form can't reach the next.
        TReportDataModule dm(nullptr);
        dm.SetProducts(sampleProducts(f.products));
        dm.SetSalesChecks(sampleChecks(f.checks));
        ReportContext& c = dm.Host().context;
        c.baseName = u"Магазин на Садовой"_s;
        c.salesKktName = u"Касса 1 №0012345678"_s;
        c.salesBeginDate = QDate(2026, 12, 15).startOfDay();
        c.salesEndDate = QDate(2026, 12, 15).startOfDay();
        reports::PreparedReport report;
        QString error;
        ASSERT_TRUE(dm.BuildReport(file, report, error)) << error.toStdString() << dm.LoadDetail().toStdString();
        EXPECT_TRUE(report.warnings.isEmpty()) << report.warnings.join(u'\n').toStdString();
        EXPECT_EQ(report.pages.size(), f.pages);
        // The page count above is only an EXPECT, so an empty report would get past it; this stops
        // the test before pages[0] is read.
        ASSERT_FALSE(report.pages.isEmpty());
        bool found = false;
        for (const reports::PreparedItem& i : report.pages[0].items)
            found = found || i.object.text == QString::fromUtf8(f.firstText);
        EXPECT_TRUE(found);
        const QString shot = QDir(shotsDir()).filePath(ReportCaption(file) + u".png"_s);
        EXPECT_TRUE(reports::renderPageImage(report.pages[0], 150).save(shot));
        const QString pdf = QDir(shotsDir()).filePath(ReportCaption(file) + u".pdf"_s);
        ASSERT_TRUE(reports::writePdf(report, pdf, ReportCaption(file), error)) << error.toStdString();
        // Runs only where pdftotext is installed; the other checks don't need it. The dash sends
        // the text to standard output. Only the first 12 characters are compared, so a long name
        // that wraps in the PDF can still match.
        if (!QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty()) {
            QProcess p;
            p.start(u"pdftotext"_s, {pdf, u"-"_s});
            p.waitForFinished();
            EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QString::fromUtf8(f.firstText).left(12)));
        }
    }
}

TEST(ShippedForms, LabelsDecodeBack)
{
    if (QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    TReportDataModule dm(nullptr);
    dm.SetProducts(sampleProducts(2));
    reports::PreparedReport report;
    QString error;
    ASSERT_TRUE(dm.BuildReport(formsDir() + u"/Reports/Ценник 58x40.fr3"_s, report, error)) << error.toStdString();
    // The form prints one label per page, so page i belongs to product i.
    for (int i = 0; i < 2; ++i) {
        const QString shot = QDir(shotsDir()).filePath(u"label%1.png"_s.arg(i));
        ASSERT_TRUE(reports::renderPageImage(report.pages[i], 600).save(shot));
        QProcess p;
        p.start(u"zbarimg"_s, {u"-q"_s, shot});
        p.waitForFinished();
        // zbarimg puts the symbol type before the digits and ends with a line break, which trimmed
        // removes.
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                  u"EAN-13:"_s + sampleProducts(2).Items(i).Barcode);
    }
}

// The marked-goods label carries GTIN and serial as a GS1 DataMatrix that a reader gives back.
TEST(ShippedForms, MarkedLabelDataMatrixDecodesBack)
{
    if (QStandardPaths::findExecutable(u"dmtxread"_s).isEmpty())
        GTEST_SKIP() << "dmtxread is not installed";
    TReportDataModule dm(nullptr);
    const TProductCollection products = sampleProducts(1);
    dm.SetProducts(products);
    reports::PreparedReport report;
    QString error;
    ASSERT_TRUE(dm.BuildReport(formsDir() + u"/Reports/Этикетка маркированного товара 58x40.fr3"_s, report, error))
        << error.toStdString();
    ASSERT_FALSE(report.pages.isEmpty());
    const QString shot = QDir(shotsDir()).filePath(u"marked-label.png"_s);
    ASSERT_TRUE(reports::renderPageImage(report.pages[0], 600).save(shot));
    QProcess p;
    // dmtxread stops after one symbol or after 60 seconds. The wait below is longer, so the
    // reader's own limit is reached first.
    p.start(u"dmtxread"_s, {u"-N1"_s, u"-m60000"_s, shot});
    p.waitForFinished(90'000);
    const QByteArray decoded = p.readAllStandardOutput().trimmed();
    // 01 introduces a 14-digit GTIN, made from the EAN-13 with a leading zero, and 21 introduces
    // the serial, here the product's code. For the first product that gives 01 04600000000015 21
    // 1000, without the blanks.
    EXPECT_EQ(decoded, "010" + products.Items(0).Barcode.toLatin1() + "21" + QByteArray::number(products.Items(0).Code))
        << decoded.toHex().toStdString();
}

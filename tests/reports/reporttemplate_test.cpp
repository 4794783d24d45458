/*
 * Builds small report templates as XML text, loads them into ReportTemplate and checks the
 * resulting tree of pages, bands and objects. The text goes in through loadTemplate or, where the
 * error message matters, through loadFromData. The checks cover three things: pixel lengths
 * becoming millimetres, text surviving different encodings, and bad input being refused with a
 * message. The last test goes the other way as well, saving a loaded template and loading it again
 * to show that nothing is lost.
 */
#include "enginetestutil.h"

#include "reports/engine/reporttemplate.h"
#include "reports/engine/reportxml.h"

#include <QStringEncoder>

using namespace reports;
using namespace reports::test;

TEST(ReportTemplate, ConvertsUnitsOnce)
{
    // Decimal commas and decimal points are mixed on purpose, since both must parse. Object and
    // band lengths are pixels at 96 dpi, so 37.795 px * 25.4 / 96 gives 10 mm. The paper size and
    // margins are already millimetres and must come through unscaled.
    const QByteArray text = templateText(
        QStringLiteral("<TfrxMasterData Name=\"MasterData1\" Height=\"37,795\" Top=\"100\" RowCount=\"1\">"
                       "<TfrxMemoView Name=\"Memo1\" Left=\"37.795276\" Top=\"3,7795276\" Width=\"377.95276\" "
                       "Height=\"18.8976\" Font.Height=\"-16\" Font.Name=\"Arial\" Font.Style=\"3\" Font.Color=\"255\" "
                       "Color=\"16711680\" Frame.Typ=\"9\" Frame.Width=\"2\" HAlign=\"haRight\" VAlign=\"vaCenter\" "
                       "Rotation=\"90\" Text=\"x\"/></TfrxMasterData>"),
        QStringLiteral("Orientation=\"poLandscape\" PaperWidth=\"297\" PaperHeight=\"210,0\" LeftMargin=\"15,5\" "
                       "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\""));
    const ReportTemplate t = loadTemplate(text);
    ASSERT_EQ(t.pages.size(), 1);
    const ReportPage& p = t.pages[0];
    EXPECT_TRUE(p.landscape);
    EXPECT_DOUBLE_EQ(p.paperMm.width(), 297);
    EXPECT_DOUBLE_EQ(p.paperMm.height(), 210);
    EXPECT_DOUBLE_EQ(p.leftMm, 15.5);
    ASSERT_EQ(p.bands.size(), 1);
    // A second conversion of the same value would give about 2.65 instead of 10, well outside the
    // tolerance.
    EXPECT_NEAR(p.bands[0].heightMm, 10, 0.001);
    const ReportObject& o = p.bands[0].objects[0];
    EXPECT_EQ(o.kind, ObjectKind::Memo);
    EXPECT_NEAR(o.rect.x(), 10, 0.001);
    EXPECT_NEAR(o.rect.y(), 1, 0.001);
    EXPECT_NEAR(o.rect.width(), 100, 0.001);
    EXPECT_NEAR(o.rect.height(), 5, 0.001);
    // A negative Font.Height gives the size in pixels: 16 * 72 / 96 = 12 points.
    EXPECT_DOUBLE_EQ(o.font.pointSize, 12);  // 16 px at 96 dpi
    // Font.Style is a bit set: 3 is 1 + 2, which gives bold and italic and leaves underline off.
    EXPECT_TRUE(o.font.bold);
    EXPECT_TRUE(o.font.italic);
    EXPECT_FALSE(o.font.underline);
    EXPECT_EQ(o.font.color, QColor(255, 0, 0));  // 255 is red in BGR
    // 16711680 is 0xFF0000. The high byte holds blue, so the fill is blue and not red.
    EXPECT_EQ(o.fill, QColor(0, 0, 255));
    // 9 is 1 + 8, two bits of the side mask, and they must come out as left and bottom.
    EXPECT_EQ(o.frame.sides, FrameLeft | FrameBottom);
    EXPECT_NEAR(o.frame.widthMm, 2 * mmPerPixel, 1e-9);
    EXPECT_EQ(o.hAlign, HAlign::Right);
    EXPECT_EQ(o.vAlign, VAlign::Center);
    EXPECT_EQ(o.rotation, 90);
}

TEST(ReportTemplate, ReadsColours)
{
    const struct {
        const char* text;
        QColor colour;
    } cases[] = {
        {"0", QColor(0, 0, 0)},
        {"255", QColor(255, 0, 0)},
        {"65280", QColor(0, 255, 0)},
        {"16711680", QColor(0, 0, 255)},
        {"clWhite", QColor(255, 255, 255)},
        {"clRed", QColor(255, 0, 0)},
        {"clNone", QColor()},
        {"536870911", QColor()},
        {"$00FF00", QColor(0, 255, 0)},
        {"clSilver", QColor(192, 192, 192)},
    };
    // Magenta equals none of the expected colours, so a result that merely hands back the second
    // argument fails. QColor() is an invalid colour and does not compare equal to black, which
    // keeps "no colour" (clNone and 536870911) apart from the value 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseColor(QString::fromLatin1(c.text), Qt::magenta), c.colour);
    }
}

TEST(ReportTemplate, ReadsOldAndMixedFiles)
{
    QStringEncoder to1251("windows-1251");
    // The four bytes are D6 E5 ED E0. D6 opens a two-byte UTF-8 sequence but E5 cannot continue
    // it, so the text is not valid UTF-8 and the loader has to notice this even where the header
    // declares utf-8. Spelling out QByteArray runs the encoder here, because encode returns a lazy
    // proxy.
    const QByteArray cyr1251 = to1251.encode(QStringLiteral("Цена"));
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"utf8",
         templateText(QStringLiteral("<TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"M\" "
                                     "Text=\"Прайс\"/></TfrxReportTitle>")),
         QStringLiteral("Прайс")},
        {"memo text attribute",
         templateText(QStringLiteral("<TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"M\" "
                                     "Memo.Text=\"old\"/></TfrxReportTitle>")),
         QStringLiteral("old")},
        {"windows-1251 inside utf-8",
         QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"P\">"
                    "<TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"M\" Text=\"") +
             cyr1251 + QByteArray("\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>"),
         QStringLiteral("Цена")},
        {"declared windows-1251",
         QByteArray("<?xml version=\"1.0\" encoding=\"Windows-1251\"?><TfrxReport><TfrxReportPage Name=\"P\">"
                    "<TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"M\" Text=\"") +
             cyr1251 + QByteArray("\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>"),
         QStringLiteral("Цена")},
        {"text after the root",
         templateText(QStringLiteral("<TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"M\" "
                                     "Text=\"a\"/></TfrxReportTitle>")) +
             QByteArray("\0\0garbage <not xml", 19),
         QStringLiteral("a")},
    };
    // The last case needs its explicit length of 19: the literal begins with a zero byte, so a
    // length found by scanning for the terminator would be 0 and nothing would follow the root.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportTemplate t;
        QString error;
        ASSERT_TRUE(t.loadFromData(c.bytes, error)) << error.toStdString();
        ASSERT_EQ(t.pages.size(), 1);
        EXPECT_EQ(t.pages[0].bands[0].objects[0].text, c.text);
    }
}

TEST(ReportTemplate, RefusesWhatIsNotATemplate)
{
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"empty", QByteArray(), "нет ни одного элемента"},
        {"other xml", QByteArray("<html><body/></html>"), "не является шаблоном"},
        {"broken", QByteArray("<TfrxReport><TfrxReportPage>\n<a></b>"), "строка 2"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n", 8), "нет ни одного элемента"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportTemplate t;
        QString error;
        EXPECT_FALSE(t.loadFromData(c.bytes, error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    }
}

TEST(ReportTemplate, SavesUnknownObjectsBackUnchanged)
{
    const QByteArray text = templateText(QStringLiteral(
        "<TfrxReportTitle Name=\"T\" Height=\"20\">"
        "<TfrxChartView Name=\"Chart1\" Left=\"1\" Top=\"2\" Width=\"30\" Height=\"40\" Series=\"a&#13;&#10;b\">"
        "<SeriesData Values=\"1;2;3\"/></TfrxChartView>"
        "<TfrxMemoView Name=\"M\" Text=\"Итого: [SUM(&lt;DS.&quot;A&quot;&gt;)]\"/></TfrxReportTitle>"));
    const ReportTemplate t = loadTemplate(text);
    const ReportObject& chart = t.pages[0].bands[0].objects[0];
    EXPECT_EQ(chart.kind, ObjectKind::Unknown);
    EXPECT_EQ(chart.className, QStringLiteral("TfrxChartView"));

    const ReportTemplate again = loadTemplate(t.saveToData());
    // The path runs from the root through the page and the title band to the chart, which is the
    // band's first child.
    const XmlNode& node = again.root().children[0].children[0].children[0];
    EXPECT_EQ(node.tag, QStringLiteral("TfrxChartView"));
    // The line break is written as character references in the source. A raw one inside an
    // attribute would be read back as a space, so the saver must escape it again.
    EXPECT_EQ(node.attr(QStringLiteral("Series")), QStringLiteral("a\r\nb"));
    ASSERT_EQ(node.children.size(), 1);
    EXPECT_EQ(node.children[0].attr(QStringLiteral("Values")), QStringLiteral("1;2;3"));
    EXPECT_EQ(again.pages[0].bands[0].objects[1].text, QStringLiteral("Итого: [SUM(<DS.\"A\">)]"));
    // Compares the two saved forms, not the source text: saving may reformat a template once, but
    // a further load and save must change nothing.
    EXPECT_EQ(t.saveToData(), again.saveToData());
}

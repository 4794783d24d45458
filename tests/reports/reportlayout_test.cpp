/*
 * Lays out small report templates over in-memory tables and checks the prepared pages: texts in
 * print order, item positions in millimetres, page counts, colours, barcodes and error messages.
 * The helpers memo and band write the XML elements, templateText wraps them into a whole template,
 * and prepare loads it, hands the tables to a ReportLayout and returns the report with its error
 * text. Tables are passed by address, so a test keeps its table alive in a local variable while
 * prepare runs. Expected positions include the page margins, which are 10 mm unless the test gives
 * its own paper settings.
 */
#include "enginetestutil.h"

#include "reports/engine/reportdata.h"
#include "reports/engine/reportlayout.h"

using namespace reports;
using namespace reports::test;

namespace {

// The values are predictable, so the tests can state totals by hand: row i costs i * 10.5 and
// belongs to group (i - 1) / 3 + 1. Rows 1 to 3 form group 1, rows 4 to 6 group 2, and five rows
// cost 157.5 together. A changed formula shifts expectations in several tests at once.
ReportTable goods(int count)
{
    ReportTable t(QStringLiteral("Goods"));
    t.setColumns({QStringLiteral("NAME"), QStringLiteral("PRICE"), QStringLiteral("GRP")});
    // Counting starts at 1 so that the number in the name equals the printed line number when
    // there are no groups.
    for (int i = 1; i <= count; ++i)
        t.addRow({QStringLiteral("Товар %1").arg(i), i * 10.5, (i - 1) / 3 + 1});
    return t;
}

// Carries everything a test looks at after the layout objects are gone. The error text is filled
// for a failed run, which is why the assertions on ok print it.
struct Result {
    PreparedReport report;
    QString error;
    bool ok = false;
};

// Runs the whole chain for one template: load, register the data sets, set the options, lay out.
// Template, evaluator and layout are locals that end with the call, so each call starts from a
// fresh state and only the report, the error and the success flag leave it.
Result prepare(const QByteArray& text, QList<ReportDataSet*> sets, LayoutOptions options = {})
{
    Result r;
    const ReportTemplate t = loadTemplate(text);
    Evaluator ev;
    ReportLayout layout(t, ev);
    // The band's DataSet attribute is matched by name against the tables registered here; a band
    // naming another one makes the layout fail, as the "unknown data set" case below shows.
    for (ReportDataSet* s : sets)
        layout.addDataSet(s);
    layout.setOptions(options);
    r.ok = layout.prepare(r.report, r.error);
    return r;
}

// Takes geometry in millimetres and converts it with px to the units of the template. The text is
// escaped here, so callers write expressions such as [<Goods."NAME">] plainly; extra goes in as
// raw attributes, so there quotes and angle brackets must already be written as &quot; and &lt;.
QString memo(const QString& name, double x, double y, double w, double h, const QString& text,
             const QString& extra = {})
{
    // One arg call with all the values replaces the markers in a single pass. Chained calls would
    // also replace markers inside inserted values, and a display format such as %2.2n contains
    // "%2".
    return QStringLiteral(
               "<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"%4\" Height=\"%5\" Text=\"%6\" %7/>")
        .arg(name, px(x), px(y), px(w), px(h), text.toHtmlEscaped(), extra);
}

// Wraps already built views in a band element; cls serves as both the opening and the closing tag.
// The body is inserted unescaped because it is XML itself, while extra adds attributes to the
// band, such as its data set or filter.
QString band(const QString& cls, const QString& name, double top, double height, const QString& body,
             const QString& extra = {})
{
    return QStringLiteral("<%1 Name=\"%2\" Top=\"%3\" Height=\"%4\" %5>%6</%1>")
        .arg(cls, name, px(top), px(height), extra, body);
}

// Returns the first item whose text matches exactly, or null when there is none. The pointer leads
// into the page's own list, so it is valid only as long as that report lives and its items are not
// changed.
const PreparedItem* find(const PreparedPage& page, const QString& text)
{
    for (const PreparedItem& i : page.items)
        if (i.object.text == text)
            return &i;
    return nullptr;
}

}  // namespace

// Bands are stacked by their heights, not by the Top they have in the template: the data band has
// Top 40 but starts directly under the 20 mm title. The same run checks [Line#], field values and
// a numeric display format.
TEST(ReportLayout, PlacesBandsInMillimetres)
{
    ReportTable data = goods(3);
    const Result r =
        prepare(templateText(
                    band(QStringLiteral("TfrxReportTitle"), QStringLiteral("Title"), 0, 20,
                         memo(QStringLiteral("T"), 0, 2, 100, 8, QStringLiteral("Прайс-лист"))) +
                    band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 40, 10,
                         memo(QStringLiteral("N"), 5, 1, 80, 8, QStringLiteral("[Line#]. [<Goods.\"NAME\">]")) +
                             memo(QStringLiteral("P"), 90, 1, 30, 8, QStringLiteral("[<Goods.\"PRICE\">]"),
                                  QStringLiteral("DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.2n\"")),
                         QStringLiteral("DataSet=\"Goods\" DataSetName=\"Goods\""))),
                {&data});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Asserted before pages[0] is taken, since indexing an empty list would abort the whole test
    // program.
    ASSERT_EQ(r.report.pages.size(), 1);
    const PreparedPage& p = r.report.pages[0];
    EXPECT_EQ(pageTexts(p), (QStringList{QStringLiteral("Прайс-лист"), QStringLiteral("1. Товар 1"),
                                         QStringLiteral("10,50"), QStringLiteral("2. Товар 2"), QStringLiteral("21,00"),
                                         QStringLiteral("3. Товар 3"), QStringLiteral("31,50")}));
    // Margin plus band start plus the memo's own offset. The title is at 10 + 2 = 12; the first
    // row's band starts at 10 + 20 = 30, so its memo at offset 1 is at 31, and each further 10 mm
    // row adds 10. The price column is at 10 + 90 = 100.
    const struct {
        const char* text;
        double x, y;
    } places[] = {{"Прайс-лист", 10, 12}, {"1. Товар 1", 15, 31}, {"2. Товар 2", 15, 41}, {"31,50", 100, 51}};
    for (const auto& c : places) {
        SCOPED_TRACE(c.text);
        const PreparedItem* item = find(p, QString::fromUtf8(c.text));
        ASSERT_TRUE(item);
        EXPECT_NEAR(item->rect.x(), c.x, 1e-6);
        EXPECT_NEAR(item->rect.y(), c.y, 1e-6);
    }
}

// Ten rows at three a page give pages of 3, 3, 3 and 1. The footer space has to be held back
// before rows are placed, otherwise a fourth row would seem to fit in the 80 mm between the
// margins.
TEST(ReportLayout, BreaksPagesAboveTheFooter)
{
    ReportTable data = goods(10);
    // 100 mm paper, 10 mm margins, 10 mm footer: 70 mm for rows of 20 mm, so three rows a page.
    const Result r = prepare(
        templateText(
            band(QStringLiteral("TfrxPageHeader"), QStringLiteral("PH"), 0, 0, {}) +
                band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 20, 20,
                     memo(QStringLiteral("N"), 0, 0, 50, 10, QStringLiteral("[<Goods.\"NAME\">]")),
                     QStringLiteral("DataSet=\"Goods\"")) +
                band(QStringLiteral("TfrxPageFooter"), QStringLiteral("PF"), 60, 10,
                     memo(QStringLiteral("F"), 0, 0, 50, 10, QStringLiteral("Страница [Page#] из [TotalPages#]"))),
            QStringLiteral("PaperWidth=\"100\" PaperHeight=\"100\" LeftMargin=\"10\" RightMargin=\"10\" "
                           "TopMargin=\"10\" BottomMargin=\"10\"")),
        {&data});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.report.pages.size(), 4);
    // The first page already names the total of 4, so [TotalPages#] must be resolved with the page
    // count of the finished report.
    EXPECT_EQ(pageTexts(r.report.pages[0]),
              (QStringList{QStringLiteral("Товар 1"), QStringLiteral("Товар 2"), QStringLiteral("Товар 3"),
                           QStringLiteral("Страница 1 из 4")}));
    EXPECT_EQ(pageTexts(r.report.pages[3]),
              (QStringList{QStringLiteral("Товар 10"), QStringLiteral("Страница 4 из 4")}));
    // The footer stands at the bottom of the printable area, not under the last row: 100 - 10
    // margin - 10 footer height = 80. Row 6 is the third on page 2, at 10 + 2 * 20 = 50.
    const PreparedItem* footer = find(r.report.pages[1], QStringLiteral("Страница 2 из 4"));
    ASSERT_TRUE(footer);
    EXPECT_NEAR(footer->rect.y(), 80, 1e-6);
    EXPECT_NEAR(find(r.report.pages[1], QStringLiteral("Товар 6"))->rect.y(), 50, 1e-6);
}

// Rows fill a band's columns from left to right, then go down by the band height. The column step
// is 60 + 5 = 65 mm, so memos with an offset of 1 stand at x 11, 76 and 141, and the lines of
// labels at y 11, 51, 91 and 131.
TEST(ReportLayout, LabelsFillBandColumns)
{
    ReportTable data = goods(5);
    const QByteArray text = templateText(
        band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 40,
             memo(QStringLiteral("N"), 1, 1, 50, 8, QStringLiteral("[<Goods.\"NAME\">]")),
             QStringLiteral("DataSet=\"Goods\" Columns=\"3\" ColumnWidth=\"%1\" ColumnGap=\"%2\"").arg(px(60), px(5))));
    const struct {
        const char* name;
        // The first number is the copies of each label, the second the place on the sheet, counted
        // from 1, where printing starts, so that a partly used sheet can be continued.
        LayoutOptions options;
        // Starting from place 3 leaves two places empty, and five labels then end in the third
        // line at y 91. Two copies of five rows make ten labels, the last one alone in the fourth
        // line at y 131.
        QList<QPointF> places;  // of the labels in order
    } cases[] = {
        {"from the first", {1, 1}, {{11, 11}, {76, 11}, {141, 11}, {11, 51}, {76, 51}}},
        {"from the third", {1, 3}, {{141, 11}, {11, 51}, {76, 51}, {141, 51}, {11, 91}}},
        {"two copies",
         {2, 1},
         {{11, 11}, {76, 11}, {141, 11}, {11, 51}, {76, 51}, {141, 51}, {11, 91}, {76, 91}, {141, 91}, {11, 131}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = prepare(text, {&data}, c.options);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(r.report.pages.size(), 1);
        const auto& items = r.report.pages[0].items;
        // The sizes must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(items.size(), c.places.size());
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_NEAR(items[i].rect.x(), c.places[i].x(), 1e-6) << i;
            EXPECT_NEAR(items[i].rect.y(), c.places[i].y(), 1e-6) << i;
        }
    }
}

// Checks the band order around groups and the scope of the aggregates. The group footer counts and
// sums its own group only, while the report summary covers all rows, so totals must be kept at
// both levels.
TEST(ReportLayout, GroupsWithTotals)
{
    ReportTable data = goods(5);  // groups 1 (rows 1-3) and 2 (rows 4-5)
    // The group condition is a field expression; a new group begins when its value changes from
    // one row to the next. This relies on the rows arriving ordered by group, as goods makes them.
    const Result r = prepare(
        templateText(
            band(QStringLiteral("TfrxHeader"), QStringLiteral("Header1"), 0, 10,
                 memo(QStringLiteral("H"), 0, 0, 50, 10, QStringLiteral("Наименование"))) +
            band(QStringLiteral("TfrxGroupHeader"), QStringLiteral("GH"), 20, 10,
                 memo(QStringLiteral("G"), 0, 0, 50, 10, QStringLiteral("Группа [<Goods.\"GRP\">]")),
                 QStringLiteral("Condition=\"Goods.&quot;GRP&quot;\"")) +
            band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 40, 10,
                 memo(QStringLiteral("N"), 0, 0, 50, 10, QStringLiteral("[Line#] [<Goods.\"NAME\">]")),
                 QStringLiteral("DataSet=\"Goods\"")) +
            band(QStringLiteral("TfrxGroupFooter"), QStringLiteral("GF"), 60, 10,
                 memo(QStringLiteral("S"), 0, 0, 80, 10,
                      QStringLiteral(
                          "[COUNT(MasterData1)] на [FormatFloat('0.00', SUM(<Goods.\"PRICE\">, MasterData1))]"))) +
            band(QStringLiteral("TfrxReportSummary"), QStringLiteral("RS"), 80, 10,
                 memo(QStringLiteral("T"), 0, 0, 80, 10,
                      QStringLiteral("Всего [SUM(<Goods.\"PRICE\">, MasterData1)]")))),
        {&data});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Group 1 sums 10.5 + 21 + 31.5 = 63 and group 2 sums 42 + 52.5 = 94.5, together 157.5.
    // [Line#] starts again at 1 in the second group. The column header is printed once, before the
    // first group.
    EXPECT_EQ(pageTexts(r.report.pages[0]),
              (QStringList{QStringLiteral("Наименование"), QStringLiteral("Группа 1"), QStringLiteral("1 Товар 1"),
                           QStringLiteral("2 Товар 2"), QStringLiteral("3 Товар 3"), QStringLiteral("3 на 63,00"),
                           QStringLiteral("Группа 2"), QStringLiteral("1 Товар 4"), QStringLiteral("2 Товар 5"),
                           QStringLiteral("2 на 94,50"), QStringLiteral("Всего 157,5")}));
}

// The detail band runs through its table again for each master row and prints the rows its filter
// accepts. The filter sees the current row of both tables, here comparing Lines.CH with Checks.ID.
TEST(ReportLayout, MasterAndDetailWithFilter)
{
    ReportTable checks(QStringLiteral("Checks"));
    checks.setColumns({QStringLiteral("ID"), QStringLiteral("NUM")});
    checks.addRow({1, 101});
    checks.addRow({2, 102});
    ReportTable lines(QStringLiteral("Lines"));
    lines.setColumns({QStringLiteral("CH"), QStringLiteral("NAME")});
    // The lines of check 1 are deliberately not adjacent, so a detail pass that stopped at the
    // first mismatch would lose the third row.
    lines.addRow({1, QStringLiteral("Хлеб")});
    lines.addRow({2, QStringLiteral("Соль")});
    lines.addRow({1, QStringLiteral("Молоко")});
    const Result r = prepare(
        templateText(
            band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 10,
                 memo(QStringLiteral("C"), 0, 0, 50, 10, QStringLiteral("Чек [<Checks.\"NUM\">]")),
                 QStringLiteral("DataSet=\"Checks\"")) +
            band(QStringLiteral("TfrxDetailData"), QStringLiteral("DetailData1"), 20, 5,
                 memo(QStringLiteral("L"), 10, 0, 50, 5, QStringLiteral("[<Lines.\"NAME\">]")),
                 QStringLiteral(
                     "DataSet=\"Lines\" Filter=\"&lt;Lines.&quot;CH&quot;&gt; = &lt;Checks.&quot;ID&quot;&gt;\""))),
        {&checks, &lines});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(pageTexts(r.report.pages[0]),
              (QStringList{QStringLiteral("Чек 101"), QStringLiteral("Хлеб"), QStringLiteral("Молоко"),
                           QStringLiteral("Чек 102"), QStringLiteral("Соль")}));
    EXPECT_NEAR(find(r.report.pages[0], QStringLiteral("Молоко"))->rect.y(), 25, 1e-6);
    EXPECT_NEAR(find(r.report.pages[0], QStringLiteral("Чек 102"))->rect.y(), 30, 1e-6);
}

// Each case lays out one band feature on the same four rows. The last one, stretching, depends on
// font metrics, so its exact height is not fixed in the table but compared after the loop.
TEST(ReportLayout, PageColumnsStartNewPageChildAndStretch)
{
    ReportTable data = goods(4);
    // Repeated until it cannot fit on one line of the 40 mm wide memo.
    const QString longText = QStringLiteral("очень длинное наименование товара ").repeated(8);
    const struct {
        const char* name;
        QByteArray text;
        int pages;
        // Page columns fill downwards first, unlike band columns: 80 - 20 = 60 mm holds two 30 mm
        // rows, and the third goes to x 5 + 45 = 50. The child band follows its row, so pairs
        // repeat every 10 + 5 = 15 mm: 10, 20, 25, 35. Four rows with StartNewPage give exactly
        // four pages, with no empty one in front.
        QList<QPointF> places;  // of the first items
    } cases[] = {
        {"two page columns",
         templateText(
             band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 30,
                  memo(QStringLiteral("N"), 0, 0, 40, 10, QStringLiteral("[<Goods.\"NAME\">]")),
                  QStringLiteral("DataSet=\"Goods\"")),
             QStringLiteral("PaperWidth=\"100\" PaperHeight=\"80\" LeftMargin=\"5\" RightMargin=\"5\" TopMargin=\"10\" "
                            "BottomMargin=\"10\" Columns=\"2\" ColumnWidth=\"45\"")),
         1,
         {{5, 10}, {5, 40}, {50, 10}, {50, 40}}},
        {"start new page",
         templateText(band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 10,
                           memo(QStringLiteral("N"), 0, 0, 40, 10, QStringLiteral("[<Goods.\"NAME\">]")),
                           QStringLiteral("DataSet=\"Goods\" StartNewPage=\"True\""))),
         4,
         {{10, 10}}},
        {"child band",
         templateText(band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 10,
                           memo(QStringLiteral("N"), 0, 0, 40, 10, QStringLiteral("[<Goods.\"NAME\">]")),
                           QStringLiteral("DataSet=\"Goods\" Child=\"Child1\"")) +
                      band(QStringLiteral("TfrxChild"), QStringLiteral("Child1"), 30, 5,
                           memo(QStringLiteral("C"), 0, 0, 40, 5, QStringLiteral("-")))),
         1,
         {{10, 10}, {10, 20}, {10, 25}, {10, 35}}},
        {"stretched band",
         templateText(
             band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 10,
                  memo(QStringLiteral("N"), 0, 0, 40, 10, longText, QStringLiteral("StretchMode=\"smActualHeight\"")),
                  QStringLiteral("RowCount=\"2\" Stretched=\"True\""))),
         1,
         {{10, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = prepare(c.text, {&data});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(r.report.pages.size(), c.pages);
        const auto& items = r.report.pages[0].items;
        // Only the listed places are compared; a page may hold more items than that.
        for (int i = 0; i < c.places.size(); ++i) {
            ASSERT_LT(i, items.size());
            EXPECT_NEAR(items[i].rect.x(), c.places[i].x(), 1e-6) << i;
            EXPECT_NEAR(items[i].rect.y(), c.places[i].y(), 1e-6) << i;
        }
    }
    // The stretched memo needs several lines: the second row starts below all of them.
    const Result s = prepare(cases[3].text, {&data});
    ASSERT_EQ(s.report.pages[0].items.size(), 2);
    const QRectF first = s.report.pages[0].items[0].rect;
    // More than twice the designed 10 mm shows that the memo grew, and the next row must start
    // exactly at its new bottom edge.
    EXPECT_GT(first.height(), 20);
    EXPECT_NEAR(s.report.pages[0].items[1].rect.y(), first.bottom(), 1e-6);
}

// Two rows, priced 10.5 and 21, fall on either side of the limit of 20, so every condition here is
// seen both false and true.
TEST(ReportLayout, ScriptsHighlightsAndBarcodes)
{
    ReportTable data = goods(2);
    // The handler belongs to memo P but changes Mark, which comes after it in the band. This works
    // because the handler runs before Mark is printed. It assigns the flag for every row, so the
    // value from the previous row does not linger.
    const QString script = QStringLiteral(
        "procedure PriceOnBeforePrint(Sender: TfrxComponent);\n"
        "begin\n"
        "  Mark.Visible := <Goods.\"PRICE\"> > 20;\n"
        "end;\n"
        "begin\n"
        "end.");
    // The attributes are raw XML, hence the escaped comparison signs. The barcode expression picks
    // a code by line number: a valid one for row 1 and one with a wrong last digit for row 2.
    const Result r = prepare(
        templateText(
            band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 30,
                 memo(QStringLiteral("P"), 0, 0, 30, 10, QStringLiteral("[<Goods.\"PRICE\">]"),
                      QStringLiteral("OnBeforePrint=\"PriceOnBeforePrint\" "
                                     "Highlight.Condition=\"&lt;Goods.&quot;PRICE&quot;&gt; &gt; 20\" "
                                     "Highlight.Font.Color=\"255\" Highlight.Color=\"65535\"")) +
                     memo(QStringLiteral("Mark"), 40, 0, 30, 10, QStringLiteral("дорого")) +
                     QStringLiteral("<TfrxBarCodeView Name=\"B\" Left=\"0\" Top=\"%1\" Width=\"%2\" Height=\"%3\" "
                                    "BarType=\"bcCodeEAN13\" Expression=\"IIF(&lt;Line#&gt; = 1, '4600000000015', "
                                    "'4600000000018')\"/>")
                         .arg(px(12), px(40), px(15)),
                 QStringLiteral("DataSet=\"Goods\"")),
            {}, script),
        {&data});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const PreparedPage& p = r.report.pages[0];
    // Mark is missing from the first row, and the barcodes add nothing to the list of texts.
    EXPECT_EQ(pageTexts(p), (QStringList{QStringLiteral("10,5"), QStringLiteral("21"), QStringLiteral("дорого")}));
    const PreparedItem* cheap = find(p, QStringLiteral("10,5"));
    const PreparedItem* dear = find(p, QStringLiteral("21"));
    // Colours in the template are numbers with red in the lowest byte: 255 is pure red, and 65535
    // = 255 + 255 * 256 is red plus green, which is yellow. The cheap row keeps the normal font.
    EXPECT_EQ(cheap->object.font.color, QColor(Qt::black));
    EXPECT_EQ(dear->object.font.color, QColor(255, 0, 0));
    EXPECT_EQ(dear->object.fill, QColor(255, 255, 0));
    QList<const PreparedItem*> codes;
    for (const PreparedItem& i : p.items)
        if (i.object.kind == ObjectKind::Barcode)
            codes << &i;
    ASSERT_EQ(codes.size(), 2);
    EXPECT_TRUE(codes[0]->barcode);
    // The check digit of 460000000001 is found from 4 + 3 * 6 + 3 * 1 = 25, which needs 5 to reach
    // 30. So the code ending in 5 is valid and the one ending in 8 is not.
    EXPECT_TRUE(codes[0]->barcodeError.isEmpty());
    EXPECT_FALSE(codes[1]->barcode);  // wrong check digit: never drawn as a code
    EXPECT_FALSE(codes[1]->barcodeError.isEmpty());
    // A bad code does not fail the report: preparation succeeds, the item carries its own error,
    // and one warning names the value so that the user can find it.
    ASSERT_EQ(r.report.warnings.size(), 1);
    EXPECT_TRUE(r.report.warnings[0].contains(QStringLiteral("4600000000018")));
}

// Mistakes in a template must stop the preparation with a message naming the place: the object,
// data set, field, script line or procedure.
TEST(ReportLayout, ReportsTemplateErrors)
{
    ReportTable data = goods(1);
    const struct {
        const char* name;
        QByteArray text;
        const char* message;
    } cases[] = {
        {"bad expression",
         templateText(band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 10,
                           memo(QStringLiteral("Memo7"), 0, 0, 30, 10, QStringLiteral("[1 +]")),
                           QStringLiteral("RowCount=\"1\""))),
         "объекта Memo7"},
        {"unknown data set",
         templateText(band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 10, {},
                           QStringLiteral("DataSet=\"Nothing\""))),
         "нет набора данных Nothing"},
        {"unknown field",
         templateText(band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 10,
                           memo(QStringLiteral("M"), 0, 0, 30, 10, QStringLiteral("[<Goods.\"NOPE\">]")),
                           QStringLiteral("DataSet=\"Goods\""))),
         "неизвестное поле Goods.\"NOPE\""},
        {"script", templateText({}, {}, QStringLiteral("begin\n  with x do y;\nend.")), "строка 2"},
        {"missing procedure",
         templateText(band(QStringLiteral("TfrxMasterData"), QStringLiteral("MasterData1"), 0, 10, {},
                           QStringLiteral("RowCount=\"1\" OnBeforePrint=\"Nope\""))),
         "нет процедуры Nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = prepare(c.text, {&data});
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.message))) << r.error.toStdString();
    }
}

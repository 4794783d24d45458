/*
 * Tests a template editor that loads a report form, shows its parts as property lists, changes
 * them and writes the XML back, and also tests the choice between program and user copies of
 * forms. Many tests start from one small in-memory template whose parts are addressed by page,
 * band and object index. An edit goes through setProperty and can be checked from two sides: the
 * property list read again, and the text the editor would save. Editors are local to the tests, so
 * no edit carries over between them. Files are written only below the test root folder.
 */
#include "enginetestutil.h"
#include "testsupport.h"

#include "reports/reportdatamodule.h"
#include "reports/reportformfolders.h"
#include "reports/templateeditor.h"
#include "reports/templateproperties.h"

#include <QDir>
#include <QFile>

using namespace reports;
using namespace reports::test;
using namespace Qt::StringLiterals;

namespace {

// One page with a title band, a data band of labels and objects of every kind the designer edits, plus an
// object and a band this program does not know.
QByteArray designTemplate()
{
    // Lengths are pixels at 96 to the inch, so 37.79528 is 10 mm. The order of the elements
    // matters, because the item constants below address them by position. Caption keeps its text
    // in Text and OldMemo in Memo.Text, which covers both spellings. Expression stands in single
    // quotes so that the double quotes round the field name need no escaping.
    return templateText(
        u"<TfrxReportTitle Name=\"Title\" Height=\"37.79528\" Top=\"0\">"
        "<TfrxMemoView Name=\"Caption\" Left=\"37.79528\" Top=\"3.77953\" Width=\"377.95276\" Height=\"18.89764\" "
        "Font.Charset=\"204\" Font.Color=\"0\" Font.Height=\"-16\" Font.Name=\"Arial\" Font.Style=\"1\" "
        "Frame.Typ=\"9\" HAlign=\"haCenter\" Text=\"Прайс&#13;&#10;[Date]\"/>"
        "<TfrxLineView Name=\"Rule\" Left=\"0\" Top=\"30\" Width=\"718.1\" Height=\"0\" Frame.Width=\"2\"/>"
        "<TfrxChartView Name=\"Chart\" Left=\"1\" Top=\"2\" Width=\"3\" Height=\"4\" Series=\"keep me\">"
        "<TfrxSeriesItem Source=\"x\"/></TfrxChartView>"
        "</TfrxReportTitle>"
        "<TfrxMasterData Name=\"Data\" Height=\"151.1811\" Top=\"60\" DataSet=\"AJfrxDBDataset\" "
        "DataSetName=\"AJfrxDBDataset\" Columns=\"3\" ColumnWidth=\"219.21260\" ColumnGap=\"7.55906\">"
        "<TfrxBarCodeView Name=\"Code\" Left=\"30.23622\" Top=\"81.25984\" Width=\"158.74016\" "
        "Height=\"49.13386\" BarType=\"bcCodeEAN13\" Expression='&lt;AJfrxDBDataset.\"PROD_BARCODE\"&gt;' "
        "Zoom=\"2\"/>"
        "<TfrxMemoView Name=\"OldMemo\" Left=\"0\" Top=\"0\" Width=\"75.59055\" Height=\"18.89764\" "
        "Memo.Text=\"[&lt;AJfrxDBDataset.&quot;PROD_NAME&quot;&gt;]\"/>"
        "</TfrxMasterData>"
        "<TfrxCrossBand Name=\"Cross\" Height=\"10\" Top=\"300\"/>"_s);
}

// Loads from memory, without a file, and hands back an editor that does not yet count as modified.
// Called without an argument it gives a fresh copy of the common template.
TemplateEditor openEditor(const QByteArray& bytes = designTemplate())
{
    TemplateEditor e;
    QString error;
    // ASSERT_TRUE can't be used here, because it needs a function that returns void. After a
    // failed load the test goes on with whatever the editor holds.
    EXPECT_TRUE(e.load(bytes, error)) << error.toStdString();
    return e;
}

// Indexes are page, band in the page, object in the band, counted from 0 in document order; an
// index left out means the item is the page or band itself. Unknown elements count too: Chart
// takes index 2 in its band and Cross is band 2. Adding or moving an element in the template
// shifts these numbers.
const DesignItem page{0};
const DesignItem title{0, 0};
const DesignItem caption{0, 0, 0};
const DesignItem rule{0, 0, 1};
const DesignItem chart{0, 0, 2};
const DesignItem data{0, 1};
const DesignItem barcode{0, 1, 0};
const DesignItem oldMemo{0, 1, 1};
const DesignItem cross{0, 2};

// Looks a property up by key in the item's list. A key that is not listed gives an invalid
// QVariant, so callers can tell a missing property from an empty value.
QVariant shown(const TemplateEditor& e, const DesignItem& item, const QString& key)
{
    for (const DesignProperty& p : e.properties(item))
        if (p.key == key)
            return p.value;
    return {};
}

// The attribute of an item's element in the text the editor would save.
QString savedAttribute(const TemplateEditor& e, const DesignItem& item, const QString& attribute)
{
    // Parsing the text again checks what would reach the file, not what the editor holds in
    // memory.
    ReportTemplate reread;
    QString error;
    EXPECT_TRUE(reread.loadFromData(e.xmlText().toUtf8(), error)) << error.toStdString();
    // nodeIndex leads from the parsed model back to the raw XML element, counted among the
    // parent's children. The steps have to run from page to band to object, as each one starts
    // from the element the previous one found. The pointer refers into reread, so only the
    // attribute's value leaves the function.
    const XmlNode* n = &reread.root().children[reread.pages[item.page].nodeIndex];
    if (item.band >= 0)
        n = &n->children[reread.pages[item.page].bands[item.band].nodeIndex];
    if (item.object >= 0)
        n = &n->children[reread.pages[item.page].bands[item.band].objects[item.object].nodeIndex];
    return n->attr(attribute);
}

}  // namespace

TEST(TemplateDesigner, MillimetresAndPixels)
{
    // One inch is 96 pixels or 25.4 mm, which fixes the scale for the lengths in this file.
    EXPECT_DOUBLE_EQ(pixelsToMm(96), 25.4);
    EXPECT_DOUBLE_EQ(mmToPixels(25.4), 96);
    EXPECT_NEAR(pixelsToMm(mmToPixels(12.34)), 12.34, 1e-12);
    // File text has up to five decimals and no trailing zeros: 5 mm * 96 / 25.4 = 18.897637...,
    // written as 18.89764. Zero is a plain 0 and negative lengths keep their sign.
    const struct {
        double mm;
        const char16_t* pixels;
        const char16_t* millimetres;
    } cases[] = {
        {5, u"18.89764", u"5"},        {0, u"0", u"0"}, {25.4, u"96", u"25.4"}, {-1, u"-3.77953", u"-1"},
        {0.125, u"0.47244", u"0.125"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pixelText(c.mm), QString::fromUtf16(c.pixels)) << c.mm;
        EXPECT_EQ(millimetreText(c.mm), QString::fromUtf16(c.millimetres)) << c.mm;
    }
}

// Each part of a template shows its properties in the user's units and writes a new value back as the file keeps
// it: millimetres as pixels, points as negative pixel heights, colours as BGR numbers, sides as a bit mask.
TEST(TemplateDesigner, PropertiesShowAndWriteTheFileUnits)
{
    // Each row gives the value shown at first, the new value, and the attribute text expected
    // after the edit. The attribute can differ from the key: Font.Size is saved in Font.Height,
    // where 9 points become 9 * 96 / 72 = 12 pixels, written as -12. Bold and italic share
    // Font.Style as bits 1 and 2, so adding italic to bold gives 3. In Frame.Typ left is 1 and top
    // is 4: 9 becomes 13 with top on and 8 with left off. Pure blue is 255 * 65536 = 16711680.
    const struct {
        const char* name;
        DesignItem item;
        const char16_t* key;
        // For attributes the template leaves out, this is the default the editor shows: Caption
        // has no Visible or VAlign, yet reads as visible and vaTop. The type of the QVariant also
        // matters, since a double is compared with a tolerance and other types exactly.
        QVariant shownValue;
        QVariant newValue;
        const char16_t* attribute;
        const char16_t* saved;
    } cases[] = {
        {"memo left", caption, u"Left", 10.0, 12.5, u"Left", u"47.24409"},
        {"memo top", caption, u"Top", 1.0, 0.0, u"Top", u"0"},
        {"memo width", caption, u"Width", 100.0, 50.0, u"Width", u"188.97638"},
        {"memo height", caption, u"Height", 5.0, 7.5, u"Height", u"28.34646"},
        {"memo text", caption, u"Text", u"Прайс\n[Date]"_s, u"Цены\nна [Date]"_s, u"Text", u"Цены\r\nна [Date]"},
        {"old memo text", oldMemo, u"Text", u"[<AJfrxDBDataset.\"PROD_NAME\">]"_s, u"[Page#]"_s, u"Memo.Text",
         u"[Page#]"},
        {"font size", caption, u"Font.Size", 12.0, 9.0, u"Font.Height", u"-12"},
        {"bold off", caption, u"Font.Bold", true, false, u"Font.Style", u"0"},
        {"italic on", caption, u"Font.Italic", false, true, u"Font.Style", u"3"},
        {"font name", caption, u"Font.Name", u"Arial"_s, u"Times New Roman"_s, u"Font.Name", u"Times New Roman"},
        {"font colour", caption, u"Font.Color", QColor(Qt::black), QColor(255, 0, 0), u"Font.Color", u"255"},
        {"alignment", caption, u"HAlign", u"haCenter"_s, u"haRight"_s, u"HAlign", u"haRight"},
        {"vertical", caption, u"VAlign", u"vaTop"_s, u"vaBottom"_s, u"VAlign", u"vaBottom"},
        {"frame top on", caption, u"Frame.Top", false, true, u"Frame.Typ", u"13"},
        {"frame left off", caption, u"Frame.Left", true, false, u"Frame.Typ", u"8"},
        {"hidden", caption, u"Visible", true, false, u"Visible", u"False"},
        {"fill none", caption, u"Color", QColor(), QColor(0, 0, 255), u"Color", u"16711680"},
        {"stretch", caption, u"Stretch", false, true, u"StretchMode", u"smActualHeight"},
        {"format", caption, u"DisplayFormat.Kind", u"fkText"_s, u"fkNumeric"_s, u"DisplayFormat.Kind", u"fkNumeric"},
        {"name", caption, u"Name", u"Caption"_s, u"Header_2"_s, u"Name", u"Header_2"},
        {"line width", rule, u"Frame.Width", 0.53, 1.0, u"Frame.Width", u"3.77953"},
        {"barcode expression", barcode, u"Expression", u"<AJfrxDBDataset.\"PROD_BARCODE\">"_s,
         u"<AJfrxDBDataset.\"PROD_CODE\">"_s, u"Expression", u"<AJfrxDBDataset.\"PROD_CODE\">"},
        {"barcode type", barcode, u"BarType", u"bcCodeEAN13"_s, u"bcCode128"_s, u"BarType", u"bcCode128"},
        {"barcode zoom", barcode, u"Zoom", 2.0, 1.5, u"Zoom", u"1.5"},
        {"barcode left", barcode, u"Left", 8.0, 4.0, u"Left", u"15.11811"},
        {"band height", data, u"Height", 40.0, 45.0, u"Height", u"170.07874"},
        {"band data set", data, u"DataSet", u"AJfrxDBDataset"_s, u"SalesFrxDBDataset"_s, u"DataSetName",
         u"SalesFrxDBDataset"},
        {"band rows", data, u"RowCount", 0, 3, u"RowCount", u"3"},
        {"band columns", data, u"Columns", 3, 2, u"Columns", u"2"},
        {"column width", data, u"ColumnWidth", 58.0, 60.0, u"ColumnWidth", u"226.77165"},
        {"column gap", data, u"ColumnGap", 2.0, 0.0, u"ColumnGap", u"0"},
        {"band new page", title, u"StartNewPage", false, true, u"StartNewPage", u"True"},
        {"page margin", page, u"LeftMargin", 10.0, 15.5, u"LeftMargin", u"15.5"},
        {"paper height", page, u"PaperHeight", 297.0, 200.0, u"PaperHeight", u"200"},
        {"landscape", page, u"Orientation", u"poPortrait"_s, u"poLandscape"_s, u"PaperWidth", u"297"},
        {"page columns", page, u"Columns", 1, 2, u"Columns", u"2"},
    };
    // A new editor for each row keeps the rows independent, so the expected bit masks start from
    // the template's own values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateEditor e = openEditor();
        const QVariant before = shown(e, c.item, QString::fromUtf16(c.key));
        // Stops at a key the item does not list; otherwise a mistyped key would show up only as a
        // confusing value mismatch.
        ASSERT_TRUE(before.isValid());
        // Lengths go through pixel text with limited decimals, so they rarely come back exact. The
        // line width of 2 pixels is 0.529 mm, which matches the 0.53 in the table only within the
        // tolerance.
        if (c.shownValue.typeId() == QMetaType::Double)
            EXPECT_NEAR(before.toDouble(), c.shownValue.toDouble(), 0.005);
        else
            EXPECT_EQ(before, c.shownValue);
        QString error;
        ASSERT_TRUE(e.setProperty(c.item, QString::fromUtf16(c.key), c.newValue, error)) << error.toStdString();
        EXPECT_TRUE(e.modified());
        // For the landscape row this looks at PaperWidth, not Orientation: turning the page has to
        // move the long side, 297 mm, into the width.
        EXPECT_EQ(savedAttribute(e, c.item, QString::fromUtf16(c.attribute)), QString::fromUtf16(c.saved));
        // The model is read back from the file's elements: the property now shows the new value.
        const QVariant after = shown(e, c.item, QString::fromUtf16(c.key));
        // The same tolerance as before the edit. The orientation row is left out of this second
        // comparison and is judged by the saved paper width alone.
        if (c.newValue.typeId() == QMetaType::Double)
            EXPECT_NEAR(after.toDouble(), c.newValue.toDouble(), 0.005);
        else if (QString::fromUtf16(c.key) != u"Orientation")
            EXPECT_EQ(after, c.newValue);
    }
}

TEST(TemplateDesigner, PropertyListsFollowTheKind)
{
    TemplateEditor e = openEditor();
    // Collects only the keys, so the checks below test which properties a kind offers and not what
    // they hold.
    auto keys = [&](const DesignItem& item) {
        QStringList out;
        for (const DesignProperty& p : e.properties(item))
            out << p.key;
        return out;
    };
    EXPECT_TRUE(keys(caption).contains(u"Font.Size"_s));
    EXPECT_TRUE(keys(caption).contains(u"Frame.Bottom"_s));
    EXPECT_FALSE(keys(rule).contains(u"Text"_s));
    EXPECT_TRUE(keys(barcode).contains(u"BarType"_s));
    EXPECT_FALSE(keys(barcode).contains(u"Font.Size"_s));
    EXPECT_TRUE(keys(data).contains(u"DataSet"_s));
    EXPECT_FALSE(keys(title).contains(u"DataSet"_s));
    // The data sets offered: none, the program's three and the one the template names.
    for (const DesignProperty& p : e.properties(data))
        if (p.key == u"DataSet") {
            QStringList values;
            for (const PropertyChoice& c : p.choices)
                values << c.value;
            // The data band already names AJfrxDBDataset, one of the program's own sets, so it
            // must not be listed a second time: four entries, not five. The empty string is the
            // choice for no data set and comes first.
            EXPECT_EQ(values, (QStringList{QString(), u"AJfrxDBDataset"_s, u"SalesFrxDBDataset"_s, u"DBDataset1"_s}));
        }
    // Objects and bands the program does not know: their name and type only, nothing to edit.
    for (const DesignItem& unknown : {chart, cross}) {
        const QList<DesignProperty> list = e.properties(unknown);
        // Has to stop the test on a wrong size, because list[1], the type, is read next.
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list[1].value.toString(), unknown == chart ? u"TfrxChartView"_s : u"TfrxCrossBand"_s);
        for (const DesignProperty& p : list)
            EXPECT_EQ(p.kind, PropertyKind::ReadOnly);
    }
    // An item's text is its name followed by its kind in brackets. For an unknown kind the element
    // name from the file takes the place of the readable one.
    EXPECT_EQ(e.itemText(caption), u"Caption (Текст)"_s);
    EXPECT_EQ(e.itemText(data), u"Data (Данные 1 уровня)"_s);
    EXPECT_EQ(e.itemText(chart), u"Chart (TfrxChartView)"_s);
    const QList<DesignTreeEntry> tree = e.tree();
    // One page, three bands and five objects. The list runs depth first in document order: page,
    // Title with its three objects, Data with its two, then Cross. That puts Rule at index 3 and
    // Data at index 5.
    ASSERT_EQ(tree.size(), 9);
    EXPECT_EQ(tree[0].text, u"Страница Page1"_s);
    EXPECT_EQ(tree[3].item, rule);
    EXPECT_EQ(tree[3].depth, 2);
    EXPECT_EQ(tree[5].item, data);
}

TEST(TemplateDesigner, RefusedValuesLeaveTheTemplateAlone)
{
    // The names show two separate rules: a name must be made of Latin letters, digits and
    // underscores, and it must be unique without regard to case, so "rule" clashes with Rule.
    // Messages quote the property's displayed title rather than its key, except where the item has
    // no such property.
    const struct {
        const char* name;
        DesignItem item;
        const char16_t* key;
        QVariant value;
        const char16_t* message;
    } cases[] = {
        {"negative width", caption, u"Width", -1.0, u"Недопустимое значение \"Ширина, мм\": -1"},
        {"zero paper", page, u"PaperWidth", 0.0, u"Недопустимое значение \"Ширина бумаги, мм\": 0"},
        {"name with a blank", caption, u"Name", u"Memo 1"_s,
         u"Недопустимое имя \"Memo 1\": нужны латинские буквы, цифры и \"_\", первой — буква"},
        {"name in use", caption, u"Name", u"rule"_s, u"Имя \"rule\" уже занято другим объектом"},
        {"unknown object", chart, u"Name", u"Other"_s, u"Свойство \"Имя\" не изменяется"},
        {"choice not offered", caption, u"HAlign", u"haMiddle"_s,
         u"Недопустимое значение \"По горизонтали\": haMiddle"},
        {"no such property", rule, u"Text", u"x"_s, u"Нет свойства Text"},
        {"font size", caption, u"Font.Size", 0.0, u"Недопустимый размер шрифта: 0"},
        {"page columns", page, u"Columns", 0, u"Недопустимое значение \"Колонок на странице\": 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateEditor e = openEditor();
        // The whole text is compared, so a refused edit that had already changed some other
        // attribute would be noticed as well.
        const QString before = e.xmlText();
        QString error;
        EXPECT_FALSE(e.setProperty(c.item, QString::fromUtf16(c.key), c.value, error));
        EXPECT_EQ(error, QString::fromUtf16(c.message));
        EXPECT_EQ(e.xmlText(), before);
        // A refusal must not raise the modified flag either, or the template would count as
        // changed with nothing to save.
        EXPECT_FALSE(e.modified());
    }
    // The current value again changes nothing, a length within a hundredth of a millimetre included.
    TemplateEditor e = openEditor();
    QString error;
    // Left is 37.79528 pixels, or 10 mm. The difference of 0.004 mm is below the hundredth that
    // counts as a change, so the call succeeds and leaves the attribute's text as it is.
    EXPECT_TRUE(e.setProperty(caption, u"Left"_s, 10.004, error));
    // The file holds a carriage return and line feed here, the property a single line feed. The
    // comparison has to treat them as equal, or writing back an untouched text would mark the
    // template as modified.
    EXPECT_TRUE(e.setProperty(caption, u"Text"_s, u"Прайс\n[Date]"_s, error));
    EXPECT_FALSE(e.modified());
}

// Load, edit, save, load again: the edited values come back, everything else (unknown objects, attributes the
// program does not read) is written as it was.
TEST(TemplateDesigner, SaveRoundTrip)
{
    // The test does not create this folder itself, so the save below relies on the editor to do
    // it.
    const QString dir = QDir(vestrola::test::testRootDir()).filePath(u"designer-roundtrip"_s);
    // A shipped form from the source tree is only read; the result is saved under another path,
    // which leaves the source file as it was.
    const QString source = vestrola::test::sourceDir() + u"/src/reports/forms/Reports/Ценник 58x40.fr3"_s;
    TemplateEditor e;
    QString error;
    ASSERT_TRUE(e.open(source, error)) << error.toStdString();
    const DesignItem band{0, 0};
    const DesignItem name{0, 0, 1};
    // Guards the fixed index: if the form's objects are rearranged, the test stops here instead of
    // editing some other object.
    ASSERT_EQ(e.itemText(name), u"Name (Текст)"_s);
    ASSERT_TRUE(e.setProperty(name, u"Text"_s, u"[<AJfrxDBDataset.\"PROD_NAME\">]\nакция"_s, error));
    ASSERT_TRUE(e.setProperty(name, u"Top"_s, 2.0, error));
    ASSERT_TRUE(e.setProperty(band, u"Height"_s, 41.0, error));
    const QString file = QDir(dir).filePath(u"Ценник 58x40.fr3"_s);
    ASSERT_TRUE(e.save(file, error)) << error.toStdString();
    // After saving, the editor belongs to the new file: the modified flag is cleared and fileName
    // gives the path just written, not the one opened.
    EXPECT_FALSE(e.modified());
    EXPECT_EQ(e.fileName(), file);

    TemplateEditor again;
    ASSERT_TRUE(again.open(file, error)) << error.toStdString();
    // Equal text shows that writing and reading are stable: a second pass adds, drops or reorders
    // nothing.
    EXPECT_EQ(again.xmlText(), e.xmlText());
    EXPECT_EQ(shown(again, name, u"Text"_s).toString(), u"[<AJfrxDBDataset.\"PROD_NAME\">]\nакция"_s);
    EXPECT_NEAR(shown(again, name, u"Top"_s).toDouble(), 2.0, 0.005);
    EXPECT_NEAR(shown(again, band, u"Height"_s).toDouble(), 41.0, 0.005);
    // The neighbours of the edited object in the same band must show the same values in both
    // editors.
    for (const DesignItem& other : {DesignItem{0, 0, 0}, DesignItem{0, 0, 2}, DesignItem{0, 0, 3}})
        for (const DesignProperty& p : e.properties(other))
            EXPECT_EQ(shown(again, other, p.key), p.value) << p.key.toStdString();

    // An object the program does not know keeps its attributes and children through an edit elsewhere.
    TemplateEditor withChart = openEditor();
    // Caption and Chart share a band, so the edit happens right beside the unknown object. The
    // checks look for whole tags, which covers the order of the attributes too.
    ASSERT_TRUE(withChart.setProperty(caption, u"Text"_s, u"x"_s, error));
    EXPECT_TRUE(withChart.xmlText().contains(
        u"<TfrxChartView Name=\"Chart\" Left=\"1\" Top=\"2\" Width=\"3\" Height=\"4\" Series=\"keep me\">"_s));
    EXPECT_TRUE(withChart.xmlText().contains(u"<TfrxSeriesItem Source=\"x\"/>"_s));
    EXPECT_TRUE(withChart.xmlText().contains(u"<TfrxCrossBand Name=\"Cross\" Height=\"10\" Top=\"300\"/>"_s));
}

TEST(TemplateDesigner, OpenReportsMissingAndBrokenFiles)
{
    const QString dir = QDir(vestrola::test::testRootDir()).filePath(u"designer-open"_s);
    QDir().mkpath(dir);
    const QString broken = QDir(dir).filePath(u"broken.fr3"_s);
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Both elements are left open, so the parser runs into the end of the text.
    f.write("<TfrxReport><TfrxReportPage>");
    // Closing flushes the text to disk before the editor opens the same path.
    f.close();
    TemplateEditor e;
    QString error;
    EXPECT_FALSE(e.open(QDir(dir).filePath(u"none.fr3"_s), error));
    EXPECT_EQ(error, u"Не найден файл отчета \"%1\""_s.arg(QDir(dir).filePath(u"none.fr3"_s)));
    EXPECT_FALSE(e.open(broken, error));
    EXPECT_EQ(error, u"Не удалось загрузить файл отчета \"%1\""_s.arg(broken));
    // The error names only the file, in words for the user; where parsing stopped is kept apart in
    // loadDetail, which begins with the line.
    EXPECT_TRUE(e.loadDetail().startsWith(u"строка"_s)) << e.loadDetail().toStdString();
}

TEST(TemplateDesigner, AddAndRemoveObjectsAndBands)
{
    TemplateEditor e = openEditor();
    QString error;
    DesignItem added;
    const struct {
        ObjectKind kind;
        const char16_t* text;
    } objects[] = {{ObjectKind::Memo, u"Memo1 (Текст)"},
                   {ObjectKind::Line, u"Line1 (Линия)"},
                   {ObjectKind::Barcode, u"BarCode1 (Штрихкод)"}};
    // The data band starts with two objects, so the new ones land at indexes 2, 3 and 4.
    int count = int(e.report().pages[0].bands[1].objects.size());
    for (const auto& o : objects) {
        // The target is an object, not a band: the new object goes into the band that holds it,
        // after the last one there. The item it returns is what later calls use to address it.
        ASSERT_TRUE(e.addObject(barcode, o.kind, added, error)) << error.toStdString();
        EXPECT_EQ(added, (DesignItem{0, 1, count}));
        EXPECT_EQ(e.itemText(added), QString::fromUtf16(o.text));
        EXPECT_EQ(e.report().pages[0].bands[1].objects[count].kind, o.kind);
        // All three kinds start 40 mm wide.
        EXPECT_NEAR(shown(e, added, u"Width"_s).toDouble(), 40, 0.005);
        ++count;
    }
    // A page alone does not say which band is meant, so the call is refused rather than picking
    // one.
    EXPECT_FALSE(e.addObject(page, ObjectKind::Memo, added, error));
    EXPECT_EQ(error, u"Выберите полосу, в которую добавить объект"_s);
    // Picture is a kind the model knows but that can't be added here, even with a valid band.
    EXPECT_FALSE(e.addObject(data, ObjectKind::Picture, added, error));

    // The selected object only decides the page; the new band is appended after Title, Data and
    // Cross as band 3.
    ASSERT_TRUE(e.addBand(caption, BandKind::PageFooter, added, error)) << error.toStdString();
    EXPECT_EQ(added, (DesignItem{0, 3}));
    EXPECT_EQ(e.itemText(added), u"PageFooter1 (Подвал страницы)"_s);
    EXPECT_NEAR(shown(e, added, u"Height"_s).toDouble(), 10, 0.005);
    // Placed below the lowest band (the unknown band at 300 px).
    EXPECT_NEAR(e.report().pages[0].bands[3].topMm, pixelsToMm(300 + 10) + 5, 0.001);

    // Removal closes the gap, so items held by a caller go stale: the line added at index 3 is now
    // at index 2.
    ASSERT_TRUE(e.remove(DesignItem{0, 1, 2}, error)) << error.toStdString();  // the first memo added
    EXPECT_EQ(e.itemText(DesignItem{0, 1, 2}), u"Line1 (Линия)"_s);
    // A band takes its objects with it, and the bands after it move up by one. From here on the
    // constants for Data and its objects no longer point at them.
    ASSERT_TRUE(e.remove(title, error));
    EXPECT_EQ(e.itemText(DesignItem{0, 0}), u"Data (Данные 1 уровня)"_s);
    EXPECT_FALSE(e.xmlText().contains(u"Caption"_s));
    EXPECT_FALSE(e.remove(page, error));
    EXPECT_EQ(error, u"Удалить можно только полосу или объект"_s);
}

TEST(TemplateDesigner, RawTextReplacesTheTemplateOnlyWhenItLoads)
{
    TemplateEditor e = openEditor();
    const QString before = e.xmlText();
    QString error;
    // All three texts fail at different points: the XML parser, the check of the root element, and
    // a text with no element at all. The line number in the first message is 1 because the text
    // has no line breaks.
    const struct {
        const char* name;
        QString text;
        const char16_t* message;
    } broken[] = {
        {"not closed", u"<TfrxReport><TfrxReportPage Name=\"P\">"_s, u"строка 1: Premature end of document."},
        {"not a template", u"<html><body/></html>"_s, u"корневой элемент html не является шаблоном отчета"},
        {"empty", QString(), u"нет ни одного элемента"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(e.applyXmlText(c.text, error));
        EXPECT_EQ(error, QString::fromUtf16(c.message));
        EXPECT_EQ(e.xmlText(), before);
        EXPECT_FALSE(e.modified());
    }
    // Only the name changes and the structure stays the same, so the caption constant still points
    // at the renamed object.
    QString edited = before;
    edited.replace(u"Name=\"Caption\""_s, u"Name=\"Heading\""_s);
    ASSERT_TRUE(e.applyXmlText(edited, error)) << error.toStdString();
    EXPECT_TRUE(e.modified());
    EXPECT_EQ(e.itemText(caption), u"Heading (Текст)"_s);
}

TEST(TemplateDesigner, PreviewUsesTheFirstRowsOfTheData)
{
    TReportDataModule dm(nullptr);
    TProductCollection products;
    // IDs and codes run from 1, so the first row can be told from its text: its name ends in 1 and
    // its code is 1.
    for (int i = 0; i < 50; ++i) {
        TProduct p;
        p.ID = i + 1;
        p.Code = i + 1;
        p.Name = u"Товар %1"_s.arg(i + 1);
        products.Add(p);
    }
    dm.SetProducts(products);
    TemplateEditor e = openEditor(templateText(
        u"<TfrxMasterData Name=\"Data\" Height=\"18.89764\" DataSet=\"AJfrxDBDataset\" DataSetName=\"AJfrxDBDataset\">"
        "<TfrxMemoView Name=\"N\" Width=\"200\" Height=\"18\" Text=\"[&lt;AJfrxDBDataset.&quot;PROD_NAME&quot;&gt;]\"/>"
        "</TfrxMasterData>"_s));
    PreparedReport sample, all;
    QString error;
    // The last argument limits the number of data rows. The build below leaves it out and gets all
    // 50 rows from the same template and data.
    ASSERT_TRUE(dm.BuildTemplate(e.report(), sample, error, {}, DesignerSampleRows)) << error.toStdString();
    ASSERT_TRUE(dm.BuildTemplate(e.report(), all, error)) << error.toStdString();
    QStringList texts;
    for (const PreparedPage& p : sample.pages)
        texts << pageTexts(p);
    // The band has a single memo, so the number of texts equals the number of rows printed.
    EXPECT_EQ(texts.size(), DesignerSampleRows);
    EXPECT_EQ(texts.first(), u"Товар 1"_s);
    QStringList allTexts;
    for (const PreparedPage& p : all.pages)
        allTexts << pageTexts(p);
    EXPECT_EQ(allTexts.size(), 50);
    // The edited template is what is previewed.
    ASSERT_TRUE(e.setProperty(DesignItem{0, 0, 0}, u"Text"_s, u"№ [<AJfrxDBDataset.\"PROD_CODE\">]"_s, error));
    // The report is built straight from the editor, without saving first. Reusing sample also
    // shows that a build replaces the earlier pages, as only the two new texts are on the first
    // page.
    ASSERT_TRUE(dm.BuildTemplate(e.report(), sample, error, {}, 2));
    EXPECT_EQ(pageTexts(sample.pages.first()), (QStringList{u"№ 1"_s, u"№ 2"_s}));
}

// The program's folder and the user's folder of print forms: the user's saved copy wins, names match without
// regard to case, saving always goes to the user's folder.
TEST(TemplateDesigner, UserCopyWins)
{
    const QString root = QDir(vestrola::test::testRootDir()).filePath(u"designer-folders"_s);
    const QString programDir = QDir(root).filePath(u"program"_s);
    const QString dataDir = QDir(root).filePath(u"data"_s);
    const ReportFormFolders folders = reportFormFolders(programDir, dataDir, u"Reports"_s);
    EXPECT_EQ(folders.program, QDir(programDir).filePath(u"Reports"_s));
    EXPECT_EQ(folders.user, QDir(dataDir).filePath(u"Reports"_s));
    // ASSERT_TRUE leaves only this lambda when it fails, not the whole test. The content is a bare
    // root element, as only names and places matter here.
    auto write = [](const QString& dir, const QString& name) {
        QDir().mkpath(dir);
        QFile f(QDir(dir).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<TfrxReport/>");
    };
    write(folders.program, u"Ценник.fr3"_s);
    write(folders.program, u"Прайс.FR3"_s);
    write(folders.program, u"readme.txt"_s);
    // The extension is matched without regard to case, so .FR3 is listed and readme.txt is not.
    // The names come back sorted.
    EXPECT_EQ(listReportForms(folders), (QStringList{u"Прайс.FR3"_s, u"Ценник.fr3"_s}));
    EXPECT_EQ(reportFormPath(folders, u"Ценник.fr3"_s), QDir(folders.program).filePath(u"Ценник.fr3"_s));
    // The path carries the spelling found on disk, not the one asked for; on a file system that
    // tells case apart the requested spelling would not open.
    EXPECT_EQ(reportFormPath(folders, u"прайс.fr3"_s), QDir(folders.program).filePath(u"Прайс.FR3"_s));
    // The user's folder does not exist yet at this point; the save path is worked out from the
    // names alone.
    EXPECT_EQ(reportFormSavePath(folders, u"Ценник.fr3"_s), QDir(folders.user).filePath(u"Ценник.fr3"_s));
    EXPECT_FALSE(isUserReportForm(folders, reportFormPath(folders, u"Ценник.fr3"_s)));

    write(folders.user, u"ЦЕННИК.fr3"_s);
    write(folders.user, u"Своя.Fr3"_s);
    // The two spellings of the same form give one entry, under the user's spelling, while a form
    // found only in the user's folder is added to the list.
    EXPECT_EQ(listReportForms(folders), (QStringList{u"Прайс.FR3"_s, u"Своя.Fr3"_s, u"ЦЕННИК.fr3"_s}));
    EXPECT_EQ(reportFormPath(folders, u"Ценник.fr3"_s), QDir(folders.user).filePath(u"ЦЕННИК.fr3"_s));
    // The user's existing spelling is kept, so saving again overwrites that copy instead of
    // putting a second file beside it.
    EXPECT_EQ(reportFormSavePath(folders, u"Ценник.fr3"_s), QDir(folders.user).filePath(u"ЦЕННИК.fr3"_s));
    EXPECT_TRUE(isUserReportForm(folders, reportFormPath(folders, u"Ценник.fr3"_s)));
    // A user folder with other forms in it does not hide a program form that has no copy there.
    EXPECT_EQ(reportFormPath(folders, u"Прайс.FR3"_s), QDir(folders.program).filePath(u"Прайс.FR3"_s));

    // Without a data folder forms are read and saved in the program's folder.
    const ReportFormFolders only = reportFormFolders(programDir, QString(), u"Reports"_s);
    EXPECT_TRUE(only.user.isEmpty());
    EXPECT_EQ(listReportForms(only), (QStringList{u"Прайс.FR3"_s, u"Ценник.fr3"_s}));
    EXPECT_EQ(reportFormSavePath(only, u"Ценник.fr3"_s), QDir(only.program).filePath(u"Ценник.fr3"_s));

    // Both arguments have to be true; one alone is not enough.
    EXPECT_TRUE(reportDesignRequested(true, true));
    EXPECT_FALSE(reportDesignRequested(true, false));
    EXPECT_FALSE(reportDesignRequested(false, true));
}

// Every shipped form opens in the designer, each of its parts shows its properties, writing every property back
// with its shown value changes nothing, and the preview builds with no data.
TEST(TemplateDesigner, ShippedFormsOpenAndPreview)
{
    const QString forms = vestrola::test::sourceDir() + u"/src/reports/forms"_s;
    for (const QString& folder : {u"Reports"_s, u"ReportsSales"_s})
        for (const QString& name : ListReportTemplates(QDir(forms).filePath(folder))) {
            SCOPED_TRACE(name.toStdString());
            TemplateEditor e;
            QString error;
            ASSERT_TRUE(e.open(QDir(forms).filePath(folder + u'/' + name), error)) << error.toStdString();
            // Taken right after opening, as the text to compare with once all properties have been
            // written back.
            const QString text = e.xmlText();
            for (const DesignTreeEntry& entry : e.tree()) {
                const QList<DesignProperty> list = e.properties(entry.item);
                EXPECT_FALSE(list.isEmpty()) << entry.text.toStdString();
                // The values written are the shown ones, so this relies on setProperty treating a
                // value equal to the current one as no change. If showing a value lost more than
                // the tolerance allows, the template would end up modified.
                for (const DesignProperty& p : list)
                    EXPECT_TRUE(e.setProperty(entry.item, p.key, p.value, error)) << p.key.toStdString();
            }
            EXPECT_FALSE(e.modified());
            EXPECT_EQ(e.xmlText(), text);
            // No products or sales are set, so the build has to cope with empty data sets instead
            // of failing.
            TReportDataModule dm(nullptr);
            PreparedReport out;
            EXPECT_TRUE(dm.BuildTemplate(e.report(), out, error, {}, DesignerSampleRows)) << error.toStdString();
        }
}

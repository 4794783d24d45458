/*
 * Turns the XML of a print-form template into pages, bands and objects, and writes the template
 * back. Bytes are decoded and parsed into a node tree, which loadFromRoot walks from page to band
 * to object, giving missing attributes their defaults. Band and object measures are stored in
 * pixels and converted to millimetres here, while paper sizes and margins are already in
 * millimetres. The tree is kept after loading, and nodeIndex ties each parsed item to its node.
 * Saving writes that tree and not the parsed fields, so a change made only in the fields does not
 * reach the file.
 */
#include "reports/engine/reporttemplate.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace reports {

// A size of zero or less is replaced with 10 points, since QFont refuses such sizes. The colour is
// not carried over, because QFont has none.
QFont ReportFont::toQFont() const
{
    QFont f(family);
    f.setPointSizeF(pointSize > 0 ? pointSize : 10);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    return f;
}

// Accepts a comma or a point as the decimal separator: "12,5" is read as 12.5. Empty text, or text
// with both separators such as "1.234,5" (which becomes "1.234.5"), gives the fallback.
double parseNumber(const QString& text, double fallback)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : fallback;
}

// Only these four spellings are recognised, in any letter case; other text, including empty text,
// gives the fallback.
bool parseBool(const QString& text, bool fallback)
{
    const QString t = text.trimmed().toLower();
    if (t == u"true" || t == u"1")
        return true;
    if (t == u"false" || t == u"0")
        return false;
    return fallback;
}

// There are three outcomes to keep apart: a real colour, an invalid QColor for "no colour", and
// the fallback for text that is empty or can't be read.
QColor parseColor(const QString& text, const QColor& fallback)
{
    // Values are in Windows order, blue-green-red, with red in the low byte: clred is 0x0000FF and
    // clblue 0xFF0000. Keys are lower case because the text is lowered before the lookup.
    static const QHash<QString, quint32> named = {
        {QStringLiteral("clblack"), 0x000000},   {QStringLiteral("clmaroon"), 0x000080},
        {QStringLiteral("clgreen"), 0x008000},   {QStringLiteral("clolive"), 0x008080},
        {QStringLiteral("clnavy"), 0x800000},    {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x808000},    {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0},  {QStringLiteral("clred"), 0x0000FF},
        {QStringLiteral("cllime"), 0x00FF00},    {QStringLiteral("clyellow"), 0x00FFFF},
        {QStringLiteral("clblue"), 0xFF0000},    {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0xFFFF00},    {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clwindow"), 0xFFFFFF},  {QStringLiteral("clwindowtext"), 0x000000},
        {QStringLiteral("clbtnface"), 0xF0F0F0}, {QStringLiteral("clcream"), 0xF0FBFF},
    };
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return fallback;
    if (t == u"clnone")
        return {};
    quint32 bgr = 0;
    if (auto it = named.constFind(t); it != named.constEnd()) {
        bgr = *it;
    } else {
        bool ok = false;
        // A leading $ marks hexadecimal, otherwise the number is decimal: "$FF0000" is blue and
        // "255" is red.
        const qint64 v = t.startsWith(u'$') ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
        if (!ok)
            return fallback;
        // The two cases differ: 0x1FFFFFFF is an explicit "no colour" and gives an invalid QColor,
        // while negative numbers name system colours with no fixed value here and give the
        // fallback.
        if (v == 0x1FFFFFFF || v < 0)  // clNone, system colours
            return v == 0x1FFFFFFF ? QColor() : fallback;
        bgr = quint32(v);
    }
    // Takes the bytes from the low end: 0x00FFFF gives red 255, green 255, blue 0, which is
    // yellow. Bits above the third byte are dropped.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The inverse of parseColor for the decimal form: blue becomes 255 shifted by 16, "16711680". An
// invalid colour becomes 536870911, which is 0x1FFFFFFF and is read back as invalid. Alpha is not
// kept.
QString colorText(const QColor& color)
{
    if (!color.isValid())
        return QStringLiteral("536870911");
    return QString::number(quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16));
}

namespace {

// Reads a length stored in pixels and returns millimetres. The fallback is given in millimetres,
// so it is divided first and comes out of the multiplication unchanged.
double px(const XmlNode& n, const QString& name, double fallback = 0)
{
    return parseNumber(n.attr(name), fallback / mmPerPixel) * mmPerPixel;
}

// For attributes already stored in millimetres, such as paper sizes and margins; using px on them
// would scale them wrongly.
double mm(const XmlNode& n, const QString& name, double fallback)
{
    return parseNumber(n.attr(name), fallback);
}

bool flag(const XmlNode& n, const QString& name, bool fallback = false)
{
    return parseBool(n.attr(name), fallback);
}

// The memo text: "Text" in current files, "Memo.Text" or "Memo.UTF8W" in older ones.
QString memoText(const XmlNode& n)
{
    // The first key present wins, even when its text is empty, because the test is for the
    // attribute and not its content.
    for (const char* key : {"Text", "Memo.Text", "Memo.UTF8W", "Memo.UTF8", "Lines.Text"})
        if (n.has(QLatin1String(key)))
            return n.attr(QLatin1String(key));
    return {};
}

// The prefix lets one reader serve both the object's own font ("Font.") and the highlight font
// ("Highlight.Font."). Height takes precedence over Size; with neither, the ReportFont default
// stays.
ReportFont readFont(const XmlNode& n, const QString& prefix)
{
    ReportFont f;
    f.family = n.attr(prefix + QStringLiteral("Name"), f.family);
    if (n.has(prefix + QStringLiteral("Height"))) {
        // Points are 72 to the inch and pixels 96, so -13 gives 13 * 72 / 96 = 9.75 points, and a
        // cell height of 16 gives 16 * 0.75 / 1.2 = 10.
        const double h = parseNumber(n.attr(prefix + QStringLiteral("Height")), -13);
        // Negative: character height in pixels at 96 dpi; positive: cell height (about 1.2 times larger).
        f.pointSize = h < 0 ? -h * 72.0 / 96.0 : h * 72.0 / 96.0 / 1.2;
    } else if (n.has(prefix + QStringLiteral("Size"))) {
        f.pointSize = parseNumber(n.attr(prefix + QStringLiteral("Size")), 10);
    }
    const QString style = n.attr(prefix + QStringLiteral("Style"));
    // The style is either a bit mask or a list of names: 3 means bold and italic, as does
    // "[fsBold, fsItalic]". Empty text is not a number, so it takes the names branch and leaves
    // all four off.
    bool numeric = false;
    const int s = style.toInt(&numeric);
    if (numeric) {
        f.bold = s & 1;
        f.italic = s & 2;
        f.underline = s & 4;
        f.strikeOut = s & 8;
    } else {
        f.bold = style.contains(u"fsBold", Qt::CaseInsensitive);
        f.italic = style.contains(u"fsItalic", Qt::CaseInsensitive);
        f.underline = style.contains(u"fsUnderline", Qt::CaseInsensitive);
        f.strikeOut = style.contains(u"fsStrikeOut", Qt::CaseInsensitive);
    }
    f.color = parseColor(n.attr(prefix + QStringLiteral("Color")), Qt::black);
    // parseColor returns an invalid colour for "none", and text needs one to be drawn with.
    if (!f.color.isValid())
        f.color = Qt::black;
    return f;
}

// A class not listed gives Unknown; readObject still keeps the object with its class name.
ObjectKind objectKind(const QString& cls)
{
    static const QHash<QString, ObjectKind> kinds = {
        {QStringLiteral("TfrxMemoView"), ObjectKind::Memo},
        {QStringLiteral("TfrxSysMemoView"), ObjectKind::Memo},
        {QStringLiteral("TfrxLineView"), ObjectKind::Line},
        {QStringLiteral("TfrxShapeView"), ObjectKind::Shape},
        {QStringLiteral("TfrxPictureView"), ObjectKind::Picture},
        {QStringLiteral("TfrxBarCodeView"), ObjectKind::Barcode},
        {QStringLiteral("TfrxBarcode2DView"), ObjectKind::Barcode2D},
    };
    return kinds.value(cls, ObjectKind::Unknown);
}

QByteArray pictureBytes(const QString& text)
{
    // Pictures are stored as hexadecimal digits, sometimes after a class-name prefix.
    QByteArray hex = text.toLatin1();
    // fromHex skips characters that are not hex digits. A prefix stored as hex is decoded along
    // with the picture, so it has to be cut off below.
    QByteArray bytes = QByteArray::fromHex(hex);
    static const QList<QByteArray> signatures = {"\x89PNG", "\xFF\xD8", "BM", "GIF8"};
    for (const auto& sig : signatures) {
        const qsizetype at = bytes.indexOf(sig);
        // A signature counts only near the start, since the same few bytes can occur by chance
        // deep in the image data. Signatures are tried in list order, and if none matches the
        // decoded bytes are returned whole.
        if (at >= 0 && at < 64)
            return bytes.mid(at);
    }
    return bytes;
}

// The order matters in places: the kind is set first because later steps depend on it, the
// object's font is read before the highlight that borrows from it, and the barcode step at the end
// replaces the text read earlier.
ReportObject readObject(const XmlNode& n)
{
    ReportObject o;
    o.className = n.tag;
    o.kind = objectKind(n.tag);
    o.name = n.attr(QStringLiteral("Name"));
    o.rect = QRectF(px(n, QStringLiteral("Left")), px(n, QStringLiteral("Top")), px(n, QStringLiteral("Width")),
                    px(n, QStringLiteral("Height")));
    o.visible = flag(n, QStringLiteral("Visible"), true);
    o.text = memoText(n);
    // DataSetName is preferred, and DataSet is read only when it is absent.
    o.dataSet = n.attr(QStringLiteral("DataSetName"), n.attr(QStringLiteral("DataSet")));
    o.dataField = n.attr(QStringLiteral("DataField"));
    o.font = readFont(n, QStringLiteral("Font."));
    o.frame.sides = n.attr(QStringLiteral("Frame.Typ")).toInt();
    o.frame.color = parseColor(n.attr(QStringLiteral("Frame.Color")), Qt::black);
    // The default passed in is one pixel expressed in millimetres.
    o.frame.widthMm = px(n, QStringLiteral("Frame.Width"), mmPerPixel);
    o.fill = parseColor(n.attr(QStringLiteral("Color")), QColor());
    // A missing Frame.Typ was read above as 0, meaning no sides, so lines and shapes get all four
    // instead. An explicit 0 in the file is left alone.
    if (o.kind == ObjectKind::Shape || o.kind == ObjectKind::Line) {
        // Lines and shapes draw with their frame colour and width.
        if (!n.has(QStringLiteral("Frame.Typ")))
            o.frame.sides = FrameLeft | FrameRight | FrameTop | FrameBottom;
    }
    const QString ha = n.attr(QStringLiteral("HAlign"));
    // An unknown or missing value falls through to Left, and the same pattern gives Top below.
    o.hAlign = ha == u"haRight"    ? HAlign::Right
               : ha == u"haCenter" ? HAlign::Center
               : ha == u"haBlock"  ? HAlign::Justify
                                   : HAlign::Left;
    const QString va = n.attr(QStringLiteral("VAlign"));
    o.vAlign = va == u"vaBottom" ? VAlign::Bottom : va == u"vaCenter" ? VAlign::Center : VAlign::Top;
    o.wordWrap = flag(n, QStringLiteral("WordWrap"), true);
    o.allowExpressions = flag(n, QStringLiteral("AllowExpressions"), true);
    // The prefix test accepts any mode beginning with smActual. AutoHeight alone is enough to turn
    // stretching on.
    o.stretch = n.attr(QStringLiteral("StretchMode")).startsWith(u"smActual") ||
                n.attr(QStringLiteral("StretchMode")) == u"smMaxHeight" || flag(n, QStringLiteral("AutoHeight"));
    o.hideZeros = flag(n, QStringLiteral("HideZeros"));
    o.rotation = int(parseNumber(n.attr(QStringLiteral("Rotation")), 0));
    const QString fk = n.attr(QStringLiteral("DisplayFormat.Kind"));
    o.format.kind = fk == u"fkNumeric"    ? FormatKind::Numeric
                    : fk == u"fkDateTime" ? FormatKind::DateTime
                    : fk == u"fkBoolean"  ? FormatKind::Boolean
                                          : FormatKind::Text;
    o.format.format = n.attr(QStringLiteral("DisplayFormat.FormatStr"));
    o.format.decimalSeparator = n.attr(QStringLiteral("DisplayFormat.DecimalSeparator"), QStringLiteral(","));
    o.highlight.condition = n.attr(QStringLiteral("Highlight.Condition"));
    o.highlight.fontColor = parseColor(n.attr(QStringLiteral("Highlight.Font.Color")), Qt::red);
    o.highlight.fill = parseColor(n.attr(QStringLiteral("Highlight.Color")), QColor());
    // A highlight font exists only when the file gives its style or name. Family and size not
    // given there come from the object's own font, so that a style-only highlight doesn't switch
    // to readFont's defaults.
    if (n.has(QStringLiteral("Highlight.Font.Style")) || n.has(QStringLiteral("Highlight.Font.Name"))) {
        o.highlight.hasFont = true;
        o.highlight.font = readFont(n, QStringLiteral("Highlight.Font."));
        if (!n.has(QStringLiteral("Highlight.Font.Name")))
            o.highlight.font.family = o.font.family;
        if (!n.has(QStringLiteral("Highlight.Font.Height")))
            o.highlight.font.pointSize = o.font.pointSize;
    }
    o.onBeforePrint = n.attr(QStringLiteral("OnBeforePrint"));
    const QString st = n.attr(QStringLiteral("Shape"));
    // A missing or unrecognised shape becomes a plain rectangle.
    o.shape = st == u"skRoundRectangle" ? ShapeKind::RoundRectangle
              : st == u"skEllipse"      ? ShapeKind::Ellipse
              : st == u"skTriangle"     ? ShapeKind::Triangle
              : st == u"skDiagonal1"    ? ShapeKind::Diagonal1
              : st == u"skDiagonal2"    ? ShapeKind::Diagonal2
                                        : ShapeKind::Rectangle;
    o.diagonal = flag(n, QStringLiteral("Diagonal"));
    if (o.kind == ObjectKind::Picture) {
        o.picture = pictureBytes(n.attr(QStringLiteral("Picture.PropData")));
        o.keepAspect = flag(n, QStringLiteral("KeepAspectRatio"), true);
    }
    if (o.kind == ObjectKind::Barcode || o.kind == ObjectKind::Barcode2D) {
        o.barType = n.attr(QStringLiteral("BarType"));
        const QString expr = n.attr(QStringLiteral("Expression"));
        // A barcode's expression is put in brackets so that it has the form of a memo expression:
        // <Orders."Code"> becomes [<Orders."Code">]. Without an expression the plain Text is used,
        // which also replaces what memoText found.
        o.text = expr.isEmpty() ? n.attr(QStringLiteral("Text")) : QLatin1Char('[') + expr + QLatin1Char(']');
        o.calcCheckSum = flag(n, QStringLiteral("CalcCheckSum"));
        o.showText = flag(n, QStringLiteral("ShowText"), true);
        o.zoom = parseNumber(n.attr(QStringLiteral("Zoom")), 1.0);
    }
    return o;
}

// Unlisted classes give Unknown. readPage reads each child of a page as a band, so unknown ones
// stay in the list too.
BandKind bandKind(const QString& cls)
{
    static const QHash<QString, BandKind> kinds = {
        {QStringLiteral("TfrxReportTitle"), BandKind::ReportTitle},
        {QStringLiteral("TfrxReportSummary"), BandKind::ReportSummary},
        {QStringLiteral("TfrxPageHeader"), BandKind::PageHeader},
        {QStringLiteral("TfrxPageFooter"), BandKind::PageFooter},
        {QStringLiteral("TfrxHeader"), BandKind::Header},
        {QStringLiteral("TfrxFooter"), BandKind::Footer},
        {QStringLiteral("TfrxMasterData"), BandKind::MasterData},
        {QStringLiteral("TfrxDetailData"), BandKind::DetailData},
        {QStringLiteral("TfrxSubdetailData"), BandKind::SubdetailData},
        {QStringLiteral("TfrxGroupHeader"), BandKind::GroupHeader},
        {QStringLiteral("TfrxGroupFooter"), BandKind::GroupFooter},
        {QStringLiteral("TfrxChild"), BandKind::Child},
        {QStringLiteral("TfrxColumnHeader"), BandKind::ColumnHeader},
        {QStringLiteral("TfrxColumnFooter"), BandKind::ColumnFooter},
        {QStringLiteral("TfrxOverlay"), BandKind::Overlay},
    };
    return kinds.value(cls, BandKind::Unknown);
}

ReportBand readBand(const XmlNode& n)
{
    ReportBand b;
    b.className = n.tag;
    b.kind = bandKind(n.tag);
    b.name = n.attr(QStringLiteral("Name"));
    b.heightMm = px(n, QStringLiteral("Height"));
    b.topMm = px(n, QStringLiteral("Top"));
    b.dataSet = n.attr(QStringLiteral("DataSetName"), n.attr(QStringLiteral("DataSet")));
    // toInt gives 0 for missing or unreadable text, so 0 also stands for "not set"; the same holds
    // for Columns below.
    b.rowCount = n.attr(QStringLiteral("RowCount")).toInt();
    b.filter = n.attr(QStringLiteral("Filter"));
    b.condition = n.attr(QStringLiteral("Condition"));
    b.columns = n.attr(QStringLiteral("Columns")).toInt();
    b.columnWidthMm = px(n, QStringLiteral("ColumnWidth"));
    b.columnGapMm = px(n, QStringLiteral("ColumnGap"));
    b.childName = n.attr(QStringLiteral("Child"));
    b.startNewPage = flag(n, QStringLiteral("StartNewPage"));
    b.keepTogether = flag(n, QStringLiteral("KeepTogether"));
    b.stretched = flag(n, QStringLiteral("Stretched"));
    // These two flags default to true, unlike most of their neighbours, so a file that omits them
    // prints the band on first and last pages.
    b.printOnFirstPage = flag(n, QStringLiteral("PrintOnFirstPage"), true);
    b.printOnLastPage = flag(n, QStringLiteral("PrintOnLastPage"), true);
    b.reprintOnNewPage = flag(n, QStringLiteral("ReprintOnNewPage"));
    b.visible = flag(n, QStringLiteral("Visible"), true);
    b.onBeforePrint = n.attr(QStringLiteral("OnBeforePrint"));
    for (int i = 0; i < n.children.size(); ++i) {
        ReportObject o = readObject(n.children[i]);
        // Position of the object's node among the band's XML children. No child is skipped, so
        // after loading it equals the index in objects; code that reorders one side has to keep
        // the other in step.
        o.nodeIndex = i;
        b.objects.append(o);
    }
    return b;
}

ReportPage readPage(const XmlNode& n)
{
    ReportPage p;
    p.name = n.attr(QStringLiteral("Name"));
    double w = mm(n, QStringLiteral("PaperWidth"), 210);
    double h = mm(n, QStringLiteral("PaperHeight"), 297);
    p.landscape = n.attr(QStringLiteral("Orientation")) == u"poLandscape";
    // The paper size is stored as printed; an older file may keep portrait figures with a landscape flag.
    if (p.landscape && h > w)
        std::swap(w, h);
    // A width or height that is zero or negative is replaced with the A4 side, 210 or 297 mm.
    p.paperMm = QSizeF(w > 0 ? w : 210, h > 0 ? h : 297);
    p.leftMm = mm(n, QStringLiteral("LeftMargin"), 10);
    p.rightMm = mm(n, QStringLiteral("RightMargin"), 10);
    p.topMm = mm(n, QStringLiteral("TopMargin"), 10);
    p.bottomMm = mm(n, QStringLiteral("BottomMargin"), 10);
    // A missing count is read as 0 and raised to 1, so code that divides by the number of columns
    // has at least one.
    p.columns = std::max(1, n.attr(QStringLiteral("Columns")).toInt());
    p.columnWidthMm = mm(n, QStringLiteral("ColumnWidth"), 0);
    // One position per line. Runs of line breaks count as one separator and empty parts are
    // skipped, so "0\r\n95\r\n" gives just 0 and 95.
    for (const QString& s : n.attr(QStringLiteral("ColumnPositions.Text"))
                                .split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        p.columnPositionsMm.append(parseNumber(s));
    for (int i = 0; i < n.children.size(); ++i) {
        ReportBand b = readBand(n.children[i]);
        b.nodeIndex = i;
        p.bands.append(b);
    }
    return p;
}

}  // namespace

// If the XML can't be parsed, this returns before touching the members, so the template loaded
// earlier stays as it was.
bool ReportTemplate::loadFromData(const QByteArray& bytes, QString& error)
{
    XmlNode root;
    if (!parseXml(decodeTemplateText(bytes), root, error))
        return false;
    return loadFromRoot(std::move(root), error);
}

bool ReportTemplate::loadFromRoot(XmlNode root, QString& error)
{
    // Checked before anything is cleared, so a document of the wrong type leaves the current
    // template intact.
    if (root.tag != u"TfrxReport") {
        error = QStringLiteral("корневой элемент %1 не является шаблоном отчета").arg(root.tag);
        return false;
    }
    pages.clear();
    variables.clear();
    dataSets.clear();
    // Kept as plain text; the script is not parsed while loading, so a script error doesn't make
    // the load fail.
    scriptText = root.attr(QStringLiteral("ScriptText.Text"));
    for (int i = 0; i < root.children.size(); ++i) {
        const XmlNode& c = root.children[i];
        if (c.tag == u"TfrxReportPage") {
            ReportPage p = readPage(c);
            // Index among the root's children, not among pages: after Datasets and Variables nodes
            // the first page is pages[0] but has nodeIndex 2. Other tags are passed over here but
            // remain in the tree and are written on saving.
            p.nodeIndex = i;
            pages.append(p);
        } else if (c.tag == u"Variables") {
            for (const XmlNode& v : c.children)
                variables.append({v.attr(QStringLiteral("Name")), v.attr(QStringLiteral("Value"))});
        } else if (c.tag == u"Datasets") {
            for (const XmlNode& d : c.children)
                dataSets.append(d.attr(QStringLiteral("DataSetName"), d.attr(QStringLiteral("DataSet"))));
        }
    }
    // Moved only after the loop, which still reads root.children through references.
    m_root = std::move(root);
    return true;
}

bool ReportTemplate::loadFromFile(const QString& fileName, QString& error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    return loadFromData(f.readAll(), error);
}

// Writes the kept tree, so attributes and nodes that the readers above ignore survive loading and
// saving.
QByteArray ReportTemplate::saveToData() const
{
    return writeXml(m_root);
}

bool ReportTemplate::saveToFile(const QString& fileName, QString& error) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // save leaves the existing file as it was.
    QSaveFile f(fileName);
    // The three steps run in this order and stop at the first failure; leaving without a commit
    // discards the temporary file.
    if (!f.open(QIODevice::WriteOnly) || f.write(saveToData()) < 0 || !f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace reports

/*
 * Edits a report template that exists in two forms: the XML tree and the pages, bands and objects
 * parsed from it. A DesignItem is a position in the parsed form, and node() turns it into the
 * matching XML node. Edits to properties, objects and bands change a copy of the tree, which
 * reread() parses again and puts in place only on success, so a failed edit leaves the current
 * template as it was. Since positions are plain indexes, one taken before an edit may mean another
 * item afterwards.
 */
#include "reports/templateeditor.h"

#include "reports/reportdatamodule.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

// Gives the XML tag for a band kind. Unknown gives an empty string, which addBand() takes as a
// refusal. Kinds such as Overlay have a tag here although addableBands() does not offer them.
QString bandClass(BandKind kind)
{
    switch (kind) {
        case BandKind::ReportTitle:
            return u"TfrxReportTitle"_s;
        case BandKind::ReportSummary:
            return u"TfrxReportSummary"_s;
        case BandKind::PageHeader:
            return u"TfrxPageHeader"_s;
        case BandKind::PageFooter:
            return u"TfrxPageFooter"_s;
        case BandKind::Header:
            return u"TfrxHeader"_s;
        case BandKind::Footer:
            return u"TfrxFooter"_s;
        case BandKind::MasterData:
            return u"TfrxMasterData"_s;
        case BandKind::DetailData:
            return u"TfrxDetailData"_s;
        case BandKind::SubdetailData:
            return u"TfrxSubdetailData"_s;
        case BandKind::GroupHeader:
            return u"TfrxGroupHeader"_s;
        case BandKind::GroupFooter:
            return u"TfrxGroupFooter"_s;
        case BandKind::Child:
            return u"TfrxChild"_s;
        case BandKind::ColumnHeader:
            return u"TfrxColumnHeader"_s;
        case BandKind::ColumnFooter:
            return u"TfrxColumnFooter"_s;
        case BandKind::Overlay:
            return u"TfrxOverlay"_s;
        case BandKind::Unknown:
            break;
    }
    return {};
}

XmlNode element(const QString& tag, const QList<QPair<QString, QString>>& attributes)
{
    XmlNode n;
    n.tag = tag;
    n.attributes = attributes;
    return n;
}

}  // namespace

// These names are offered whatever the template holds; dataSetNames() adds the ones the template
// itself lists.
TemplateEditor::TemplateEditor()
    : m_dataSetNames{TReportDataModule::ProductDataSetName, TReportDataModule::SalesDataSetName,
                     ReportScriptQuery::DataSetName}
{}

bool TemplateEditor::open(const QString& fileName, QString& error)
{
    // The loader's own message goes to m_loadDetail, while the caller's error gets a general text
    // with the file name. Clearing it first keeps an older message from being taken for this one.
    m_loadDetail.clear();
    if (!QFileInfo(fileName).isFile()) {
        error = u"Не найден файл отчета \"%1\""_s.arg(fileName);
        return false;
    }
    // Loading goes into a local object, so on failure the open template, its file name and the
    // modified flag all stay.
    ReportTemplate report;
    if (!report.loadFromFile(fileName, m_loadDetail)) {
        error = u"Не удалось загрузить файл отчета \"%1\""_s.arg(fileName);
        return false;
    }
    m_report = std::move(report);
    m_fileName = fileName;
    m_modified = false;
    return true;
}

// Replaces the template from memory and marks it unmodified, but leaves m_fileName as it was. On
// failure nothing changes except the error.
bool TemplateEditor::load(const QByteArray& bytes, QString& error)
{
    ReportTemplate report;
    if (!report.loadFromData(bytes, error))
        return false;
    m_report = std::move(report);
    m_modified = false;
    return true;
}

QList<BandKind> TemplateEditor::addableBands()
{
    return {BandKind::ReportTitle, BandKind::PageHeader,    BandKind::Header,      BandKind::GroupHeader,
            BandKind::MasterData,  BandKind::DetailData,    BandKind::GroupFooter, BandKind::Footer,
            BandKind::PageFooter,  BandKind::ReportSummary, BandKind::Child};
}

QStringList TemplateEditor::dataSetNames() const
{
    QStringList names = m_dataSetNames;
    // Names are compared without regard to case and the first spelling wins: a template listing
    // "DBDATASET1" adds nothing beside "DBDataset1".
    for (const QString& n : m_report.dataSets)
        if (!n.isEmpty() && !names.contains(n, Qt::CaseInsensitive))
            names.append(n);
    return names;
}

// Checks a position against the parsed template. A negative band means the page itself, and then
// the object must be negative too, so {0, -1, 2} is refused. A negative object means the band
// itself, which is why the last test needs only an upper bound. Other methods call this before
// they index anything.
bool TemplateEditor::contains(const DesignItem& item) const
{
    if (item.page < 0 || item.page >= m_report.pages.size())
        return false;
    const ReportPage& p = m_report.pages[item.page];
    if (item.band < 0)
        return item.object < 0;
    if (item.band >= p.bands.size())
        return false;
    return item.object < p.bands[item.band].objects.size();
}

// Walks from the root to the item's XML node through the stored nodeIndex values, because a place
// in the parsed lists need not equal the place among the XML children. The root may be a copy of
// the current tree, but its children must not have been added or removed yet, or the indexes no
// longer fit. Returns null for a position that does not exist.
XmlNode* TemplateEditor::node(XmlNode& root, const DesignItem& item) const
{
    if (!contains(item))
        return nullptr;
    const ReportPage& p = m_report.pages[item.page];
    XmlNode* n = &root.children[p.nodeIndex];
    if (item.band < 0)
        return n;
    const ReportBand& b = p.bands[item.band];
    n = &n->children[b.nodeIndex];
    if (item.object < 0)
        return n;
    return &n->children[b.objects[item.object].nodeIndex];
}

const XmlNode* TemplateEditor::node(const DesignItem& item) const
{
    // The cast lets both overloads share one walk; the result is handed back as const.
    return node(const_cast<XmlNode&>(m_report.root()), item);
}

QString TemplateEditor::itemText(const DesignItem& item) const
{
    if (!contains(item))
        return {};
    const ReportPage& p = m_report.pages[item.page];
    if (item.isPage())
        return u"Страница %1"_s.arg(p.name);
    const ReportBand& b = p.bands[item.band];
    // An unknown kind has no readable text, so the class name from the template is shown instead.
    if (item.isBand())
        return u"%1 (%2)"_s.arg(b.name, b.kind == BandKind::Unknown ? b.className : bandKindText(b.kind));
    const ReportObject& o = b.objects[item.object];
    return u"%1 (%2)"_s.arg(o.name, o.kind == ObjectKind::Unknown ? o.className : objectKindText(o.kind));
}

// Lists each page followed by its bands, and each band followed by its objects. The last number is
// the depth: a page with one band holding two objects gives 0, 1, 2, 2.
QList<DesignTreeEntry> TemplateEditor::tree() const
{
    QList<DesignTreeEntry> out;
    for (int pi = 0; pi < m_report.pages.size(); ++pi) {
        const DesignItem page{pi};
        out.append({page, itemText(page), 0});
        const ReportPage& p = m_report.pages[pi];
        for (int bi = 0; bi < p.bands.size(); ++bi) {
            const DesignItem band{pi, bi};
            out.append({band, itemText(band), 1});
            for (int oi = 0; oi < p.bands[bi].objects.size(); ++oi) {
                const DesignItem object{pi, bi, oi};
                out.append({object, itemText(object), 2});
            }
        }
    }
    return out;
}

QList<DesignProperty> TemplateEditor::properties(const DesignItem& item) const
{
    if (!contains(item))
        return {};
    const ReportPage& p = m_report.pages[item.page];
    if (item.isPage())
        return pageProperties(p);
    const ReportBand& b = p.bands[item.band];
    if (item.isBand())
        return bandProperties(b, dataSetNames());
    return objectProperties(b.objects[item.object], *node(item));
}

// Searches every node below the root, including those that are not parsed into a band or object,
// so a name used there also counts as taken. The excepted node may keep its own name, which allows
// a change of letter case alone. The lambda is held in a std::function because it has to call
// itself.
bool TemplateEditor::nameTaken(const QString& name, const XmlNode* except) const
{
    std::function<bool(const XmlNode&)> search = [&](const XmlNode& n) {
        if (&n != except && n.attr(u"Name"_s).compare(name, Qt::CaseInsensitive) == 0)
            return true;
        return std::any_of(n.children.cbegin(), n.children.cend(), search);
    };
    return std::any_of(m_report.root().children.cbegin(), m_report.root().children.cend(), search);
}

// Takes the lowest free number, filling gaps: with Memo1 and Memo3 present, the base "Memo" gives
// Memo2.
QString TemplateEditor::freeName(const QString& base) const
{
    for (int i = 1;; ++i) {
        const QString name = base + QString::number(i);
        if (!nameTaken(name, nullptr))
            return name;
    }
}

// The single point where an edited tree becomes the current template. The modified flag is set
// only after parsing succeeds, and any DesignItem or pointer into the old tree should be looked up
// again afterwards.
bool TemplateEditor::reread(XmlNode root, QString& error)
{
    ReportTemplate report;
    if (!report.loadFromRoot(std::move(root), error))
        return false;
    m_report = std::move(report);
    m_modified = true;
    return true;
}

bool TemplateEditor::setProperty(const DesignItem& item, const QString& key, const QVariant& value, QString& error)
{
    // A position that does not exist has an empty property list, so it ends in the same error as
    // an unknown key.
    const QList<DesignProperty> list = properties(item);
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const DesignProperty& p) { return p.key == key; });
    if (it == list.cend()) {
        error = u"Нет свойства %1"_s.arg(key);
        return false;
    }
    // Setting the value it already has succeeds without a new parse and without marking the
    // template modified.
    if (samePropertyValue(*it, value))
        return true;
    if (key == u"Name" && it->kind != PropertyKind::ReadOnly && nameTaken(value.toString(), node(item))) {
        error = u"Имя \"%1\" уже занято другим объектом"_s.arg(value.toString());
        return false;
    }
    // The indexes still come from m_report, and the copy has the same layout, so node() finds the
    // same item in it.
    XmlNode root = m_report.root();
    if (!applyProperty(*node(root, item), *it, value, error))
        return false;
    return reread(std::move(root), error);
}

bool TemplateEditor::addObject(const DesignItem& where, ObjectKind kind, DesignItem& added, QString& error)
{
    if (!contains(where) || where.band < 0) {
        error = u"Выберите полосу, в которую добавить объект"_s;
        return false;
    }
    // The position may point at an object; the new one then goes into the band that holds it.
    const DesignItem band{where.page, where.band};
    XmlNode n;
    // Sizes are given in millimetres and pixelText() turns them into attribute text. A new object
    // starts in the band's top left corner.
    const QString left = u"0"_s, top = u"0"_s, width = pixelText(40);
    switch (kind) {
        case ObjectKind::Memo:
            n = element(u"TfrxMemoView"_s, {{u"Name"_s, freeName(u"Memo"_s)},
                                            {u"Left"_s, left},
                                            {u"Top"_s, top},
                                            {u"Width"_s, width},
                                            {u"Height"_s, pixelText(5)},
                                            {u"Font.Charset"_s, u"204"_s},
                                            {u"Font.Color"_s, u"0"_s},
                                            {u"Font.Height"_s, u"-13"_s},
                                            {u"Font.Name"_s, u"Arial"_s},
                                            {u"Font.Style"_s, u"0"_s},
                                            {u"Text"_s, u"Текст"_s}});
            break;
        case ObjectKind::Line:
            // Zero height with a nonzero width makes the line horizontal.
            n = element(u"TfrxLineView"_s, {{u"Name"_s, freeName(u"Line"_s)},
                                            {u"Left"_s, left},
                                            {u"Top"_s, top},
                                            {u"Width"_s, width},
                                            {u"Height"_s, u"0"_s},
                                            {u"Color"_s, u"0"_s},
                                            {u"Frame.Typ"_s, u"4"_s}});
            break;
        case ObjectKind::Barcode:
            // The sample number already carries its EAN-13 check digit: 4 + 3*6 + 3*1 = 25, and
            // the final 5 brings the sum to 30.
            n = element(u"TfrxBarCodeView"_s, {{u"Name"_s, freeName(u"BarCode"_s)},
                                               {u"Left"_s, left},
                                               {u"Top"_s, top},
                                               {u"Width"_s, width},
                                               {u"Height"_s, pixelText(15)},
                                               {u"BarType"_s, u"bcCodeEAN13"_s},
                                               {u"Expression"_s, QString()},
                                               {u"Text"_s, u"4600000000015"_s},
                                               {u"CalcCheckSum"_s, u"False"_s},
                                               {u"ShowText"_s, u"True"_s},
                                               {u"Rotation"_s, u"0"_s},
                                               {u"Zoom"_s, u"1"_s}});
            break;
        default:
            error = u"Такой объект добавить нельзя"_s;
            return false;
    }
    XmlNode root = m_report.root();
    node(root, band)->children.append(n);
    if (!reread(std::move(root), error))
        return false;
    // The node was appended as the last child, so the new object is the band's last: if the band
    // now has 4 objects, its index is 3.
    added = {band.page, band.band, int(m_report.pages[band.page].bands[band.band].objects.size()) - 1};
    return true;
}

// Any position on the page will do, since only its page number is used. The new band goes below
// all the others, whatever band was selected.
bool TemplateEditor::addBand(const DesignItem& where, BandKind kind, DesignItem& added, QString& error)
{
    const QString cls = bandClass(kind);
    if (!contains(where) || cls.isEmpty()) {
        error = cls.isEmpty() ? u"Такую полосу добавить нельзя"_s : u"Выберите страницу"_s;
        return false;
    }
    const ReportPage& p = m_report.pages[where.page];
    // Looks for the lowest edge, not the last band in the list. Bands ending at 50 and 30 mm put
    // the new one at 55 mm; on a page without bands it starts at 5 mm.
    double bottom = 0;
    for (const ReportBand& b : p.bands)
        bottom = std::max(bottom, b.topMm + b.heightMm);
    // Dropping the first four letters turns "TfrxMasterData" into "MasterData", so the first such
    // band is named MasterData1.
    XmlNode n = element(cls, {{u"Name"_s, freeName(cls.mid(4))},
                              {u"Height"_s, pixelText(10)},
                              {u"Top"_s, pixelText(bottom + 5)},
                              {u"Width"_s, pixelText(p.printableMm().width())}});
    XmlNode root = m_report.root();
    node(root, DesignItem{where.page})->children.append(n);
    if (!reread(std::move(root), error))
        return false;
    added = {where.page, int(m_report.pages[where.page].bands.size()) - 1};
    return true;
}

bool TemplateEditor::remove(const DesignItem& item, QString& error)
{
    if (!contains(item) || item.isPage()) {
        error = u"Удалить можно только полосу или объект"_s;
        return false;
    }
    XmlNode root = m_report.root();
    // These refer to the current template, which stays unchanged while the copy is edited, so the
    // nodeIndex values remain valid until reread().
    const ReportPage& p = m_report.pages[item.page];
    const ReportBand& b = p.bands[item.band];
    // The band's objects are children of its node and go with it.
    if (item.isBand())
        node(root, DesignItem{item.page})->children.removeAt(b.nodeIndex);
    else
        node(root, DesignItem{item.page, item.band})->children.removeAt(b.objects[item.object].nodeIndex);
    return reread(std::move(root), error);
}

QString TemplateEditor::xmlText() const
{
    return QString::fromUtf8(m_report.saveToData());
}

bool TemplateEditor::applyXmlText(const QString& text, QString& error)
{
    // Text equal to what saving would produce is no edit, so the template is not marked modified.
    if (text == xmlText())
        return true;
    // Text that does not parse leaves the current template in place and only fills the error.
    ReportTemplate report;
    if (!report.loadFromData(text.toUtf8(), error))
        return false;
    m_report = std::move(report);
    m_modified = true;
    return true;
}

bool TemplateEditor::save(const QString& fileName, QString& error)
{
    const QString dir = QFileInfo(fileName).absolutePath();
    // mkpath() creates missing parent directories too and also succeeds when the directory already
    // exists.
    if (!QDir().mkpath(dir)) {
        error = u"Не удается создать каталог \"%1\""_s.arg(dir);
        return false;
    }
    QString detail;
    if (!m_report.saveToFile(fileName, detail)) {
        error = u"Не удается записать файл отчета \"%1\": %2"_s.arg(fileName, detail);
        return false;
    }
    // The new name is adopted and the flag cleared only after the write succeeded; a failed save
    // leaves the template modified under its former name.
    m_fileName = fileName;
    m_modified = false;
    return true;
}

}  // namespace reports

/*
 * Builds the finished pages of a report from a template, its data sets and its script. prepare()
 * loads the script, connects the evaluator to the layout's state and calls run(), which works on a
 * copy of the template pages. For each template page the bands are first linked into data blocks
 * and their totals collected; then runBlock() walks the rows and printBand() places each visible
 * band at the cursor `y`, breaking pages on the way. Current rows, cursor and totals are shared
 * state that expressions read during printing, so the order of the steps matters. A failure
 * records its message and travels up as false.
 */
#include "reports/engine/reportlayout.h"

#include "reports/engine/reportformat.h"

#include <QFontMetricsF>
#include <QImage>

#include <cmath>
#include <list>

namespace reports {

namespace {

// Text is measured on a virtual device of this resolution, so heights do not depend on the screen.
constexpr double measureDpi = 1200;

bool isDataBand(BandKind k)
{
    return k == BandKind::MasterData || k == BandKind::DetailData || k == BandKind::SubdetailData;
}

// Meant for data bands: any kind other than master or detail gets level 2. A smaller level can be
// the parent of a larger one.
int dataLevel(BandKind k)
{
    return k == BandKind::MasterData ? 0 : k == BandKind::DetailData ? 1 : 2;
}

// A data band with the bands that belong to it.
struct Block {
    // Band pointers lead into the working copy of the pages and detail pointers into `blockStore`;
    // a block owns neither.
    ReportBand* band = nullptr;
    ReportBand* header = nullptr;
    ReportBand* footer = nullptr;
    QList<ReportBand*> groupHeaders;  // outer to inner
    QList<ReportBand*> groupFooters;  // same index as the header; may be null
    QList<Block*> details;
};

// Running total for a SUM, COUNT, AVG, MIN or MAX call. Rows of `dataBand` feed it, and printing
// `ownerBand` sets it back to zero.
struct Aggregate {
    QString function;  // SUM COUNT AVG MIN MAX
    const Node* expression = nullptr;
    QString dataBand;  // upper case
    QString ownerBand;
    double sum = 0, min = 0, max = 0;
    qint64 count = 0;
    // The zeros in min and max are no real limits. With count at 0, accumulate() takes both from
    // the next row.
    void reset() { sum = min = max = 0, count = 0; }
};

void collectCalls(const Node& n, QList<const Node*>& out)
{
    if (n.kind == Node::Call) {
        const QString u = n.name.toUpper();
        if (u == u"SUM" || u == u"COUNT" || u == u"AVG" || u == u"MIN" || u == u"MAX")
            out.append(&n);
    }
    // The search goes on below a call that was found, so calls nested in its arguments are
    // collected as well. The three operands may be null; the children are taken to be present.
    for (const NodePtr& c : {n.a, n.b, n.c})
        if (c)
            collectCalls(*c, out);
    for (const auto& c : n.children)
        collectCalls(*c, out);
}

const QImage& measureDevice()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        // Qt wants dots per metre: 1200 / 0.0254 is rounded to 47244.
        i.setDotsPerMeterX(int(std::lround(measureDpi / 0.0254)));
        i.setDotsPerMeterY(int(std::lround(measureDpi / 0.0254)));
        return i;
    }();
    return image;
}

}  // namespace

// Returns the height in millimetres that the text needs at the object's width. `k` is dots per
// millimetre, about 47.24, and converts both ways. Text turned by 90 or 270 degrees runs along the
// object's height, so that side limits the line length.
double measureTextHeight(const ReportObject& o, const QString& text)
{
    const QFontMetricsF fm(o.font.toQFont(), &measureDevice());
    const double k = measureDpi / 25.4;
    const bool sideways = o.rotation == 90 || o.rotation == 270;
    const double width = (sideways ? o.rect.height() : o.rect.width()) * k;
    const int flags = o.wordWrap ? int(Qt::TextWordWrap) : 0;
    // Four pixels of the width are kept free for the margins, and at least one dot remains for
    // very narrow objects. The rectangle is so tall that it does not limit the text. Empty text is
    // measured as a space and so still takes one line.
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, width - 4 * k * mmPerPixel), 1e7), flags,
                                     text.isEmpty() ? QStringLiteral(" ") : text);
    return r.height() / k + 2 * mmPerPixel;
}

struct ReportLayout::Impl {
    // The template and the evaluator are held by reference and must outlive the layout.
    const ReportTemplate& source;
    Evaluator& ev;
    QList<ReportDataSet*> dataSets;
    LayoutOptions options;

    // Working state of one preparation.
    QList<ReportPage> pages;  // a copy the script may change
    // Points into `pages`, as do the object and band maps and the blocks. Replacing or resizing
    // that list makes them all stale until runPage() fills them again.
    ReportPage* page = nullptr;
    QHash<QString, ReportObject*> objects;  // upper-case name
    QHash<QString, ReportBand*> bands;
    // Field lookups in expressions read this map, so a block must set its row before it evaluates
    // or prints anything.
    QHash<QString, int> rows;  // data set (upper case) -> current row
    QHash<const Node*, Aggregate> aggregates;
    QHash<QString, NodePtr> parsed;
    // A std::list, because blocks point to one another and its elements do not move when more are
    // added.
    std::list<Block> blockStore;
    QList<Block*> topBlocks;
    QHash<ReportBand*, QString> ownerDataBand;
    Script script;

    PreparedReport* out = nullptr;
    int pageNo = 0;
    // Stays 0 during the first pass; prepare() sets it for the second.
    int totalPages = 0;
    int line = 0;
    // Millimetres from the top edge of the paper. `columnTop` is where the body starts, so `y >
    // columnTop` means that something already stands there and a break is worthwhile.
    double y = 0, columnTop = 0;
    int pageColumn = 0;
    // Next free place in the open row of labels; 0 means that no row is open.
    int labelColumn = 0;
    double labelRowHeight = 0;
    // Set while page headers and footers are printed, so that printBand() does not start another
    // break from inside one.
    bool inPageBreak = false;
    bool firstLabelBand = true;
    QList<ReportBand*> reprint;  // headers shown again on every new page
    QString error;

    Impl(const ReportTemplate& t, Evaluator& e) : source(t), ev(e) {}

    // Keeps the first message, which is closest to the cause, and returns false so that callers
    // can write `return fail(...)`.
    bool fail(const QString& message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }

    ReportDataSet* dataSet(const QString& name) const
    {
        // Names are compared without case. If two data sets share a name, the one added first is
        // found.
        for (ReportDataSet* ds : dataSets)
            if (ds->name().compare(name, Qt::CaseInsensitive) == 0)
                return ds;
        return nullptr;
    }

    // ---- names for expressions ------------------------------------------------------------------------

    void connectEvaluator()
    {
        // A data set that no band has stepped through yet is read at row 0.
        ev.fieldValue = [this](const QString& ds, const QString& field, QVariant& value) {
            ReportDataSet* set = dataSet(ds);
            return set && set->value(rows.value(ds.toUpper(), 0), field, value);
        };
        // The handler found here stays reachable for names the layout does not know. Connecting
        // twice without restoring it would wrap the layout's own handler in another one.
        auto hostVariables = ev.variableValue;
        ev.variableValue = [this, hostVariables](const QString& name, QVariant& value) {
            const QString u = name.toUpper();
            if (u == u"PAGE#" || u == u"PAGE") {
                value = qint64(pageNo);
                return true;
            }
            if (u == u"TOTALPAGES#" || u == u"TOTALPAGES") {
                value = qint64(totalPages);
                return true;
            }
            if (u == u"LINE#" || u == u"LINE") {
                value = qint64(line);
                return true;
            }
            return hostVariables && hostVariables(name, value);
        };
        ev.getProperty = [this](const QString& object, const QString& prop, QVariant& value) {
            return property(object, prop, value, false);
        };
        ev.setProperty = [this](const QString& object, const QString& prop, const QVariant& value) {
            QVariant v = value;
            return property(object, prop, v, true);
        };
        ev.aggregateValue = [this](const Node& call, QVariant& value) {
            // Looked up by the address of the call's node, so the evaluated tree must be the very
            // one that scanExpressions() collected from.
            auto it = aggregates.constFind(&call);
            if (it == aggregates.constEnd())
                return false;
            const QString& f = it->function;
            // An average over no rows is 0 instead of a division by zero.
            value = f == u"COUNT" ? QVariant(it->count)
                    : f == u"SUM" ? QVariant(it->sum)
                    : f == u"AVG" ? QVariant(it->count ? it->sum / double(it->count) : 0.0)
                    : f == u"MIN" ? QVariant(it->min)
                                  : QVariant(it->max);
            return true;
        };
    }

    // Reads or writes a property for the script. An object hides a band of the same name. Writes
    // go to the working copy of the page and last for the following rows until they are changed
    // again. Unknown names return false.
    bool property(const QString& objectName, const QString& prop, QVariant& value, bool write)
    {
        const QString p = prop.toUpper();
        if (ReportObject* o = objects.value(objectName.toUpper())) {
            if (p == u"TEXT" || p == u"MEMO.TEXT" || p == u"MEMO" || p == u"EXPRESSION") {
                if (write)
                    o->text = valueText(value);
                else
                    value = o->text;
            } else if (p == u"VISIBLE") {
                if (write)
                    o->visible = valueBool(value);
                else
                    value = o->visible;
            } else if (p == u"COLOR" || p == u"FILL.BACKCOLOR") {
                if (write)
                    o->fill = parseColor(valueText(value));
                else
                    value = colorText(o->fill);
            } else if (p == u"FONT.COLOR") {
                if (write)
                    o->font.color = parseColor(valueText(value), Qt::black);
                else
                    value = colorText(o->font.color);
            } else if (p == u"FONT.SIZE") {
                if (write)
                    o->font.pointSize = valueNumber(value);
                else
                    value = o->font.pointSize;
            } else if (p == u"FONT.NAME") {
                if (write)
                    o->font.family = valueText(value);
                else
                    value = o->font.family;
            } else if (p == u"FRAME.TYP") {
                if (write)
                    o->frame.sides = int(valueNumber(value));
                else
                    value = qint64(o->frame.sides);
            } else if (p == u"DATAFIELD") {
                if (write)
                    o->dataField = valueText(value);
                else
                    value = o->dataField;
            } else if (p == u"LEFT" || p == u"TOP" || p == u"WIDTH" || p == u"HEIGHT") {
                QRectF& r = o->rect;
                // Scripts give positions and sizes in pixels, the template stores millimetres.
                // Despite its name, `px` already holds millimetres.
                const double px = valueNumber(value) * mmPerPixel;
                if (write) {
                    // moveLeft and moveTop keep the size, while setWidth and setHeight keep the
                    // left and top edges, so the four properties do not disturb each other.
                    if (p == u"LEFT")
                        r.moveLeft(px);
                    else if (p == u"TOP")
                        r.moveTop(px);
                    else if (p == u"WIDTH")
                        r.setWidth(px);
                    else
                        r.setHeight(px);
                } else {
                    const double mm = p == u"LEFT"    ? r.left()
                                      : p == u"TOP"   ? r.top()
                                      : p == u"WIDTH" ? r.width()
                                                      : r.height();
                    value = mm / mmPerPixel;
                }
            } else {
                return false;
            }
            return true;
        }
        if (ReportBand* b = bands.value(objectName.toUpper())) {
            if (p == u"VISIBLE") {
                if (write)
                    b->visible = valueBool(value);
                else
                    value = b->visible;
            } else if (p == u"HEIGHT") {
                // Pixels again on the script side. The new height counts for the page break test
                // of the same printing if it is set in the band's own event.
                if (write)
                    b->heightMm = valueNumber(value) * mmPerPixel;
                else
                    value = b->heightMm / mmPerPixel;
            } else if (p == u"STARTNEWPAGE") {
                if (write)
                    b->startNewPage = valueBool(value);
                else
                    value = b->startNewPage;
            } else {
                return false;
            }
            return true;
        }
        return false;
    }

    // ---- preparation of the template ------------------------------------------------------------------

    NodePtr parse(const QString& expression, const QString& owner)
    {
        // Trees are cached by the text of the expression. This saves parsing for every row, and it
        // also keeps the node addresses constant, which the totals in `aggregates` need.
        auto it = parsed.constFind(expression);
        if (it != parsed.constEnd())
            return *it;
        NodePtr node;
        QString message;
        if (!parseExpression(expression, node, message)) {
            fail(QStringLiteral("Ошибка в выражении «%1» объекта %2: %3").arg(expression, owner, message));
            return nullptr;
        }
        parsed.insert(expression, node);
        return node;
    }

    // Links the bands of a page by their vertical order in the design: headers wait for the next
    // data band below them, footers attach to a data band above them. Bands of other kinds are
    // left for runPage() and the page functions.
    bool buildBlocks(ReportPage& pg)
    {
        blockStore.clear();
        topBlocks.clear();
        ownerDataBand.clear();
        QList<ReportBand*> sorted;
        for (ReportBand& b : pg.bands)
            sorted.append(&b);
        // The stable sort keeps bands with the same top in the order of the template.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const ReportBand* a, const ReportBand* b) { return a->topMm < b->topMm; });
        ReportBand* pendingHeader = nullptr;
        QList<ReportBand*> pendingGroups;
        QList<Block*> recent;  // data blocks in design order
        for (ReportBand* b : sorted) {
            switch (b->kind) {
                case BandKind::Header:
                    // Of two headers above the same data band, the lower one is kept.
                    pendingHeader = b;
                    break;
                case BandKind::GroupHeader:
                    pendingGroups.append(b);
                    break;
                case BandKind::MasterData:
                case BandKind::DetailData:
                case BandKind::SubdetailData: {
                    blockStore.push_back({});
                    Block* blk = &blockStore.back();
                    blk->band = b;
                    blk->header = pendingHeader;
                    blk->groupHeaders = pendingGroups;
                    // One empty slot for each group header keeps both lists the same length, so an
                    // index means the same group in both.
                    for (int i = 0; i < pendingGroups.size(); ++i)
                        blk->groupFooters.append(nullptr);
                    pendingHeader = nullptr;
                    pendingGroups.clear();
                    Block* parent = nullptr;
                    // Takes the nearest block above with a lower level. A subdetail band directly
                    // below a master band therefore belongs to the master, and a detail band with
                    // no master above it becomes a top block.
                    for (qsizetype i = recent.size() - 1; i >= 0; --i)
                        if (dataLevel(recent[i]->band->kind) < dataLevel(b->kind)) {
                            parent = recent[i];
                            break;
                        }
                    if (parent && b->kind != BandKind::MasterData)
                        parent->details.append(blk);
                    else
                        topBlocks.append(blk);
                    recent.append(blk);
                    // Remembers which data band feeds totals that do not name one themselves.
                    ownerDataBand.insert(b, b->name);
                    if (blk->header)
                        ownerDataBand.insert(blk->header, b->name);
                    for (ReportBand* g : blk->groupHeaders)
                        ownerDataBand.insert(g, b->name);
                    break;
                }
                case BandKind::GroupFooter:
                    // Fills the innermost free slot first. With group headers A and B, the first
                    // footer below the data closes B and the second closes A. When the nearest
                    // block has no free slot, the search goes on to the blocks above.
                    for (qsizetype i = recent.size() - 1; i >= 0; --i) {
                        Block* blk = recent[i];
                        qsizetype slot = -1;
                        for (qsizetype k = blk->groupFooters.size() - 1; k >= 0; --k)
                            if (!blk->groupFooters[k]) {
                                slot = k;
                                break;
                            }
                        if (slot >= 0) {
                            blk->groupFooters[slot] = b;
                            ownerDataBand.insert(b, blk->band->name);
                            break;
                        }
                    }
                    break;
                case BandKind::Footer:
                    // The last data band without a footer gets it. With a master and a detail
                    // band, the first footer belongs to the detail and the next one to the master.
                    for (qsizetype i = recent.size() - 1; i >= 0; --i)
                        if (!recent[i]->footer) {
                            recent[i]->footer = b;
                            ownerDataBand.insert(b, recent[i]->band->name);
                            break;
                        }
                    break;
                default:
                    break;
            }
        }
        return true;
    }

    // Registers names and sets up the totals before anything prints. It must run after
    // buildBlocks(), because the default data band of a total comes from the links made there.
    bool scanExpressions(ReportPage& pg)
    {
        // Stands in for bands that belong to no data block, such as the report summary.
        const QString firstMaster = topBlocks.isEmpty() ? QString() : topBlocks.first()->band->name;
        for (ReportBand& b : pg.bands) {
            bands.insert(b.name.toUpper(), &b);
            for (ReportObject& o : b.objects) {
                if (!o.name.isEmpty())
                    objects.insert(o.name.toUpper(), &o);
                QStringList exprs;
                if (o.kind == ObjectKind::Memo && o.allowExpressions) {
                    const QStringList parts = splitMemoText(o.text);
                    // splitMemoText() returns literals at even and expressions at odd places.
                    for (int i = 1; i < parts.size(); i += 2)
                        exprs << parts[i];
                }
                if (!o.highlight.condition.isEmpty())
                    exprs << o.highlight.condition;
                for (const QString& e : exprs) {
                    NodePtr n = parse(e, o.name);
                    if (!n)
                        return false;
                    QList<const Node*> calls;
                    collectCalls(*n, calls);
                    for (const Node* c : calls) {
                        Aggregate a;
                        a.function = c->name.toUpper();
                        const bool count = a.function == u"COUNT";
                        if (!count && c->children.empty())
                            return fail(QStringLiteral("%1 без выражения в объекте %2").arg(c->name, o.name));
                        a.expression = count ? nullptr : c->children[0].get();
                        // COUNT takes the band as its first argument, the others as their second
                        // one behind the expression. An argument that is not a plain name is no
                        // band, and the band's own data band is used.
                        const qsizetype bandArg = count ? 0 : 1;
                        if (qsizetype(c->children.size()) > bandArg && c->children[bandArg]->kind == Node::Ref)
                            a.dataBand = c->children[bandArg]->name.toUpper();
                        else
                            a.dataBand = ownerDataBand.value(&b, firstMaster).toUpper();
                        a.ownerBand = b.name.toUpper();
                        aggregates.insert(c, a);
                    }
                }
            }
        }
        // Filters and group conditions are parsed now, so a syntax error ends the run before the
        // first page is started.
        for (const ReportBand& b : pg.bands)
            if (!b.filter.isEmpty() && !parse(b.filter, b.name))
                return false;
            else if (!b.condition.isEmpty() && !parse(b.condition, b.name))
                return false;
        return true;
    }

    // The owner's name is used for the error message alone.
    bool eval(const QString& expression, const QString& owner, QVariant& value)
    {
        NodePtr n = parse(expression, owner);
        if (!n)
            return false;
        if (!ev.evaluate(*n, value))
            return fail(QStringLiteral("Ошибка в выражении «%1» объекта %2: %3").arg(expression, owner, ev.error()));
        return true;
    }

    bool runEvent(const QString& procedure, const QString& sender)
    {
        // No procedure means nothing to do and counts as success, while a name missing from the
        // script stops the report. The procedure gets the name of the object or band as its
        // argument.
        if (procedure.isEmpty())
            return true;
        if (!ev.hasRoutine(procedure))
            return fail(QStringLiteral("В сценарии нет процедуры %1").arg(procedure));
        if (!ev.runRoutine(procedure, {sender}))
            return fail(QStringLiteral("Ошибка в процедуре %1: %2").arg(procedure, ev.error()));
        return true;
    }

    // ---- pages ----------------------------------------------------------------------------------------

    ReportBand* pageBand(BandKind kind) const
    {
        // The first band of the kind is used. `page` must be set.
        for (ReportBand& b : page->bands)
            if (b.kind == kind)
                return &b;
        return nullptr;
    }

    // Lowest place the body may reach. With paper of 297 mm, a bottom margin of 10 and a footer of
    // 15, this is 272. A hidden footer leaves its space to the body.
    double bodyBottom() const
    {
        const ReportBand* footer = pageBand(BandKind::PageFooter);
        return page->paperMm.height() - page->bottomMm - (footer && footer->visible ? footer->heightMm : 0);
    }

    // Offset from the left margin. Listed positions take precedence, then the column width, then
    // equal shares: 190 mm of printable width in two columns puts column 1 at 95.
    double columnX() const
    {
        if (page->columns <= 1)
            return 0;
        if (pageColumn < page->columnPositionsMm.size())
            return page->columnPositionsMm[pageColumn];
        const double w = page->columnWidthMm > 0 ? page->columnWidthMm : page->printableMm().width() / page->columns;
        return pageColumn * w;
    }

    // Adds a page and prints what stands at its top. The page number runs on through all template
    // pages and copies, so "first page" means the first one of the whole report.
    bool startPage()
    {
        PreparedPage p;
        p.paperMm = page->paperMm;
        p.landscape = page->landscape;
        out->pages.append(p);
        ++pageNo;
        y = columnTop = page->topMm;
        pageColumn = 0;
        labelColumn = 0;
        labelRowHeight = 0;
        // The headers must go on this page even if they do not fit; a break from here would start
        // yet another page.
        inPageBreak = true;
        if (ReportBand* h = pageBand(BandKind::PageHeader))
            if (pageNo > 1 || h->printOnFirstPage)
                if (!printBand(*h))
                    return false;
        if (ReportBand* h = pageBand(BandKind::ColumnHeader))
            if (!printBand(*h))
                return false;
        // Set after the page and column headers, so that a later column on the page begins below
        // them.
        columnTop = y;
        if (pageNo > 1 || reprint.isEmpty())
            for (ReportBand* b : QList<ReportBand*>(reprint))
                if (!printBand(*b))
                    return false;
        inPageBreak = false;
        return true;
    }

    // `last` means the last page made from the current template page, not the last one of the
    // report.
    bool endPage(bool last)
    {
        closeLabelRow();
        if (ReportBand* f = pageBand(BandKind::PageFooter)) {
            if (!f->visible || (last && !f->printOnLastPage) || (pageNo == 1 && !f->printOnFirstPage))
                return true;
            inPageBreak = true;
            // The footer has a fixed place: its top is exactly the limit that bodyBottom() gives
            // to the body.
            y = page->paperMm.height() - page->bottomMm - f->heightMm;
            const bool ok = printBand(*f);
            inPageBreak = false;
            return ok;
        }
        return true;
    }

    // Moves to the next column while there is one and otherwise to a new page. In both cases an
    // open row of labels is closed first, so that no label position is carried over.
    bool breakPage()
    {
        closeLabelRow();
        if (page->columns > 1 && pageColumn + 1 < page->columns) {
            ++pageColumn;
            y = columnTop;
            return true;
        }
        return endPage(false) && startPage();
    }

    void closeLabelRow()
    {
        // Labels leave `y` alone while their row is open. The height of the tallest one is added
        // here, and a second call does nothing.
        if (labelColumn > 0) {
            y += labelRowHeight;
            labelColumn = 0;
            labelRowHeight = 0;
        }
    }

    // ---- bands ----------------------------------------------------------------------------------------

    bool prepareObject(ReportObject& o, PreparedItem& item)
    {
        // The item gets its own copy. Text and highlighting are changed in `w`, so the object
        // itself still holds its expressions for the next row.
        item.object = o;
        ReportObject& w = item.object;
        if (o.kind == ObjectKind::Memo) {
            QString text;
            // A bound field takes precedence over the memo's own text.
            if (!o.dataField.isEmpty() && !o.dataSet.isEmpty()) {
                QVariant v;
                ReportDataSet* set = dataSet(o.dataSet);
                if (!set || !set->value(rows.value(o.dataSet.toUpper(), 0), o.dataField, v))
                    return fail(QStringLiteral("Объект %1: нет поля %2.\"%3\"").arg(o.name, o.dataSet, o.dataField));
                text = formatValue(o, v);
            } else if (o.allowExpressions) {
                const QStringList parts = splitMemoText(o.text);
                for (int i = 0; i < parts.size(); ++i) {
                    if (i % 2 == 0) {
                        text += parts[i];
                        continue;
                    }
                    QVariant v;
                    if (!eval(parts[i], o.name, v))
                        return false;
                    // The display format applies to each expression on its own; the literal text
                    // between them is left alone.
                    text += formatValue(o, v);
                }
            } else {
                text = o.text;
            }
            w.text = text;
            if (!o.highlight.condition.isEmpty()) {
                QVariant c;
                if (!eval(o.highlight.condition, o.name, c))
                    return false;
                if (valueBool(c)) {
                    if (o.highlight.hasFont)
                        w.font = o.highlight.font;
                    // Comes after the font, whose own colour would otherwise replace the highlight
                    // colour.
                    w.font.color = o.highlight.fontColor;
                    if (o.highlight.fill.isValid())
                        w.fill = o.highlight.fill;
                }
            }
        } else if (o.kind == ObjectKind::Barcode || o.kind == ObjectKind::Barcode2D) {
            QString data;
            const QStringList parts = splitMemoText(o.text);
            for (int i = 0; i < parts.size(); ++i) {
                if (i % 2 == 0) {
                    data += parts[i];
                    continue;
                }
                QVariant v;
                if (!eval(parts[i], o.name, v))
                    return false;
                // The display format is not used for barcodes, since separators or digit groups
                // from it would become part of the code.
                data += valueText(v);
            }
            w.text = data;
            auto shapes = std::make_shared<BarcodeShapes>();
            QString message;
            if (encodeBarcode(o, data, *shapes, message)) {
                item.barcode = shapes;
            } else {
                // Data that cannot be encoded does not stop the report. The item carries the
                // message and the page goes on, with a warning that names page and object.
                item.barcodeError = message;
                out->warnings.append(QStringLiteral("Страница %1, %2: %3").arg(pageNo).arg(o.name, message));
            }
        }
        return true;
    }

    QString formatValue(const ReportObject& o, const QVariant& v) const
    {
        // Tests the value before rounding: 0 vanishes, but 0.001 with two decimals still shows as
        // "0,00". Texts are not affected.
        if (o.hideZeros && isNumberValue(v) && v.toDouble() == 0)
            return {};
        return applyDisplayFormat(o.format, v);
    }

    // Makes the band's items at the top of the given place; returns its height through `height`.
    bool layoutBand(ReportBand& b, QList<PreparedItem>& items, double& height)
    {
        // Positions stay relative to the band; printBand() moves them to the page. The function
        // can run twice for the same printing when a break comes in between, and the objects'
        // events then run twice as well.
        items.clear();
        height = b.heightMm;
        for (ReportObject& o : b.objects) {
            // Runs before the test for visibility, so that the event can show or hide its own
            // object.
            if (!runEvent(o.onBeforePrint, o.name))
                return false;
            if (!o.visible)
                continue;
            PreparedItem item;
            if (!prepareObject(o, item))
                return false;
            item.band = b.name;
            item.rect = o.rect;
            // Stretching makes a memo taller but never shorter. A memo at 2 mm with a height of 6
            // that needs 15 ends at 17, and a band of 10 grows to 17.
            if (b.stretched && o.stretch && o.kind == ObjectKind::Memo) {
                const double need = measureTextHeight(item.object, item.object.text);
                if (need > item.rect.height())
                    item.rect.setHeight(need);
                height = std::max(height, item.rect.bottom());
            }
            items.append(item);
        }
        return true;
    }

    // Prints a band at the cursor: event, page break, layout, placing, then the reset of its
    // totals and the child band. A hidden band leaves after its event, so its totals run on and
    // its child is not printed.
    bool printBand(ReportBand& b)
    {
        if (!runEvent(b.onBeforePrint, b.name))
            return false;
        if (!b.visible)
            return true;
        const bool pageLevel =
            b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter || b.kind == BandKind::Overlay;
        const bool label = isDataBand(b.kind) && b.columns > 1;
        // Any other band ends an open row of labels and thus starts below it.
        if (!label)
            closeLabelRow();
        if (!pageLevel && !inPageBreak) {
            // A band at the very top of the body does not break again, which avoids empty pages.
            // The 0.001 mm absorbs rounding errors in the sums. Labels in an open row stay beside
            // their neighbours.
            if (b.startNewPage && y > columnTop + 0.001 && !(label && labelColumn > 0))
                if (!breakPage())
                    return false;
            // First test, with the height from the design, so that most layouts are made just once
            // and on the right page.
            if (!(label && labelColumn > 0) && y + b.heightMm > bodyBottom() + 0.001 && y > columnTop + 0.001)
                if (!breakPage())
                    return false;
        }
        QList<PreparedItem> items;
        double height = 0;
        if (!layoutBand(b, items, height))
            return false;
        // Second test, now with the stretched height. After the break the band is laid out again,
        // because expressions such as the page number may give another result there.
        if (!pageLevel && !inPageBreak && !(label && labelColumn > 0) && y + height > bodyBottom() + 0.001 &&
            y > columnTop + 0.001) {
            if (!breakPage() || !layoutBand(b, items, height))
                return false;
        }
        double x = page->leftMm + (pageLevel ? 0 : columnX());
        if (label)
            x += labelColumn * (b.columnWidthMm + b.columnGapMm);
        for (PreparedItem& item : items) {
            item.rect.translate(x, y);
            out->pages.last().items.append(item);
        }
        if (label) {
            labelRowHeight = std::max(labelRowHeight, height);
            // A full row moves `y` down; until then the labels share the same top.
            if (++labelColumn >= b.columns)
                closeLabelRow();
        } else {
            y += height;
        }
        // Aggregates shown in this band start again.
        for (Aggregate& a : aggregates)
            if (a.ownerBand == b.name.toUpper())
                a.reset();
        if (!b.childName.isEmpty()) {
            ReportBand* child = bands.value(b.childName.toUpper());
            // A band that names itself as its child is skipped, as it would call itself without
            // end.
            if (child && child != &b && !printBand(*child))
                return false;
        }
        return true;
    }

    // Adds the current row to the totals fed by this band. runBlock() calls it before printing the
    // row, so a total read during that printing already includes it. The caller must have set the
    // row.
    bool accumulate(const ReportBand& b)
    {
        const QString name = b.name.toUpper();
        for (Aggregate& a : aggregates) {
            if (a.dataBand != name)
                continue;
            // COUNT has no expression to evaluate; its pointer is null.
            if (a.function == u"COUNT") {
                ++a.count;
                continue;
            }
            QVariant v;
            if (!ev.evaluate(*a.expression, v))
                return fail(QStringLiteral("Ошибка в итоге по %1: %2").arg(b.name, ev.error()));
            const double d = valueNumber(v);
            // The first value sets both limits. With 4 and then 2, min goes from 4 to 2, max stays
            // 4, the sum is 6 and the average 3.
            if (a.count == 0)
                a.min = a.max = d;
            a.min = std::min(a.min, d);
            a.max = std::max(a.max, d);
            a.sum += d;
            ++a.count;
        }
        return true;
    }

    // ---- data -----------------------------------------------------------------------------------------

    // Rows of a data band that pass its filter.
    bool selectRows(Block& blk, QList<int>& selected)
    {
        // Without a data set the band repeats `rowCount` times. The current row of the data set is
        // moved while filtering and stays on the last row tested, so callers have to set it again.
        ReportBand& b = *blk.band;
        int count = b.rowCount;
        ReportDataSet* set = nullptr;
        if (!b.dataSet.isEmpty()) {
            set = dataSet(b.dataSet);
            if (!set)
                return fail(QStringLiteral("Полоса %1: нет набора данных %2").arg(b.name, b.dataSet));
            count = set->rowCount();
        }
        const QString key = b.dataSet.toUpper();
        for (int r = 0; r < count; ++r) {
            if (set)
                rows.insert(key, r);
            if (!b.filter.isEmpty()) {
                QVariant keep;
                if (!eval(b.filter, b.name, keep))
                    return false;
                if (!valueBool(keep))
                    continue;
            }
            // Copies of labels lie side by side: rows 0 and 1 with three copies give 0, 0, 0, 1,
            // 1, 1. run() does not repeat the pages in that case.
            const int copies = b.columns > 1 ? std::max(1, options.copies) : 1;
            for (int c = 0; c < copies; ++c)
                selected.append(r);
        }
        return true;
    }

    // Works with design heights and counts all rows of the direct details, whether a filter drops
    // them or not. A master of 8 mm with ten details of 5, a header of 6 and a footer of 6 gives
    // 70.
    double estimateHeight(Block& blk)
    {
        double h = blk.band->heightMm;
        for (Block* d : blk.details) {
            ReportDataSet* set = d->band->dataSet.isEmpty() ? nullptr : dataSet(d->band->dataSet);
            const int n = set ? set->rowCount() : d->band->rowCount;
            h += n * d->band->heightMm + (d->header ? d->header->heightMm : 0) + (d->footer ? d->footer->heightMm : 0);
        }
        return h;
    }

    // Prints a data band with its header, groups, details and footer, and calls itself for the
    // details. The current row is set again before each step that evaluates something, because
    // nested blocks and group footers move it.
    bool runBlock(Block& blk)
    {
        ReportBand& b = *blk.band;
        QList<int> selected;
        if (!selectRows(blk, selected))
            return false;
        // With no rows left, the header and footer are not printed either.
        if (selected.isEmpty())
            return true;
        const QString key = b.dataSet.toUpper();
        auto setRow = [&](int r) {
            if (!key.isEmpty())
                rows.insert(key, r);
        };
        const int groupCount = int(blk.groupHeaders.size());
        QVariantList previous;
        int previousRow = -1;
        // Headers added to `reprint` from here on belong to this block and are removed again at
        // this size.
        const qsizetype reprintMark = reprint.size();
        if (blk.header) {
            // The header is printed with the first row as the current one, so fields in it have a
            // value.
            setRow(selected.first());
            if (!printBand(*blk.header))
                return false;
            // Added after printing. If the header itself caused a break, it would otherwise appear
            // twice on the new page.
            if (blk.header->reprintOnNewPage)
                reprint.append(blk.header);
        }
        if (b.columns > 1 && firstLabelBand) {
            firstLabelBand = false;
            // Leaves out the labels already used on a sheet. Starting at item 6 with four columns
            // skips 5: one full row down, then column 1 of the next row. This is done once for
            // each run of a template page.
            const int skip = std::max(0, options.startItem - 1);
            y += (skip / b.columns) * b.heightMm;
            labelColumn = skip % b.columns;
            // The part-used row needs a height, even if no label in it is taller.
            labelRowHeight = labelColumn > 0 ? b.heightMm : 0;
        }
        int lineNo = 0;
        for (int r : selected) {
            setRow(r);
            QVariantList values;
            for (ReportBand* g : blk.groupHeaders) {
                QVariant v;
                // A group without a condition yields the same empty value for each row and so
                // opens just once.
                if (!g->condition.isEmpty() && !eval(g->condition, g->name, v))
                    return false;
                values.append(v);
            }
            // Index of the outermost group that changed, or -1 for none. The first row gives 0 and
            // opens all groups.
            int changed = previousRow < 0 ? 0 : -1;
            for (int i = 0; previousRow >= 0 && i < groupCount; ++i)
                if (values[i] != previous[i]) {
                    changed = i;
                    break;
                }
            if (changed >= 0) {
                if (previousRow >= 0) {
                    // The footers must show the group that ended, so its last row becomes current
                    // for them and the new row is put back afterwards.
                    setRow(previousRow);
                    if (!closeGroups(blk, changed))
                        return false;
                    setRow(r);
                    lineNo = 0;
                }
                // A change in an outer group also opens the inner ones again: with groups A and B,
                // a change in A prints both headers, a change in B only its own.
                for (int i = changed; i < groupCount; ++i) {
                    if (!printBand(*blk.groupHeaders[i]))
                        return false;
                    if (blk.groupHeaders[i]->reprintOnNewPage)
                        reprint.append(blk.groupHeaders[i]);
                }
            }
            // The line number starts at 1 and begins again whenever a group changes.
            line = ++lineNo;
            if (b.keepTogether && !blk.details.isEmpty()) {
                const double need = estimateHeight(blk);
                // Moves the row to a new page with its details when they do not fit here, but only
                // if a whole body could hold them; otherwise the break would gain nothing.
                if (y + need > bodyBottom() + 0.001 && y > columnTop + 0.001 && need <= bodyBottom() - columnTop)
                    if (!breakPage())
                        return false;
            }
            if (!accumulate(b) || !printBand(b))
                return false;
            for (Block* d : blk.details) {
                // The nested block counts its own lines and may move the row of the same data set,
                // so both are put back.
                const int savedLine = line;
                if (!runBlock(*d))
                    return false;
                line = savedLine;
                setRow(r);
            }
            previous = values;
            previousRow = r;
        }
        // Closing footers and the block's footer see the last printed row. `selected` is not empty
        // here, so there is one.
        setRow(previousRow);
        if (!closeGroups(blk, 0))
            return false;
        // Done before the footer prints: if the footer moves to a new page, the header is not
        // repeated above it.
        reprint.resize(reprintMark);
        if (blk.footer && !printBand(*blk.footer))
            return false;
        return true;
    }

    // Prints the footers of the groups from the innermost down to `level`.
    bool closeGroups(Block& blk, int level)
    {
        // Inner groups close first. A header leaves `reprint` before its footer prints, so a
        // footer that moves to a new page does not bring its own header along, while outer headers
        // still appear. Groups without a footer have a null entry.
        for (qsizetype i = blk.groupHeaders.size() - 1; i >= level; --i) {
            reprint.removeAll(blk.groupHeaders[i]);
            if (ReportBand* f = blk.groupFooters.value(i))
                if (!printBand(*f))
                    return false;
        }
        return true;
    }

    // Lays out one template page, which may fill several pages of the report. The maps are filled
    // anew because they point to the bands and objects of this page.
    bool runPage(ReportPage& pg)
    {
        page = &pg;
        objects.clear();
        bands.clear();
        aggregates.clear();
        if (!buildBlocks(pg) || !scanExpressions(pg))
            return false;
        firstLabelBand = true;
        reprint.clear();
        if (!startPage())
            return false;
        // Printed after the header but placed at the top margin; the header is then moved down.
        // With a margin of 10, a header of 15 and a title of 20, the header moves from 10 to 30
        // and the body starts at 45.
        if (ReportBand* t = pageBand(BandKind::ReportTitle)) {
            // The title stands above the page header on the first page.
            const double headerEnd = y;
            QList<PreparedItem> headerItems = out->pages.last().items;
            out->pages.last().items.clear();
            // This puts `y` at or above `columnTop`, so the title band itself does not trigger a
            // page break.
            y = page->topMm;
            if (!printBand(*t))
                return false;
            const double shift = y - page->topMm;
            for (PreparedItem& item : headerItems) {
                item.rect.translate(0, shift);
                out->pages.last().items.append(item);
            }
            y = headerEnd + shift;
            columnTop = y;
        }
        for (Block* blk : topBlocks)
            if (!runBlock(*blk))
                return false;
        // Printed like an ordinary band behind the last block, so it may move to a new page.
        if (ReportBand* s = pageBand(BandKind::ReportSummary))
            if (!printBand(*s))
                return false;
        return endPage(true);
    }

    bool run(PreparedReport& result)
    {
        // Pages are collected here and handed over at the end, so a failed run leaves `result` as
        // it was.
        PreparedReport attempt;
        out = &attempt;
        // A fresh copy drops what the script changed in an earlier run, so that both passes start
        // from the same template.
        pages = source.pages;
        rows.clear();
        pageNo = 0;
        line = 0;
        if (!ev.runMain())
            return fail(QStringLiteral("Ошибка в сценарии отчета: %1").arg(ev.error()));
        // Label reports repeat each row in selectRows() instead; doing both would multiply the
        // copies.
        const int copies = hasLabelBand() ? 1 : std::max(1, options.copies);
        for (int c = 0; c < copies; ++c)  // every copy starts on its own page
            for (ReportPage& pg : pages)
                if (!runPage(pg))
                    return false;
        result = std::move(attempt);
        out = nullptr;
        return true;
    }

    bool hasLabelBand() const
    {
        // One label band anywhere in the template decides for the whole report.
        for (const ReportPage& pg : source.pages)
            for (const ReportBand& b : pg.bands)
                if (isDataBand(b.kind) && b.columns > 1)
                    return true;
        return false;
    }

    // Searches the texts of objects, without case. A match in plain text does no harm beyond the
    // time for a second pass.
    bool usesTotalPages() const
    {
        for (const ReportPage& pg : source.pages)
            for (const ReportBand& b : pg.bands)
                for (const ReportObject& o : b.objects)
                    if (o.text.contains(u"TotalPages", Qt::CaseInsensitive))
                        return true;
        return false;
    }
};

ReportLayout::ReportLayout(const ReportTemplate& report, Evaluator& evaluator)
    : d(std::make_unique<Impl>(report, evaluator))
{}

// Defined here, where Impl is complete; std::unique_ptr needs that to delete it.
ReportLayout::~ReportLayout() = default;

// Stores the pointer without taking ownership. The data set must not be null and has to live until
// prepare() is done.
void ReportLayout::addDataSet(ReportDataSet* dataSet)
{
    d->dataSets.append(dataSet);
}

bool ReportLayout::prepare(PreparedReport& out, QString& error)
{
    d->options = m_options;
    d->error.clear();
    // Parsed before the evaluator is touched, so this early return has nothing to restore.
    if (!parseScript(d->source.scriptText, d->script, error)) {
        error = QStringLiteral("Ошибка в сценарии отчета: %1").arg(error);
        return false;
    }
    d->ev.setScript(&d->script);
    for (const ReportVariable& v : d->source.variables)
        if (!v.name.trimmed().isEmpty() && !v.name.startsWith(u' '))
            d->ev.setTemplateVariable(v.name, v.expression);
    // Keep the host's variables: the layout adds its own in front of them.
    auto hostVariables = d->ev.variableValue;
    d->connectEvaluator();
    // A count left from an earlier call must not show up in the first pass.
    d->totalPages = 0;
    bool ok = d->run(out);
    // The number of pages is known only after a full run, so reports that show it are laid out a
    // second time with the count from the first.
    if (ok && d->usesTotalPages()) {
        d->totalPages = int(out.pages.size());
        // The host's handler goes back first; otherwise the second connection would be stacked on
        // the first.
        d->ev.variableValue = hostVariables;
        d->connectEvaluator();
        ok = d->run(out);
    }
    // Reached after success and failure alike: the host gets its variables back and the evaluator
    // lets go of the script, which belongs to this object.
    d->ev.variableValue = hostVariables;
    d->ev.setScript(nullptr);
    // The general message covers a run that failed without recording a reason.
    if (!ok)
        error = d->error.isEmpty() ? QStringLiteral("Не удалось построить отчет") : d->error;
    return ok;
}

}  // namespace reports

/*
 * Turns barcode data into plain shapes with zint and paints those shapes into a rectangle.
 * encodeBarcode() maps the type name to a symbology, prepares the text and input mode, encodes,
 * and copies zint's vector output into BarcodeShapes, so nothing of zint is needed afterwards.
 * paintBarcode() then only scales, centres and draws, and can be repeated at different sizes from
 * one encoding. When encoding returns false, its error text is what paintBarcodeError() is meant
 * to show in the code's place.
 */
#include "reports/engine/reportbarcode.h"

#include <QHash>

#include <zint.h>

#include <memory>

namespace reports {

namespace {

// A zint symbol must be released by zint's own function; as the unique_ptr deleter this runs on
// every return path of encodeBarcode().
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Gives 0 for an unknown name. Several names share one symbology: the A, B and C variants of Code
// 128 all become BARCODE_CODE128, so the variant asked for does not reach zint.
int symbology(const QString& barType, bool& twoD)
{
    static const QHash<QString, int> types = {
        {QStringLiteral("bcCodeEAN13"), BARCODE_EANX},
        {QStringLiteral("bcCodeEAN8"), BARCODE_EANX},
        {QStringLiteral("bcCodeUPC_A"), BARCODE_UPCA},
        {QStringLiteral("bcCodeUPC_E0"), BARCODE_UPCE},
        {QStringLiteral("bcCodeUPC_E1"), BARCODE_UPCE},
        {QStringLiteral("bcCode128"), BARCODE_CODE128},
        {QStringLiteral("bcCode128A"), BARCODE_CODE128},
        {QStringLiteral("bcCode128B"), BARCODE_CODE128},
        {QStringLiteral("bcCode128C"), BARCODE_CODE128},
        {QStringLiteral("bcCodeEAN128"), BARCODE_GS1_128},
        {QStringLiteral("bcCodeEAN128A"), BARCODE_GS1_128},
        {QStringLiteral("bcCodeEAN128B"), BARCODE_GS1_128},
        {QStringLiteral("bcCodeEAN128C"), BARCODE_GS1_128},
        {QStringLiteral("bcCodeUCC128"), BARCODE_GS1_128},
        {QStringLiteral("bcCode39"), BARCODE_CODE39},
        {QStringLiteral("bcCode39Extended"), BARCODE_EXCODE39},
        {QStringLiteral("bcCode2_5_interleaved"), BARCODE_C25INTER},
        {QStringLiteral("bcCode2_5_industrial"), BARCODE_C25IND},
        {QStringLiteral("bcCode2_5_matrix"), BARCODE_C25STANDARD},
        {QStringLiteral("bcCodeITF14"), BARCODE_ITF14},
        {QStringLiteral("bcCodeQR"), BARCODE_QRCODE},
        {QStringLiteral("bcCodeDataMatrix"), BARCODE_DATAMATRIX},
        {QStringLiteral("bcCodePDF417"), BARCODE_PDF417},
        {QStringLiteral("bcCodeAztec"), BARCODE_AZTEC},
    };
    const int t = types.value(barType, 0);
    twoD = t == BARCODE_QRCODE || t == BARCODE_DATAMATRIX || t == BARCODE_PDF417 || t == BARCODE_AZTEC;
    return t;
}

}  // namespace

bool encodeBarcode(const ReportObject& object, const QString& data, BarcodeShapes& out, QString& error)
{
    // Cleared first, so a failed call leaves an empty size, and paintBarcode() draws nothing for
    // such shapes.
    out = {};
    bool twoD = false;
    const int type = symbology(object.barType, twoD);
    if (type == 0) {
        error = QStringLiteral("Неизвестный тип штрихкода %1").arg(object.barType);
        return false;
    }
    if (data.isEmpty()) {
        error = QStringLiteral("Нет данных для штрихкода");
        return false;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> sym(ZBarcode_Create());
    sym->symbology = type;
    // The readable line under the bars is asked for with linear codes only; 2-D codes ignore
    // showText.
    sym->show_hrt = object.showText && !twoD ? 1 : 0;
    sym->input_mode = UNICODE_MODE;
    QString text = data;
    // Spaces around the digits are dropped for the EAN and UPC types only; in the other types they
    // are part of the data.
    const QString ean = data.trimmed();
    if (type == BARCODE_EANX || type == BARCODE_UPCA || type == BARCODE_UPCE) {
        text = ean;
        // Without "calculate", the last digit given is the check digit and is verified.
        if (object.calcCheckSum) {
            // A number of full length already ends in a check digit, which is cut so that zint
            // works it out anew. For EAN-13, 13 digits become 12, while 12 digits are left as they
            // are.
            const int full = object.barType == u"bcCodeEAN8" ? 8
                             : type == BARCODE_UPCA          ? 12
                             : type == BARCODE_UPCE          ? 8
                                                             : 13;
            if (text.size() == full)
                text.chop(1);
        }
    }
    if (type == BARCODE_GS1_128 ||
        ((type == BARCODE_DATAMATRIX || type == BARCODE_QRCODE) && (data.startsWith(u'(') || data.startsWith(u'[')))) {
        // GS1-128 is GS1 data in any case, the two 2-D types only when the text opens with a
        // bracket. zint expects application identifiers in square brackets, so round ones need the
        // extra flag.
        sym->input_mode = GS1_MODE | (data.startsWith(u'(') ? GS1PARENS_MODE : 0);
    } else if (type == BARCODE_DATAMATRIX || type == BARCODE_QRCODE) {
        sym->input_mode = DATA_MODE;  // marking codes carry group separators
    }
    const QByteArray bytes = text.toUtf8();
    // The byte count is passed explicitly because the length in UTF-8 differs from the count of
    // characters once the text leaves ASCII. The last argument is the rotation, here none.
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), 0);
    // zint's codes below ZINT_ERROR are warnings: the symbol was still made and is accepted.
    if (rc >= ZINT_ERROR || !sym->vector) {
        error = QStringLiteral("Ошибка штрихкода «%1»: %2").arg(data, QString::fromLatin1(sym->errtxt));
        return false;
    }
    // The vector belongs to the symbol and is freed with it on return, so everything needed is
    // copied into out.
    const zint_vector* v = sym->vector;
    out.twoDimensional = twoD;
    out.size = QSizeF(v->width, v->height);
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        if (r->colour <= 0)  // 0 and -1: foreground
            out.bars.append(QRectF(r->x, r->y, r->width, r->height));
    for (const zint_vector_hexagon* h = v->hexagons; h; h = h->next) {
        out.hexagons.append(QPointF(h->x, h->y));
        out.hexagonDiameter = h->diameter;
    }
    for (const zint_vector_circle* c = v->circles; c; c = c->next)
        out.rings.append({QPointF(c->x, c->y), c->diameter, c->width});
    for (const zint_vector_string* s = v->strings; s; s = s->next)
        out.texts.append({QPointF(s->x, s->y), s->fsize, s->halign,
                          QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length)});
    return true;
}

void paintBarcode(QPainter& p, const QRectF& rect, const BarcodeShapes& s, const QColor& color)
{
    if (s.size.isEmpty() || rect.isEmpty())
        return;
    // The smaller ratio makes the whole code fit. A symbol of 100 by 50 modules in a 300 by 300
    // rectangle gets scale 3: a 2-D code becomes 300 by 150 with 75 free above and below, while a
    // linear one takes sy 6 and fills the height.
    const double scale = std::min(rect.width() / s.size.width(), rect.height() / s.size.height());
    double sx = scale, sy = scale;
    if (!s.twoDimensional)
        sy = rect.height() / s.size.height();  // bars grow in height only; the widths keep one module size
    const QPointF origin(rect.x() + (rect.width() - s.size.width() * sx) / 2,
                         rect.y() + (rect.height() - s.size.height() * sy) / 2);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const QRectF& r : s.bars)
        p.drawRect(QRectF(origin.x() + r.x() * sx, origin.y() + r.y() * sy, r.width() * sx, r.height() * sy));
    for (const auto& c : s.rings) {
        // A ring is an outline, so its line width scales with the modules and the fill is switched
        // off; pen and brush are set back after the loop for the filled shapes.
        p.setPen(QPen(color, c.width * sx));
        p.setBrush(Qt::NoBrush);
        const double rr = (c.diameter) / 2 * sx;
        p.drawEllipse(QPointF(origin.x() + c.centre.x() * sx, origin.y() + c.centre.y() * sy), rr, rr);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const QPointF& h : s.hexagons) {
        const double r = s.hexagonDiameter / 2 * sx;
        p.drawEllipse(QPointF(origin.x() + h.x() * sx, origin.y() + h.y() * sy), r, r);
    }
    if (!s.texts.isEmpty()) {
        p.setPen(color);
        for (const auto& t : s.texts) {
            QFont f(QStringLiteral("DejaVu Sans"));
            const double px = t.height * sx;  // device pixels
            // Fonts are sized in points, so the pixels are converted by the device's resolution
            // and then reduced to 80 %. At 96 dpi, 20 pixels are 15 points and give a 12 point
            // font. The lower limit keeps the size positive for tiny codes.
            f.setPointSizeF(std::max(1.0, px * 72.0 / p.device()->logicalDpiY() * 0.8));
            p.setFont(f);
            const QPointF base(origin.x() + t.at.x() * sx, origin.y() + t.at.y() * sy);
            // Measured for the paint device, so that the width is in the same units as the
            // position it is subtracted from.
            const QFontMetricsF fm(f, p.device());
            const double w = fm.horizontalAdvance(t.text);
            const double x = t.halign == 1 ? base.x() : t.halign == 2 ? base.x() - w : base.x() - w / 2;
            p.drawText(QPointF(x, base.y()), t.text);
        }
    }
    p.restore();
}

void paintBarcodeError(QPainter& p, const QRectF& rect, const QString& error)
{
    p.save();
    // Device units per millimetre: at 254 dpi k is 10, and the 0.3 mm frame line is 3 units wide.
    const double k = p.device()->logicalDpiX() / 25.4;
    p.setPen(QPen(Qt::red, 0.3 * k));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect);
    p.drawLine(rect.topLeft(), rect.bottomRight());
    p.drawLine(rect.topRight(), rect.bottomLeft());
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(6);
    p.setFont(f);
    p.setPen(Qt::red);
    // The text keeps half a millimetre from the frame and wraps inside it.
    p.drawText(rect.adjusted(0.5 * k, 0.5 * k, -0.5 * k, -0.5 * k), Qt::AlignCenter | Qt::TextWordWrap, error);
    p.restore();
}

}  // namespace reports

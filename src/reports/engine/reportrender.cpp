/*
 * Draws prepared pages through a QPainter, onto PDF pages or into an image. Both outputs use
 * paintPage(), which goes through the items and chooses the drawing code by object kind. Items are
 * placed in millimetres; k, the number of device units per millimetre, comes from the resolution
 * of the output and is handed down, so a page keeps its size on different devices. The helpers
 * receive rectangles that are already scaled and need k just for line widths and text gaps.
 */
#include "reports/engine/reportrender.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextOption>

#include <cmath>

namespace reports {

namespace {

// Point size for a device with the given resolution so that the text keeps its printed size.
QFont deviceFont(const ReportFont& f)
{
    return f.toQFont();
}

void paintFrame(QPainter& p, const QRectF& r, const ReportFrame& frame, double k)
{
    // Sides are bit flags, and without any of them the painter is left untouched. Otherwise the
    // frame's pen stays set on the painter after the call.
    if (frame.sides == 0)
        return;
    // Lines are at least 0.1 mm wide, about 2.4 units at 600 dpi, so a zero width still shows.
    QPen pen(frame.color.isValid() ? frame.color : QColor(Qt::black), std::max(0.1, frame.widthMm) * k);
    // Square caps reach half a line width past the ends, which closes the corner where two sides
    // meet.
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    if (frame.sides & FrameLeft)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (frame.sides & FrameRight)
        p.drawLine(r.topRight(), r.bottomRight());
    if (frame.sides & FrameTop)
        p.drawLine(r.topLeft(), r.topRight());
    if (frame.sides & FrameBottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

void paintMemo(QPainter& p, const ReportObject& o, const QRectF& r, double k)
{
    if (o.fill.isValid())
        p.fillRect(r, o.fill);
    if (!o.text.isEmpty()) {
        p.save();
        p.setFont(deviceFont(o.font));
        p.setPen(o.font.color);
        Qt::Alignment align;
        switch (o.hAlign) {
            case HAlign::Left:
                align = Qt::AlignLeft;
                break;
            case HAlign::Right:
                align = Qt::AlignRight;
                break;
            case HAlign::Center:
                align = Qt::AlignHCenter;
                break;
            case HAlign::Justify:
                align = Qt::AlignJustify;
                break;
        }
        align |= o.vAlign == VAlign::Top      ? Qt::AlignTop
                 : o.vAlign == VAlign::Bottom ? Qt::AlignBottom
                                              : Qt::AlignVCenter;
        const int flags = int(align) | (o.wordWrap ? int(Qt::TextWordWrap) : 0);
        // The text is inset by these gaps, while the clip below is wider than the box by the same
        // amount, so glyphs that slightly overrun the edge are not cut.
        const double gapX = 2 * mmPerPixel * k, gapY = 1 * mmPerPixel * k;
        QRectF box = r;
        // Brings negative and large angles into 0 to 359: -90 gives 270.
        const int rot = ((o.rotation % 360) + 360) % 360;
        if (rot != 0) {
            // Rotation is about the centre of the memo. QPainter turns clockwise for positive
            // angles, so the minus sign makes stored angles counterclockwise.
            p.translate(r.center());
            p.rotate(-rot);
            // For a quarter turn the box swaps its sides: a memo 10 wide and 40 high gets a text
            // box 40 wide and 10 high, which covers the memo again once turned.
            const bool sideways = rot == 90 || rot == 270;
            const QSizeF s = sideways ? QSizeF(r.height(), r.width()) : r.size();
            box = QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height());
        }
        p.setClipRect(box.adjusted(-gapX, -gapY, gapX, gapY));
        p.drawText(box.adjusted(gapX, gapY, -gapX, -gapY), flags, o.text);
        p.restore();
    }
    // Drawn after restore(), so the frame is neither rotated nor clipped with the text.
    paintFrame(p, r, o.frame, k);
}

void paintShape(QPainter& p, const ReportObject& o, const QRectF& r, double k)
{
    p.save();
    p.setPen(QPen(o.frame.color.isValid() ? o.frame.color : QColor(Qt::black), std::max(0.1, o.frame.widthMm) * k));
    p.setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
    switch (o.shape) {
        case ShapeKind::Rectangle:
            p.drawRect(r);
            break;
        case ShapeKind::RoundRectangle: {
            // A quarter of the shorter side: a shape of 20 by 8 mm gets corners of 2 mm.
            const double radius = std::min(r.width(), r.height()) / 4;
            p.drawRoundedRect(r, radius, radius);
            break;
        }
        case ShapeKind::Ellipse:
            p.drawEllipse(r);
            break;
        case ShapeKind::Triangle: {
            const QPointF pts[] = {QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()};
            p.drawPolygon(pts, 3);
            break;
        }
        case ShapeKind::Diagonal1:
            p.drawLine(r.bottomLeft(), r.topRight());
            break;
        case ShapeKind::Diagonal2:
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
    }
    p.restore();
}

void paintPicture(QPainter& p, const ReportObject& o, const QRectF& r)
{
    QImage image;
    // A picture that is missing or cannot be decoded draws nothing; paintPage() still draws its
    // frame.
    if (o.picture.isEmpty() || !image.loadFromData(o.picture))
        return;
    // The pixel size matters here for its proportions alone. With keepAspect a 200 by 100 picture
    // in a 40 by 40 mm rectangle becomes 40 by 20 and is centred, 10 mm from top and bottom;
    // otherwise it is stretched to the rectangle.
    QSizeF s = image.size();
    if (o.keepAspect)
        s.scale(r.size(), Qt::KeepAspectRatio);
    else
        s = r.size();
    p.drawImage(QRectF(QPointF(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2), s), image);
}

}  // namespace

void paintPage(QPainter& p, const PreparedPage& page, double k)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // List order is painting order, so a later item covers an earlier one where they overlap.
    for (const PreparedItem& item : page.items) {
        const ReportObject& o = item.object;
        const QRectF r(item.rect.x() * k, item.rect.y() * k, item.rect.width() * k, item.rect.height() * k);
        switch (o.kind) {
            case ObjectKind::Memo:
                paintMemo(p, o, r, k);
                break;
            case ObjectKind::Line: {
                p.save();
                p.setPen(QPen(o.frame.color.isValid() ? o.frame.color : QColor(Qt::black),
                              std::max(0.1, o.frame.widthMm) * k));
                // Unless diagonal, the line follows the longer side of its rectangle along the top
                // or left edge: 50 by 0 mm is horizontal, 0 by 50 mm vertical.
                p.drawLine(r.topLeft(),
                           o.diagonal ? r.bottomRight() : (r.width() >= r.height() ? r.topRight() : r.bottomLeft()));
                p.restore();
                break;
            }
            case ObjectKind::Shape:
                paintShape(p, o, r, k);
                break;
            case ObjectKind::Picture:
                paintPicture(p, o, r);
                paintFrame(p, r, o.frame, k);
                break;
            case ObjectKind::Barcode:
            case ObjectKind::Barcode2D:
                if (o.fill.isValid())
                    p.fillRect(r, o.fill);
                if (item.barcode)
                    paintBarcode(p, r, *item.barcode, Qt::black);
                else
                    paintBarcodeError(p, r, item.barcodeError);
                break;
            case ObjectKind::Unknown:
                // An object this program does not draw keeps its place as an empty frame.
                p.save();
                p.setPen(QPen(Qt::gray, 0.1 * k, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
                p.restore();
                break;
        }
    }
    p.restore();
}

bool writePdf(const PreparedReport& report, const QString& fileName, const QString& title, QString& error)
{
    // Checked before the file is opened, because opening it for writing would empty an existing
    // one.
    if (report.pages.isEmpty()) {
        error = QStringLiteral("В отчете нет ни одной страницы");
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Не удается записать файл \"%1\": %2").arg(fileName, file.errorString());
        return false;
    }
    {
        // The inner block destroys the painter first and then the writer, both before the file is
        // flushed and checked below.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Vestrola"));
        writer.setResolution(600);
        auto layoutFor = [](const PreparedPage& pg) {
            // Paper width and height are taken as stored; the page's landscape flag is not read.
            // Zero margins put the painter's origin at the corner of the paper, where item
            // positions start.
            return QPageLayout(QPageSize(pg.paperMm, QPageSize::Millimeter), QPageLayout::Portrait,
                               QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        };
        writer.setPageLayout(layoutFor(report.pages.first()));
        QPainter p;
        if (!p.begin(&writer)) {
            error = QStringLiteral("Не удается создать файл PDF \"%1\"").arg(fileName);
            return false;
        }
        const double k = writer.resolution() / 25.4;
        for (int i = 0; i < report.pages.size(); ++i) {
            if (i > 0) {
                // The new layout has to be set before newPage(), so that the page being started
                // gets its own paper size.
                writer.setPageLayout(layoutFor(report.pages[i]));
                writer.newPage();
            }
            paintPage(p, report.pages[i], k);
        }
        p.end();
    }
    // Writes are buffered, so an error such as a full disk may show up only at this flush.
    if (!file.flush() || file.error() != QFile::NoError) {
        error = QStringLiteral("Не удается записать файл \"%1\": %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

QImage renderPageImage(const PreparedPage& page, double dpi)
{
    const double k = dpi / 25.4;
    // Rounded up so that a partial pixel at the edge is kept: at 96 dpi, paper of 210 by 297 mm
    // gives 794 by 1123 pixels.
    QImage image(int(std::ceil(page.paperMm.width() * k)), int(std::ceil(page.paperMm.height() * k)),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is created, since fonts sized in points are scaled by the resolution
    // of the image. 96 dpi gives 3780 dots per metre.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    // A new QImage has undefined contents, so the paper has to be filled before painting.
    image.fill(Qt::white);
    QPainter p(&image);
    paintPage(p, page, k);
    return image;
}

}  // namespace reports

#pragma once

#include "reports/engine/reportxml.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

namespace reports {

// Lengths in the model are millimetres. Template files keep page sizes and margins in millimetres, object places
// in pixels at 96 dpi and font heights as negative pixels; the loader converts them once.
constexpr double mmPerPixel = 25.4 / 96.0;

enum class ObjectKind { Memo, Line, Shape, Picture, Barcode, Barcode2D, Unknown };
enum class HAlign { Left, Right, Center, Justify };
enum class VAlign { Top, Bottom, Center };
enum class FormatKind { Text, Numeric, DateTime, Boolean };
enum class ShapeKind { Rectangle, RoundRectangle, Ellipse, Triangle, Diagonal1, Diagonal2 };

// Frame sides: the bit mask of the file.
enum FrameSide { FrameLeft = 1, FrameRight = 2, FrameTop = 4, FrameBottom = 8 };

struct ReportFrame {
    int sides = 0;
    QColor color = Qt::black;
    double widthMm = mmPerPixel;
};

struct ReportFont {
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    QColor color = Qt::black;
    QFont toQFont() const;
};

struct ReportHighlight {
    QString condition;  // empty: none
    QColor fontColor = Qt::red;
    QColor fill;  // invalid: unchanged
    bool hasFont = false;
    ReportFont font;
};

struct DisplayFormat {
    FormatKind kind = FormatKind::Text;
    QString format;
    QString decimalSeparator = QStringLiteral(",");
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Unknown;
    QString className;
    QString name;
    QRectF rect;  // within its band
    bool visible = true;
    QString text;  // memo text with [expressions]; barcode: its expression or text
    QString dataSet, dataField;
    ReportFont font;
    ReportFrame frame;
    QColor fill;  // invalid: transparent
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool allowExpressions = true;
    bool stretch = false;  // grows with its text
    bool hideZeros = false;
    int rotation = 0;  // degrees, counter-clockwise
    DisplayFormat format;
    ReportHighlight highlight;
    QString onBeforePrint;  // script procedure
    // Lines and shapes.
    ShapeKind shape = ShapeKind::Rectangle;
    bool diagonal = false;
    // Pictures: the decoded image bytes.
    QByteArray picture;
    bool keepAspect = true;
    // Barcodes.
    QString barType;
    bool calcCheckSum = false;
    bool showText = true;
    double zoom = 1.0;

    int nodeIndex = -1;  // child index of the band's node
};

enum class BandKind {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    Header,
    Footer,
    MasterData,
    DetailData,
    SubdetailData,
    GroupHeader,
    GroupFooter,
    Child,
    ColumnHeader,
    ColumnFooter,
    Overlay,
    Unknown
};

struct ReportBand {
    BandKind kind = BandKind::Unknown;
    QString className;
    QString name;
    double heightMm = 0;
    double topMm = 0;  // designer position: orders bands of one kind
    QString dataSet;
    int rowCount = 0;   // data bands without a data set
    QString filter;     // data bands: rows where it is false are skipped
    QString condition;  // group header
    int columns = 0;    // data bands: labels across
    double columnWidthMm = 0, columnGapMm = 0;
    QString childName;  // the child band printed right after this one
    bool startNewPage = false;
    bool keepTogether = false;
    bool stretched = false;
    bool printOnFirstPage = true, printOnLastPage = true;
    bool reprintOnNewPage = false;
    bool visible = true;
    QString onBeforePrint;
    QList<ReportObject> objects;
    int nodeIndex = -1;  // child index of the page's node
};

struct ReportPage {
    QString name;
    QSizeF paperMm{210, 297};  // as printed (orientation applied)
    bool landscape = false;
    double leftMm = 10, rightMm = 10, topMm = 10, bottomMm = 10;
    int columns = 1;
    double columnWidthMm = 0;
    QList<double> columnPositionsMm;
    QList<ReportBand> bands;
    int nodeIndex = -1;

    QRectF printableMm() const
    {
        return {leftMm, topMm, paperMm.width() - leftMm - rightMm, paperMm.height() - topMm - bottomMm};
    }
};

struct ReportVariable {
    QString name;
    QString expression;  // empty for a category line
};

// A loaded template: the model the engine prints and the file's element tree it came from.
class ReportTemplate {
public:
    // Reads template bytes; false with a message when they are not a template.
    bool loadFromData(const QByteArray& bytes, QString& error);
    bool loadFromFile(const QString& fileName, QString& error);
    // Reads an element tree already parsed (the designer edits the tree and reads the model back from it).
    bool loadFromRoot(XmlNode root, QString& error);
    // The element tree as read: every element and attribute, known or not, in its order.
    QByteArray saveToData() const;
    bool saveToFile(const QString& fileName, QString& error) const;

    QList<ReportPage> pages;
    QList<ReportVariable> variables;
    QString scriptText;
    QStringList dataSets;  // names the template refers to

    const XmlNode& root() const { return m_root; }

private:
    XmlNode m_root;
};

// Colours of the file: BGR numbers, clXxx names and clNone (invalid colour).
QColor parseColor(const QString& text, const QColor& fallback = {});
QString colorText(const QColor& color);
// Numbers with "." or ",".
double parseNumber(const QString& text, double fallback = 0);
bool parseBool(const QString& text, bool fallback = false);

}  // namespace reports

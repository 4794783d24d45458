#include "reports/templatepropertyattrs.h"

#include "reports/templateproperties.h"

using namespace Qt::StringLiterals;

namespace reports::propertyattrs {

QString trimmedNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == u"-0" ? u"0"_s : text;
}

// The memo text attribute the file already uses: current files "Text", older ones "Memo.Text" or "Memo.UTF8W".
QString memoTextKey(const XmlNode& node)
{
    for (const char* key : {"Text", "Memo.Text", "Memo.UTF8W", "Memo.UTF8", "Lines.Text"})
        if (node.has(QLatin1String(key)))
            return QLatin1String(key);
    return u"Text"_s;
}

int fontStyleBits(const XmlNode& node)
{
    const QString style = node.attr(u"Font.Style"_s);
    bool numeric = false;
    const int bits = style.toInt(&numeric);
    if (numeric)
        return bits;
    return (style.contains(u"fsBold", Qt::CaseInsensitive) ? 1 : 0) |
           (style.contains(u"fsItalic", Qt::CaseInsensitive) ? 2 : 0) |
           (style.contains(u"fsUnderline", Qt::CaseInsensitive) ? 4 : 0) |
           (style.contains(u"fsStrikeOut", Qt::CaseInsensitive) ? 8 : 0);
}

// Memo lines: "\r\n" in the file, "\n" in the editor.
QString editorLines(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
}

QString fileLines(const QString& text)
{
    return editorLines(text).replace(u'\n', u"\r\n"_s);
}

QString boolText(bool v)
{
    return v ? u"True"_s : u"False"_s;
}

// Printed paper size of a page element: the loader's rule (an older file may keep portrait figures with a
// landscape flag).
QSizeF printedPaper(const XmlNode& node)
{
    double w = parseNumber(node.attr(u"PaperWidth"_s), 210);
    double h = parseNumber(node.attr(u"PaperHeight"_s), 297);
    if (node.attr(u"Orientation"_s) == u"poLandscape" && h > w)
        std::swap(w, h);
    return {w, h};
}

void writePaper(XmlNode& node, QSizeF size)
{
    node.setAttr(u"PaperWidth"_s, millimetreText(size.width()));
    node.setAttr(u"PaperHeight"_s, millimetreText(size.height()));
    if (node.has(u"PaperSize"_s))
        node.setAttr(u"PaperSize"_s, u"256"_s);  // a size of the user's own
}

const QHash<QString, int>& frameBits()
{
    static const QHash<QString, int> bits = {{u"Frame.Left"_s, FrameLeft},
                                             {u"Frame.Right"_s, FrameRight},
                                             {u"Frame.Top"_s, FrameTop},
                                             {u"Frame.Bottom"_s, FrameBottom}};
    return bits;
}

}  // namespace reports::propertyattrs

/*
 * Carries a template from raw bytes to a tree of XmlNode and back. decodeTemplateText settles the
 * character set, parseXml builds the tree by recursion over a QXmlStreamReader, and writeXml walks
 * the tree in the same order to write it out. parseXml works on decoded text, so file bytes have
 * to pass through decodeTemplateText first. Attribute lookups ignore case, while the stored names
 * keep the spelling they were read with.
 */
#include "reports/engine/reportxml.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace reports {

bool XmlNode::has(const QString& name) const
{
    for (const auto& a : attributes)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString XmlNode::attr(const QString& name, const QString& fallback) const
{
    for (const auto& a : attributes)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return a.second;
    return fallback;
}

void XmlNode::setAttr(const QString& name, const QString& value)
{
    // A match keeps its place and its spelling and takes only the new value, so editing an
    // attribute does not reorder the saved element. A name not found goes to the end.
    for (auto& a : attributes)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0) {
            a.second = value;
            return;
        }
    attributes.append(qMakePair(name, value));
}

namespace {

// Length of the valid UTF-8 sequence starting at i (2..4), 0 when the bytes there are not one.
int utf8SequenceLength(const QByteArray& b, qsizetype i)
{
    const auto c = uchar(b[i]);
    int n = 0;
    uint cp = 0;
    // C0 and C1 could only start overlong forms and bytes above F4 lead past U+10FFFF, so they are
    // refused here along with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > b.size())
        return 0;
    for (int k = 1; k < n; ++k) {
        const auto cc = uchar(b[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: D0 9F starts with 0x10 and becomes (0x10 << 6) |
        // 0x1F = 0x41F, the letter П.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong three- and four-byte forms and surrogates can pass the byte checks above; only the
    // decoded value shows them.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

QString cp1251(const QByteArray& bytes)
{
    QStringDecoder dec("windows-1251");
    if (dec.isValid())
        return dec.decode(bytes);
    // Without the codec, Latin-1 still gives one character for every byte, so no byte is dropped.
    return QString::fromLatin1(bytes);
}

}  // namespace

QString decodeTemplateText(const QByteArray& rawBytes)
{
    QByteArray bytes = rawBytes;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const qsizetype declEnd = bytes.indexOf("?>");
    if (bytes.startsWith("<?xml") && declEnd > 0) {
        const QByteArray decl = bytes.left(declEnd).toLower();
        if (decl.contains("1251"))
            return cp1251(bytes);
    }
    QString out;
    out.reserve(bytes.size());
    QByteArray pending;  // bytes that are not UTF-8, decoded together
    // Must run before any other text is appended, and once after the loop, or the collected bytes
    // would land out of order or be lost.
    auto flush = [&] {
        if (!pending.isEmpty()) {
            out += cp1251(pending);
            pending.clear();
        }
    };
    for (qsizetype i = 0; i < bytes.size();) {
        const auto c = uchar(bytes[i]);
        if (c < 0x80) {
            flush();
            out += QLatin1Char(char(c));
            ++i;
            continue;
        }
        const int n = utf8SequenceLength(bytes, i);
        // Only one byte is consumed, so the next one is tried as a sequence start of its own. CF
        // F0 E8 before a blank fails three times and is then decoded in one go as "При".
        if (n == 0) {
            pending += char(c);
            ++i;
            continue;
        }
        flush();
        out += QString::fromUtf8(bytes.constData() + i, n);
        i += n;
    }
    flush();
    return out;
}

namespace {

// Expects the reader on a start element and returns true with it on the matching end element.
// Nested starts recurse, so the first end a call sees is its own. Text between the tags is not
// kept.
bool readElement(QXmlStreamReader& r, XmlNode& node)
{
    node.tag = r.name().toString();
    for (const auto& a : r.attributes())
        node.attributes.append(qMakePair(a.qualifiedName().toString(), a.value().toString()));
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            node.children.append(XmlNode());
            // The reference to the last child stays valid because nothing is appended to this list
            // until the call returns.
            if (!readElement(r, node.children.last()))
                return false;
        } else if (r.isEndElement()) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool parseXml(const QString& text, XmlNode& root, QString& error)
{
    // The declaration names the encoding of the bytes, which are already text here.
    QString body = text;
    if (body.startsWith(u"<?xml")) {
        const qsizetype end = body.indexOf(u"?>");
        if (end > 0)
            body.remove(0, end + 2);
    }
    QXmlStreamReader r(body);
    root = {};
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (readElement(r, root))
                return true;
            break;
        }
    }
    error = r.hasError() ? QStringLiteral("строка %1: %2").arg(r.lineNumber()).arg(r.errorString())
                         : QStringLiteral("строка %1: нет закрывающего тега").arg(r.lineNumber());
    // An empty tag means no start element was reached, so this message replaces the one with a
    // line number.
    if (root.tag.isEmpty())
        error = QStringLiteral("нет ни одного элемента");
    return false;
}

namespace {

void writeElement(QXmlStreamWriter& w, const XmlNode& node)
{
    w.writeStartElement(node.tag);
    for (const auto& a : node.attributes)
        w.writeAttribute(a.first, a.second);
    for (const auto& c : node.children)
        writeElement(w, c);
    w.writeEndElement();
}

}  // namespace

QByteArray writeXml(const XmlNode& root)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument(QStringLiteral("1.0"), false);
    writeElement(w, root);
    w.writeEndDocument();
    return out;
}

}  // namespace reports

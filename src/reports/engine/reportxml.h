#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace reports {

// One element of a template file as read: the tag, the attributes in their order and the child elements.
// Saving writes the same tree back, so objects the engine does not know survive a load and save unchanged.
struct XmlNode {
    QString tag;
    QList<QPair<QString, QString>> attributes;
    QList<XmlNode> children;

    bool has(const QString& name) const;
    QString attr(const QString& name, const QString& fallback = {}) const;
    void setAttr(const QString& name, const QString& value);
};

// Turns template bytes into text. Runs of bytes that form valid UTF-8 are read as UTF-8, every other byte as
// Windows-1251, so files written by older editors in the Russian code page and files mixing both read right.
// A declared encoding of windows-1251 reads the whole file in that code page.
QString decodeTemplateText(const QByteArray& bytes);

// Reads the first element of the text and everything inside it; what follows its closing tag is ignored.
// False with a message (line number included) when the text is not well-formed up to that point.
bool parseXml(const QString& text, XmlNode& root, QString& error);

// UTF-8 XML with the declaration, attributes in their original order.
QByteArray writeXml(const XmlNode& root);

}  // namespace reports

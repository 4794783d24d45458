#pragma once

// The attributes of print-form elements as the property lists read them and the designer writes them back.

#include "reports/engine/reportxml.h"

#include <QHash>
#include <QSizeF>
#include <QString>

namespace reports::propertyattrs {

// A number with at most `decimals` decimals, trailing zeros dropped ("-0" is "0").
QString trimmedNumber(double value, int decimals);

// The memo text attribute the file already uses: current files "Text", older ones "Memo.Text" or "Memo.UTF8W".
QString memoTextKey(const XmlNode& node);

// Font.Style as bits (1 bold, 2 italic, 4 underline, 8 strike-out), numeric or as the set "[fsBold,…]".
int fontStyleBits(const XmlNode& node);

// Memo lines: "\r\n" in the file, "\n" in the editor.
QString editorLines(QString text);

QString fileLines(const QString& text);

// A flag as the file writes it: "True" / "False".
QString boolText(bool v);

// Printed paper size of a page element: the loader's rule (an older file may keep portrait figures with a
// landscape flag).
QSizeF printedPaper(const XmlNode& node);

// Writes a printed paper size; a standard paper size number becomes the user's own size.
void writePaper(XmlNode& node, QSizeF size);

// The frame side flags by their property key ("Frame.Left" …) as bits of Frame.Typ.
const QHash<QString, int>& frameBits();

}  // namespace reports::propertyattrs

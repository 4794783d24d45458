/*
 * Decides whether an edited value differs from the current one and writes accepted values into the
 * part's XML element. Both functions work from a DesignProperty built by the list builders: its
 * kind selects the comparison or validation, and its key selects the attributes to write. Each
 * refusal sets a message and returns before the element is touched, so a failed call leaves it as
 * it was. The engine's model is not updated here, so the caller has to read it again from the
 * changed element.
 */
#include "reports/templateproperties.h"
#include "reports/templatepropertyattrs.h"

#include <QColor>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace reports {

using namespace propertyattrs;

// Values are compared at the precision the user sees. A length of 12.3456 mm is shown as 12.35;
// confirming that field unchanged must not count as an edit and replace the finer stored number.
bool samePropertyValue(const DesignProperty& p, const QVariant& value)
{
    switch (p.kind) {
        case PropertyKind::Millimetres:
        case PropertyKind::Points:
        case PropertyKind::Number:
            // Half of the last shown digit: 5.00 and 5.01 differ, 5.00 and 5.004 do not.
            return std::abs(p.value.toDouble() - value.toDouble()) < 0.005;
        case PropertyKind::Integer:
            return p.value.toInt() == value.toInt();
        case PropertyKind::Bool:
            return p.value.toBool() == value.toBool();
        case PropertyKind::Color: {
            const QColor a = p.value.value<QColor>(), b = value.value<QColor>();
            // Two invalid colours both mean none and are equal. rgb() leaves transparency out of
            // the comparison.
            return a.isValid() == b.isValid() && (!a.isValid() || a.rgb() == b.rgb());
        }
        case PropertyKind::MultiLineText:
            // Both sides pass through editorLines, so a different style of line break alone is not
            // a change.
            return editorLines(p.value.toString()) == editorLines(value.toString());
        case PropertyKind::Text:
        case PropertyKind::Choice:
        case PropertyKind::ReadOnly:
            break;
    }
    return p.value.toString() == value.toString();
}

bool applyProperty(XmlNode& node, const DesignProperty& p, const QVariant& value, QString& error)
{
    const QString& key = p.key;
    switch (p.kind) {
        case PropertyKind::ReadOnly:
            error = u"Свойство \"%1\" не изменяется"_s.arg(p.label);
            return false;
        case PropertyKind::Millimetres: {
            bool ok = false;
            const double mm = value.toDouble(&ok);
            // Only positions may be negative, as an object can start left of or above its band's
            // corner. Paper must be larger than zero; other lengths may be zero.
            const bool position = key == u"Left" || key == u"Top";
            const bool paper = key == u"PaperWidth" || key == u"PaperHeight";
            if (!ok || !std::isfinite(mm) || (!position && mm < 0) || (paper && mm <= 0) || std::abs(mm) > 10000) {
                error = u"Недопустимое значение \"%1\": %2"_s.arg(p.label, value.toString());
                return false;
            }
            if (paper) {
                // Only one side is edited, so the current size is read first and both sides are
                // written back together.
                QSizeF size = printedPaper(node);
                if (key == u"PaperWidth")
                    size.setWidth(mm);
                else
                    size.setHeight(mm);
                writePaper(node, size);
            } else {
                node.setAttr(key, p.pixels ? pixelText(mm) : millimetreText(mm));
            }
            return true;
        }
        case PropertyKind::Points: {
            // Text that is no number converts to 0 and is refused by the lower bound. Heights are
            // whole pixels, so sizes are approximate: 10 pt is 13.33 pixels, stored as -13, which
            // is 9.75 pt.
            const double points = value.toDouble();
            if (points < 1 || points > 500) {
                error = u"Недопустимый размер шрифта: %1"_s.arg(value.toString());
                return false;
            }
            // The file keeps the character height in pixels, negative.
            node.setAttr(u"Font.Height"_s, QString::number(-std::lround(points * 96.0 / 72.0)));
            return true;
        }
        case PropertyKind::Integer: {
            bool ok = false;
            const int v = value.toInt(&ok);
            // Page and band share the key Columns, so the tag tells them apart: a page needs at
            // least one column, a band may have 0.
            const int least = key == u"Columns" && node.tag == u"TfrxReportPage" ? 1 : 0;
            if (!ok || v < least || v > 100000) {
                error = u"Недопустимое значение \"%1\": %2"_s.arg(p.label, value.toString());
                return false;
            }
            node.setAttr(key, QString::number(v));
            return true;
        }
        case PropertyKind::Number: {
            bool ok = false;
            const double v = value.toDouble(&ok);
            // Written as !(v > 0) so that NaN is refused too.
            if (!ok || !(v > 0) || v > 100) {
                error = u"Недопустимое значение \"%1\": %2"_s.arg(p.label, value.toString());
                return false;
            }
            node.setAttr(key, trimmedNumber(v, 4));
            return true;
        }
        case PropertyKind::Bool: {
            const bool v = value.toBool();
            // The four sides share the Frame.Typ mask. Only the bit of this side is set or
            // cleared; the others keep their state.
            if (frameBits().contains(key)) {
                int sides = node.attr(u"Frame.Typ"_s).toInt();
                sides = v ? sides | frameBits().value(key) : sides & ~frameBits().value(key);
                node.setAttr(u"Frame.Typ"_s, QString::number(sides));
            } else if (key.startsWith(u"Font.")) {
                // Bold is 1, italic 2, and the remaining Font key, underline, 4. Turning bold off
                // in style 3 gives 3 & ~1 = 2, leaving italic.
                const int bit = key == u"Font.Bold" ? 1 : key == u"Font.Italic" ? 2 : 4;
                const int bits = fontStyleBits(node);
                node.setAttr(u"Font.Style"_s, QString::number(v ? bits | bit : bits & ~bit));
            } else if (key == u"Stretch") {
                // AutoHeight is brought into line only where the element already has it, so the
                // two attributes do not contradict each other and no new one is added.
                node.setAttr(u"StretchMode"_s, v ? u"smActualHeight"_s : u"smDontStretch"_s);
                if (node.has(u"AutoHeight"_s))
                    node.setAttr(u"AutoHeight"_s, boolText(v));
            } else {
                node.setAttr(key, boolText(v));
            }
            return true;
        }
        case PropertyKind::Color: {
            const QColor c = value.value<QColor>();
            // Text needs a colour, so none becomes 0 for Font.Color; for fills and frames
            // colourless is a valid state left to colorText.
            node.setAttr(key, key == u"Font.Color" && !c.isValid() ? u"0"_s : colorText(c));
            return true;
        }
        case PropertyKind::Choice: {
            const QString v = value.toString();
            if (std::none_of(p.choices.cbegin(), p.choices.cend(),
                             [&](const PropertyChoice& c) { return c.value == v; })) {
                error = u"Недопустимое значение \"%1\": %2"_s.arg(p.label, v);
                return false;
            }
            if (key == u"Orientation") {
                QSizeF size = printedPaper(node);
                const bool landscape = v == u"poLandscape";
                // Swaps the sides only when they disagree with the new orientation: 210 x 297 set
                // to landscape becomes 297 x 210, while a sheet already wider than high, or a
                // square one, keeps its size.
                if (landscape != (size.width() > size.height()) && size.width() != size.height())
                    size.transpose();
                node.setAttr(key, v);
                writePaper(node, size);
            } else if (key == u"DataSet") {
                // Both attributes name the set and have to change together; choosing no data set
                // empties both.
                node.setAttr(u"DataSet"_s, v);
                node.setAttr(u"DataSetName"_s, v);
            } else {
                node.setAttr(key, v);
            }
            return true;
        }
        case PropertyKind::Text:
        case PropertyKind::MultiLineText: {
            const QString v = value.toString();
            if (key == u"Name") {
                if (!validComponentName(v)) {
                    error = u"Недопустимое имя \"%1\": нужны латинские буквы, цифры и \"_\", первой — буква"_s.arg(v);
                    return false;
                }
            } else if (key == u"Font.Name" && v.trimmed().isEmpty()) {
                error = u"Не указан шрифт"_s;
                return false;
            }
            if (p.kind == PropertyKind::MultiLineText)
                node.setAttr(key == u"Text" ? memoTextKey(node) : key, fileLines(v));
            else
                node.setAttr(key, v);
            return true;
        }
    }
    // Each listed kind returns inside the switch, so this is reached only with a value outside the
    // enumeration.
    return false;
}

}  // namespace reports

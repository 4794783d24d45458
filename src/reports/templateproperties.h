#pragma once

#include "reports/engine/reporttemplate.h"
#include "reports/engine/reportxml.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace reports {

// Lengths as the designer shows them: millimetres. Object places and band heights are kept in the file as
// pixels at 96 dpi; these are the one conversion both ways.
double pixelsToMm(double pixels);
double mmToPixels(double mm);
// A length in millimetres as the file's pixel text ("18.89764": five decimals at most, "." as separator).
QString pixelText(double mm);
// A page length in millimetres as the file writes it ("210", "12.5").
QString millimetreText(double mm);

// How a property is shown and what its value holds.
enum class PropertyKind {
    Text,           // QString, one line
    MultiLineText,  // QString with line breaks (memo texts)
    Millimetres,    // double, mm
    Points,         // double, font size in points
    Integer,        // int
    Number,         // double without unit (barcode zoom)
    Bool,           // bool
    Choice,         // QString: one of the choices' values
    Color,          // QColor; invalid: none
    ReadOnly        // QString shown, not editable
};

struct PropertyChoice {
    QString value;  // as the file writes it
    QString text;   // as the user sees it
};

struct DesignProperty {
    QString key;    // names the property for setting it
    QString label;  // the user's text
    PropertyKind kind = PropertyKind::Text;
    QVariant value;
    QList<PropertyChoice> choices;
    bool pixels = false;  // millimetres kept as pixels in the file
};

// The properties the designer offers for each part of a template, with the values the engine reads. Objects and
// bands the engine does not know show their name and type only: they are saved back unchanged.
QList<DesignProperty> pageProperties(const ReportPage& page);
QList<DesignProperty> bandProperties(const ReportBand& band, const QStringList& dataSets);
QList<DesignProperty> objectProperties(const ReportObject& object, const XmlNode& node);

// Whether a new value is the property's current one (lengths compared to a hundredth of a millimetre): setting
// it changes nothing.
bool samePropertyValue(const DesignProperty& property, const QVariant& value);

// Writes a new value of the property into its element of the file. False with a message when the value is refused
// (a negative size, an empty or malformed name, a choice not offered) or the property cannot be edited.
bool applyProperty(XmlNode& node, const DesignProperty& property, const QVariant& value, QString& error);

// A name the engine accepts for a page, band or object: a letter or "_" first, then letters, digits, "_".
bool validComponentName(const QString& name);

// The user's names of the parts of a template, for the object tree.
QString bandKindText(BandKind kind);
QString objectKindText(ObjectKind kind);

}  // namespace reports

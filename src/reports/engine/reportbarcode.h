#pragma once

#include "reports/engine/reporttemplate.h"

#include <QList>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace reports {

// A barcode built once into shapes in module units (zint's vector output); drawing only paints them.
struct BarcodeShapes {
    QSizeF size;  // in modules
    QList<QRectF> bars;
    QList<QPointF> hexagons;  // centres (MaxiCode)
    double hexagonDiameter = 0;
    struct Ring {
        QPointF centre;
        double diameter = 0, width = 0;
    };
    QList<Ring> rings;
    struct Text {
        QPointF at;  // baseline centre
        double height = 0;
        int halign = 0;  // 0 centre, 1 left, 2 right
        QString text;
    };
    QList<Text> texts;
    bool twoDimensional = false;
};

// Encodes the data with the object's bar type. False with zint's message (Russian prefix) for an unknown type or
// data the symbology refuses, a wrong check digit included: such a code is never drawn.
bool encodeBarcode(const ReportObject& object, const QString& data, BarcodeShapes& out, QString& error);

// Paints the shapes into the rectangle (device units): modules stay square for 2-D codes and every bar keeps the
// same width; the code is centred and never stretched beyond its proportions.
void paintBarcode(QPainter& p, const QRectF& rect, const BarcodeShapes& shapes, const QColor& color);
// The box drawn in place of a code that could not be made: a red frame with the reason.
void paintBarcodeError(QPainter& p, const QRectF& rect, const QString& error);

}  // namespace reports

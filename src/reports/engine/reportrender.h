#pragma once

#include "reports/engine/reportlayout.h"

#include <QImage>
#include <QPainter>
#include <QString>

namespace reports {

// Draws a prepared page with its top left paper corner at the painter's origin; `dotsPerMm` is the painter's
// scale (device units per millimetre). One routine for the preview, the printer, PDF files and images.
void paintPage(QPainter& painter, const PreparedPage& page, double dotsPerMm);

// Writes every page to a PDF file (fonts embedded, texts extractable). False with a message.
bool writePdf(const PreparedReport& report, const QString& fileName, const QString& title, QString& error);

// One page as an image at the given resolution, white paper.
QImage renderPageImage(const PreparedPage& page, double dpi);

}  // namespace reports

#pragma once

#include "reports/engine/reportbarcode.h"
#include "reports/engine/reportdata.h"
#include "reports/engine/reportscript.h"
#include "reports/engine/reporttemplate.h"

#include <QList>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <memory>

namespace reports {

// One object placed on a prepared page: its final text and look, its rectangle in millimetres from the top
// left corner of the paper.
struct PreparedItem {
    ReportObject object;
    QRectF rect;
    QString band;                            // name of the band it came from
    std::shared_ptr<BarcodeShapes> barcode;  // barcodes that were made
    QString barcodeError;                    // barcodes that could not be made
};

struct PreparedPage {
    QSizeF paperMm;
    bool landscape = false;
    QList<PreparedItem> items;
};

struct PreparedReport {
    QList<PreparedPage> pages;
    QStringList warnings;  // problems that did not stop the report, e.g. a barcode that could not be made
};

struct LayoutOptions {
    int copies = 1;     // each record of a label band printed this many times
    int startItem = 1;  // first free label position on the first sheet
};

// Prepares a template into pages: bands in their order, data rows, groups, columns, page breaks, expressions
// and the template's script. The evaluator carries the functions and variables of the calling program.
class ReportLayout {
public:
    ReportLayout(const ReportTemplate& report, Evaluator& evaluator);
    ~ReportLayout();

    void addDataSet(ReportDataSet* dataSet);  // not owned
    void setOptions(const LayoutOptions& options) { m_options = options; }

    // False with a message when the template's script or an expression is wrong or a band fails.
    bool prepare(PreparedReport& out, QString& error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    LayoutOptions m_options;
};

// Height in millimetres a memo needs for its text at its width.
double measureTextHeight(const ReportObject& object, const QString& text);

}  // namespace reports

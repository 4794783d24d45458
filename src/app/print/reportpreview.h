#pragma once

#include "reports/engine/reportlayout.h"

#include <QPrintPreviewDialog>

// The preview of a built report: Qt's print preview over the one drawing routine of the engine, with
// "Сохранить в PDF" beside its printing button.
class ReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    ReportPreview(reports::PreparedReport report, const QString& caption, QWidget* parent = nullptr);

    const reports::PreparedReport& report() const { return m_report; }
    // Writes the report to a PDF file; false with an error box.
    bool saveToPdf(const QString& fileName);

private:
    void paint(QPrinter* printer);
    void askAndSavePdf();

    reports::PreparedReport m_report;
    QString m_caption;
};

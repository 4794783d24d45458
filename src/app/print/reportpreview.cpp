/*
 * Shows an already laid-out report in Qt's print preview and can export it to PDF. The constructor
 * takes the report over, sizes the window and connects paintRequested, so the preview and real
 * printing both go through paint, page by page. PDF export bypasses the printer and passes the
 * same stored report to reports::writePdf.
 */
#include "print/reportpreview.h"

#include "dialogs/appmessagebox.h"
#include "reports/engine/reportrender.h"

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

using namespace Qt::StringLiterals;

ReportPreview::ReportPreview(reports::PreparedReport report, const QString& caption, QWidget* parent)
    : QPrintPreviewDialog(parent), m_report(std::move(report)), m_caption(caption)
{
    setWindowTitle(caption);
    // An empty report has no first page to take a paper size from, so the printer keeps its own
    // layout.
    if (!m_report.pages.isEmpty())
        printer()->setPageLayout(QPageLayout(QPageSize(m_report.pages.first().paperMm, QPageSize::Millimeter),
                                             QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    printer()->setDocName(caption);
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreview::paint);
    // The tool bar and the view belong to Qt's dialog and are looked up as children; when one is
    // not found, its additions are skipped.
    if (auto* bar = findChild<QToolBar*>()) {
        auto* save = new QAction(u"Сохранить в PDF"_s, this);
        save->setToolTip(u"Сохранить в PDF"_s);
        connect(save, &QAction::triggered, this, &ReportPreview::askAndSavePdf);
        bar->addSeparator();
        bar->addAction(save);
    }
    if (auto* view = findChild<QPrintPreviewWidget*>()) {
        view->setZoomMode(QPrintPreviewWidget::CustomZoom);
        view->setZoomFactor(1.0);
    }
    // Width of the first page plus 300 pixels (at most the screen), eight tenths of the screen height; centred.
    const QRect screen =
        (parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // For example, a page 210 mm wide at 96 dpi gives 793 + 300 = 1093 pixels.
    const int pageWidth = m_report.pages.isEmpty()
                              ? int(screen.width() * 0.8)
                              : int(m_report.pages.first().paperMm.width() / 25.4 * logicalDpiX()) + 300;
    resize(std::min(pageWidth, screen.width()), int(screen.height() * 0.8));
    move(screen.center() - rect().center());
}

void ReportPreview::paint(QPrinter* printer)
{
    QPainter p;
    for (int i = 0; i < m_report.pages.size(); ++i) {
        const reports::PreparedPage& page = m_report.pages[i];
        // The layout has to be set before the page starts: before begin for the first page, before
        // newPage for the others. This lets pages differ in paper size.
        printer->setPageLayout(QPageLayout(QPageSize(page.paperMm, QPageSize::Millimeter), QPageLayout::Portrait,
                                           QMarginsF(), QPageLayout::Millimeter));
        if (i == 0) {
            if (!p.begin(printer))
                return;
        } else {
            printer->newPage();
        }
        // The printer's own margins are outside the paper origin of the page: draw from the paper corner.
        const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
        const QRectF printable = printer->pageRect(QPrinter::DevicePixel);
        p.save();
        // With the printable area starting at (100, 100) and the paper at (0, 0), the origin moves
        // by (-100, -100).
        p.translate(paper.topLeft() - printable.topLeft());
        reports::paintPage(p, page, printer->resolution() / 25.4);
        p.restore();
    }
    p.end();
}

bool ReportPreview::saveToPdf(const QString& fileName)
{
    QString error;
    if (!reports::writePdf(m_report, fileName, m_caption, error)) {
        showErrorBox(this, error, u"Информация"_s);
        return false;
    }
    return true;
}

void ReportPreview::askAndSavePdf()
{
    const QString file =
        QFileDialog::getSaveFileName(this, u"Сохранить в PDF"_s, m_caption + u".pdf"_s, u"Документ PDF (*.pdf)"_s,
                                     nullptr, QFileDialog::DontUseNativeDialog);
    // An empty name means that the user cancelled.
    if (!file.isEmpty())
        saveToPdf(file);
}

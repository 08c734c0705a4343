/*
 * Prints a prepared report on a QPrinter. fitPrinterToReport sets paper size and orientation from
 * the first page. pagesToPrint turns the printer's range, copy and collate settings into the
 * ordered list of page indexes. printReport paints each of those pages, scaled from 96 dpi to the
 * printer's resolution, and throws Exception with the printer's or file's name on failure.
 */
#include "preview/print_report.h"

#include "base/exception.h"
#include "reports/page_painter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace nx::preview {

namespace {

// Report units are drawn as if at this many dots per inch. printReport scales by the printer's
// resolution over this value, e.g. 1200 dpi gives 12.5.
constexpr double kReportDotsPerInch = 96;

QString printerName(const QPrinter& printer)
{
    // When printing to a file, messages name the file; otherwise they name the printer.
    return printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
}

}  // namespace

void fitPrinterToReport(QPrinter& printer, const reports::PreparedReport& report)
{
    // With no pages the paper is upright A4, 210 by 297 mm in report units.
    const QSizeF size =
        report.pages.empty() ? QSizeF(210, 297) * reports::kUnitsPerMm : report.pages.front().size;
    const bool landscape = size.width() > size.height();
    // Paper is named upright; a landscape page is upright paper turned, so that a printer
    // finds its A4 rather than a custom 297 x 210 mm sheet.
    const QSizeF upright(std::min(size.width(), size.height()), std::max(size.width(), size.height()));
    // FuzzyMatch lets a size close to a standard one become that standard paper.
    const QPageSize paper(upright / reports::kUnitsPerMm, QPageSize::Millimeter, QString(),
                          QPageSize::FuzzyMatch);
    // Full-page mode first: it lets the margins be smaller than the printer's least ones.
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(paper, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
}

std::vector<int> pagesToPrint(const QPrinter& printer, int pageCount)
{
    std::vector<int> pages;
    // Page ranges are 1-based and clipped to the report, e.g. ranges 2-3 and 9-12 on a 10-page
    // report give indexes 1, 2, 8 and 9. Any other print range prints every page.
    if (printer.printRange() == QPrinter::PageRange && !printer.pageRanges().isEmpty()) {
        for (const QPageRanges::Range& range : printer.pageRanges().toRangeList())
            for (int page = std::max(range.from, 1); page <= std::min(range.to, pageCount); ++page)
                pages.push_back(page - 1);
    } else {
        for (int page = 0; page < pageCount; ++page)
            pages.push_back(page);
    }
    // When the printer makes copies itself, each page is sent once. Otherwise pages are repeated
    // here, at least once.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    std::vector<int> sheets;
    // Collated copies repeat the whole list, e.g. pages 0 and 1 twice give 0,1,0,1. Uncollated
    // copies repeat each page, giving 0,0,1,1.
    if (printer.collateCopies()) {
        for (int copy = 0; copy < copies; ++copy)
            sheets.insert(sheets.end(), pages.begin(), pages.end());
    } else {
        for (int page : pages)
            sheets.insert(sheets.end(), std::size_t(copies), page);
    }
    return sheets;
}

void printReport(const reports::PreparedReport& report, QPrinter& printer)
{
    const std::vector<int> sheets = pagesToPrint(printer, int(report.pages.size()));
    if (sheets.empty())
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("Cannot print on \"%1\": the printer could not be started")
                            .arg(printerName(printer)));
    // In full-page mode the painter starts at the paper's corner, else at the margins'.
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    const QRectF area = printer.fullPage() ? printable : QRectF(QPointF(0, 0), printable.size());
    const double scale = printer.resolution() / kReportDotsPerInch;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The first page is already open after begin; each later page needs newPage.
        if (i > 0 && !printer.newPage())
            throw Exception(QStringLiteral("Cannot print on \"%1\": the printer refused a new page")
                                .arg(printerName(printer)));
        const reports::PreparedPage& page = report.pages[std::size_t(sheets[i])];
        // Pages larger than the area are shrunk to fit but never enlarged, e.g. an area 1000 wide
        // and a page 1200 wide after scaling give a fit of about 0.83. A page with an empty size
        // is drawn at plain scale.
        const double fit = page.size.isEmpty() ? 1.0
                                               : std::min({1.0, area.width() / (page.size.width() * scale),
                                                           area.height() / (page.size.height() * scale)});
        painter.save();
        painter.translate(area.topLeft());
        painter.scale(scale * fit, scale * fit);
        reports::paintPage(painter, page);
        painter.restore();
    }
    // Both end and the printer's state are checked, since a failure can come while the job is
    // finished.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw Exception(
            QStringLiteral("Cannot print on \"%1\": the printer failed").arg(printerName(printer)));
}

}  // namespace nx::preview

/*
 * Prints the chart, or saves it as a JPEG, through a report template. The constructor hooks
 * beforePrint, so while the template is prepared the chart picture object receives a vector
 * drawing of the live ChartPlot at that object's size.
 */
#include "chart/chart_report.h"

#include "chart/chart_plot.h"
#include "preview/print_report.h"
#include "reports/data_report.h"
#include "reports/writers.h"

#include <QPrinter>

#include <cmath>

namespace nx::chart {

ChartReport::ChartReport(reports::Report& report, QString programPath, ChartPlot& chart)
    : report_(report), programPath_(std::move(programPath)), chart_(chart)
{
    report_.beforePrint = [this](reports::PrintingObject& object) { frxReport1BeforePrint(object); };
}

void ChartReport::PrintChart(bool ToJPG)
{
    report_.loadFromFile(reports::chartTemplatePath(programPath_));
    const reports::PreparedReport& prepared = report_.prepare();
    if (ToJPG) {
        // The prepared pages go to jpegFileName at jpegSize, and no printer is involved.
        reports::writeJpeg(prepared, jpegFileName, jpegSize);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    preview::fitPrinterToReport(printer, prepared);
    // Without a choosePrinter callback it prints at once; a callback that returns false cancels.
    if (choosePrinter && !choosePrinter(printer))
        return;
    preview::printReport(prepared, printer);
}

void ChartReport::frxReport1BeforePrint(reports::PrintingObject& object)
{
    if (object.name() != QLatin1String(kChartPicture))
        return;
    // Rounded to whole units. An empty size sets no drawing.
    const QSize size(int(std::lround(object.width())), int(std::lround(object.height())));
    if (!size.isEmpty())
        object.setPicture(chart_.drawing(size));
}

}  // namespace nx::chart

#pragma once

// Printing the chart and "Export to picture": the main window's report component with the
// chart template, the chart drawn into its picture "PictureChart" as it stands on screen,
// the prepared page printed or written through the JPEG filter.

#include "reports/report.h"

#include <QSize>
#include <QString>

#include <functional>

class QPrinter;

namespace nx::chart {

class ChartPlot;

// The picture object of a template the chart is drawn into.
inline constexpr char kChartPicture[] = "PictureChart";

class ChartReport {
public:
    // Hooks itself into the report's before-print notification, which then serves every
    // report the component prepares, data reports too.
    ChartReport(reports::Report& report, QString programPath, ChartPlot& chart);
    ChartReport(const ChartReport&) = delete;
    ChartReport& operator=(const ChartReport&) = delete;

    // The JPEG export filter's file name: where PrintChart(true) writes, replacing a file
    // that is there.
    QString jpegFileName;
    // The picture's size in pixels; empty: the filter's own resolution.
    QSize jpegSize;
    // Sets the printer up before PrintChart(false) prints; false: the user cancelled.
    // Without it the default printer prints as it is.
    std::function<bool(QPrinter& printer)> choosePrinter;

    // Loads "VelmarNXchart.fr3" of the program folder in place of the definition held,
    // prepares it, and prints it (false) or writes it through the JPEG filter (true). A
    // missing or malformed template is an nx::Exception, and nothing is printed or written.
    void PrintChart(bool ToJPG);

    // The chart in its state of the moment into an object named "PictureChart", as a
    // vector drawing of the object's size; every other object is left as it is.
    void frxReport1BeforePrint(reports::PrintingObject& object);

private:
    reports::Report& report_;
    QString programPath_;
    ChartPlot& chart_;
};

}  // namespace nx::chart

// nivexctl chart: the chart of a device as "Chart" first shows it (every result, the last
// 30 days up to the latest), written as "Export to picture" writes it: through the chart
// template and the JPEG filter, replacing a file that is there; --width and --height set
// the picture's size in pixels. The title names the
// device's first object, where the window's objects view stands when it opens.

#include "chart/chart_content.h"
#include "chart/chart_plot.h"
#include "chart/chart_report.h"
#include "commands.h"
#include "options.h"
#include "session/program.h"

#include <cstdio>

namespace nivexctl {

int runChart(const QStringList& args)
{
    const Options options(args, {"device", "output", "language", "width", "height"}, {});
    const int device = options.device();
    const QString output = options.value("output");
    if (output.isEmpty())
        throw UsageError("--output FILE.jpg is needed");
    const QString language = options.language();
    // A picture of 8192 x 8192 pixels takes 256 MB.
    constexpr int kMostPixels = 8192;
    const QSize pixels(options.positive("width", kMostPixels), options.positive("height", kMostPixels));

    nx::session::Program program;
    nx::store::Database& db = openDatabase(program);
    program.restoreLanguage();
    if (!language.isEmpty())
        program.languages().switchToCode(language);
    db.objects().reload(device);
    // The main window's tab of the device.
    const int numerChart = device - nx::store::kMoistureDevice;
    const nx::chart::ChartContent content =
        nx::chart::readChartContent(db, device, numerChart, nx::chart::objectNames(db.objects(), 0));

    nx::chart::ChartPlot chart;
    chart.setContent(content);
    chart.RescaleAxis();
    nx::reports::Report report;
    nx::chart::ChartReport printing(report, program.programPath(), chart);
    printing.jpegFileName = output;
    printing.jpegSize = pixels;
    printing.PrintChart(true);
    std::printf("%s: the chart of %zu results of device %d\n", qPrintable(output), content.points.size(),
                device);
    return 0;
}

}  // namespace nivexctl

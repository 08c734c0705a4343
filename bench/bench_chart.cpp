// bench_chart: 1,000,000 results of 200 moisture samples, one every 5 minutes for nine and
// a half years, every one of them plotted as "Chart" plots them. Prints the time from the
// fill of actChartExecute to the chart drawn against the time to read the same rows
// through the chart query; one replot after a zoom of the first view (the last 30 days) at
// 1,000,000 points against the same at the latest 10,000, which hold the same 30 days; the
// same with every point in view; "Export to picture" of both views; and the peak memory of
// the process. No goal is checked here; the figures are for reading.

#include "chart/chart_content.h"
#include "chart/chart_plot.h"
#include "chart/chart_report.h"
#include "chart/wykres_form.h"
#include "reports/report.h"
#include "store/database.h"
#include "support/program_copy.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kObjects = 200;
constexpr int kResultsPerObject = 5000;
constexpr int kSmallChart = 10000;
constexpr int kZooms = 10;
// Reads and fills are timed this often and the fastest counts: the machine is shared.
constexpr int kRuns = 2;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double fastest(const std::function<void()>& work)
{
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, seconds(Clock::now() - start));
    }
    return best;
}

// Set-up only: the samples take turns, one result every 5 minutes, in one transaction.
void fill(nx::store::Database& db)
{
    for (int o = 1; o <= kObjects; ++o)
        db.updateObiekt({nx::store::kMoistureDevice,
                         1 + o % 16,
                         {},
                         QStringLiteral("Arabica"),
                         QStringLiteral("Lot %1").arg(o),
                         o});
    db.inTransaction("filling", [&] {
        QSqlQuery q(db.connection());
        if (!q.exec(QStringLiteral(
                        "execute block as declare id integer; declare i integer; declare n integer; begin "
                        "n = 0; for select IDOB from OBIEKTY into :id do begin i = 0; "
                        "while (i < %1) do begin "
                        "insert into WYNIKI (IDOB, DATACZAS, DANE1, DANE2, DANE3, DANE4, REZI1, REZC) values "
                        "(:id, dateadd(300 * (:i * %2 + :n) second to timestamp '2017-01-01 06:00:00'), "
                        "9 + mod(:i, 40) / 10e0, 18 + mod(:i, 120) / 10e0, :i, 0, 0, ''); "
                        "i = i + 1; end n = n + 1; end end")
                        .arg(kResultsPerObject)
                        .arg(kObjects)))
            throw std::runtime_error("cannot fill the results");
    });
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The mean time of one replot after a zoom of the view the chart stands on, zooming in
// and out in turn.
double replotAfterZoom(nx::chart::ChartPlot& chart)
{
    const auto start = Clock::now();
    for (int i = 0; i < kZooms; ++i)
        chart.zoomByPercent(i % 2 == 0 ? nx::chart::kZoomInPercent : nx::chart::kZoomOutPercent);
    return seconds(Clock::now() - start) / kZooms;
}

// The same with every point of the chart in view.
double withEverythingInView(nx::chart::ChartPlot& chart, const std::function<double()>& measure)
{
    const QCPRange keys = chart.xAxis->range();
    bool found = false;
    chart.xAxis->setRange(chart.SeriesT->data()->keyRange(found));
    const double time = measure();
    chart.xAxis->setRange(keys);
    return time;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        nx::test::ProgramCopy copy({QStringLiteral("NXbase.fb"), QStringLiteral("VelmarNXchart.fr3")});
        nx::store::Database db;
        db.open(copy.path());
        fill(db);
        db.objects().reload(nx::store::kMoistureDevice);
        const auto read = [&] {
            return nx::chart::readChartContent(db, nx::store::kMoistureDevice, nx::chart::kMoistureChart,
                                               nx::chart::objectNames(db.objects(), 0));
        };

        std::size_t rows = 0;
        const double reading = fastest([&] { rows = db.chartData(nx::store::kMoistureDevice).size(); });

        nx::chart::TWykresForm form;
        form.show();
        QApplication::processEvents();
        const double drawing = fastest([&] {
            form.fill(nx::store::kMoistureDevice, read);
            form.repaint();
        });
        nx::chart::ChartPlot& chart = *form.chart();
        const double bigZoom = replotAfterZoom(chart);
        const double bigEverything = withEverythingInView(chart, [&] { return replotAfterZoom(chart); });

        nx::reports::Report report;
        form.attachReport(report, copy.path());
        QTemporaryDir dir;
        form.report()->jpegFileName = dir.filePath(QStringLiteral("chart.jpg"));
        const auto exportPicture = [&] {
            const auto start = Clock::now();
            form.report()->PrintChart(true);
            return seconds(Clock::now() - start);
        };
        const double firstPicture = exportPicture();
        const double everythingPicture = withEverythingInView(chart, exportPicture);
        const long peak = peakMegabytes();

        nx::chart::ChartContent small = read();
        small.points.erase(small.points.begin(), small.points.end() - kSmallChart);
        chart.setContent(small);
        form.RescaleAxis();
        const double smallZoom = replotAfterZoom(chart);
        const double smallEverything = withEverythingInView(chart, [&] { return replotAfterZoom(chart); });

        std::printf("%zu results of %d samples on one chart\n", rows, kObjects);
        std::printf("read through the chart query: %.2f s\n", reading);
        std::printf("fill to drawn: %.2f s, drawn / read %.2f (goal <= 1.5)\n", drawing, drawing / reading);
        std::printf("replot after a zoom of the first view: %.1f ms at %zu points, %.1f ms at %d, ratio %.2f "
                    "(goal <= 3)\n",
                    bigZoom * 1000, rows, smallZoom * 1000, kSmallChart, bigZoom / smallZoom);
        std::printf("the same with every point in view: %.1f ms at %zu points, %.1f ms at %d, ratio %.2f\n",
                    bigEverything * 1000, rows, smallEverything * 1000, kSmallChart,
                    bigEverything / smallEverything);
        std::printf("\"Export to picture\" at %zu points: %.2f s of the first view, %.2f s with every point "
                    "in view\n",
                    rows, firstPicture, everythingPicture);
        std::printf("peak memory: %ld MB (goal < 400)\n", peak);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_chart: %s\n", e.what());
        return 1;
    }
    return 0;
}

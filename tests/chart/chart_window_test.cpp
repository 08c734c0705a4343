// The chart window offscreen, on a real copy of the database and the shipped chart
// template; what it prints and exports goes into real files, read back as pictures and
// with poppler's tools.

#include "base/exception.h"
#include "chart/chart_content.h"
#include "chart/chart_plot.h"
#include "chart/chart_report.h"
#include "chart/wykres_form.h"
#include "lang/language_manager.h"
#include "reports/report.h"
#include "reports/template.h"
#include "store/database.h"
#include "store/views.h"
#include "support/find_child.h"
#include "support/program_copy.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <functional>

using namespace nx::chart;
using nx::test::child;

namespace {

// The time of the first result of both objects; sample results follow every 27 hours, logger
// results every 10 minutes.
const QDateTime kFirst(QDate(2026, 7, 1), QTime(8, 0));
// Sample results 27 hours apart: 40 of them span 44 days, more than the first view shows.
constexpr int kSampleResults = 40;
constexpr int kLoggerResults = 12;

// The chart template's picture, 273 x 165 mm at 3 and 2 mm inside margins of 10 mm, in
// pixels of the JPEG filter (150 dpi).
QRect pictureInJpeg()
{
    // Millimetres to pixels at 150 dpi: 13 mm gives 77 px and 273 mm gives 1612 px; the origin of
    // 13 and 12 mm is the 10 mm margin plus the picture's 3 and 2 mm.
    const auto px = [](double mm) { return int(std::lround(mm * 150 / 25.4)); };
    return QRect(px(13), px(12), px(273), px(165));
}
// The same picture in report units, the size the widget is rendered at for comparisons.
const QSize kPictureUnits(int(std::lround(273 * nx::reports::kUnitsPerMm)),
                          int(std::lround(165 * nx::reports::kUnitsPerMm)));

// A program folder whose database holds one moisture sample and one temperature logger.
struct Folder {
    Folder()
    {
        db.open(copy.path());
        const int sample = db.updateObiekt(
            {nx::store::kMoistureDevice, 1, {}, QStringLiteral("Arabica"), QStringLiteral("Lot 7"), 1});
        // Moistures run from 1.5 to 12.75 in steps of 1.25 and temperatures from 20 to 25,
        // repeating every 10 and every 6 results; i fills the next field, so each row differs.
        for (int i = 0; i < kSampleResults; ++i)
            db.wynikiUi({sample,
                         kFirst.addSecs(i * 27 * 3600),
                         float(1.5 + (i % 10) * 1.25),
                         float(20 + i % 6),
                         i,
                         0,
                         0,
                         {}});
        const int logger =
            db.updateObiektTemp({nx::store::kTemperatureDevice, 1, QStringLiteral("T-01"), {}, {}, 0});
        // The logger's long name is set by SQL, since it is passed empty above; the title "T-01,
        // Dryer" depends on it.
        execSql(QStringLiteral("update OBIEKTY set NAZWA_LONG = 'Dryer' where IDOB = %1").arg(logger));
        for (int i = 0; i < kLoggerResults; ++i)
            db.wynikiUi({logger, kFirst.addSecs(i * 600), 0.0f, float(30 + i), 500 + i, 0, 0, {}});
    }

    void execSql(const QString& sql)
    {
        // Runs the statement through the database's transaction wrapper on its own connection.
        db.inTransaction("test", [&] {
            QSqlQuery q(db.connection());
            QVERIFY2(q.exec(sql), qPrintable(sql));
        });
    }

    // What "Chart" reads on the tab of the device, standing on the device's first object.
    std::function<ChartContent()> reader(int iddev)
    {
        // Each call is counted in reads, so tests can tell when the window read its content again;
        // reloading the object list first lets renamed objects reach the title, and object row 0
        // is the device's first object.
        return [this, iddev] {
            ++reads;
            db.objects().reload(iddev);
            return readChartContent(db, iddev, iddev - 1, objectNames(db.objects(), 0));
        };
    }

    // Only these files are copied: the database, the chart template, the language files and the
    // SVG files.
    nx::test::ProgramCopy copy{{QStringLiteral("NXbase.fb"), QStringLiteral("VelmarNXchart.fr3"),
                                QStringLiteral("*.lng"), QStringLiteral("*.svg")}};
    nx::store::Database db;
    int reads = 0;
};

// Answers the window's dialogs: the files to give, in turn (none left: cancel), and the
// printer set-up.
struct Answers {
    QStringList files;
    QStringList filters;
    std::function<bool(QPrinter&)> print;

    nx::preview::PreviewDialogs dialogs()
    {
        nx::preview::PreviewDialogs d;
        // Every offered filter is recorded for later checks; queued names are used up in order.
        d.saveFileName = [this](QWidget*, const QString&, const QString&, const QString& filter) {
            filters << filter;
            return files.isEmpty() ? QString() : files.takeFirst();
        };
        // With no handler set, the print dialog counts as cancelled, so no test prints unless it
        // asks to.
        d.print = [this](QWidget*, QPrinter& printer, int) { return print && print(printer); };
        return d;
    }
};

// The window as the main window opens it, shown without waiting on it.
struct Window {
    explicit Window(Folder& folder, int iddev = nx::store::kMoistureDevice)
    {
        // Everything is set before fill and show, so the first content and any later click or
        // announcement find the report, the notifier and the test's dialogs in place.
        form.attachReport(report, folder.copy.path());
        form.listenTo(folder.db.notifier());
        form.setDialogs(answers.dialogs());
        form.fill(iddev, folder.reader(iddev));
        form.show();
        // Offscreen, the window may never be exposed; the tests go on regardless, with only a
        // warning.
        if (!QTest::qWaitForWindowExposed(&form))
            qWarning("the chart window was not exposed");
    }
    ChartPlot& chart() const { return *form.chart(); }
    void click(const char* button) const
    {
        QTest::mouseClick(child<QPushButton>(&form, button), Qt::LeftButton);
    }

    nx::reports::Report report;
    TWykresForm form;
    Answers answers;
};

bool same(const AxisRange& a, const AxisRange& b)
{
    // The slack scales with the span and is never below 1e-9: for 30 days of seconds (2 592 000)
    // it is about 0.0026 s.
    const double slack = 1e-9 * std::max(1.0, std::abs(a.span()));
    return std::abs(a.lower - b.lower) <= slack && std::abs(a.upper - b.upper) <= slack;
}

QString describe(const ChartRanges& r)
{
    // Dereferences the right range, so it is called only with moisture-chart ranges, which carry
    // one.
    return QStringLiteral("bottom %1..%2 left %3..%4 right %5..%6")
        .arg(r.bottom.lower, 0, 'f', 3)
        .arg(r.bottom.upper, 0, 'f', 3)
        .arg(r.left.lower)
        .arg(r.left.upper)
        .arg(r.right->lower)
        .arg(r.right->upper);
}

bool sameRanges(const ChartRanges& a, const ChartRanges& b)
{
    // Dereferences both right ranges as well, so it is called only where the moisture chart is
    // open.
    return same(a.bottom, b.bottom) && same(a.left, b.left) && same(*a.right, *b.right);
}

// How far apart two pictures of one size are: the mean difference of their grey levels.
double difference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    // The second picture is scaled to the first one's size; the result runs from 0 for equal grey
    // levels to 255 for white against black.
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8).scaled(x.size());
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(int(p[col]) - int(q[col]));
    }
    return sum / (double(x.width()) * x.height());
}

// The chart rendered straight from the widget, at the picture's size and resolution.
QImage onScreenRender(ChartPlot& chart)
{
    // The scale of 150/96 enlarges the drawing from 96 to 150 pixels per inch, the resolution of
    // the JPEG export.
    const QImage image = chart.toPixmap(kPictureUnits.width(), kPictureUnits.height(), 150.0 / 96).toImage();
    chart.replot();
    return image;
}

// The process's local time zone for one test.
class ScopedTimeZone {
public:
    // Keeps whether TZ was set, so the destructor can unset it instead of leaving it empty; tzset
    // applies each change at once.
    explicit ScopedTimeZone(const char* zone)
        : previous_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray previous_;
    bool had_;
};

}  // namespace

class ChartWindowTest : public QObject {
    Q_OBJECT

private slots:
    void fillsTheChartOfEachTab();
    void noResultsGiveTheEmptyFirstView();
    void buttonsZoomResetAndMoveTheirWay();
    void mouseZoomsPansResetsAndNamesThePoint();
    void exportReplacesTheFileWithTheChartAsShown();
    void templateWithoutPictureChartHasNoChart();
    void missingTemplateWritesAndPrintsNothing();
    void printsOnThePrinterChosen();
    void followsChangesOfItsDeviceWhileOpen();
    void readingFromASkippedHourIsPlotted();
    void pointsOutOfOrderAreSortedInTogether();
    void buttonTextsFitAndSayWhatTheyDoInEveryLanguage();
};

void ChartWindowTest::fillsTheChartOfEachTab()
{
    Folder folder;
    {
        Window w(folder, nx::store::kMoistureDevice);
        ChartPlot& chart = w.chart();
        QCOMPARE(w.form.numerChart(), kMoistureChart);
        QCOMPARE(chart.title(), QStringLiteral("Arabica, Lot 7"));
        QCOMPARE(chart.SeriesT->dataCount(), kSampleResults);
        QCOMPARE(chart.SeriesH->dataCount(), kSampleResults);
        QCOMPARE(chart.SeriesT->name(), QStringLiteral("Temperature"));
        QCOMPARE(chart.SeriesH->name(), QStringLiteral("Moisture"));
        QVERIFY(chart.legendShown());
        QVERIFY(chart.rightAxisShown());
        // Temperatures 20 to 25, moistures 1.5 to 12.75 (below 2: the right axis from 0),
        // the last 30 days up to the latest of 44.
        const double last = *timeKey(kFirst.addSecs((kSampleResults - 1) * 27 * 3600));
        // Left 18..27 is 20..25 with 2 on each side; right 0..14.75 starts at 0 because 1.5 is
        // below 2, and ends at 12.75 + 2.
        const ChartRanges expected{{last - days(30), last}, {18, 27}, AxisRange{0, 14.75}};
        QVERIFY2(sameRanges(chart.ranges(), expected), qPrintable(describe(chart.ranges())));
        // The 44 days of results exceed the 30 days shown, so the first result lies before the
        // view.
        QVERIFY(*timeKey(kFirst) < chart.ranges().bottom.lower);
    }
    {
        Window w(folder, nx::store::kTemperatureDevice);
        ChartPlot& chart = w.chart();
        QCOMPARE(w.form.numerChart(), kTemperatureChart);
        QCOMPARE(chart.title(), QStringLiteral("T-01, Dryer"));
        QCOMPARE(chart.SeriesT->dataCount(), kLoggerResults);
        // The logger rows carry a moisture of 0, yet the temperature chart plots none of it.
        QCOMPARE(chart.SeriesH->dataCount(), 0);
        QVERIFY(!chart.legendShown());
        QVERIFY(!chart.rightAxisShown());
        // Logger temperatures of 30..41, with 2 added on each side.
        QVERIFY(same(chart.ranges().left, AxisRange{28, 43}));
    }
}

void ChartWindowTest::noResultsGiveTheEmptyFirstView()
{
    Folder folder;
    // With no rows in WYNIKI the sample object still exists, so the moisture tab opens with
    // nothing to draw.
    folder.execSql(QStringLiteral("delete from WYNIKI"));
    Window w(folder);
    ChartPlot& chart = w.chart();
    QCOMPARE(chart.SeriesT->dataCount(), 0);
    QVERIFY(same(chart.ranges().left, AxisRange{-2, 2}));
    QVERIFY2(chart.legendShown(), "the moisture tab shows its legend even without results");
    QVERIFY(!chart.rightAxisShown());
    QVERIFY(chart.pointText(chart.rect().center()).isEmpty());
    // The buttons work on an empty chart too.
    w.click("BitBtn2");
    w.click("BitBtn5");
    // Zooming in takes -2..2 to -1.6..1.6; moving time afterwards leaves the value axis alone.
    QVERIFY(same(chart.ranges().left, AxisRange{-1.6, 1.6}));
}

void ChartWindowTest::buttonsZoomResetAndMoveTheirWay()
{
    Folder folder;
    Window w(folder);
    ChartPlot& chart = w.chart();
    const ChartRanges first = chart.ranges();
    // The expected ranges after each button are worked out with the same pure functions the axes
    // tests check, starting from the ranges just before the click.
    const auto zoom = [](double p) {
        return [p](ChartRanges r) {
            return ChartRanges{zoomed(r.bottom, p), zoomed(r.left, p), zoomed(*r.right, p)};
        };
    };
    const auto time = [](int tenths) {
        return [tenths](ChartRanges r) {
            r.bottom = moved(r.bottom, tenths);
            return r;
        };
    };
    const auto values = [](int tenths) {
        return [tenths](ChartRanges r) {
            r.left = moved(r.left, tenths);
            r.right = moved(*r.right, tenths);
            return r;
        };
    };
    // Where the latest result is drawn, in pixels, and which way a button moves it.
    struct Step {
        const char* button;
        std::function<ChartRanges(ChartRanges)> expected;
        int dx;  // -1 left, +1 right, 0 unchanged
        int dy;  // -1 up, +1 down
    };
    // The latest result sits on the right edge of the first view: zooming in pushes it right,
    // while zooming out or moving later pulls it left; a lower value range draws it higher, since
    // pixel y grows downwards.
    const Step steps[] = {
        {"BitBtn2", zoom(kZoomInPercent), 1, 0},
        {"BitBtn3", zoom(kZoomOutPercent), -1, 0},
        {"BitBtn5", time(1), -1, 0},
        {"BitBtn7", time(-1), 1, 0},
        {"BitBtn6", values(-1), 0, -1},
        {"BitBtn8", values(1), 0, 1},
    };
    // The data container is sorted by key, so its last entry is the latest result.
    const QCPGraphData latest = *(chart.SeriesT->data()->constEnd() - 1);
    for (const Step& s : steps) {
        qInfo("case: %s", s.button);
        const ChartRanges before = chart.ranges();
        const QPointF was(chart.xAxis->coordToPixel(latest.key), chart.yAxis->coordToPixel(latest.value));
        w.click(s.button);
        QVERIFY2(sameRanges(chart.ranges(), s.expected(before)), qPrintable(describe(chart.ranges())));
        const QPointF now(chart.xAxis->coordToPixel(latest.key), chart.yAxis->coordToPixel(latest.value));
        if (s.dx != 0)
            QVERIFY2((now.x() - was.x()) * s.dx > 1, s.button);
        if (s.dy != 0)
            QVERIFY2((now.y() - was.y()) * s.dy > 1, s.button);
    }
    // Zoomed in and out is not the first view again (80 % of 120 %); the reset button is.
    w.click("BitBtn4");
    w.click("BitBtn2");
    w.click("BitBtn3");
    // 80 % then 120 % leaves 96 % of the first span; the tolerance is one second.
    QVERIFY(std::abs(chart.ranges().bottom.span() - 0.96 * first.bottom.span()) < 1);
    QVERIFY(!sameRanges(chart.ranges(), first));
    w.click("BitBtn4");
    QVERIFY2(sameRanges(chart.ranges(), first), qPrintable(describe(chart.ranges())));
}

void ChartWindowTest::mouseZoomsPansResetsAndNamesThePoint()
{
    Folder folder;
    Window w(folder);
    ChartPlot& chart = w.chart();
    const ChartRanges first = chart.ranges();
    const QRect area = chart.axisRect()->rect();

    // The wheel zooms in around the pointer: the time under it stays.
    const QPoint at(area.left() + area.width() / 4, area.center().y());
    const double keyAt = chart.xAxis->pixelToCoord(at.x());
    // An angle delta of 120 is one notch forward, which zooms in.
    QWheelEvent wheel(at, chart.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&chart, &wheel);
    QVERIFY(chart.ranges().bottom.span() < first.bottom.span());
    QVERIFY(chart.ranges().left.span() < first.left.span());
    // A thousandth of the first span, about 43 minutes of 30 days, allows for pixel rounding.
    QVERIFY(std::abs(chart.xAxis->pixelToCoord(at.x()) - keyAt) < first.bottom.span() / 1000);

    // Dragging to the right shows earlier times; the value axes move in step.
    const ChartRanges beforeDrag = chart.ranges();
    const QPoint from = area.center();
    // Right and down: the view moves to earlier times, and dragging the content down raises the
    // lower ends of both value axes.
    const QPoint to = from + QPoint(100, 40);
    const auto mouse = [&](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, chart.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &event);
    };
    // Press, move and release are sent straight to the chart, so no real pointer or window focus
    // is needed.
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QVERIFY(chart.ranges().bottom.lower < beforeDrag.bottom.lower);
    QVERIFY(chart.ranges().left.lower > beforeDrag.left.lower);
    QVERIFY(chart.ranges().right->lower > beforeDrag.right->lower);

    // A double click is the reset button.
    QTest::mouseDClick(&chart, Qt::LeftButton, {}, area.center());
    QVERIFY2(sameRanges(chart.ranges(), first), qPrintable(describe(chart.ranges())));

    // The pointer on the latest result names its time and both values; away from the
    // lines it names nothing.
    const QCPGraphData latest = *(chart.SeriesT->data()->constEnd() - 1);
    const QPoint onPoint(int(chart.xAxis->coordToPixel(latest.key)),
                         int(chart.yAxis->coordToPixel(latest.value)));
    // A point a few pixels off the result still finds it.
    const QString text = chart.pointText(onPoint + QPoint(-3, 2));
    // For result 39 the moisture is 1.5 + 9 × 1.25 = 12.75 and the temperature is 20 + 39 % 6 =
    // 23.
    const int last = kSampleResults - 1;
    QVERIFY2(text.contains(nx::store::formatTimestamp(kFirst.addSecs(last * 27 * 3600))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Moisture: ") +
                           nx::store::formatValue(1.5 + (last % 10) * 1.25, nx::store::Unit::Percent)),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Temperature: ") +
                           nx::store::formatValue(20 + last % 6, nx::store::Unit::Celsius)),
             qPrintable(text));
    // Near the top-left corner of the plot area, in the first view, no line passes.
    QCOMPARE(chart.pointText(area.topLeft() + QPoint(2, 2)), QString());
    // Moving the pointer there shows it.
    QVERIFY(chart.hasMouseTracking());
    const QPoint hover = onPoint + QPoint(-3, 2);
    QMouseEvent move(QEvent::MouseMove, hover, chart.mapToGlobal(hover), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &move);
    // The tooltip shows exactly the text that pointText gives for that spot.
    QCOMPARE(QToolTip::text(), text);
}

void ChartWindowTest::exportReplacesTheFileWithTheChartAsShown()
{
    Folder folder;
    Window w(folder);
    ChartPlot& chart = w.chart();
    // Rendered before the buttons change the view, to compare against later.
    const QImage firstView = onScreenRender(chart);
    w.click("BitBtn2");
    w.click("BitBtn2");
    w.click("BitBtn7");
    w.click("BitBtn6");

    // A file is there already; the name typed without its extension.
    const QString picture = folder.copy.filePath(QStringLiteral("chart.jpg"));
    QFile old(picture);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("not a picture");
    old.close();
    // The name is given without .jpg; the window adds the extension and overwrites the file
    // written above.
    w.answers.files = {folder.copy.filePath(QStringLiteral("chart"))};
    w.click("BitBtn1");
    QCOMPARE(w.answers.filters, QStringList{QStringLiteral("JPEG Image File (*.jpg)")});
    const QImage written(picture, "JPEG");
    QVERIFY2(!written.isNull(), "the old file is still there");
    // 297 × 210 mm at 150 dpi is 1753.9 × 1240.2, rounded to 1754 × 1240.
    QCOMPARE(written.size(), QSize(1754, 1240));  // A4 landscape at 150 dpi

    // The picture is the zoomed and moved view, as the window shows it.
    const QImage shown = written.copy(pictureInJpeg());
    const double toZoomed = difference(shown, onScreenRender(chart));
    const double toFirst = difference(shown, firstView);
    // The export must be within 5 grey levels of the current view and at least three times closer
    // to it than to the first view.
    QVERIFY2(toZoomed < 5 && toZoomed * 3 < toFirst,
             qPrintable(QStringLiteral("%1 against %2").arg(toZoomed).arg(toFirst)));

    // Cancelled, nothing is written.
    QVERIFY(QFile::remove(picture));
    // The queue was used up by the first export, so this dialog returns no name.
    w.click("BitBtn1");
    QVERIFY(!QFile::exists(picture));
}

void ChartWindowTest::templateWithoutPictureChartHasNoChart()
{
    Folder folder;
    // A template with a landscape page and a title band whose only picture is named Picture1, so
    // the chart has no picture to fill.
    folder.copy.writeFile(QStringLiteral("VelmarNXchart.fr3"), R"(<?xml version="1.0" encoding="UTF-8"?>
<report title="Chart">
  <page size="A4" orientation="landscape"/>
  <band kind="report-title" height="168mm">
    <picture name="Picture1" left="3mm" top="2mm" width="273mm" height="165mm"/>
    <text name="Note" left="0" top="0" width="100mm" height="8mm" same-in-every-language="true">NivexDataCoff</text>
  </band>
</report>
)");
    Window w(folder);
    const QString picture = folder.copy.filePath(QStringLiteral("chart.jpg"));
    w.answers.files = {picture};
    w.click("BitBtn1");
    const QImage written(picture, "JPEG");
    QVERIFY(!written.isNull());
    // Where the chart would be the page stays white.
    const QImage area = written.copy(pictureInJpeg().adjusted(0, 40, 0, 0));
    QImage white(area.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    // On average below 1 grey level from white, which leaves room only for JPEG noise.
    QVERIFY2(difference(area, white) < 1, qPrintable(QString::number(difference(area, white))));
}

void ChartWindowTest::missingTemplateWritesAndPrintsNothing()
{
    Folder folder;
    folder.copy.removeFile(QStringLiteral("VelmarNXchart.fr3"));
    Window w(folder);
    int printers = 0;
    w.answers.print = [&](QPrinter&) { return ++printers > 0; };
    const QString picture = folder.copy.filePath(QStringLiteral("chart.jpg"));
    w.answers.files = {picture};
    // The slots are called directly, so the exception they raise reaches this test instead of the
    // event loop.
    for (const auto& press : {std::function<void()>([&] { w.form.BitBtn1Click(); }),
                              std::function<void()>([&] { w.form.btnPrintClick(); })}) {
        try {
            press();
            QFAIL("no error for the missing template");
        } catch (const nx::Exception& e) {
            QVERIFY2(e.message().contains(QStringLiteral("VelmarNXchart.fr3")), qPrintable(e.message()));
        }
        // After the failure the report holds no definition and the window stays open.
        QVERIFY(w.report.definition().empty());
        QVERIFY(w.form.isVisible());
    }
    QVERIFY(!QFile::exists(picture));
    // Neither a file nor the printer dialog is reached, because the template error comes first.
    QCOMPARE(printers, 0);
}

void ChartWindowTest::printsOnThePrinterChosen()
{
    Folder folder;
    Window w(folder);
    const QString pdf = folder.copy.filePath(QStringLiteral("printed.pdf"));
    // The printer chosen in the dialog is a PDF file, so the printout can be read back with
    // poppler's tools.
    w.answers.print = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    w.click("btnPrint");
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(60000));
    const QString pages = QString::fromUtf8(info.readAllStandardOutput());
    // A4 landscape is about 841.89 × 595.28 points; the pattern allows a width of 841 or 842.
    QVERIFY2(
        pages.contains(QRegularExpression(QStringLiteral(R"(Page size:\s+84[12][.\d]* x 595[.\d]* pts)"))),
        qPrintable(pages));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(QStringLiteral("Arabica, Lot 7")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("Moisture")), qPrintable(printed));

    // On paper the chart has the size and place it has in the picture export: the drawing
    // is scaled from its own resolution to the printer's.
    const QString picture = folder.copy.filePath(QStringLiteral("chart.jpg"));
    w.answers.files = {picture};
    w.click("BitBtn1");
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), pdf, folder.copy.filePath("paper")});
    QVERIFY(render.waitForFinished(60000));
    const QImage paper(folder.copy.filePath(QStringLiteral("paper.png")));
    // pdftoppm at 150 dpi makes the page the same 1754 × 1240 pixels as the export, within a
    // pixel.
    QVERIFY2(std::abs(paper.width() - 1754) <= 1 && std::abs(paper.height() - 1240) <= 1,
             "an A4 landscape page");
    const QImage exported(picture, "JPEG");
    QImage white(pictureInJpeg().size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    const double apart = difference(paper.copy(pictureInJpeg()), exported.copy(pictureInJpeg()));
    // Paper and export may differ by less than 4 grey levels in the picture area, and must be
    // three times closer than the export is to a blank page.
    QVERIFY2(apart < 4 && apart * 3 < difference(white, exported.copy(pictureInJpeg())),
             qPrintable(QString::number(apart)));

    // Cancelling the printer prints nothing.
    QVERIFY(QFile::remove(pdf));
    // A handler returning false stands for cancelling the printer dialog.
    w.answers.print = [](QPrinter&) { return false; };
    w.click("btnPrint");
    QVERIFY(!QFile::exists(pdf));
}

void ChartWindowTest::followsChangesOfItsDeviceWhileOpen()
{
    Folder folder;
    Window w(folder);
    // Reads done while the window opened form the baseline.
    const int reads = folder.reads;
    const int sample = folder.db.objectIds(nx::store::kMoistureDevice).value(0);
    folder.db.wynikiUi({sample, kFirst.addDays(60), 9.0f, 33.0f, 999, 0, 0, {}});
    nx::store::DataNotifier& notifier = folder.db.notifier();
    // The new read happens before this call returns, since the count is checked right after it.
    notifier.announceDeviceData(nx::store::kMoistureDevice);
    QCOMPARE(w.chart().SeriesT->dataCount(), kSampleResults + 1);
    // The new latest result makes the first view end there.
    QCOMPARE(w.chart().ranges().bottom.upper, *timeKey(kFirst.addDays(60)));
    notifier.announceNames(nx::store::kMoistureDevice);
    // One read for the new data and one for the names announcement.
    QCOMPARE(folder.reads, reads + 2);
    // Another device, marks, or a closed window: nothing to read.
    notifier.announceDeviceData(nx::store::kTemperatureDevice);
    notifier.announceMarks(nx::store::kMoistureDevice);
    w.form.hide();
    notifier.announceDeviceData(nx::store::kMoistureDevice);
    // None of these three announcements made the window read again.
    QCOMPARE(folder.reads, reads + 2);
}

void ChartWindowTest::readingFromASkippedHourIsPlotted()
{
    Folder folder;
    const int sample = folder.db.objectIds(nx::store::kMoistureDevice).value(0);
    // Stored with raw SQL, so the wall-clock time goes in unchanged, before setting the zone that
    // has no 02:30 on that day.
    folder.execSql(QStringLiteral("insert into WYNIKI (IDOB, DATACZAS, DANE1, DANE2, DANE3, DANE4, REZI1) "
                                  "values (%1, timestamp '2026-03-29 02:30:00', 11.5, 19.5, 77, 0, 0)")
                       .arg(sample));
    // In Warsaw the clock skips from 02:00 to 03:00 on that day.
    const ScopedTimeZone warsaw("Europe/Warsaw");
    Window w(folder);
    ChartPlot& chart = w.chart();
    // The extra result is plotted, not dropped as an invalid date-time.
    QCOMPARE(chart.SeriesT->dataCount(), kSampleResults + 1);
    // March comes before July, so this result is first in key order.
    const QCPGraphData first = *chart.SeriesT->data()->constBegin();
    QCOMPARE(keyDateTime(first.key).date(), QDate(2026, 3, 29));
    QCOMPARE(keyDateTime(first.key).time(), QTime(2, 30));
    // DANE2, 19.5, is the value of the temperature series.
    QCOMPARE(first.value, 19.5);
}

void ChartWindowTest::pointsOutOfOrderAreSortedInTogether()
{
    ChartContent content;
    content.numerChart = kMoistureChart;
    const QDate day(2026, 5, 4);
    // Moisture and temperature of one result are told apart by their whole and tenth.
    content.points = {{QDateTime(day, QTime(12, 0)), 12.5, 22.5},
                      {QDateTime(), 99, 99},
                      {QDateTime(day, QTime(8, 0)), 8.5, 18.5},
                      {QDateTime(day, QTime(10, 0)), 10.5, 20.5},
                      {QDateTime(day, QTime(8, 0)), 8.25, 18.25}};
    // setContent takes the points directly, with no database or window.
    ChartPlot chart;
    chart.setContent(content);
    // Five points go in and four are plotted: the one with no date is dropped.
    QCOMPARE(chart.SeriesT->dataCount(), 4);
    const QList<QTime> times = {QTime(8, 0), QTime(8, 0), QTime(10, 0), QTime(12, 0)};
    // The two 08:00 points keep their given order, 8.5 before 8.25, after sorting.
    const QList<double> moistures = {8.5, 8.25, 10.5, 12.5};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(keyDateTime(chart.SeriesT->data()->at(i)->key).time(), times[i]);
        // Both series share keys, so each temperature stays with its moisture.
        QCOMPARE(chart.SeriesH->data()->at(i)->key, chart.SeriesT->data()->at(i)->key);
        QCOMPARE(chart.SeriesH->data()->at(i)->value, moistures[i]);
        // Each temperature is its moisture plus 10, so a mismatched pair would show here.
        QCOMPARE(chart.SeriesT->data()->at(i)->value, moistures[i] + 10);
    }
}

void ChartWindowTest::buttonTextsFitAndSayWhatTheyDoInEveryLanguage()
{
    Folder folder;
    // The manager reads the language files copied into the folder.
    nx::lang::LanguageManager languages(folder.copy.folder());
    Window w(folder);
    // At least six languages must be found for the loop to check anything worthwhile.
    QVERIFY(languages.count() >= 6);
    for (int entry = 0; entry < languages.count(); ++entry) {
        languages.switchToCode(languages.codeOfEntry(entry));
        for (const char* name : {"btnPrint", "BitBtn1"}) {
            const QPushButton* button = child<QPushButton>(&w.form, name);
            // Each button's preferred width must fit within its current width in every language.
            QVERIFY2(button->sizeHint().width() <= button->width(),
                     qPrintable(QStringLiteral("%1: %2 needs %3 px")
                                    .arg(languages.codeOfEntry(entry), button->text())
                                    .arg(button->sizeHint().width())));
        }
    }
    languages.switchToCode(QStringLiteral("pl"));
    QCOMPARE(child<QPushButton>(&w.form, "btnPrint")->text(), QStringLiteral("&Drukuj wykres"));
    // Every button says what it does, in the language shown.
    for (const QAbstractButton* button : w.form.findChildren<QAbstractButton*>())
        QVERIFY2(!button->toolTip().isEmpty() &&
                     button->toolTip() != QLatin1String("Print the chart as it is shown"),
                 qPrintable(button->objectName()));
    QCOMPARE(w.form.windowTitle(), QStringLiteral("Wykres"));
    languages.switchToCode(QStringLiteral("en"));
}

QTEST_MAIN(ChartWindowTest)

#include "chart_window_test.moc"

#include "chart/chart_plot.h"

#include "base/clock.h"
#include "lang/runtime_texts.h"
#include "reports/page_painter.h"
#include "store/views.h"

#include <QPicture>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace nx::chart {

namespace {

const QColor kCream(0xFF, 0xE0, 0xB7);
const QColor kTemperatureColour(0x00, 0x00, 0xFF);
const QColor kMoistureColour(0x80, 0x80, 0x00);
constexpr int kLineWidth = 3;
constexpr int kTitleFontSize = 21;
constexpr int kLegendFontSize = 19;
constexpr int kLabelFontSize = 16;
constexpr QSize kLegendSymbol(50, 19);
constexpr int kLegendMargin = 6;
constexpr int kLegendSpacing = 5;
// How far from a point the pointer may be for the point to count as under it, in pixels.
constexpr double kPointerReach = 10;

// The program's fonts as the report engine draws them, so that the chart looks the same
// on screen and on paper.
QFont tahoma(int pixels) { return reports::toQFont(reports::Font{QStringLiteral("Tahoma"), double(pixels)}); }

// Value axis labels: "0.#" and the unit, never closer than 1 apart.
class ValueTicker final : public QCPAxisTicker {
public:
    explicit ValueTicker(QString unit) : unit_(std::move(unit)) {}

protected:
    double getTickStep(const QCPRange& range) override
    {
        return labelStep(QCPAxisTicker::getTickStep(range));
    }
    QString getTickLabel(double tick, const QLocale& locale, QChar, int) override
    {
        return valueLabel(tick, unit_, locale);
    }

private:
    QString unit_;
};

void styleAxis(QCPAxis* axis)
{
    axis->setTickLabelFont(tahoma(kLabelFontSize));
    axis->setTickLabelColor(Qt::black);
}

// A series whose line is drawn as separate segments, on screen and into the chart's picture
// alike. QCustomPlot draws one polyline, and stroking a wide, dense polyline that turns
// back on itself took seconds a replot, and over half a minute on a JPEG page, at a million
// points; the segments take milliseconds.
class ChartGraph final : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override
    {
        if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0 || lines.size() < 2)
            return;
        applyDefaultAntialiasingHint(painter);
        for (qsizetype i = 1; i < lines.size(); ++i)
            painter->drawLine(lines[i - 1], lines[i]);
    }
};

QCPScatterStyle marker(QCPScatterStyle::ScatterShape shape, const QColor& colour)
{
    return QCPScatterStyle(shape, QPen(colour, 1), QBrush(colour), 8);
}

}  // namespace

ChartPlot::ChartPlot(QWidget* parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("Chart1"));
    setLocale(QLocale());
    QLinearGradient background(0, 0, 0, 1);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, kCream);
    setBackground(QBrush(background));
    axisRect()->setBackground(Qt::white);

    titleElement_ = new QCPTextElement(this, QString(), tahoma(kTitleFontSize));
    titleElement_->setTextColor(Qt::black);
    titleElement_->setMargins(QMargins(0, 0, 0, 0));
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, titleElement_);

    // The legend goes above the plot area, centred between two empty cells. Its row joins
    // the plot while still empty: QCustomPlot trips over empty cells when a row that never
    // belonged to a plot joins one.
    legendRow_ = new QCPLayoutGrid;
    plotLayout()->insertRow(1);
    plotLayout()->addElement(1, 0, legendRow_);
    axisRect()->insetLayout()->take(legend);
    legendRow_->addElement(0, 1, legend);
    legendRow_->expandTo(1, 3);
    legendRow_->setColumnStretchFactors({1, 0.001, 1});
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setFont(tahoma(kLegendFontSize));
    legend->setIconSize(kLegendSymbol);
    legend->setMargins(QMargins(kLegendMargin, kLegendMargin, kLegendMargin, kLegendMargin));
    legend->setRowSpacing(kLegendSpacing);
    legend->setColumnSpacing(4 * kLegendSpacing);
    showLegend(false);

    QSharedPointer<QCPAxisTickerDateTime> dates(new QCPAxisTickerDateTime);
    // Keys are the stored date and time with no zone: shown as they are.
    dates->setDateTimeSpec(Qt::UTC);
    dates->setDateTimeFormat(QLocale().dateFormat(QLocale::ShortFormat) + QStringLiteral("\nHH:mm"));
    xAxis->setTicker(dates);
    yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new ValueTicker(QStringLiteral("\u00B0C"))));
    yAxis2->setTicker(QSharedPointer<QCPAxisTicker>(new ValueTicker(QStringLiteral("%"))));
    for (QCPAxis* axis : {xAxis, yAxis, yAxis2})
        styleAxis(axis);
    yAxis2->setVisible(false);

    SeriesT = new ChartGraph(xAxis, yAxis);
    SeriesT->setPen(QPen(kTemperatureColour, kLineWidth));
    SeriesT->setScatterStyle(marker(QCPScatterStyle::ssTriangle, kTemperatureColour));
    SeriesH = new ChartGraph(xAxis, yAxis2);
    SeriesH->setPen(QPen(kMoistureColour, kLineWidth));
    SeriesH->setScatterStyle(marker(QCPScatterStyle::ssSquare, kMoistureColour));

    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    setNoAntialiasingOnDrag(true);
    axisRect()->setRangeDragAxes({xAxis}, {yAxis, yAxis2});
    axisRect()->setRangeZoomAxes({xAxis}, {yAxis, yAxis2});
    connect(this, &QCustomPlot::mouseDoubleClick, this, [this] { RescaleAxis(); });
    connect(this, &QCustomPlot::mouseMove, this, &ChartPlot::showPointText);
}

ChartPlot::~ChartPlot()
{
    // Outside the layout the legend's row (and the legend in it) is nobody else's.
    if (!legendRow_->layout())
        delete legendRow_;
}

void ChartPlot::setContent(const ChartContent& content)
{
    numerChart_ = content.numerChart;
    const bool moisture = numerChart_ == kMoistureChart;
    std::vector<std::pair<double, const store::ChartPoint*>> keyed;
    keyed.reserve(content.points.size());
    for (const store::ChartPoint& point : content.points)
        if (const std::optional<double> key = timeKey(point.dataczas))
            keyed.emplace_back(*key, &point);
    // The query gives them oldest first; a stray order is sorted once for both series, so
    // that the two values of a result stay at one index.
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(keyed.begin(), keyed.end(), byKey))
        std::stable_sort(keyed.begin(), keyed.end(), byKey);

    QVector<QCPGraphData> temperature;
    QVector<QCPGraphData> humidity;
    temperature.reserve(qsizetype(keyed.size()));
    if (moisture)
        humidity.reserve(qsizetype(keyed.size()));
    ChartExtents extents;
    for (const auto& [key, point] : keyed) {
        extents.keys.add(key);
        temperature.append(QCPGraphData(key, point->dane2));
        extents.temperature.add(point->dane2);
        if (moisture) {
            humidity.append(QCPGraphData(key, point->dane1));
            extents.moisture.add(point->dane1);
        }
    }
    SeriesT->data()->set(temperature, true);
    SeriesH->data()->set(humidity, true);
    extents_ = extents;

    titleElement_->setText(content.title);
    SeriesT->setName(content.temperatureLegend);
    SeriesH->setName(content.moistureLegend);
    showLegend(moisture);
    yAxis2->setVisible(moisture && !humidity.isEmpty());
}

void ChartPlot::RescaleAxis()
{
    const double now = timeKey(clock().wallNow()).value_or(0);
    setRanges(rescaledRanges(extents_, numerChart_, now));
    replot();
}

ChartRanges ChartPlot::ranges() const
{
    const auto of = [](const QCPAxis* axis) { return AxisRange{axis->range().lower, axis->range().upper}; };
    return {of(xAxis), of(yAxis), of(yAxis2)};
}

void ChartPlot::setRanges(const ChartRanges& ranges)
{
    xAxis->setRange(ranges.bottom.lower, ranges.bottom.upper);
    yAxis->setRange(ranges.left.lower, ranges.left.upper);
    if (ranges.right)
        yAxis2->setRange(ranges.right->lower, ranges.right->upper);
}

void ChartPlot::zoomByPercent(double percent)
{
    const ChartRanges now = ranges();
    setRanges({zoomed(now.bottom, percent), zoomed(now.left, percent), zoomed(*now.right, percent)});
    replot();
}

void ChartPlot::moveTime(int tenths)
{
    ChartRanges now = ranges();
    now.bottom = moved(now.bottom, tenths);
    setRanges(now);
    replot();
}

void ChartPlot::moveValues(int tenths)
{
    ChartRanges now = ranges();
    now.left = moved(now.left, tenths);
    now.right = moved(*now.right, tenths);
    setRanges(now);
    replot();
}

QString ChartPlot::title() const { return titleElement_->text(); }

bool ChartPlot::legendShown() const { return legendRow_->layout() && legend->visible(); }

void ChartPlot::showLegend(bool shown)
{
    const bool inLayout = legendRow_->layout() != nullptr;
    if (shown && !inLayout) {
        plotLayout()->insertRow(1);
        plotLayout()->addElement(1, 0, legendRow_);
        // Only as high as the legend needs; the plot area takes the rest.
        plotLayout()->setRowStretchFactor(1, 0.001);
    } else if (!shown && inLayout) {
        plotLayout()->take(legendRow_);
        plotLayout()->simplify();
    }
    legend->setVisible(shown);
}

reports::PictureData ChartPlot::drawing(QSize size)
{
    QPicture picture;
    {
        QCPPainter painter(&picture);
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNonCosmetic);
        toPainter(&painter, size.width(), size.height());
    }
    // Drawing laid the chart out at the picture's size: back to the widget's own, which
    // the pointer and the next paint go by.
    updateLayout();
    reports::PictureData data;
    data.kind = reports::PictureData::Kind::Drawing;
    data.bytes = QByteArray(picture.data(), qsizetype(picture.size()));
    data.size = QSizeF(size);
    return data;
}

QString ChartPlot::pointText(QPoint pos) const
{
    const QCPGraphDataContainer& temperatures = *SeriesT->data();
    if (temperatures.isEmpty())
        return {};
    const bool moisture = numerChart_ == kMoistureChart && !SeriesH->data()->isEmpty();
    const double key = xAxis->pixelToCoord(pos.x());
    // The candidates: the points just before and just after the pointer's time.
    const int above = int(temperatures.findBegin(key, false) - temperatures.constBegin());
    int best = -1;
    double bestDistance = kPointerReach;
    for (int index : {above - 1, above}) {
        if (index < 0 || index >= temperatures.size())
            continue;
        const QCPGraphData& point = *temperatures.at(index);
        const double x = xAxis->coordToPixel(point.key);
        double distance = std::hypot(x - pos.x(), yAxis->coordToPixel(point.value) - pos.y());
        if (moisture) {
            const double y = yAxis2->coordToPixel(SeriesH->data()->at(index)->value);
            distance = std::min(distance, std::hypot(x - pos.x(), y - pos.y()));
        }
        if (distance <= bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return {};
    const QCPGraphData& point = *temperatures.at(best);
    QString text = store::formatTimestamp(keyDateTime(point.key));
    if (moisture)
        text += QLatin1Char('\n') + lang::runtimeText(lang::RuntimeText::ChartMoisture) +
                QStringLiteral(": ") +
                store::formatValue(SeriesH->data()->at(best)->value, store::Unit::Percent);
    text += QLatin1Char('\n') + lang::runtimeText(lang::RuntimeText::ChartTemperature) +
            QStringLiteral(": ") + store::formatValue(point.value, store::Unit::Celsius);
    return text;
}

void ChartPlot::showPointText(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton)
        return;
    const QString text = pointText(event->position().toPoint());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

}  // namespace nx::chart

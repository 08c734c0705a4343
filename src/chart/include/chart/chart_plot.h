#pragma once

// The chart of the chart window: the results against time, temperature on the left axis
// and moisture on the right, in the program's fixed look. Besides the window's buttons,
// the mouse works on it as on any chart: the wheel zooms around the pointer, dragging
// pans, a double click goes back to the first view, and the pointer shows the date and
// values of the point under it.

#include "chart/chart_axes.h"
#include "chart/chart_content.h"
#include "reports/prepared.h"

#include <QString>
#include <qcustomplot.h>

namespace nx::chart {

class ChartPlot final : public QCustomPlot {
    Q_OBJECT
public:
    explicit ChartPlot(QWidget* parent = nullptr);
    ~ChartPlot() override;

    // Temperature (left axis) and moisture (right axis, the moisture chart only).
    QCPGraph* SeriesT = nullptr;
    QCPGraph* SeriesH = nullptr;

    // Empties both series and fills them from `content` in one go; sets the title, the
    // legend (the moisture chart only) and the right axis (shown when it has a point).
    // The axes are left as they are: RescaleAxis follows.
    void setContent(const ChartContent& content);
    int numerChart() const { return numerChart_; }

    // The first view: both value axes around their series, the last 30 days.
    void RescaleAxis();

    // The visible ranges; the right axis moves along even where it is hidden.
    ChartRanges ranges() const;
    void setRanges(const ChartRanges& ranges);
    // Every axis zoomed by a percentage (kZoomInPercent, kZoomOutPercent).
    void zoomByPercent(double percent);
    // The time window, and both value windows, moved by tenths of their spans.
    void moveTime(int tenths);
    void moveValues(int tenths);

    QString title() const;
    bool legendShown() const;
    bool rightAxisShown() const { return yAxis2->visible(); }

    // The chart as it stands (ranges, series, title, legend), laid out in a rectangle of
    // this size (report units) and recorded as a vector drawing.
    reports::PictureData drawing(QSize size);

    // What the pointer shows over this place: the date and the values of the nearest
    // point within reach; empty away from every point.
    QString pointText(QPoint pos) const;

private:
    void showLegend(bool shown);
    void showPointText(QMouseEvent* event);

    int numerChart_ = kMoistureChart;
    ChartExtents extents_;
    QCPTextElement* titleElement_ = nullptr;
    // The legend's row above the plot area, there only while the legend is shown.
    QCPLayoutGrid* legendRow_ = nullptr;
};

}  // namespace nx::chart

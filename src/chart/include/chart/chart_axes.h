#pragma once

// The chart's axes without the widget: where the time axis puts a measurement, the first
// view (RescaleAxis), and the zoom and move steps of the window's buttons.
//
// Time on the axis is a key in seconds, as the plot's date ticker counts it: the
// measurement's date and time read as they were stored, with no time zone, so that a
// reading from an hour a daylight-saving change skips or repeats keeps its place. The
// rules below speak in days (30 = thirty days); kSecondsPerDay turns them into keys.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace nx::chart {

inline constexpr double kSecondsPerDay = 86400;
inline constexpr double days(double count) { return count * kSecondsPerDay; }

// The key of a stored date-time, from its date and time fields; none without a date.
std::optional<double> timeKey(const QDateTime& stored);
// The date and time fields a key stands for (a UTC date-time, so nothing shifts them).
QDateTime keyDateTime(double key);

struct AxisRange {
    double lower = 0;
    double upper = 0;
    double span() const { return upper - lower; }
    bool operator==(const AxisRange&) const = default;
};

// The smallest and largest of some values; an empty one counts as 0 to 0, as the chart
// computes the range of a series without points.
class Extent {
public:
    void add(double value)
    {
        if (empty_) {
            min_ = max_ = value;
            empty_ = false;
        } else if (value < min_) {
            min_ = value;
        } else if (value > max_) {
            max_ = value;
        }
    }
    bool empty() const { return empty_; }
    double min() const { return min_; }
    double max() const { return max_; }

private:
    double min_ = 0;
    double max_ = 0;
    bool empty_ = true;
};

// What the first view is computed from: the keys and both series' values.
struct ChartExtents {
    Extent keys;
    Extent temperature;
    Extent moisture;
};

// numerChart: the kind of chart on display.
inline constexpr int kMoistureChart = 0;
inline constexpr int kTemperatureChart = 1;

// RescaleAxis leaves this much room above and below each series' values.
inline constexpr double kValueMargin = 2;
// The first view shows this many days up to the latest result.
inline constexpr double kFirstViewDays = 30;

struct ChartRanges {
    AxisRange bottom;
    AxisRange left;
    // Rescaled only on the moisture chart; the temperature chart leaves it as it is.
    std::optional<AxisRange> right;
};

// RescaleAxis: the left axis 2 around the temperatures; on the moisture chart the right
// axis 2 around the moistures, never below 0; the bottom axis the last 30 days up to the
// latest key. `nowKey` stands in for the latest key when there is none.
ChartRanges rescaledRanges(const ChartExtents& extents, int numerChart, double nowKey);

// The zoom buttons' percentages.
inline constexpr double kZoomInPercent = 110;
inline constexpr double kZoomOutPercent = 90;
// Each end moves inwards by (p - 100) % of the span: at 110 the span shrinks to 80 %, at
// 90 it grows to 120 %.
AxisRange zoomed(AxisRange range, double percent);

// The arrows move a window by a tenth of its span; `tenths` +1 moves it to higher values.
AxisRange moved(AxisRange range, int tenths);

// Value axis labels "0.#" and the unit: 23.5°C, 24°C, 12.5%.
QString valueLabel(double value, const QString& unit, const QLocale& locale = QLocale());
// Value axis labels are at least 1 apart.
inline double labelStep(double computed) { return computed < 1 ? 1 : computed; }

}  // namespace nx::chart

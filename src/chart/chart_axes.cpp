#include "chart/chart_axes.h"

#include <cmath>

namespace nx::chart {

namespace {

// Key 0: 1970-01-01 00:00, where the plot's date ticker starts counting.
const qint64 kEpochDay = QDate(1970, 1, 1).toJulianDay();

AxisRange around(const Extent& values)
{
    // The maximum first: an axis never gets a minimum above its maximum.
    return {values.min() - kValueMargin, values.max() + kValueMargin};
}

}  // namespace

std::optional<double> timeKey(const QDateTime& stored)
{
    // A local date-time in a skipped hour is invalid as a moment, but its date and time
    // are the measurement's: they are read, not the moment.
    const QDate date = stored.date();
    if (!date.isValid())
        return std::nullopt;
    const QTime time = stored.time();
    const double seconds = time.isValid() ? time.msecsSinceStartOfDay() / 1000.0 : 0;
    return days(double(date.toJulianDay() - kEpochDay)) + seconds;
}

QDateTime keyDateTime(double key)
{
    const double day = std::floor(key / kSecondsPerDay);
    const auto msecs = qint64(std::llround((key - day * kSecondsPerDay) * 1000));
    return QDateTime(QDate::fromJulianDay(kEpochDay + qint64(day)), QTime(0, 0), Qt::UTC).addMSecs(msecs);
}

ChartRanges rescaledRanges(const ChartExtents& extents, int numerChart, double nowKey)
{
    ChartRanges ranges;
    ranges.left = around(extents.temperature);
    if (numerChart == kMoistureChart) {
        AxisRange right = around(extents.moisture);
        if (right.lower < 0)
            right.lower = 0;
        ranges.right = right;
    }
    const double latest = extents.keys.empty() ? nowKey : extents.keys.max();
    ranges.bottom = {latest - days(kFirstViewDays), latest};
    return ranges;
}

AxisRange zoomed(AxisRange range, double percent)
{
    const double c = range.span() * (percent - 100) / 100;
    return {range.lower + c, range.upper - c};
}

AxisRange moved(AxisRange range, int tenths)
{
    const double d = range.span() / 10 * tenths;
    return {range.lower + d, range.upper + d};
}

QString valueLabel(double value, const QString& unit, const QLocale& locale)
{
    QLocale plain(locale);
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const double tenths = std::round(value * 10);
    // "0.#": one decimal at most, none for a whole number, and no "-0".
    const QString number = std::fmod(tenths, 10) == 0 ? plain.toString(qint64(tenths / 10))
                                                      : plain.toString(tenths / 10, 'f', 1);
    return number + unit;
}

}  // namespace nx::chart

// The chart's axes without a window: where a measurement goes on the time axis, the first
// view, the zoom and move steps, the value labels and the title.

#include "chart/chart_axes.h"
#include "chart/chart_content.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace nx::chart {
namespace {

// The process's local time zone for one test; the previous one comes back after it.
class ScopedTimeZone {
public:
    // Records whether TZ was set at all, since an unset TZ and an empty one are not the same zone;
    // tzset makes the C library read the new value at once.
    explicit ScopedTimeZone(const char* zone)
        : previous_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // A TZ that was unset is unset again rather than set to empty, so later tests see the
        // machine's own zone.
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

TEST(TimeKey, ReadsTheStoredDateAndTime)
{
    struct Case {
        const char* name;
        QDateTime stored;
        std::optional<double> key;
    };
    // Keys count seconds from 1970-01-01 00:00: the morning case is day 20697 plus 8 h 30 min 15
    // s, and noon on the day before is half a day below zero.
    const Case cases[] = {
        {"start of the count", QDateTime(QDate(1970, 1, 1), QTime(0, 0)), 0.0},
        {"a morning", QDateTime(QDate(2026, 9, 1), QTime(8, 30, 15)), days(20697) + 8 * 3600 + 30 * 60 + 15},
        {"before the count", QDateTime(QDate(1969, 12, 31), QTime(12, 0)), -days(0.5)},
        {"a date without time", QDateTime(QDate(2026, 9, 1), QTime()), days(20697)},
        {"no date (a null column)", QDateTime(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(timeKey(c.stored), c.key);
        if (c.key) {
            EXPECT_EQ(keyDateTime(*c.key).date(), c.stored.date());
            // A date stored without a time comes back at midnight, which is how its key was
            // counted.
            EXPECT_EQ(keyDateTime(*c.key).time(), c.stored.time().isValid() ? c.stored.time() : QTime(0, 0));
        }
    }
}

TEST(TimeKey, KeepsReadingsOfHoursTheClockSkipsOrRepeats)
{
    const ScopedTimeZone warsaw("Europe/Warsaw");
    // 02:30 on the last Sunday of March does not exist in Warsaw: Qt calls the local
    // date-time invalid but keeps its fields, which is what the meter stored.
    const QDateTime skipped(QDate(2026, 3, 29), QTime(2, 30));
    const QDateTime before(QDate(2026, 3, 29), QTime(1, 59));
    const QDateTime after(QDate(2026, 3, 29), QTime(3, 1));
    // Without the zone's rules the hour is not skipped, and the rest of the test would prove
    // nothing.
    ASSERT_FALSE(skipped.isValid()) << "the machine lacks the zone's rules";
    ASSERT_TRUE(timeKey(skipped).has_value());
    EXPECT_EQ(keyDateTime(*timeKey(skipped)).time(), QTime(2, 30));
    EXPECT_LT(*timeKey(before), *timeKey(skipped));
    EXPECT_LT(*timeKey(skipped), *timeKey(after));
    // The repeated hour in October: readings an hour apart on the wall clock stay so.
    const QDateTime first(QDate(2026, 10, 25), QTime(2, 15));
    const QDateTime later(QDate(2026, 10, 25), QTime(3, 15));
    // Keys follow the wall clock, so the difference is 3600 s even though the clock repeats an
    // hour between the two readings.
    EXPECT_EQ(*timeKey(later) - *timeKey(first), 3600);
}

// Builds extents by adding each value in turn; an empty list leaves that extent empty, as on a
// chart with no results.
ChartExtents extentsOf(std::initializer_list<double> keys, std::initializer_list<double> temperatures,
                       std::initializer_list<double> moistures)
{
    ChartExtents e;
    for (double k : keys)
        e.keys.add(k);
    for (double t : temperatures)
        e.temperature.add(t);
    for (double m : moistures)
        e.moisture.add(m);
    return e;
}

TEST(RescaleAxis, FirstViewOfEachKindOfChart)
{
    // Passed to rescaledRanges so that the empty cases do not depend on the real clock.
    const double now = days(20000);
    struct Case {
        const char* name;
        ChartExtents extents;
        int numerChart;
        ChartRanges expected;
    };
    // From the cases: the time axis shows the 30 days up to the latest key (days 71..101), value
    // axes get 2 more on each side (20..25.5 gives 18..27.5, 11..14 gives 9..16), and a moisture
    // minimum below 2 starts the right axis at 0 (1.5..12 gives 0..14).
    const Case cases[] = {
        {"no results on the moisture chart",
         {},
         kMoistureChart,
         {{now - days(30), now}, {-2, 2}, AxisRange{0, 2}}},
        {"no results on the temperature chart", {}, kTemperatureChart, {{now - days(30), now}, {-2, 2}, {}}},
        {"moisture chart",
         extentsOf({days(100), days(101)}, {20, 25.5}, {11, 14}),
         kMoistureChart,
         {{days(71), days(101)}, {18, 27.5}, AxisRange{9, 16}}},
        {"moisture below 2 % starts the right axis at 0",
         extentsOf({days(100)}, {-5, 3}, {1.5, 12}),
         kMoistureChart,
         {{days(70), days(100)}, {-7, 5}, AxisRange{0, 14}}},
        {"temperature chart leaves the right axis",
         extentsOf({days(5), days(50), days(90)}, {30, 31}, {}),
         kTemperatureChart,
         {{days(60), days(90)}, {28, 33}, {}}},
        {"one result",
         extentsOf({days(7)}, {21}, {12}),
         kMoistureChart,
         {{days(-23), days(7)}, {19, 23}, AxisRange{10, 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty extents give now minus 30 days up to now, -2..2 on the left, and 0..2 on the right
        // for moisture only; the temperature chart never gets a right range, and one result still
        // gets a 30-day window with 2 on each side.
        const ChartRanges ranges = rescaledRanges(c.extents, c.numerChart, now);
        EXPECT_EQ(ranges.bottom, c.expected.bottom);
        EXPECT_EQ(ranges.left, c.expected.left);
        EXPECT_EQ(ranges.right, c.expected.right);
    }
}

TEST(ZoomAndMove, StepsOfTheButtons)
{
    const AxisRange range{0, 100};
    // Zooming keeps the centre and scales the span: 80 % turns 0..100 into 10..90, and 120 % turns
    // it into -10..110.
    EXPECT_EQ(zoomed(range, kZoomInPercent), (AxisRange{10, 90}));
    EXPECT_EQ(zoomed(range, kZoomOutPercent), (AxisRange{-10, 110}));
    // In and out again is not where it started: 80 % of 120 %.
    const AxisRange back = zoomed(zoomed(range, kZoomInPercent), kZoomOutPercent);
    // Zoomed back, the span of 80 becomes 96, centred on 50, hence 2..98.
    EXPECT_EQ(back, (AxisRange{2, 98}));
    EXPECT_DOUBLE_EQ(back.span(), 0.96 * range.span());

    // Each move step shifts by a tenth of the span: 10 for a span of 100, 0.4 for -2..2.
    EXPECT_EQ(moved(range, 1), (AxisRange{10, 110}));
    EXPECT_EQ(moved(range, -1), (AxisRange{-10, 90}));
    EXPECT_EQ(moved(AxisRange{-2, 2}, -1), (AxisRange{-2.4, 1.6}));
    // Moving keeps the span, so a window never turns over.
    const AxisRange far = moved(moved(moved(range, -1), -1), -1);
    EXPECT_DOUBLE_EQ(far.span(), range.span());
}

TEST(ValueLabels, AtMostOneDecimalAndTheUnit)
{
    const QString celsius = QStringLiteral("\u00B0C");
    struct Case {
        double value;
        QString unit;
        QLocale locale;
        QString label;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const Case cases[] = {
        {23.5, celsius, english, QStringLiteral("23.5°C")},
        {24, celsius, english, QStringLiteral("24°C")},
        {24.04, celsius, english, QStringLiteral("24°C")},
        {12.25, QStringLiteral("%"), english, QStringLiteral("12.3%")},
        {-2, celsius, english, QStringLiteral("-2°C")},
        {-0.04, QStringLiteral("%"), english, QStringLiteral("0%")},
        {1000, QStringLiteral("%"), english, QStringLiteral("1000%")},
        {0.5, celsius, english, QStringLiteral("0.5°C")},
        {23.5, celsius, QLocale(QLocale::German), QStringLiteral("23,5°C")},
    };
    // One decimal, rounded, with a trailing zero dropped (24.04 gives 24, 12.25 gives 12.3), no
    // sign on a value that rounds to zero, and the locale's decimal mark.
    for (const Case& c : cases)
        EXPECT_EQ(valueLabel(c.value, c.unit, c.locale), c.label) << c.value;
    // A step below 1 comes back as 1, and a step of 5 stays 5.
    EXPECT_EQ(labelStep(0.2), 1);
    EXPECT_EQ(labelStep(5), 5);
}

TEST(ChartTitle, FromTheCurrentObjectRow)
{
    const ObjectNames sample{QString(), QStringLiteral("Arabica"), QStringLiteral("Lot 7")};
    const ObjectNames logger{QStringLiteral("T-01"), QStringLiteral("Dryer"), QString()};
    // Empty name fields are skipped and the rest are joined with a comma and a space; no current
    // row gives an empty title.
    EXPECT_EQ(chartTitle(kMoistureChart, sample), QStringLiteral("Arabica, Lot 7"));
    EXPECT_EQ(chartTitle(kTemperatureChart, logger), QStringLiteral("T-01, Dryer"));
    EXPECT_EQ(chartTitle(kMoistureChart, std::nullopt), QString());
}

}  // namespace
}  // namespace nx::chart

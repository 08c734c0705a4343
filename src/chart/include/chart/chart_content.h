#pragma once

// What one "Chart" command plots, read from the store: every result of the device, the
// title from the object the main window stands on, and the legend texts.

#include "store/database.h"

#include <QString>

#include <optional>
#include <vector>

namespace nx::store {
class TableView;
}

namespace nx::chart {

// The names of the object row the title is made of.
struct ObjectNames {
    QString nazwaDev;   // NAZWA_DEV: the meter's name of a temperature object
    QString nazwaLong;  // NAZWA_LONG: species of a sample, my name of a temperature object
    QString opis;       // OPIS: sample name
};

// The names of a row of the objects view; none for a row it does not have.
std::optional<ObjectNames> objectNames(const store::TableView& objects, int row);

// The moisture chart: species, then sample name; the temperature chart: the meter's name,
// then mine. Without an object row there is no title.
QString chartTitle(int numerChart, const std::optional<ObjectNames>& object);

struct ChartContent {
    int numerChart = 0;
    QString title;
    // Run-time texts 5 and 6 in the language of the moment; the moisture chart only.
    QString temperatureLegend;
    QString moistureLegend;
    // Oldest first, as the chart query gives them.
    std::vector<store::ChartPoint> points;
};

// The chart of the device's results; numerChart is the main window's tab index.
ChartContent readChartContent(store::Database& database, int iddev, int numerChart,
                              const std::optional<ObjectNames>& object);

}  // namespace nx::chart

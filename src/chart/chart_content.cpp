/*
 * Gathers what the chart window shows for one object: its names from a row of the objects table, a
 * title made from them, the legend texts and the points read from the database. readChartContent
 * puts these into one ChartContent for the plot.
 */
#include "chart/chart_content.h"

#include "chart/chart_axes.h"
#include "lang/runtime_texts.h"
#include "store/views.h"

namespace nx::chart {

std::optional<ObjectNames> objectNames(const store::TableView& objects, int row)
{
    // A row out of range gives no names, and chartTitle then gives an empty title.
    if (row < 0 || row >= objects.rowCount())
        return std::nullopt;
    const auto text = [&](const char* column) {
        return objects.value(row, QLatin1String(column)).toString();
    };
    return ObjectNames{text("NAZWA_DEV"), text("NAZWA_LONG"), text("OPIS")};
}

QString chartTitle(int numerChart, const std::optional<ObjectNames>& object)
{
    if (!object)
        return {};
    // The moisture chart uses the long name and the description. Any other chart uses the device
    // name and the long name. Each pair is joined by a comma.
    return numerChart == kMoistureChart ? object->nazwaLong + QStringLiteral(", ") + object->opis
                                        : object->nazwaDev + QStringLiteral(", ") + object->nazwaLong;
}

ChartContent readChartContent(store::Database& database, int iddev, int numerChart,
                              const std::optional<ObjectNames>& object)
{
    ChartContent content;
    content.numerChart = numerChart;
    content.title = chartTitle(numerChart, object);
    // Only the moisture chart gets legend texts; the temperature chart leaves them empty.
    if (numerChart == kMoistureChart) {
        content.temperatureLegend = lang::runtimeText(lang::RuntimeText::ChartTemperature);
        content.moistureLegend = lang::runtimeText(lang::RuntimeText::ChartMoisture);
    }
    content.points = database.chartData(iddev);
    return content;
}

}  // namespace nx::chart

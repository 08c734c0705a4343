/*
 * Builds one meter's download image as JSON: kMoisture moisture results one minute apart and
 * kObjects temperature objects of kReadings readings ten minutes apart, all starting at 08:00 on
 * the given day of September. Values, record numbers, species, samples and object numbers follow
 * the same pattern for every call. Meters of different days therefore differ only in their times
 * and in the serial placed after "PP" and "TC".
 */
#include "big_meter.h"

#include <QDateTime>
#include <QJsonArray>

namespace nx::bench {

QJsonObject bigMeter(const char* serial, int day)
{
    // A day that September does not have gives an invalid date, and with it invalid times.
    const QDateTime start(QDate(2026, 9, day), QTime(8, 0));
    QJsonArray moisture;
    // Moisture cycles from 9.0 to 12.9 over 40 results, temperature from 18.0 to 29.9 over 120,
    // species from 1 to 12 and sample from 0 to 127. For example, i = 40 repeats the moisture of i
    // = 0.
    for (int i = 0; i < kMoisture; ++i)
        moisture.append(QJsonObject{{"record", i + 1},
                                    {"time", start.addSecs(60 * i).toString(Qt::ISODate)},
                                    {"moisture", 9.0 + (i % 40) / 10.0},
                                    {"temperature", 18.0 + (i % 120) / 10.0},
                                    {"species", 1 + i % 12},
                                    {"sample", i % 128}});
    QJsonArray objects;
    for (int o = 0; o < kObjects; ++o) {
        QJsonArray readings;
        // At 600 seconds apart, the 500 readings span about 83 hours; temperature cycles from 15.0
        // to 24.9 over 100 readings.
        for (int r = 0; r < kReadings; ++r)
            readings.append(QJsonObject{{"record", r + 1},
                                        {"time", start.addSecs(600 * r).toString(Qt::ISODate)},
                                        {"temperature", 15.0 + (r % 100) / 10.0}});
        objects.append(QJsonObject{
            {"number", o + 1}, {"name", QStringLiteral("Silo %1").arg(o + 1)}, {"records", readings}});
    }
    return QJsonObject{
        {"usbSerial", QStringLiteral("PP%1").arg(QLatin1String(serial))},
        {"identity", QJsonObject{{"serialText", QStringLiteral("TC%1").arg(QLatin1String(serial))},
                                 {"firmware", "1.05"}}},
        {"moisture", moisture},
        {"temperatureObjects", objects}};
}

}  // namespace nx::bench

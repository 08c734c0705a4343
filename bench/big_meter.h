#pragma once

// The meter image both download benchmarks use: 10,000 moisture results and 10
// temperature objects of 500 readings.

#include <QJsonObject>

namespace nx::bench {

constexpr int kMoisture = 10000;
constexpr int kObjects = 10;
constexpr int kReadings = 500;

// Meters of different days hold other records of the same samples and objects, so that
// two of them downloading at once meet on every object. serial is the six digits after
// "PP" and "TC".
QJsonObject bigMeter(const char* serial, int day);

}  // namespace nx::bench

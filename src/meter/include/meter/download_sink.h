#pragma once

// Where the download stores what it reads from the meter. The program stores through the
// measurement database; tests may record the calls instead.

#include "base/exception.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace nx::meter {

// One moisture record: its sample (species and sample number) and the result.
struct SampleToStore {
    int species = 0;
    QString speciesName;  // in the language of this download; empty when the table has none
    int sampleNumber = 0;
    QDateTime measured;
    float moisture = 0;
    float temperature = 0;
    int recordNumber = 0;
};

// One temperature object as the meter lists it.
struct TempObjectToStore {
    int objectNumber = 0;
    QString meterName;
};

// One reading of a stored temperature object.
struct TempReadingToStore {
    int objectId = 0;  // what storeTemperatureObject returned
    QDateTime measured;
    float temperature = 0;
    int recordNumber = 0;
};

// Thrown by a sink that can store nothing more: its database went away. The download
// ends there, keeping what was stored, with the database's reason.
class StoreLost : public Exception {
public:
    using Exception::Exception;
};

// Storing happens in stretches between exchanges with the meter: begin() opens one and
// finish() makes everything stored in it permanent. Within a stretch the sink commits
// what it has from time to time and then runs `betweenSlices`, with nothing uncommitted:
// the only moments at which the download pumps the window events. A refused record is
// skipped (false) and its neighbours stay.
class DownloadSink {
public:
    virtual ~DownloadSink() = default;
    virtual void begin(std::function<void()> betweenSlices) = 0;
    // The sample (found or added) and its result, both or neither.
    virtual bool storeSample(const SampleToStore& sample) = 0;
    // Found or added and committed at once; its id for the readings. A refusal throws
    // nx::Exception with the reason, and what was stored before stays.
    virtual int storeTemperatureObject(const TempObjectToStore& object) = 0;
    virtual bool storeTemperatureResult(const TempReadingToStore& reading) = 0;
    virtual void finish() = 0;
};

}  // namespace nx::meter

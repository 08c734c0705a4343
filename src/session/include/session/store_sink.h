#pragma once

#include "meter/download_sink.h"
#include "store/import_batch.h"

namespace nx::session {

// The download stores through the measurement database's import batch, with the values
// each procedure takes for a meter's records. A database that went away ends the
// download as a lost store.
class StoreSink final : public meter::DownloadSink {
public:
    explicit StoreSink(store::Database& database) : batch_(database) {}

    void begin(std::function<void()> betweenSlices) override;
    bool storeSample(const meter::SampleToStore& sample) override;
    int storeTemperatureObject(const meter::TempObjectToStore& object) override;
    bool storeTemperatureResult(const meter::TempReadingToStore& reading) override;
    void finish() override;
    // Results the database did not hold before, stored and committed.
    int storedResults() const { return batch_.storedResults(); }

private:
    store::ImportBatch batch_;
};

}  // namespace nx::session

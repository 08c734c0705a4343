#include "session/store_sink.h"

namespace nx::session {

namespace {

template <typename Store> auto unlessLost(Store&& store)
{
    try {
        return store();
    } catch (const store::ConnectionLost& lost) {
        throw meter::StoreLost(lost.message());
    }
}

}  // namespace

void StoreSink::begin(std::function<void()> betweenSlices) { batch_.begin(std::move(betweenSlices)); }

bool StoreSink::storeSample(const meter::SampleToStore& s)
{
    // The sample is found by device, species and sample number; the species name is kept
    // in the language of its first download. The result is not marked.
    const store::ObjectParams sample{store::kMoistureDevice, s.species, QString(),
                                     s.speciesName,          QString(), s.sampleNumber};
    const store::ResultParams result{0, s.measured, s.moisture, s.temperature, s.recordNumber,
                                     0, 0,          QString()};
    return unlessLost([&] { return batch_.storeSample(sample, result); });
}

int StoreSink::storeTemperatureObject(const meter::TempObjectToStore& o)
{
    return unlessLost([&] {
        return batch_.storeTempObject(
            {store::kTemperatureDevice, o.objectNumber, o.meterName, QString(), QString(), 0});
    });
}

bool StoreSink::storeTemperatureResult(const meter::TempReadingToStore& r)
{
    return unlessLost([&] {
        return batch_.storeResult(
            {r.objectId, r.measured, 0.0f, r.temperature, r.recordNumber, 0, 0, QString()});
    });
}

void StoreSink::finish()
{
    unlessLost([&] { batch_.finish(); });
}

}  // namespace nx::session

// bench_download: a full meter (10,000 moisture results, 10 temperature objects of 500
// readings) downloaded in real time into a fresh database copy, twice. Prints the
// download's wall time against the protocol's floor, and the time spent storing against
// the wire time of the same bytes. No goal is checked here; the figures are for reading.

#include "base/clock.h"
#include "big_meter.h"
#include "meter/download.h"
#include "session/program.h"
#include "store/database.h"
#include "support/program_copy.h"
#include "usb/tftdichip.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using namespace nx;
using Ms = std::chrono::milliseconds;
using Seconds = std::chrono::duration<double>;

using nx::bench::bigMeter;
using nx::bench::kMoisture;
using nx::bench::kObjects;
using nx::bench::kReadings;

constexpr double kLineBytesPerSecond = 11520;

// The system clock, keeping count of the time spent waiting: what is left of a
// download's wall time is work done by the program (decoding, storing, the driver).
class CountingClock final : public Clock {
public:
    Ms now() const override { return system_.now(); }
    void sleep(Ms duration) override
    {
        const auto start = std::chrono::steady_clock::now();
        system_.sleep(duration);
        waited += std::chrono::steady_clock::now() - start;
    }
    QDateTime wallNow() const override { return system_.wallNow(); }

    std::chrono::steady_clock::duration waited{};

private:
    SystemClock system_;
};

class SilentProgress final : public meter::DownloadProgress {
public:
    void openProgress() override {}
    void showText(meter::ProgressText) override {}
    void setBar(int) override {}
    void setMeterAnswered(bool) override {}
    void meterIdentified(const meter::MeterIdentity&) override {}
    void setBusy(bool) override {}
    void pumpEvents() override {}
    bool stopRequested() const override { return false; }
    void dataChanged() override {}
    void closeProgress() override {}
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::ProgramCopy copy;
    copy.writeFile(QStringLiteral("meter.json"), QJsonDocument(bigMeter("009999", 1)).toJson());
    qputenv("NIVEX_EMULATED_METERS", copy.filePath(QStringLiteral("meter.json")).toLocal8Bit());

    // The very path START takes: the program's start-up, its download, the import batch.
    session::Program program(copy.folder());
    store::Database& db = program.openDatabase();
    usb::tftdichip link;
    SilentProgress progress;

    // The floor: every reply byte at the line's pace, the settling pause after the set-up,
    // the read pause of every exchange and the quiet time of each that has no set length.
    constexpr int exchanges = 3 + kObjects;
    constexpr double replyBytes =
        17.0 + kMoisture * 13.0 + 1 + kObjects * 25.0 + 1 + kObjects * kReadings * 9.0;
    const double wire = replyBytes / kLineBytesPerSecond;
    const double floor = wire + Seconds(meter::MeterLink::settleDelay).count() +
                         exchanges * Seconds(meter::MeterLink::readDelay).count() +
                         (exchanges - 1) * Seconds(meter::MeterLink::quietTime).count();
    std::printf("meter: %d moisture results, %d objects of %d readings; %.0f reply bytes, wire %.2f s, floor "
                "%.2f s\n",
                kMoisture, kObjects, kReadings, replyBytes, wire, floor);

    for (const char* run : {"first download", "second download"}) {
        CountingClock clock;
        const ScopedClock useClock(clock);
        const int before = db.resultCount();
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        const meter::DownloadSummary summary = program.download(link, progress).summary;
        const Seconds wall = std::chrono::steady_clock::now() - start;
        const Seconds working = wall - clock.waited;
        const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        if (summary.outcome != meter::DownloadOutcome::Done) {
            std::fprintf(stderr, "bench_download: the %s did not finish\n", run);
            return 1;
        }
        std::printf("%s: %d new results; wall %.2f s, wall / floor %.3f (goal <= 1.05); "
                    "storing %.3f s, storing / wire %.3f (goal <= 0.10); processor time %.3f s\n",
                    run, db.resultCount() - before, wall.count(), wall.count() / floor, working.count(),
                    working.count() / wire, cpu);
    }
    if (link.fconnected)
        link.closeDevice();
    return 0;
}

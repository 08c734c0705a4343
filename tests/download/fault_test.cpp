// A meter that fails during a download: unplugged, fallen silent or babbling without end.
// Each download ends in "Import error" keeping what it stored, and the next one, with the
// meter back as it should be, stores the rest exactly once. When no meter can be reached,
// the download says why where the driver knows. In virtual time.

#include "download_fixture.h"
#include "meter/meter_link.h"

#include <gmock/gmock.h>

namespace nx::download::test {
namespace {

using meter::ConnectionHint;
using meter::DownloadOutcome;
using Ms = std::chrono::milliseconds;

constexpr int kMoisture = 40;
constexpr int kObjects = 3;
constexpr int kReadings = 20;

// 40 moisture records (521 bytes with the "*"), then 3 temperature objects of 20
// readings each (180 bytes a results reply).
QJsonObject healthyMeter()
{
    const QDateTime start(QDate(2025, 10, 1), QTime(8, 0));
    QJsonArray moisture;
    for (int i = 0; i < kMoisture; ++i)
        moisture.append(QJsonObject{{"record", i + 1},
                                    {"time", start.addSecs(120 * i).toString(Qt::ISODate)},
                                    {"moisture", 11.5},
                                    {"temperature", 22.0},
                                    {"species", 1 + i % 2},
                                    {"sample", i % 5}});
    QJsonArray objects;
    for (int o = 1; o <= kObjects; ++o) {
        QJsonArray readings;
        for (int k = 0; k < kReadings; ++k)
            readings.append(QJsonObject{{"record", k + 1},
                                        {"time", start.addSecs(600 * k).toString(Qt::ISODate)},
                                        {"temperature", 18.0 + o}});
        objects.append(
            QJsonObject{{"number", o}, {"name", QStringLiteral("Silo %1").arg(o)}, {"records", readings}});
    }
    QJsonObject image = meterImage({});
    image[QStringLiteral("moisture")] = moisture;
    image[QStringLiteral("temperatureObjects")] = objects;
    return image;
}

QJsonObject withFault(const char* fault, const char* command, int afterByte)
{
    QJsonObject image = healthyMeter();
    image[QLatin1String(fault)] = QJsonObject{{"command", command}, {"afterByte", afterByte}};
    return image;
}

class MeterFaultTest : public DownloadTest {
protected:
    void clearDatabase()
    {
        change(QStringLiteral("delete from OBIEKTY"));
        change(QStringLiteral("delete from USUNIETE"));
    }

    // Every record of the healthy meter once, none twice.
    void expectEveryRecordOnce()
    {
        EXPECT_EQ(rowCount("WYNIKI"), kMoisture + kObjects * kReadings);
        EXPECT_EQ(value(QStringLiteral("select count(*) from (select IDOB, DATACZAS, DANE3 from WYNIKI "
                                       "group by IDOB, DATACZAS, DANE3 having count(*) > 1)"))
                      .toInt(),
                  0);
        EXPECT_EQ(value(QStringLiteral("select count(*) from OBIEKTY where IDDEV = 2")).toInt(), kObjects);
    }
};

TEST_F(MeterFaultTest, AFaultInAReplyEndsInImportErrorAndTheNextDownloadStoresTheRestOnce)
{
    struct Case {
        const char* name;
        const char* fault;
        const char* command;
        int afterByte;
        int storedResults;  // by the download that met the fault
        int storedObjects;  // temperature objects
    };
    // The results of an object come after the object itself is stored.
    const Case cases[] = {
        {"unplugged in the moisture reply", "unplug", "H", 500, 0, 0},
        {"unplugged in the object list", "unplug", "L", 30, kMoisture, 0},
        {"unplugged in the second object's readings", "unplug", "M02", 50, kMoisture + kReadings, 2},
        {"unplugged just after the second object's readings", "unplug", "M02", 180, kMoisture + kReadings, 2},
        {"fallen silent in the moisture reply", "fallSilent", "H", 500, 0, 0},
        {"fallen silent in the object list", "fallSilent", "L", 30, kMoisture, 0},
        {"fallen silent inside a reading of the second object", "fallSilent", "M02", 50,
         kMoisture + kReadings, 2},
        {"babbling in the third object's readings", "babble", "M03", 100, kMoisture + 2 * kReadings, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearDatabase();
        progress = RecordingProgress();
        attach({withFault(c.fault, c.command, c.afterByte)});

        const meter::DownloadSummary faulty = download();
        EXPECT_EQ(faulty.outcome, DownloadOutcome::ImportError);
        EXPECT_TRUE(progress.saw("text:ImportError"));
        EXPECT_FALSE(progress.saw("dataChanged"));
        EXPECT_EQ(progress.events.back(), "close");
        EXPECT_EQ(rowCount("WYNIKI"), c.storedResults) << "what came before the fault stays";
        EXPECT_EQ(value(QStringLiteral("select count(*) from OBIEKTY where IDDEV = 2")).toInt(),
                  c.storedObjects);
        if (std::string_view(c.fault) == "unplug") {
            EXPECT_EQ(meter::MeterLink(link).FindMeters(), 0) << "an unplugged meter is no longer listed";
        }

        // The meter back, as it should be.
        attach({healthyMeter()});
        progress = RecordingProgress();
        const meter::DownloadSummary next = download();
        EXPECT_EQ(next.outcome, DownloadOutcome::Done);
        EXPECT_EQ(next.skipped, 0);
        expectEveryRecordOnce();
    }
}

TEST_F(MeterFaultTest, AMeterThatNeverStopsIsCutAtSixteenMebibytesOfReply)
{
    // From byte 100 of the moisture reply on, the meter sends at line pace for ever.
    attach({withFault("babble", "H", 100)});
    const meter::DownloadSummary summary = download();
    EXPECT_EQ(summary.outcome, DownloadOutcome::ImportError);
    EXPECT_EQ(rowCount("WYNIKI"), 0);
    // 16 MiB at 11520 bytes a second: some 1456 s of the line, then the 300 ms before the
    // read, and the error shown for its 2 s.
    const Ms taken = progress.timeOf("text:ImportError") - progress.timeOf("text:Importing");
    EXPECT_GT(taken, Ms(1456'000));
    EXPECT_LT(taken, Ms(1460'000));
    EXPECT_EQ(progress.timeOf("close") - progress.timeOf("text:ImportError"), Ms(meter::kMessagePauseMs));

    attach({healthyMeter()});
    EXPECT_EQ(download().outcome, DownloadOutcome::Done);
    expectEveryRecordOnce();
}

TEST_F(MeterFaultTest, NoMeterReachedSaysWhyWhereTheDriverKnows)
{
    using Cause = ConnectionHint::Cause;
    QJsonObject denied = healthyMeter();
    denied[QStringLiteral("access")] = QStringLiteral("denied");
    struct Case {
        const char* name;
        std::vector<QJsonObject> images;
        bool heldElsewhere;
        ConnectionHint hint;
    };
    const Case cases[] = {
        {"nothing attached", {}, false, {}},
        {"a chip that is no meter",
         {QJsonObject{{"usbSerial", "FT0042"}}},
         false,
         {Cause::NotAMeter, "FT0042"}},
        {"a meter this user may not open", {denied}, false, {Cause::NoPermission, "PP000123"}},
        {"a meter held by another link", {healthyMeter()}, true, {Cause::Busy, "PP000123"}},
        {"a meter that does not answer", {QJsonObject{{"usbSerial", "PP000999"}}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attach(c.images);
        usb::tftdichip elsewhere;
        if (c.heldElsewhere) {
            // A fresh census first: a chip opens as the last one saw it.
            ASSERT_EQ(meter::MeterLink(elsewhere).FindMeters(), 1);
            ASSERT_TRUE(elsewhere.openDeviceBySerial("PP000123"));
        }
        const meter::DownloadSummary summary = download();
        EXPECT_EQ(summary.outcome, DownloadOutcome::NoDevice);
        EXPECT_EQ(summary.hint, c.hint);
        if (elsewhere.fconnected) {
            elsewhere.closeDevice();
        }
    }
}

}  // namespace
}  // namespace nx::download::test

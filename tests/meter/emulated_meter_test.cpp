// Discovery, set-up and exchanges against emulated meters behind the system driver, in
// virtual time: the decoders must read what a meter sends.

#include "base/clock.h"
#include "meter/meter_link.h"
#include "meter/records.h"
#include "usb/tftdichip.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nx;
using namespace nx::meter;
using Ms = std::chrono::milliseconds;

namespace {

// Members are built in declaration order and destroyed in reverse. The virtual clock is in use
// before the chip wrapper and MeterLink exist, and it stays in use while the destructor body
// closes the link. The image directory outlives every image the link reads.
class EmulatedMeters : public ::testing::Test {
protected:
    // A QTemporaryDir removes itself and the images written into it when the fixture is destroyed,
    // so each test starts with an empty folder.
    QTemporaryDir dir;
    // Every wait below is measured on this clock. The exact figures asserted, such as 2000 ms for
    // two discovery looks, hold because it runs in virtual time.
    VirtualClock clock;
    ScopedClock useClock{clock};
    usb::tftdichip link;
    MeterLink meters{link};

    // The destructor runs before the members are destroyed. A link a test left open is therefore
    // closed while the wrapper and clock still exist.
    ~EmulatedMeters() override
    {
        if (link.fconnected)
            link.closeDevice();
        // The variable names the images that stand for attached devices. Unsetting it keeps one
        // test's meters from showing up in the next.
        qunsetenv("NIVEX_EMULATED_METERS");
    }

    // Writes one image file per entry and makes them the attached devices, in order.
    void attach(const std::vector<QByteArray>& images)
    {
        // If the temporary folder could not be made, no image can be written, so the test stops
        // here.
        ASSERT_TRUE(dir.isValid());
        QStringList paths;
        for (std::size_t i = 0; i < images.size(); ++i) {
            // Files are named by position: meter0.json, meter1.json and so on.
            const QString path = dir.filePath(QStringLiteral("meter%1.json").arg(i));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A short write would leave a truncated image behind, so a size mismatch fails the
            // test at attach time rather than later during discovery.
            ASSERT_EQ(file.write(images[i]), images[i].size());
            paths << path;
        }
        // The paths are joined with ':', for example ".../meter0.json:.../meter1.json". Their
        // order is the order in which the devices are attached.
        qputenv("NIVEX_EMULATED_METERS", paths.join(QLatin1Char(':')).toLocal8Bit());
    }
};

// Discovery lists usbSerial. The identity block answers the identity command, and each entry of
// "moisture" and "temperatureObjects" is sent back as one record. Object 13 has a 20-character
// name and no records, so its results reply splits into nothing.
const QByteArray meterPP123 = R"({
    "usbSerial": "PP123",
    "identity": {"serialText": "TC000123", "firmware": "1.05"},
    "moisture": [
        {"record": 5, "time": "2019-11-27T14:35:08", "moisture": 12.3, "temperature": -1.5, "species": 3, "sample": 7},
        {"record": 6, "time": "2024-02-29T23:59:58", "moisture": 8.0, "temperature": 21.4, "species": 512, "sample": 127}
    ],
    "temperatureObjects": [
        {"number": 3, "name": "Silo 3", "records": [
            {"record": 1, "time": "2020-01-02T03:04:06", "temperature": 18.5},
            {"record": 2, "time": "2020-01-02T04:04:06", "temperature": -0.5}
        ]},
        {"number": 13, "name": "ABCDEFGHIJKLMNOPQRST", "records": []}
    ]
})";

}  // namespace

TEST_F(EmulatedMeters, DownloadsWhatTheMeterHolds)
{
    // An emulated meter PP123 holds two moisture records, two temperature objects and two
    // temperature records under object 3.
    attach({meterPP123});
    ASSERT_EQ(meters.FindMeters(), 1);
    // ListaPPDev counts from 1. The link test shows that index 0 throws.
    EXPECT_EQ(meters.ListaPPDev[1], "PP123");
    // configureLink opens the device whose serial is in USBPortSerial, so the listed serial is
    // copied there first.
    meters.USBPortSerial = meters.ListaPPDev[1];
    meters.configureLink();
    ASSERT_TRUE(link.fconnected);

    const Ms start = clock.now();
    const ExchangeResult ident = meters.CommandExchange(identityCommand, identityExpectedLength);
    // The expected length ends the wait well before the quiet time would.
    EXPECT_LT(clock.now() - start, Ms(1000));
    const Decoded<IdentReply> id = checkIdentity(ident.reply);
    ASSERT_TRUE(id.ok()) << describe(id.error());
    EXPECT_EQ(id->serialText, "TC000123");
    EXPECT_EQ(id->firmware, "1.05");

    // An expected length of 0 leaves the wait to end on quiet alone, because the length of a
    // record list is not known in advance.
    const ExchangeResult moisture = meters.CommandExchange(moistureCommand, 0);
    ASSERT_FALSE(moisture.cutShort);
    ASSERT_TRUE(isTerminatedReply(moisture.reply));
    // The reply is cut into fixed-size records. Both records must decode for the field checks that
    // follow to mean anything.
    const std::vector<std::string_view> records = splitRecords(moisture.reply, MoistureRecord::size);
    ASSERT_EQ(records.size(), 2u);
    const Decoded<MoistureRecord> first = decodeMoistureRecord(records[0]);
    const Decoded<MoistureRecord> second = decodeMoistureRecord(records[1]);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->recordNumber, 5u);
    EXPECT_EQ(first->timestamp, (DateTime{2019, 11, 27, 14, 35, 8}));
    EXPECT_DOUBLE_EQ(first->moisture, 12.3);
    EXPECT_DOUBLE_EQ(first->temperature, -1.5);
    EXPECT_EQ(first->speciesNumber, 3);
    EXPECT_EQ(first->sampleNumber, 7);
    // The second record carries a leap-day timestamp and the largest species and sample numbers in
    // the image. This checks that these decode unchanged.
    EXPECT_EQ(second->timestamp, (DateTime{2024, 2, 29, 23, 59, 58}));
    EXPECT_EQ(second->speciesNumber, 512);
    EXPECT_EQ(second->sampleNumber, 127);

    const ExchangeResult objects = meters.CommandExchange(tempObjectsCommand, 0);
    ASSERT_TRUE(isTerminatedReply(objects.reply));
    const std::vector<std::string_view> objectRecords = splitRecords(objects.reply, TempObjectRecord::size);
    ASSERT_EQ(objectRecords.size(), 2u);
    const Decoded<TempObjectRecord> silo = decodeTempObjectRecord(objectRecords[0]);
    const Decoded<TempObjectRecord> full = decodeTempObjectRecord(objectRecords[1]);
    ASSERT_TRUE(silo.ok() && full.ok());
    EXPECT_EQ(silo->objectNumber, 3);
    EXPECT_EQ(silo->name, "Silo 3");
    EXPECT_EQ(full->objectNumber, 13);
    EXPECT_EQ(full->name, "ABCDEFGHIJKLMNOPQRST");

    // Object 13 goes out as the byte 0D, which must not be taken for the command's end.
    const ExchangeResult none = meters.CommandExchange(tempResultsCommand(full->objectNumber), 0);
    EXPECT_TRUE(splitRecords(none.reply, TempRecord::size).empty());

    const ExchangeResult temps = meters.CommandExchange(tempResultsCommand(silo->objectNumber), 0);
    const std::vector<std::string_view> tempRecords = splitRecords(temps.reply, TempRecord::size);
    ASSERT_EQ(tempRecords.size(), 2u);
    const Decoded<TempRecord> t1 = decodeTempRecord(tempRecords[0]);
    const Decoded<TempRecord> t2 = decodeTempRecord(tempRecords[1]);
    ASSERT_TRUE(t1.ok() && t2.ok());
    EXPECT_EQ(t1->timestamp, (DateTime{2020, 1, 2, 3, 4, 6}));
    EXPECT_DOUBLE_EQ(t1->temperature, 18.5);
    EXPECT_EQ(t2->recordNumber, 2u);
    EXPECT_DOUBLE_EQ(t2->temperature, -0.5);
}

TEST_F(EmulatedMeters, TwoMetersKeepTheDriversOrder)
{
    // FT0042 does not begin with PP, so it is skipped. The two meters keep the positions in which
    // the driver lists them, not image or serial order.
    attach({R"({"usbSerial": "FT0042"})", R"({"usbSerial": "PP2222"})", meterPP123});
    ASSERT_EQ(meters.FindMeters(), 2);
    EXPECT_EQ(meters.ListaPPDev[1], "PP2222");
    EXPECT_EQ(meters.ListaPPDev[2], "PP123");
    // Discovery leaves the link closed even though two meters were found.
    EXPECT_FALSE(link.fconnected);
}

TEST_F(EmulatedMeters, ChipThatNeverAnswersGivesAnEmptyReply)
{
    // An image with only a serial gives a chip that opens but never sends a byte.
    attach({R"({"usbSerial": "PP555"})"});
    ASSERT_EQ(meters.FindMeters(), 1);
    meters.USBPortSerial = meters.ListaPPDev[1];
    meters.configureLink();

    const Ms start = clock.now();
    const ExchangeResult ident = meters.CommandExchange(identityCommand, identityExpectedLength);
    const Ms took = clock.now() - start;
    EXPECT_TRUE(ident.reply.empty());
    // The identity check rejects an empty reply rather than decoding zeros.
    EXPECT_FALSE(checkIdentity(ident.reply).ok());
    // More than a second of quiet, one poll and the 300 ms pause.
    EXPECT_GE(took, Ms(1300));
    EXPECT_LE(took, Ms(1330));
}

TEST_F(EmulatedMeters, NoMeterAfterBothLooks)
{
    // PP appears only after the first character, so the device is not a meter. Finding none costs
    // the second look.
    attach({R"({"usbSerial": "XPP123"})"});
    const Ms start = clock.now();
    EXPECT_EQ(meters.FindMeters(), 0);
    // Both looks find nothing, so exactly the 2 s gap between them passes.
    EXPECT_EQ(clock.now() - start, Ms(2000));
}

TEST_F(EmulatedMeters, ASixteenCharacterSerialIsListedWholeAndOpensByIt)
{
    QByteArray image = meterPP123;
    // The 16-character serial fills the whole serial field with no terminator. The listing and the
    // open by serial must still use all of it.
    image.replace("\"PP123\"", "\"PP34567890ABCDEF\"");
    attach({image});
    ASSERT_EQ(meters.FindMeters(), 1);
    EXPECT_EQ(meters.ListaPPDev[1], "PP34567890ABCDEF");
    meters.USBPortSerial = meters.ListaPPDev[1];
    meters.configureLink();
    ASSERT_TRUE(link.fconnected);
    EXPECT_TRUE(checkIdentity(meters.CommandExchange(identityCommand, identityExpectedLength).reply).ok());
}

TEST_F(EmulatedMeters, AMeterThatTricklesIsWaitedForToTheLastByte)
{
    // One byte every 0.9 s: the line never stays quiet for the second that ends a reply.
    QByteArray image = meterPP123;
    // The new key is spliced in before "usbSerial" so the JSON stays valid.
    image.replace("\"usbSerial\"", "\"byteGapMs\": 900, \"usbSerial\"");
    attach({image});
    ASSERT_EQ(meters.FindMeters(), 1);
    meters.USBPortSerial = meters.ListaPPDev[1];
    meters.configureLink();
    const Ms start = clock.now();
    const ExchangeResult moisture = meters.CommandExchange(moistureCommand, 0);
    // All 27 bytes arrive, even though they come slower than a quick exchange would wait.
    EXPECT_EQ(moisture.reply.size(), 27u);
    EXPECT_TRUE(isTerminatedReply(moisture.reply));
    // 26 gaps of 0.9 s, then the quiet second and the read pause.
    EXPECT_GE(clock.now() - start, Ms(26 * 900 + 1300));
    EXPECT_LE(clock.now() - start, Ms(26 * 900 + 1400));
}

// The emulated meter as the driver sees it: through the backend's Device interface,
// in virtual time.

#include "base/clock.h"
#include "usb/backend.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace nx::usb;
using namespace std::chrono_literals;

// %MOISTURE% takes the records from moistureRecords and %EXTRA% further top-level keys. Object 13
// lets a test send an object number equal to the carriage-return byte; object 3 holds two
// readings, object 13 one.
constexpr char meterImage[] = R"({
    "usbSerial": "PP000123",
    "usbDescription": "Nivex meter",
    "identity": {"serialText": "TC000123", "firmware": "1.05"},
    "moisture": [%MOISTURE%],
    "temperatureObjects": [
        {"number": 3, "name": "Silo A", "records": [
            {"record": 1, "time": "2020-01-02T08:00:00", "temperature": 21.4},
            {"record": 2, "time": "2020-01-02T08:10:00", "temperature": -1.5}]},
        {"number": 13, "name": "Dryer", "records": [
            {"record": 7, "time": "2019-11-27T14:35:08", "temperature": 30.0}]}
    ]
    %EXTRA%
})";

// Makes count identical records numbered from 5, comma-separated with no leading or trailing
// comma; 0 gives an empty array. In the generated results reply each record takes 13 bytes plus
// one final byte: 16 records make 16 * 13 + 1 = 209 bytes, 100 make 1301, 1000 make 13001.
QByteArray moistureRecords(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        out += QStringLiteral(R"({"record": %1, "time": "2019-11-27T14:35:08", "moisture": 12.3,
                                 "temperature": -1.5, "species": 3, "sample": 7})")
                   .arg(i + 5)
                   .toLatin1();
    }
    return out;
}

// Every test runs on a virtual clock made current by scopedClock_, with images written to a
// temporary folder and read back through an emulated backend. Time moves only when a test advances
// clock_ or a read waits out its time-out.
class EmulatedDeviceTest : public ::testing::Test {
protected:
    EmulatedDeviceTest() : scopedClock_(clock_) {}
    // The image list is process-wide; clearing it keeps the next test's census from finding this
    // one's files.
    ~EmulatedDeviceTest() override { qunsetenv("NIVEX_EMULATED_METERS"); }

    QString writeImage(const QString& name, const QByteArray& json)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        // The QFile closes when it leaves scope at the return, so the bytes are on disk before any
        // census reads the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        return path;
    }

    QString meter(int moistureCount = 1, const QByteArray& extra = {})
    {
        // Always writes meter.json, so a second call overwrites the first, which the unplug test
        // uses to plug the meter back in. A non-empty extra gets a leading comma and joins the
        // top-level keys after the temperature objects.
        QByteArray json(meterImage);
        json.replace("%MOISTURE%", moistureRecords(moistureCount));
        json.replace("%EXTRA%", extra.isEmpty() ? QByteArray() : ", " + extra);
        return writeImage(QStringLiteral("meter.json"), json);
    }

    void listImages(const QStringList& paths)
    {
        // Colon-separated; empty entries are allowed and are left out of the census.
        qputenv("NIVEX_EMULATED_METERS", paths.join(':').toLocal8Bit());
    }

    // Opens the one listed device and sets the line up the way the program does.
    std::unique_ptr<Device> openConfigured(const QString& path, UCHAR latencyMs = 2)
    {
        // Only this image is listed, so the census must find exactly one device.
        listImages({path});
        const std::vector<DeviceInfo> devices = backend_->enumerate();
        EXPECT_EQ(devices.size(), 1u);
        if (devices.empty())
            return nullptr;
        Opened opened = backend_->open(devices[0]);
        EXPECT_EQ(opened.status, FT_OK);
        std::unique_ptr<Device> device = std::move(opened.device);
        if (!device)
            return nullptr;
        // The line set up as the program does: the meter answers only at 115200 baud 8N1 and a
        // freshly opened chip runs at 9600, so without these it stays silent. The 5 ms time-outs
        // bound each read, and the latency sets how often the chip flushes a partly filled packet.
        device->reset();
        device->setBaudRate(115200);
        device->setDataCharacteristics(8, 0, 0);
        device->setLatencyTimer(latencyMs);
        device->setUsbParameters(16, 16);
        device->setFlowControl(0, 0, 0);
        device->setTimeouts(5, 5);
        return device;
    }

    static void send(Device& device, const QByteArray& command)
    {
        // A short write fails the test here rather than later as a missing reply.
        DWORD written = 0;
        EXPECT_EQ(device.write(command.constData(), DWORD(command.size()), &written), FT_OK);
        EXPECT_EQ(written, DWORD(command.size()));
    }

    static DWORD waiting(Device& device)
    {
        DWORD count = 0;
        EXPECT_EQ(device.queueStatus(&count), FT_OK);
        return count;
    }

    // How many bytes wait at each of the given moments after now.
    std::vector<DWORD> waitingAt(Device& device, std::initializer_list<std::chrono::milliseconds> moments)
    {
        // Each moment counts from this start, not from the previous one: {1s, 5s} reads the queue
        // at 1 s and at 5 s.
        const auto start = clock_.now();
        std::vector<DWORD> counts;
        for (auto at : moments) {
            clock_.advance(start + at - clock_.now());
            counts.push_back(waiting(device));
        }
        return counts;
    }

    static QByteArray readAll(Device& device)
    {
        // Up to 4096 bytes, which every reply read this way fits; with the 5 ms read time-out it
        // returns what has come by then.
        QByteArray bytes(4096, '\0');
        DWORD got = 0;
        EXPECT_EQ(device.read(bytes.data(), DWORD(bytes.size()), &got), FT_OK);
        bytes.truncate(qsizetype(got));
        return bytes;
    }

    nx::VirtualClock clock_;
    nx::ScopedClock scopedClock_;
    QTemporaryDir dir_;
    std::unique_ptr<Backend> backend_ = makeEmulatedBackend();
};

TEST_F(EmulatedDeviceTest, CensusListsValidImagesInOrderAndLeavesOutBrokenOnes)
{
    const QString good = meter();
    const QString broken = writeImage(QStringLiteral("broken.json"), R"({"usbDescription": "no serial"})");
    const QString chip = writeImage(QStringLiteral("chip.json"), R"({"usbSerial": "A50285BI"})");
    // Listed in this order on purpose: the image without a serial and the empty entry drop out,
    // and the two left keep their listed order.
    listImages({chip, broken, QString(), good});

    const std::vector<DeviceInfo> devices = backend_->enumerate();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].serialNumber, "A50285BI");
    // An image naming no description gets a generic one, and the location carries the image path
    // after "emulated:".
    EXPECT_EQ(devices[0].description, "FT232R USB UART");
    EXPECT_EQ(devices[0].location, ("emulated:" + chip).toStdString());
    EXPECT_EQ(devices[1].serialNumber, "PP000123");
    EXPECT_EQ(devices[1].description, "Nivex meter");
    EXPECT_EQ(devices[1].type, DWORD(FT_DEVICE_232R));
    EXPECT_EQ(devices[1].id, 0x04036001u);

    qunsetenv("NIVEX_EMULATED_METERS");
    // With the variable gone the census is empty, not the previous result.
    EXPECT_TRUE(backend_->enumerate().empty());
}

TEST_F(EmulatedDeviceTest, AChipOpensOnceAtATime)
{
    listImages({meter()});
    const std::vector<DeviceInfo> devices = backend_->enumerate();
    ASSERT_EQ(devices.size(), 1u);
    Opened first = backend_->open(devices[0]);
    ASSERT_TRUE(first.device);
    // While open, the census marks the chip as opened.
    EXPECT_EQ(backend_->enumerate().at(0).flags, FT_FLAGS_OPENED);
    const Opened again = backend_->open(devices[0]);
    EXPECT_FALSE(again.device);
    EXPECT_EQ(again.status, FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(again.refused, ChipAccess::Busy);
    first.device.reset();
    // Once the first device is released, the chip opens again.
    EXPECT_TRUE(backend_->open(devices[0]).device);
}

TEST_F(EmulatedDeviceTest, ADeniedChipIsListedButDoesNotOpen)
{
    listImages({meter(1, R"("access": "denied")")});
    const std::vector<DeviceInfo> devices = backend_->enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].serialNumber, "PP000123");
    EXPECT_EQ(devices[0].access, ChipAccess::NoPermission);
    const Opened opened = backend_->open(devices[0]);
    EXPECT_FALSE(opened.device);
    EXPECT_EQ(opened.status, FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(opened.refused, ChipAccess::NoPermission);
}

TEST_F(EmulatedDeviceTest, AnUnpluggedChipFailsEveryCallAndIsListedAgainOnlyWhenPluggedIn)
{
    // 16 records, 209 bytes; the chip leaves the bus once 100 of them have crossed the line.
    const QString path = meter(16, R"("unplug": {"command": "H", "afterByte": 100})");
    auto device = openConfigured(path);
    ASSERT_TRUE(device);
    send(*device, "H\r");
    clock_.advance(5ms);
    // 100 bytes need about 8.9 ms at 86.8 us each, so at 5 ms the chip is still on the bus.
    EXPECT_EQ(backend_->enumerate().size(), 1u) << "still there while the reply is on its way";
    clock_.advance(2s);
    DWORD count = 0;
    // By 2 s the hundredth byte has long crossed: every call on the open handle fails with
    // FT_IO_ERROR and the census no longer lists the chip.
    EXPECT_EQ(device->queueStatus(&count), FT_IO_ERROR);
    char buffer[256];
    EXPECT_EQ(device->read(buffer, sizeof buffer, &count), FT_IO_ERROR);
    EXPECT_EQ(device->write("I\r", 2, &count), FT_IO_ERROR);
    EXPECT_EQ(device->purge(FT_PURGE_RX), FT_IO_ERROR);
    EXPECT_EQ(device->setBaudRate(115200), FT_IO_ERROR);
    EXPECT_TRUE(backend_->enumerate().empty());
    EXPECT_TRUE(backend_->enumerate().empty()) << "gone for good, not for one census";

    // Plugged in again: the image file is touched (here rewritten without the fault).
    device.reset();
    // The fault is gone from the rewritten image, so the reopened chip sends all 209 bytes within
    // 1 s.
    meter(16);
    const std::vector<DeviceInfo> back = backend_->enumerate();
    ASSERT_EQ(back.size(), 1u);
    auto again = openConfigured(path);
    ASSERT_TRUE(again);
    send(*again, "H\r");
    EXPECT_EQ(waitingAt(*again, {1s}), (std::vector<DWORD>{209}));
}

TEST_F(EmulatedDeviceTest, AMeterFallenSilentAnswersNothingMore)
{
    auto device = openConfigured(meter(16, R"("fallSilent": {"command": "H", "afterByte": 100})"));
    ASSERT_TRUE(device);
    send(*device, "H\r");
    // The 1 s and the 5 s count both stop at 100: the rest of the reply never comes.
    EXPECT_EQ(waitingAt(*device, {1s, 5s}), (std::vector<DWORD>{100, 100}));
    EXPECT_EQ(readAll(*device).size(), 100);
    for (const char* command : {"I\r", "H\r", "L\r"}) {
        SCOPED_TRACE(command);
        send(*device, command);
        EXPECT_EQ(waitingAt(*device, {2s}), (std::vector<DWORD>{0}));
    }
    // Its calls still work: it is there, it only says nothing.
    DWORD count = 0;
    EXPECT_EQ(device->queueStatus(&count), FT_OK);
}

TEST_F(EmulatedDeviceTest, ABabblingMeterSendsAtLinePaceForEver)
{
    // 3 records, 40 bytes; from byte 20 on the meter sends without end, 11520 bytes a second.
    auto device = openConfigured(meter(3, R"("babble": {"command": "H", "afterByte": 20})"));
    ASSERT_TRUE(device);
    send(*device, "H\r");
    const std::vector<DWORD> counts = waitingAt(*device, {1s, 2s, 100s});
    // 11520 bytes a second is 115200 baud over ten bit times per byte: a start bit, eight data
    // bits and a stop bit.
    EXPECT_NEAR(counts[0], 11520, 100);
    EXPECT_NEAR(counts[1] - counts[0], 11520, 2);
    EXPECT_NEAR(counts[2], 100 * 11520, 200);
    // The first 20 bytes are the reply's, then the babble.
    QByteArray bytes(30, '\0');
    DWORD got = 0;
    ASSERT_EQ(device->read(bytes.data(), DWORD(bytes.size()), &got), FT_OK);
    ASSERT_EQ(got, 30u);
    // The same 13 bytes begin the 1000-record reply below; bytes 21 to 30 are the babble's filler.
    EXPECT_EQ(bytes.first(13).toHex(), QByteArray("0500007b2964747b00f1ff020e"));
    EXPECT_EQ(bytes.last(10), QByteArray(10, 'U'));
    // A purge drops what came; no purge and no command stops what is still coming.
    ASSERT_EQ(device->purge(FT_PURGE_RX), FT_OK);
    EXPECT_EQ(waiting(*device), 0u);
    send(*device, "I\r");
    const std::vector<DWORD> after = waitingAt(*device, {1s});
    EXPECT_NEAR(after[0], 11520, 2);
    // A read without a time-out of more than has come waits for it.
    ASSERT_EQ(device->setTimeouts(0, 0), FT_OK);
    QByteArray big(50000, '\0');
    // With no time-out the read waits in virtual time until 50000 bytes have come, about 4.3 s of
    // line time, all filler.
    ASSERT_EQ(device->read(big.data(), DWORD(big.size()), &got), FT_OK);
    EXPECT_EQ(got, 50000u);
    EXPECT_EQ(big.count('U'), 50000);
}

TEST_F(EmulatedDeviceTest, NothingArrivesBeforeTheWriteAndTheReplyIsTheIdentity)
{
    auto device = openConfigured(meter());
    ASSERT_TRUE(device);
    clock_.advance(5s);
    // Five seconds without a command: the meter sends nothing on its own.
    EXPECT_EQ(waiting(*device), 0u);
    send(*device, "I\r");
    // Right after the write nothing has arrived; 10 ms later the whole 17-byte identity reply
    // waits.
    EXPECT_EQ(waiting(*device), 0u);
    clock_.advance(10ms);
    EXPECT_EQ(waiting(*device), 17u);
    EXPECT_EQ(readAll(*device), QByteArray("PPTTC000123 1.05\r"));
    EXPECT_EQ(waiting(*device), 0u);
}

TEST_F(EmulatedDeviceTest, RepliesComeAtLinePaceInUsbPackets)
{
    // 100 records: 1301 bytes. The command "H\r" is heard 173 us after the write and
    // byte k of the reply is on the line k * 86.8 us later.
    struct Case {
        const char* name;
        UCHAR latencyMs;
        std::vector<std::chrono::milliseconds> at;
        std::vector<DWORD> waiting;
    };
    // At 86.8 us a byte, starting 173 us after the write, 62 bytes fill a packet at about 5.6 ms
    // and 124 at about 10.9 ms, so the count steps from 0 at 5 ms to 62 at 6 ms and 124 at 11 ms;
    // after 1 s all 1301 wait.
    const Case cases[] = {
        // Packets fill (62 bytes in 5.4 ms) before a 16 ms tick.
        {"latency 16 ms: full packets", 16, {5ms, 6ms, 10ms, 11ms, 1000ms}, {0, 62, 62, 124, 1301}},
        // A tick every 2 ms flushes about 23 bytes.
        {"latency 2 ms: ticks", 2, {2ms, 3ms, 4ms, 5ms, 1000ms}, {0, 23, 23, 46, 1301}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device per case on the same image, with that case's latency.
        auto device = openConfigured(meter(100), c.latencyMs);
        ASSERT_TRUE(device);
        send(*device, "H\r");
        const auto start = clock_.now();
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            clock_.advance(start + c.at[i] - clock_.now());
            EXPECT_EQ(waiting(*device), c.waiting[i]) << "at " << c.at[i].count() << " ms";
        }
    }
}

TEST_F(EmulatedDeviceTest, LongReplyTakesItsLengthOverTheByteRate)
{
    // 1000 records, 13001 bytes: at 11520 B/s the last byte arrives after 1.129 s.
    auto device = openConfigured(meter(1000));
    ASSERT_TRUE(device);
    send(*device, "H\r");
    // At 500 ms half of 11520 has come; at 1128 ms the last byte, due at 1.129 s, has not; at 1131
    // ms all 13001 wait.
    const std::vector<DWORD> counts = waitingAt(*device, {500ms, 1000ms, 1128ms, 1131ms});
    EXPECT_NEAR(double(counts[0]), 5760, 30);
    EXPECT_NEAR(double(counts[1]), 11520, 30);
    EXPECT_LT(counts[2], 13001u);
    EXPECT_EQ(counts[3], 13001u);
    const QByteArray reply = [&] {
        QByteArray all(13001, '\0');
        DWORD got = 0;
        device->read(all.data(), DWORD(all.size()), &got);
        all.truncate(got);
        return all;
    }();
    ASSERT_EQ(reply.size(), 13001);
    EXPECT_EQ(reply.first(13).toHex(), QByteArray("0500007b2964747b00f1ff020e"));
    // The reply's final byte is the star.
    EXPECT_EQ(reply.last(1), QByteArray("*"));
}

TEST_F(EmulatedDeviceTest, PauseInTheReplyIsASilentGap)
{
    // 16 records, 209 bytes, with 1200 ms of silence after byte 130.
    auto device = openConfigured(meter(16, R"("pauses": [{"command": "H", "afterByte": 130, "ms": 1200}])"));
    ASSERT_TRUE(device);
    send(*device, "H\r");
    // 130 bytes are on the line by about 11.5 ms, so 100 ms already shows them; the 1200 ms
    // silence starts there, 1205 ms is still inside it, and by 1300 ms the remaining 79 bytes have
    // come.
    EXPECT_EQ(waitingAt(*device, {100ms, 1000ms, 1205ms, 1300ms}), (std::vector<DWORD>{130, 130, 130, 209}));
    // Other commands are not held up.
    EXPECT_EQ(readAll(*device).size(), 209);
    send(*device, "L\r");
    // The pause belongs to the H reply only: the 51-byte L reply, two 25-byte entries and a star,
    // arrives within 100 ms.
    EXPECT_EQ(waitingAt(*device, {100ms}), (std::vector<DWORD>{51}));
}

TEST_F(EmulatedDeviceTest, AMeterThatTricklesSendsAByteAtATime)
{
    // One record, 14 bytes, with 900 ms of silence after every byte.
    auto device = openConfigured(meter(1, R"("byteGapMs": 900)"));
    ASSERT_TRUE(device);
    send(*device, "H\r");
    // Byte n arrives about (n - 1) * 900 ms after the first: bytes at 0, 900 and 1800 ms give 1, 2
    // and 3, the thirteenth comes at 10800 ms and the fourteenth, the last, at 11700 ms.
    EXPECT_EQ(waitingAt(*device, {100ms, 1000ms, 1900ms, 11000ms, 12000ms}),
              (std::vector<DWORD>{1, 2, 3, 13, 14}));
}

TEST_F(EmulatedDeviceTest, CommandsWithoutAReplyLeaveTheLineSilent)
{
    struct Case {
        const char* name;
        QByteArray extra;
        QByteArray command;
    };
    const Case cases[] = {
        {"unknown command", {}, "X\r"},
        {"lower-case identity", {}, "i\r"},
        {"identity without carriage return", {}, "I"},
        {"results command without carriage return", {}, QByteArray("M\x03", 2)},
        {"results command without object byte", {}, "M\r"},
        {"results of an object the meter lacks", {}, QByteArray("M\x04\r", 3)},
        {"silent reply", R"("replies": {"H": ""})", "H\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device on a three-record image for each case, so no reply from an earlier case
        // can be counted; object 4 is not among the image's objects 3 and 13.
        auto device = openConfigured(meter(3, c.extra));
        ASSERT_TRUE(device);
        send(*device, c.command);
        EXPECT_EQ(waitingAt(*device, {5s}), (std::vector<DWORD>{0}));
    }
}

TEST_F(EmulatedDeviceTest, AFreshCommandIsHeardAfterNoise)
{
    auto device = openConfigured(meter());
    ASSERT_TRUE(device);
    // An unfinished results command and twelve bytes of noise come before the identity command,
    // which still gets its whole 17-byte reply.
    send(*device, QByteArray("X\rM\x03"));
    send(*device, "ZZZZZZZZZZZZ");
    send(*device, "I\r");
    EXPECT_EQ(waitingAt(*device, {1s}), (std::vector<DWORD>{17}));
}

TEST_F(EmulatedDeviceTest, ResultsCommandTakesTheObjectNumberAsARawByte)
{
    auto device = openConfigured(meter());
    ASSERT_TRUE(device);
    // Object 13 is sent as 0D, the same byte as the carriage return.
    send(*device, QByteArray("M\x0D\x0D", 3));
    clock_.advance(1s);
    EXPECT_EQ(readAll(*device).toHex(' '), QByteArray::fromHex("070000"
                                                               "7B29"
                                                               "6474"
                                                               "2C01")
                                               .toHex(' '));
    // The next results command, for object 3, is heard on its own after the first reply was read.
    send(*device, QByteArray("M\x03\x0D", 3));
    clock_.advance(1s);
    EXPECT_EQ(readAll(*device).toHex(' '), QByteArray::fromHex("010000222A0040D600"
                                                               "020000222A4041F1FF")
                                               .toHex(' '));
}

TEST_F(EmulatedDeviceTest, TemperatureObjectsReplyEndsWithAStar)
{
    auto device = openConfigured(meter());
    ASSERT_TRUE(device);
    send(*device, "L\r");
    clock_.advance(1s);
    const QByteArray reply = readAll(*device);
    // Each object takes 25 bytes, its number byte, its name, then zero padding, and a star ends
    // the reply: 2 * 25 + 1 = 51.
    ASSERT_EQ(reply.size(), 2 * 25 + 1);
    EXPECT_EQ(reply.mid(0, 7), QByteArray("\x03Silo A", 7));
    EXPECT_EQ(reply.mid(25, 6), QByteArray("\x0D"
                                           "Dryer",
                                           6));
    EXPECT_EQ(reply.mid(31, 19), QByteArray(19, '\0'));
    EXPECT_EQ(reply.back(), '*');
}

TEST_F(EmulatedDeviceTest, GivenRepliesReplaceTheGeneratedOnes)
{
    // Given replies are hex text, with or without spaces; "M03" keys the results command for
    // object 3.
    auto device = openConfigured(meter(3, R"("replies": {"I": "50 50 54 54 43 31", "M03": "01020304"})"));
    ASSERT_TRUE(device);
    send(*device, "I\r");
    clock_.advance(1s);
    EXPECT_EQ(readAll(*device), QByteArray("PPTTC1"));
    send(*device, QByteArray("M\x03\r", 3));
    clock_.advance(1s);
    EXPECT_EQ(readAll(*device), QByteArray("\x01\x02\x03\x04"));
    // Commands without a given reply keep the generated one.
    send(*device, "H\r");
    clock_.advance(1s);
    // H keeps its generated reply: 3 records, 3 * 13 + 1 bytes.
    EXPECT_EQ(readAll(*device).size(), 3 * 13 + 1);
}

TEST_F(EmulatedDeviceTest, ANonMeterNeverAnswers)
{
    // An image with only a serial, even one beginning with PP, opens like any chip but answers
    // none of the three commands.
    auto device = openConfigured(writeImage(QStringLiteral("chip.json"), R"({"usbSerial": "PP999999"})"));
    ASSERT_TRUE(device);
    for (const char* command : {"I\r", "H\r", "L\r"})
        send(*device, command);
    EXPECT_EQ(waitingAt(*device, {5s}), (std::vector<DWORD>{0}));
}

TEST_F(EmulatedDeviceTest, TheMeterHearsOnlyAt115200Baud8N1)
{
    struct Case {
        const char* name;
        DWORD baud;
        UCHAR bits, stop, parity;
        DWORD waiting;
    };
    const Case cases[] = {
        {"115200 8N1", 115200, 8, 0, 0, 17}, {"9600 8N1", 9600, 8, 0, 0, 0},
        {"115200 7N1", 115200, 7, 0, 0, 0},  {"115200 8N2", 115200, 8, 2, 0, 0},
        {"115200 8E1", 115200, 8, 0, 2, 0},
    };
    // Each case opens a configured device and then changes one setting; only the exact 115200 8N1
    // line gets the 17-byte identity.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = openConfigured(meter());
        ASSERT_TRUE(device);
        device->setBaudRate(c.baud);
        device->setDataCharacteristics(c.bits, c.stop, c.parity);
        send(*device, "I\r");
        EXPECT_EQ(waitingAt(*device, {1s}), (std::vector<DWORD>{c.waiting}));
    }

    // A freshly opened chip runs at 9600 baud.
    listImages({meter()});
    // Opened without openConfigured, so the chip keeps the rate it opens with.
    std::unique_ptr<Device> fresh = backend_->open(backend_->enumerate().at(0)).device;
    ASSERT_TRUE(fresh);
    send(*fresh, "I\r");
    EXPECT_EQ(waitingAt(*fresh, {1s}), (std::vector<DWORD>{0}));
}

TEST_F(EmulatedDeviceTest, PurgeDropsTheRestOfAReplyOnTheWay)
{
    auto device = openConfigured(meter(100));
    ASSERT_TRUE(device);
    send(*device, "H\r");
    // 50 ms in, part of the 1301-byte reply waits and the rest is still on the line; the RX purge
    // drops both, so nothing arrives even 2 s later.
    clock_.advance(50ms);
    ASSERT_GT(waiting(*device), 0u);
    EXPECT_EQ(device->purge(FT_PURGE_RX), FT_OK);
    EXPECT_EQ(waitingAt(*device, {0ms, 2s}), (std::vector<DWORD>{0, 0}));
    send(*device, "I\r");
    clock_.advance(1s);
    EXPECT_EQ(readAll(*device), QByteArray("PPTTC000123 1.05\r"));

    // Purging the transmit side alone keeps what was received.
    send(*device, "I\r");
    clock_.advance(1s);
    // A TX purge leaves the 17 received bytes; a purge naming neither side is refused.
    EXPECT_EQ(device->purge(FT_PURGE_TX), FT_OK);
    EXPECT_EQ(waiting(*device), 17u);
    EXPECT_EQ(device->purge(0), FT_INVALID_PARAMETER);
}

TEST_F(EmulatedDeviceTest, ReadWaitsUpToItsTimeOutAndReturnsWhatCame)
{
    auto device = openConfigured(meter(100));
    ASSERT_TRUE(device);
    send(*device, "H\r");
    // The 5 ms time-out ends the read with the 46 bytes of two 2 ms ticks.
    char buffer[2000];
    DWORD got = 0;
    // The read itself moves the virtual clock to its 5 ms time-out.
    EXPECT_EQ(device->read(buffer, 1000, &got), FT_OK);
    EXPECT_EQ(got, 46u);
    EXPECT_EQ(clock_.now(), 5ms);
    // A read of bytes already there does not wait.
    clock_.advance(1s);
    EXPECT_EQ(device->read(buffer, 10, &got), FT_OK);
    EXPECT_EQ(got, 10u);
    // The clock moved only by the earlier advance: this read did not wait.
    EXPECT_EQ(clock_.now(), 1005ms);
    // Without a time-out the read waits as long as bytes are on the way, then gives up.
    device->setTimeouts(0, 0);
    send(*device, "I\r");
    EXPECT_EQ(device->read(buffer, 2000, &got), FT_OK);
    // The rest of the H reply, 1301 - 46 - 10 = 1245 bytes, plus the 17-byte identity make 1262.
    EXPECT_EQ(got, 1301u - 46 - 10 + 17);
    EXPECT_EQ(device->read(buffer, 1, &got), FT_OK);
    EXPECT_EQ(got, 0u);
}

TEST_F(EmulatedDeviceTest, StatusCallsReportTheReceiveQueueAndSteadyLines)
{
    auto device = openConfigured(meter());
    ASSERT_TRUE(device);
    send(*device, "I\r");
    clock_.advance(1s);
    // tx and events start at 1 and rx at 0, so each check below passes only if the call wrote the
    // value.
    DWORD rx = 0, tx = 1, events = 1, modem = 0;
    EXPECT_EQ(device->status(&rx, &tx, &events), FT_OK);
    EXPECT_EQ(rx, 17u);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(events, 0u);
    EXPECT_EQ(device->modemStatus(&modem), FT_OK);
    EXPECT_EQ(modem, 0x30u);
    // Out-of-range settings are refused with their own status codes: a 1 ms latency, baud 0 and
    // six data bits.
    EXPECT_EQ(device->setLatencyTimer(1), FT_INVALID_PARAMETER);
    EXPECT_EQ(device->setBaudRate(0), FT_INVALID_BAUD_RATE);
    EXPECT_EQ(device->setDataCharacteristics(6, 0, 0), FT_INVALID_PARAMETER);
}

}  // namespace

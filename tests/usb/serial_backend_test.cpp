// The serial backend's real I/O path, with a pseudo-terminal standing in for a
// /dev/ttyUSB port: the test holds the master side, the device opens the slave.

#include "pseudo_terminal.h"
#include "usb/ft_event.h"
#include "usb/serial_backend.h"
#include "usb/system_ft_driver.h"
#include "usb/tftdichip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace nx::usb {
namespace {

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions returning void; on
// failure the device is null, and each test checks that first.
std::unique_ptr<Device> openOrFail(const std::string& path)
{
    Opened opened = openSerialDevice(path);
    EXPECT_EQ(opened.status, FT_OK);
    return std::move(opened.device);
}

// Bytes sent on the master side reach the slave's queue after a moment; this waits
// for them (bounded) so the assertions that follow see a settled queue.
DWORD waitForQueue(Device& device, DWORD expected)
{
    DWORD waiting = 0;
    for (int i = 0; i < 5000; ++i) {
        if (device.queueStatus(&waiting) != FT_OK || waiting >= expected)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return waiting;
}

class SerialDeviceTest : public ::testing::Test {
protected:
    // The pseudo-terminal is declared first, so it exists when device's initialiser opens its
    // slave and is destroyed after the device.
    PseudoTerminal pty;
    std::unique_ptr<Device> device = openOrFail(pty.slavePath());
};

TEST_F(SerialDeviceTest, WritesEveryByteUnchanged)
{
    ASSERT_NE(device, nullptr);
    // Raw mode: no newline mapping, no flow-control characters eaten, nothing echoed.
    const std::string bytes("I\r\n\x00\x11\x13\xff\x7f", 8);
    DWORD written = 0;
    ASSERT_EQ(device->write(bytes.data(), DWORD(bytes.size()), &written), FT_OK);
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(pty.receive(bytes.size()), bytes);
}

TEST_F(SerialDeviceTest, CountsAndReadsWhatArrived)
{
    ASSERT_NE(device, nullptr);
    // Timeouts bound the oversized read below, which would otherwise wait for all 32 bytes.
    ASSERT_EQ(device->setTimeouts(20, 20), FT_OK);
    const std::string reply("PPTTC\x01\x02\r\x00\x11", 10);
    pty.send(reply);
    EXPECT_EQ(waitForQueue(*device, 10), 10u);
    DWORD rx = 0;
    // Starts nonzero, so the check proves that status wrote 0.
    DWORD tx = 99;
    DWORD events = 0;
    ASSERT_EQ(device->status(&rx, &tx, &events), FT_OK);
    EXPECT_EQ(rx, 10u);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(events & FT_EVENT_RXCHAR, FT_EVENT_RXCHAR);

    // More asked for than came: the time-out ends the read with success and what came.
    char buffer[32] = {};
    DWORD got = 0;
    ASSERT_EQ(device->read(buffer, sizeof buffer, &got), FT_OK);
    EXPECT_EQ(std::string(buffer, got), reply);
    ASSERT_EQ(device->queueStatus(&rx), FT_OK);
    EXPECT_EQ(rx, 0u);
}

TEST_F(SerialDeviceTest, ReadOfNothingTimesOutWithSuccess)
{
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->setTimeouts(5, 5), FT_OK);
    char buffer[4] = {};
    // Starts nonzero, so the check proves that the timed-out read wrote 0.
    DWORD got = 99;
    EXPECT_EQ(device->read(buffer, sizeof buffer, &got), FT_OK);
    EXPECT_EQ(got, 0u);
}

TEST_F(SerialDeviceTest, ReadWithoutTimeOutWaitsForEveryByte)
{
    ASSERT_NE(device, nullptr);
    // No timeouts are set on this device, so the read must span both sends, 20 ms apart, until all
    // four bytes have come.
    std::thread meter([&] {
        pty.send("ab");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pty.send("cd");
    });
    char buffer[4] = {};
    DWORD got = 0;
    const FT_STATUS status = device->read(buffer, sizeof buffer, &got);
    meter.join();
    EXPECT_EQ(status, FT_OK);
    EXPECT_EQ(std::string(buffer, got), "abcd");
}

TEST_F(SerialDeviceTest, PurgeEmptiesTheReceiveQueue)
{
    ASSERT_NE(device, nullptr);
    pty.send("stale reply");
    ASSERT_EQ(waitForQueue(*device, 11), 11u);
    // Purging after the queue has settled; the read of "fresh" below then shows that none of the
    // stale bytes survived.
    ASSERT_EQ(device->purge(FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    DWORD rx = 99;
    ASSERT_EQ(device->queueStatus(&rx), FT_OK);
    EXPECT_EQ(rx, 0u);

    pty.send("fresh");
    ASSERT_EQ(waitForQueue(*device, 5), 5u);
    ASSERT_EQ(device->setTimeouts(5, 5), FT_OK);
    char buffer[16] = {};
    DWORD got = 0;
    ASSERT_EQ(device->read(buffer, sizeof buffer, &got), FT_OK);
    EXPECT_EQ(std::string(buffer, got), "fresh");
}

// The tty's new input sets the armed event once; bytes still unread set it no more,
// so a worker waiting on it never spins.
TEST_F(SerialDeviceTest, NewInputSetsTheArmedEvent)
{
    ASSERT_NE(device, nullptr);
    const std::unique_ptr<FtEvent> event = FtEvent::create();
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(device->setEventNotification(FT_EVENT_RXCHAR | FT_EVENT_MODEM_STATUS, event.get()), FT_OK);
    EXPECT_FALSE(event->wait(std::chrono::milliseconds(0)));
    // The generous bounds keep a broken test from hanging; they are no timing rule.
    pty.send("ab");
    EXPECT_TRUE(event->wait(std::chrono::seconds(10)));
    // Two bytes are still unread, yet the event is not set again.
    EXPECT_FALSE(event->wait(std::chrono::milliseconds(0))) << "two bytes unread, but nothing new";
    pty.send("c");
    EXPECT_TRUE(event->wait(std::chrono::seconds(10)));
    EXPECT_EQ(waitForQueue(*device, 3), 3u);
}

TEST_F(SerialDeviceTest, AHungUpPortEndsAReadWithAnError)
{
    ASSERT_NE(device, nullptr);
    // With the master hung up, a read with no timeout must end in an I/O error rather than block.
    pty.hangUp();
    char buffer[4] = {};
    DWORD got = 0;
    EXPECT_EQ(device->read(buffer, sizeof buffer, &got), FT_IO_ERROR) << "no time-out set: must not hang";
}

TEST_F(SerialDeviceTest, LineSettingsTheTtyTakesOrRefuses)
{
    ASSERT_NE(device, nullptr);
    struct Case {
        const char* name;
        std::function<FT_STATUS(Device&)> call;
        FT_STATUS status;
    };
    // All cases run in turn on one device, so each meets the line as the previous case left it.
    // The case name is traced on failure.
    const Case cases[] = {
        {"115200", [](Device& d) { return d.setBaudRate(115200); }, FT_OK},
        {"230400", [](Device& d) { return d.setBaudRate(230400); }, FT_OK},
        {"460800", [](Device& d) { return d.setBaudRate(460800); }, FT_OK},
        {"921600", [](Device& d) { return d.setBaudRate(921600); }, FT_OK},
        {"no rate", [](Device& d) { return d.setBaudRate(0); }, FT_INVALID_BAUD_RATE},
        {"8N1", [](Device& d) { return d.setDataCharacteristics(8, 0, 0); }, FT_OK},
        {"7 bits, 2 stop, mark", [](Device& d) { return d.setDataCharacteristics(7, 2, 3); }, FT_OK},
        {"space parity", [](Device& d) { return d.setDataCharacteristics(8, 0, 4); }, FT_OK},
        {"6 bits", [](Device& d) { return d.setDataCharacteristics(6, 0, 0); }, FT_INVALID_PARAMETER},
        {"1.5 stop bits", [](Device& d) { return d.setDataCharacteristics(8, 1, 0); }, FT_INVALID_PARAMETER},
        {"parity 5", [](Device& d) { return d.setDataCharacteristics(8, 0, 5); }, FT_INVALID_PARAMETER},
        {"no flow control", [](Device& d) { return d.setFlowControl(0x0000, 0, 0); }, FT_OK},
        {"rts/cts", [](Device& d) { return d.setFlowControl(0x0100, 0, 0); }, FT_OK},
        {"xon/xoff", [](Device& d) { return d.setFlowControl(0x0400, 17, 19); }, FT_OK},
        {"dtr/dsr", [](Device& d) { return d.setFlowControl(0x0200, 0, 0); }, FT_NOT_SUPPORTED},
        {"unknown flow word", [](Device& d) { return d.setFlowControl(0x0800, 0, 0); }, FT_INVALID_PARAMETER},
        {"latency on a tty without a timer", [](Device& d) { return d.setLatencyTimer(2); }, FT_OK},
        {"usb transfer sizes", [](Device& d) { return d.setUsbParameters(16, 16); }, FT_OK},
        {"reset", [](Device& d) { return d.reset(); }, FT_OK},
        {"cycle port", [](Device& d) { return d.cyclePort(); }, FT_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*device), c.status);
    }
    // Still a working line after all that.
    DWORD written = 0;
    // Puts flow control back to none, since the last accepted case left rts/cts set.
    ASSERT_EQ(device->setFlowControl(0, 0, 0), FT_OK);
    ASSERT_EQ(device->write("ok", 2, &written), FT_OK);
    EXPECT_EQ(pty.receive(2), "ok");
}

// The rates termios names and those it does not (14400 is one of the link's own).
TEST_F(SerialDeviceTest, TheTtyRunsAtTheRateAsked)
{
    ASSERT_NE(device, nullptr);
    // Per the comment above, 14400 and 250000 have no termios name, so they test how the backend
    // sets a rate termios does not name.
    for (DWORD rate : {DWORD(300), DWORD(14400), DWORD(115200), DWORD(921600), DWORD(250000)}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        ASSERT_EQ(device->setBaudRate(rate), FT_OK);
        EXPECT_EQ(pty.speed(), rate);
        // Changing framing and flow control afterwards must not reset the speed the tty reports.
        ASSERT_EQ(device->setDataCharacteristics(8, 2, 0), FT_OK);
        ASSERT_EQ(device->setFlowControl(0x0100, 0, 0), FT_OK);
        EXPECT_EQ(pty.speed(), rate) << "other line settings keep the rate";
    }
}

TEST(SerialBackend, OpenOfAMissingPortSaysNotFound)
{
    const Opened opened = openSerialDevice("/dev/nonexistent-ttyUSB9");
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(opened.status, FT_DEVICE_NOT_FOUND);
}

// Lists the real system's ports, so the list may be empty. rfind at position 0 tests only for the
// "/dev/" prefix.
TEST(SerialBackend, CensusOfTheSystemDoesNotFail)
{
    const auto backend = makeSerialBackend();
    for (const DeviceInfo& d : backend->enumerate()) {
        SCOPED_TRACE(d.location);
        EXPECT_EQ(d.location.rfind("/dev/", 0), 0u);
    }
}

// Root may open any port, even one held exclusively: the calling thread gives up the
// capabilities that allow it while this lives, to meet the refusals a user meets.
class AsAUser {
public:
    AsAUser()
    {
        // Version 3 of the capability interface uses two data words, so saved_ holds both.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        // If capget fails, nothing is dropped, and the destructor restores nothing.
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // Clears only effective bits and keeps the permitted set, so the destructor can raise them
        // again. All three capability numbers are below 32, so they sit in the first word. capset
        // acts on the calling thread only.
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_SYS_ADMIN);
        dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~AsAUser()
    {
        if (dropped_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    // Copying is deleted, so the saved set is restored exactly once.
    AsAUser(const AsAUser&) = delete;
    AsAUser& operator=(const AsAUser&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

TEST(SerialBackend, APortThisUserMayNotOpenOrAnotherProgramHoldsIsToldSo)
{
    PseudoTerminal pty;
    DeviceInfo port;
    port.serialNumber = "PP004217";
    port.location = pty.slavePath();
    std::vector<std::unique_ptr<Backend>> backends;
    backends.push_back(makeSerialBackend({port}));
    SystemFtDriver driver(std::move(backends));
    // A census runs before each open, so ChipStates reflects the port as it stands now. The helper
    // closes any handle it got, and returns a default state when the list is empty.
    const auto accessAfterOpen = [&](FT_STATUS expected) {
        DWORD count = 0;
        EXPECT_EQ(driver.CreateDeviceInfoList(&count), FT_OK);
        FT_HANDLE handle = 0;
        EXPECT_EQ(driver.OpenEx("PP004217", FT_OPEN_BY_SERIAL_NUMBER, &handle), expected);
        const std::vector<ChipState> states = driver.ChipStates();
        EXPECT_EQ(states.size(), 1u);
        if (handle != 0)
            driver.Close(handle);
        return states.empty() ? ChipState{} : states[0];
    };
    // Lives to the end of the test, so both open attempts below meet the refusals an ordinary user
    // meets.
    const AsAUser user;

    {
        SCOPED_TRACE("another program holds the port for itself");
        const int other = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(other, 0);
        // TIOCEXCL makes further opens by a process without the override capability fail, which
        // the link should report as busy.
        ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
        const ChipState state = accessAfterOpen(FT_DEVICE_NOT_OPENED);
        EXPECT_EQ(state.access, ChipAccess::Busy);
        EXPECT_EQ(state.location, pty.slavePath());
        EXPECT_TRUE(state.kernelPort);
        ::ioctl(other, TIOCNXCL);
        ::close(other);
        EXPECT_EQ(accessAfterOpen(FT_OK).access, ChipAccess::Usable) << "free again, it opens";
    }
    {
        SCOPED_TRACE("this user may not read and write the port");
        // Removes every permission bit, so the open fails for want of access; the mode is restored
        // after the checks.
        ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0), 0);
        EXPECT_EQ(accessAfterOpen(FT_DEVICE_NOT_OPENED).access, ChipAccess::NoPermission);
        DWORD count = 0;
        ASSERT_EQ(driver.CreateDeviceInfoList(&count), FT_OK);
        // A fresh census, without an open, must also report the port as not permitted.
        EXPECT_EQ(driver.ChipStates().at(0).access, ChipAccess::NoPermission) << "the census sees it too";
        ::chmod(pty.slavePath().c_str(), 0620);
    }
}

// The whole way down: link, FT_* calls, system driver, serial backend, tty.
TEST(SerialBackend, LinkTalksToATtyThroughTheSystemDriver)
{
    PseudoTerminal pty;
    DeviceInfo port;
    port.serialNumber = "PP004217";
    port.description = "Nivex meter";
    port.location = pty.slavePath();
    std::vector<std::unique_ptr<Backend>> backends;
    backends.push_back(makeSerialBackend({port}));
    SystemFtDriver driver(std::move(backends));
    ScopedFtDriver scope(driver);

    tftdichip link;
    std::uint32_t count = 0;
    pftdiDeviceList list = nullptr;
    ASSERT_TRUE(link.createDeviceInfoList(count, list));
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list[0].SerialNumber, "PP004217");
    link.destroyDeviceInfoList(list);

    ASSERT_TRUE(link.openDeviceBySerial("PP004217"));
    ASSERT_TRUE(link.setBaudRate(fBaud115200));
    ASSERT_TRUE(link.setDataCharacteristics(fBits8, fStopBits1, fParityNone));
    ASSERT_TRUE(link.setLatencyTimer(2));
    // Calls the FT_* function directly on the link's handle.
    ASSERT_EQ(FT_SetUSBParameters(link.fhandle, 16, 16), FT_OK);
    ASSERT_TRUE(link.setFlowControl(fFlowNone, 0, 0));
    ASSERT_TRUE(link.setTimeouts(5, 5));
    ASSERT_TRUE(link.purgeQueue(fAll));

    std::int32_t written = 0;
    ASSERT_TRUE(link.write("I\r", 2, written));
    EXPECT_EQ(written, 2);
    EXPECT_EQ(pty.receive(2), "I\r");

    pty.send("PPTTC-0001-v1.05");
    std::int32_t waiting = 0;
    // Polls up to 5000 times, 1 ms apart, until all 16 bytes are in the receive queue.
    for (int i = 0; i < 5000 && waiting < 16; ++i) {
        ASSERT_TRUE(link.getReceiveQueueStatus(waiting));
        if (waiting < 16)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(waiting, 16);
    char reply[17] = {};
    std::int32_t got = 0;
    // Asks for 17 bytes; the 5 ms timeout ends the read with the 16 that came.
    ASSERT_TRUE(link.read(reply, 17, got));
    EXPECT_EQ(std::string(reply, std::size_t(got)), "PPTTC-0001-v1.05");

    // Starts at -1, so the check proves that the status was written.
    std::int32_t unsent = -1;
    ASSERT_TRUE(link.getSendQueueStatus(unsent));
    EXPECT_EQ(unsent, 0);
    link.closeDevice();
    // After the close, the driver no longer knows the handle, so reset fails.
    EXPECT_FALSE(link.resetDevice()) << "the handle is closed in the driver";
}

}  // namespace
}  // namespace nx::usb

/*
 * These tests run MeterLink against a recording driver and against a scripted driver,
 * TimedReplyDriver, in virtual time. They check how meters are found by their serial number, the
 * exact order of link set-up calls, how the reason a meter could not be reached is reported, and
 * how long a command exchange waits and how much it reads. The global array new and delete are
 * replaced so that array blocks taken with std::nothrow are counted. Discovery can then be shown
 * to give back every device list it took. The fixtures install their driver and clock before
 * building the chip wrapper and MeterLink, which then use them.
 */
#include "base/clock.h"
#include "base/exception.h"
#include "meter/meter_link.h"
#include "meter/records.h"
#include "usb/recording_ft_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The link hands out each device list as one nothrow array block; counting the live
// blocks shows that discovery gives back every list it took.
namespace {
// The mutex guards the set and the counter, because an array allocation may happen on any thread.
std::mutex blockMutex;
// A function-local static is built on first use, so it exists no matter when the first nothrow
// array block is taken. Its nodes come from scalar new, so inserting into it does not recurse into
// these replacements.
std::set<void*>& liveBlocks()
{
    static std::set<void*> blocks;
    return blocks;
}
// This counts every nothrow array block ever taken and is never decremented. Tests compare
// differences taken before and after a call.
int blocksTaken = 0;
}  // namespace

// Only the nothrow form is tracked. A size of 0 asks malloc for one byte, so a zero-length request
// still gets a distinct pointer rather than possibly null.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    void* p = std::malloc(size ? size : 1);
    if (p) {
        std::lock_guard lock(blockMutex);
        liveBlocks().insert(p);
        ++blocksTaken;
    }
    return p;
}

// The throwing form is not tracked. Its blocks are freed through the same delete[], where erasing
// a pointer that is not in the set changes nothing.
void* operator new[](std::size_t size)
{
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Every array block is erased from the live set before it is freed, whichever new[] form produced
// it. A null pointer skips the lock.
void operator delete[](void* p) noexcept
{
    if (p) {
        std::lock_guard lock(blockMutex);
        liveBlocks().erase(p);
    }
    std::free(p);
}

// The sized and nothrow deletes forward here, so every array block goes through the same
// bookkeeping.
void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete[](p); }

using namespace nx;
using namespace nx::meter;
using nx::usb::FtCall;
using Ms = std::chrono::milliseconds;

namespace {

// The node is zeroed first, so any serial shorter than the field stays terminated. A serial of the
// field's full size, such as the 16-character one below, is copied with no terminator.
usb::FT_DEVICE_LIST_INFO_NODE node(const std::string& serial)
{
    usb::FT_DEVICE_LIST_INFO_NODE n{};
    std::memcpy(n.SerialNumber, serial.data(), std::min(serial.size(), sizeof n.SerialNumber));
    std::strcpy(n.Description, "FT232R USB UART");
    return n;
}

struct Blocks {
    int taken;
    std::size_t live;
};
// The count and the live size are read under one lock, so they form a consistent snapshot.
Blocks blocks()
{
    std::lock_guard lock(blockMutex);
    return {blocksTaken, liveBlocks().size()};
}

// Discovery and set-up against the recording driver, in virtual time.
class DiscoveryTest : public ::testing::Test {
protected:
    usb::RecordingFtDriver driver;
    // The recording driver is made current before the chip wrapper is built, so every call the
    // link makes is logged by it.
    usb::ScopedFtDriver useDriver{driver};
    VirtualClock clock;
    ScopedClock useClock{clock};
    usb::tftdichip link;
    int pumps = 0;
    // The pump counts each call of the message-pump callback MeterLink is given. Discovery's pump
    // count is checked against this.
    MeterLink meters{link, [this] { ++pumps; }};

    void attach(const std::vector<std::string>& serials)
    {
        // Attaching replaces the whole device list, so cases sharing the fixture don't see each
        // other's devices.
        driver.devices.clear();
        for (const std::string& s : serials)
            driver.devices.push_back(node(s));
    }
};

}  // namespace

TEST_F(DiscoveryTest, MetersAreTheSerialsBeginningPP)
{
    struct Case {
        const char* name;
        std::vector<std::string> attached;
        std::vector<std::string> meters;
    };
    const Case cases[] = {
        {"four characters is too short", {"PP12"}, {}},
        {"lower case prefix", {"pp1234"}, {}},
        {"prefix not at the start", {"XPP123"}, {}},
        {"five characters", {"PP123"}, {"PP123"}},
        {"driver's order kept, others skipped", {"FT0001", "PP200", "AB123", "PP100"}, {"PP200", "PP100"}},
        {"16 bytes with no terminator", {"PP34567890ABCDEF"}, {"PP34567890ABCDEF"}},
        {"no device at all", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attach(c.attached);
        // The call log and pump count are reset per case, because the fixture is shared by all
        // cases in the loop.
        driver.clearCalls();
        pumps = 0;
        const Ms start = clock.now();
        const Blocks before = blocks();

        const int count = meters.FindMeters();

        ASSERT_EQ(count, static_cast<int>(c.meters.size()));
        for (int i = 1; i <= count; ++i)
            EXPECT_EQ(meters.ListaPPDev[i], c.meters[static_cast<std::size_t>(i - 1)]) << "entry " << i;
        // Finding none costs a second look 2 s later; finding one does not.
        const int passes = c.meters.empty() ? 2 : 1;
        // One pass when a meter is found; two when none is.
        EXPECT_EQ(driver.callsOf("CreateDeviceInfoList").size(), static_cast<std::size_t>(passes));
        EXPECT_EQ(clock.now() - start, c.meters.empty() ? Ms(2000) : Ms(0));
        // Once per device listed, and at every poll of the 2 s between the looks.
        const int pausePolls = c.meters.empty() ? 2000 / int(MeterLink::pollPeriod.count()) : 0;
        // For example, {"XPP123"} gives 2 passes × 1 device plus 2000 / pollPeriod polls between
        // the looks. {"PP123"} gives 1 pump.
        EXPECT_EQ(pumps, passes * static_cast<int>(c.attached.size()) + pausePolls);
        const Blocks after = blocks();
        // Each pass over a non-empty device list takes one block. With no device, no list is taken
        // at all.
        EXPECT_EQ(after.taken - before.taken, c.attached.empty() ? 0 : passes) << driver.callLog();
        EXPECT_EQ(after.live, before.live) << "a device list was not given back";
        EXPECT_FALSE(link.fconnected);
    }
}

TEST_F(DiscoveryTest, AtMostOneHundredMetersAndStaleEntriesStay)
{
    std::vector<std::string> many;
    // 105 meters, PP1000 to PP1104, are attached, but only the first 100 are listed.
    for (int i = 0; i < 105; ++i)
        many.push_back("PP" + std::to_string(1000 + i));
    attach(many);
    ASSERT_EQ(meters.FindMeters(), 100);
    EXPECT_EQ(meters.ListaPPDev[1], "PP1000");
    EXPECT_EQ(meters.ListaPPDev[100], "PP1099");
    // Index 0 and any index past 100 throw, so the list is used from 1 to 100.
    EXPECT_THROW(meters.ListaPPDev[0], Exception);
    EXPECT_THROW(meters.ListaPPDev[101], Exception);

    // A later, smaller find overwrites only what it finds.
    attach({"PP9999"});
    ASSERT_EQ(meters.FindMeters(), 1);
    EXPECT_EQ(meters.ListaPPDev[1], "PP9999");
    // Entry 2 still holds PP1001 from the earlier find, because the list is not cleared between
    // finds.
    EXPECT_EQ(meters.ListaPPDev[2], "PP1001");
    // The working variable ends on the last serial listed.
    EXPECT_EQ(meters.USBPortSerial, "PP9999");
}

TEST_F(DiscoveryTest, LinkLeftOpenIsClosedAfterTheListIsTaken)
{
    attach({"PP123"});
    // The link is opened directly, so FindMeters starts with it open.
    ASSERT_TRUE(link.openDeviceBySerial("PP123"));
    driver.clearCalls();

    EXPECT_EQ(meters.FindMeters(), 1);

    EXPECT_FALSE(link.fconnected);
    const std::vector<FtCall> calls = driver.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().function, "CreateDeviceInfoList") << driver.callLog();
    // The close comes last, after the device list has been taken, and uses the handle the open
    // returned.
    EXPECT_EQ(calls.back(), (FtCall{"Close", {driver.openHandle}, ""})) << driver.callLog();

    // Closed already: no second close, so no "Not open" error.
    driver.clearCalls();
    EXPECT_NO_THROW(meters.FindMeters());
    EXPECT_TRUE(driver.callsOf("Close").empty());
}

TEST_F(DiscoveryTest, FailedCensusCountsAsNoDevice)
{
    attach({"PP123"});
    // Every census fails, so both looks are made and both find nothing.
    driver.failWith("CreateDeviceInfoList", usb::FT_IO_ERROR);
    EXPECT_EQ(meters.FindMeters(), 0);
    EXPECT_EQ(driver.callsOf("CreateDeviceInfoList").size(), 2u);
    // A failed census leaves no device list live.
    EXPECT_EQ(blocks().live, 0u);
}

TEST_F(DiscoveryTest, WhyNoMeterWasReachedIsToldWhereTheDriverKnows)
{
    using Access = usb::ChipAccess;
    using Cause = ConnectionHint::Cause;
    struct Case {
        const char* name;
        std::vector<usb::ChipState> chips;
        ConnectionHint hint;
    };
    // A meter behind a kernel serial port that this user may open. The cases below copy it with a
    // changed access.
    const usb::ChipState port{"PP0042", "/dev/ttyUSB0", true, Access::Usable};
    // The chip is taken by value, so each case gets its own copy and the shared port is left
    // unchanged.
    const auto with = [](usb::ChipState chip, Access access) {
        chip.access = access;
        return chip;
    };
    // The table fixes the precedence. A busy meter is reported over an unreadable chip, and chips
    // that are no meters report the first one as NotAMeter even if it is busy. For a meter, the
    // chip field holds the kernel port path when there is one and the serial otherwise. For
    // NotAMeter it holds the serial.
    const Case cases[] = {
        {"nothing attached", {}, {}},
        {"the meter opens: nothing to tell", {port}, {}},
        {"port this user may not open",
         {with(port, Access::NoPermission)},
         {Cause::NoPermission, "/dev/ttyUSB0", true}},
        {"chip on USB this user may not open, its serial number unread",
         {{"", "usb:1:4", false, Access::NoPermission}},
         {Cause::NoPermission, "", false}},
        {"meter open in another program", {with(port, Access::Busy)}, {Cause::Busy, "/dev/ttyUSB0", true}},
        {"meter on USB open in another program",
         {{"FT0001", "usb:1:2", false, Access::Usable}, {"PP0043", "usb:1:3", false, Access::Busy}},
         {Cause::Busy, "PP0043", false}},
        {"the busy meter comes before an unreadable chip",
         {{"", "usb:1:4", false, Access::NoPermission}, with(port, Access::Busy)},
         {Cause::Busy, "/dev/ttyUSB0", true}},
        {"chips that are no meters",
         {{"FT0001", "/dev/ttyUSB1", true, Access::Usable}, {"A5XYZ", "usb:1:5", false, Access::Usable}},
         {Cause::NotAMeter, "FT0001", true}},
        {"a chip busy that is no meter tells nothing of it",
         {{"FT0001", "usb:1:2", false, Access::Busy}},
         {Cause::NotAMeter, "FT0001", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.chips = c.chips;
        const ConnectionHint hint = meters.whyNotConnected();
        EXPECT_EQ(hint.cause, c.hint.cause);
        EXPECT_EQ(hint.chip, c.hint.chip);
        EXPECT_EQ(hint.kernelPort, c.hint.kernelPort);
    }
    // With the link open a meter was reached: whatever else is attached tells nothing.
    driver.chips = {with(port, Access::NoPermission)};
    // Opening the link makes whyNotConnected return the empty hint even though a chip that cannot
    // be opened is attached.
    ASSERT_TRUE(link.openDeviceBySerial("PP0042"));
    EXPECT_EQ(meters.whyNotConnected(), ConnectionHint{});
    link.closeDevice();
}

TEST_F(DiscoveryTest, LinkSetUpStepsInOrder)
{
    struct Case {
        const char* name;
        bool leftOpen;
        bool openFails;
    };
    const Case cases[] = {
        {"closed link", false, false},
        {"link left open by the last download", true, false},
        {"open fails, the steps still run", false, true},
    };
    // The same handle is expected in every step, including those issued after a failed open.
    const std::uint64_t h = driver.openHandle;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // OpenEx is set back to succeed, so the failure set up for one case does not carry into
        // the next.
        driver.failWith("OpenEx", usb::FT_OK);
        // Each earlier case closes the link at its end, so a case that wants it left open opens it
        // here.
        if (c.leftOpen && !link.fconnected) {
            ASSERT_TRUE(link.openDeviceBySerial("PP0001"));
        }
        if (c.openFails)
            driver.failWith("OpenEx", usb::FT_DEVICE_NOT_FOUND);
        driver.clearCalls();
        std::size_t callsAtPump = 0;
        // The pump records how many driver calls were made when it ran. That is 1 after a
        // preceding Close and 0 otherwise.
        MeterLink setUp(link, [&] { callsAtPump = driver.calls().size(); });
        setUp.USBPortSerial = "PP123";
        const Ms start = clock.now();

        setUp.configureLink();

        std::vector<FtCall> expected;
        if (c.leftOpen)
            expected.push_back({"Close", {h}, ""});
        // 115200 baud, 8 data bits with zero stop-bit and parity codes, a 2 ms latency timer,
        // 16-byte transfer sizes, no flow control and 5 ms read and write timeouts.
        expected.insert(expected.end(), {
                                            {"OpenEx", {usb::FT_OPEN_BY_SERIAL_NUMBER}, "PP123"},
                                            {"ResetDevice", {h}, ""},
                                            {"SetBaudRate", {h, 115200}, ""},
                                            {"SetDataCharacteristics", {h, 8, 0, 0}, ""},
                                            {"SetLatencyTimer", {h, 2}, ""},
                                            {"SetUSBParameters", {h, 16, 16}, ""},
                                            {"SetFlowControl", {h, 0, 0, 0}, ""},
                                            {"SetTimeouts", {h, 5, 5}, ""},
                                        });
        EXPECT_EQ(driver.calls(), expected) << driver.callLog();
        // Messages are pumped after the close and before the open.
        EXPECT_EQ(callsAtPump, c.leftOpen ? 1u : 0u);
        // Set-up takes exactly 100 ms of virtual time whether the open succeeds or fails.
        EXPECT_EQ(clock.now() - start, Ms(100));
        EXPECT_EQ(link.fconnected, !c.openFails);
        if (link.fconnected)
            link.closeDevice();
    }
}

namespace {

// A meter whose reply bytes appear in the receive queue at set times after the write.
class TimedReplyDriver final : public usb::FtDriver {
public:
    // One piece of a reply and the time, counted from the write, at which it appears in the
    // receive queue.
    struct Burst {
        Ms after;  // since the write
        std::string bytes;
    };
    std::vector<Burst> bursts;
    // A sender that never stops: one byte every `trickle`, or `flood` bytes a millisecond.
    std::optional<Ms> trickle;
    // With flood set, t ms after the write t × flood bytes are waiting. trickle, when set, takes
    // precedence over flood and bursts.
    std::size_t flood = 0;
    // From this time after the write, every queue query fails.
    std::optional<Ms> queueQueryFailsFrom;  // since the write

    std::string written;
    std::vector<usb::DWORD> purges;
    // The time of the last write; it anchors sinceWrite.
    std::optional<Ms> writeAt;
    // Each queue query is logged with its time since the write, so the poll spacing and the poll
    // that ended the wait can be checked.
    std::vector<Ms> polls;  // since the write
    std::optional<Ms> readAt;
    // How many bytes the last read asked for. It shows the read is sized from the counted bytes.
    usb::DWORD readAsked = 0;

    // Writes always succeed in full and restart the reply timeline.
    usb::FT_STATUS Write(usb::FT_HANDLE, const void* buffer, usb::DWORD n, usb::DWORD* put) override
    {
        written.append(static_cast<const char*>(buffer), n);
        writeAt = nx::clock().now();
        *put = n;
        return usb::FT_OK;
    }
    usb::FT_STATUS Purge(usb::FT_HANDLE, usb::DWORD mask) override
    {
        purges.push_back(mask);
        return usb::FT_OK;
    }
    usb::FT_STATUS GetQueueStatus(usb::FT_HANDLE, usb::DWORD* rx) override
    {
        // The query is logged even when it then fails.
        polls.push_back(sinceWrite());
        // What a failing driver leaves behind must not be believed.
        *rx = static_cast<usb::DWORD>(arrived().size() + 1000);
        if (queueQueryFailsFrom && sinceWrite() >= *queueQueryFailsFrom)
            return usb::FT_IO_ERROR;
        *rx = static_cast<usb::DWORD>(arrived().size());
        return usb::FT_OK;
    }
    // A read returns at most n of the bytes that have arrived so far, starting from the first.
    // Asking for fewer than are waiting truncates the reply.
    usb::FT_STATUS Read(usb::FT_HANDLE, void* buffer, usb::DWORD n, usb::DWORD* got) override
    {
        readAt = sinceWrite();
        readAsked = n;
        const std::string bytes = arrived();
        *got = std::min<usb::DWORD>(n, static_cast<usb::DWORD>(bytes.size()));
        std::memcpy(buffer, bytes.data(), *got);
        return usb::FT_OK;
    }

    // The remaining calls just succeed; these tests only need the write, purge, queue and read
    // calls to behave.
    usb::FT_STATUS CreateDeviceInfoList(usb::DWORD*) override { return usb::FT_OK; }
    usb::FT_STATUS GetDeviceInfoList(usb::FT_DEVICE_LIST_INFO_NODE*, usb::DWORD*) override
    {
        return usb::FT_OK;
    }
    usb::FT_STATUS OpenEx(const char*, usb::DWORD, usb::FT_HANDLE*) override { return usb::FT_OK; }
    usb::FT_STATUS Close(usb::FT_HANDLE) override { return usb::FT_OK; }
    usb::FT_STATUS ResetDevice(usb::FT_HANDLE) override { return usb::FT_OK; }
    usb::FT_STATUS CyclePort(usb::FT_HANDLE) override { return usb::FT_OK; }
    usb::FT_STATUS SetDtr(usb::FT_HANDLE) override { return usb::FT_OK; }
    usb::FT_STATUS ClrDtr(usb::FT_HANDLE) override { return usb::FT_OK; }
    usb::FT_STATUS SetRts(usb::FT_HANDLE) override { return usb::FT_OK; }
    usb::FT_STATUS ClrRts(usb::FT_HANDLE) override { return usb::FT_OK; }
    usb::FT_STATUS SetBaudRate(usb::FT_HANDLE, usb::DWORD) override { return usb::FT_OK; }
    usb::FT_STATUS SetDataCharacteristics(usb::FT_HANDLE, usb::UCHAR, usb::UCHAR, usb::UCHAR) override
    {
        return usb::FT_OK;
    }
    usb::FT_STATUS SetFlowControl(usb::FT_HANDLE, usb::WORD, usb::UCHAR, usb::UCHAR) override
    {
        return usb::FT_OK;
    }
    usb::FT_STATUS SetTimeouts(usb::FT_HANDLE, usb::DWORD, usb::DWORD) override { return usb::FT_OK; }
    usb::FT_STATUS SetLatencyTimer(usb::FT_HANDLE, usb::UCHAR) override { return usb::FT_OK; }
    usb::FT_STATUS SetUSBParameters(usb::FT_HANDLE, usb::DWORD, usb::DWORD) override { return usb::FT_OK; }
    usb::FT_STATUS GetStatus(usb::FT_HANDLE, usb::DWORD*, usb::DWORD*, usb::DWORD*) override
    {
        return usb::FT_OK;
    }
    usb::FT_STATUS GetModemStatus(usb::FT_HANDLE, usb::DWORD*) override { return usb::FT_OK; }
    usb::FT_STATUS GetDeviceInfo(usb::FT_HANDLE, usb::DWORD*, usb::DWORD*, char*, char*, void*) override
    {
        return usb::FT_OK;
    }
    usb::FT_STATUS SetEventNotification(usb::FT_HANDLE, usb::DWORD, usb::FtEvent*) override
    {
        return usb::FT_OK;
    }

private:
    // Before any write, value_or(now) makes the elapsed time 0, so nothing has arrived.
    Ms sinceWrite() const { return nx::clock().now() - writeAt.value_or(nx::clock().now()); }
    std::string arrived() const
    {
        const Ms t = sinceWrite();
        // One byte per whole trickle period, for example 1250 ms at 500 ms gives 2 bytes.
        if (trickle)
            return std::string(static_cast<std::size_t>(t / *trickle), 'x');
        if (flood)
            return std::string(static_cast<std::size_t>(t.count()) * flood, 'x');
        std::string bytes;
        // Bursts due by time t are concatenated in list order.
        for (const Burst& b : bursts)
            if (b.after <= t)
                bytes += b.bytes;
        return bytes;
    }
};

// The literal is split after \x01 because a hex escape would otherwise take the following 1 as a
// digit. The three pieces make 12 + 4 + 1 = 17 bytes.
const std::string identity17 = std::string("PPTTC000123\x01"
                                           "1.05") +
                               "Z";

}  // namespace

TEST(CommandExchange, WaitsForTheReplyInVirtualTime)
{
    struct Case {
        const char* name;
        std::vector<TimedReplyDriver::Burst> bursts;
        int expected;
        std::optional<Ms> queueQueryFailsFrom;
        std::string reply;
        Ms lastPoll;  // the poll that ended the wait, since the write
    };
    // Polls run every 10 ms from the write, so a burst at 55 ms is first seen at the 60 ms poll.
    // With bursts at 55 and 855 ms, the last change is seen at 860 ms and the wait ends at 1870. A
    // burst at 1255 ms comes after the wait has ended at 1070.
    const Case cases[] = {
        {"identity stops at the first poll that sees 17",
         {{Ms(55), identity17}},
         17,
         std::nullopt,
         identity17,
         Ms(60)},
        {"20 waiting at that poll are all taken",
         {{Ms(55), identity17 + "abc"}},
         17,
         std::nullopt,
         identity17 + "abc",
         Ms(60)},
        {"silent meter ends on quiet", {}, 0, std::nullopt, "", Ms(1000)},
        {"expected length never reached ends on quiet",
         {{Ms(55), "PPTTC"}},
         17,
         std::nullopt,
         "PPTTC",
         Ms(1070)},
        {"bursts 0.8 s apart come whole",
         {{Ms(55), "ABC"}, {Ms(855), "DEF"}},
         0,
         std::nullopt,
         "ABCDEF",
         Ms(1870)},
        {"burst 1.2 s later is cut off",
         {{Ms(55), "ABC"}, {Ms(1255), "DEF"}},
         0,
         std::nullopt,
         "ABC",
         Ms(1070)},
        {"failing queue queries count as nothing waiting", {{Ms(55), identity17}}, 17, Ms(0), "", Ms(1000)},
        {"queue queries failing mid-reply end it empty", {{Ms(55), "PPTTC"}}, 17, Ms(100), "", Ms(1070)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimedReplyDriver driver;
        driver.bursts = c.bursts;
        driver.queueQueryFailsFrom = c.queueQueryFailsFrom;
        usb::ScopedFtDriver useDriver(driver);
        VirtualClock clock;
        ScopedClock useClock(clock);
        usb::tftdichip link;
        // The window's events, as the program pumps them: they run while the meter is
        // waited for and take none of the exchange's time.
        std::vector<Ms> pumpedAt;
        // The pump only records when it ran. The exchange's timing must not depend on it.
        MeterLink meter(link, [&] { pumpedAt.push_back(clock.now()); });

        const ExchangeResult result = meter.CommandExchange(identityCommand, c.expected);

        EXPECT_EQ(result.reply, c.reply);
        // None of these replies comes near the reply limit, so none is cut short.
        EXPECT_FALSE(result.cutShort);
        EXPECT_EQ(result.linkFailed, c.queueQueryFailsFrom.has_value()) << "a failed query is told";
        EXPECT_EQ(driver.written, identityCommand);
        // The receive queue is purged once, and only the receive side, so a stale answer cannot be
        // read as the reply.
        EXPECT_EQ(driver.purges, std::vector<usb::DWORD>{usb::FT_PURGE_RX});
        ASSERT_GE(driver.polls.size(), 2u);
        EXPECT_EQ(driver.polls[0], Ms(0));
        EXPECT_EQ(driver.polls[1] - driver.polls[0], Ms(10));
        EXPECT_EQ(driver.polls.back(), c.lastPoll);
        // One poll period, then 300 ms, then one read of what was counted.
        ASSERT_TRUE(driver.readAt);
        // For example, a last poll at 60 ms gives a read at 370 ms.
        EXPECT_EQ(*driver.readAt, c.lastPoll + Ms(310));
        // The read asks for exactly what the last good query counted, so the case with 20 bytes
        // waiting reads all 20.
        EXPECT_EQ(driver.readAsked, c.reply.size());
        // Never more than a poll period without them, from the write to the read.
        ASSERT_FALSE(pumpedAt.empty());
        EXPECT_EQ(pumpedAt.front(), *driver.writeAt);
        // Pumping starts at the write and stops one poll period before the read. The final 300 ms
        // pause falls in the last pump interval.
        EXPECT_EQ(pumpedAt.back(), *driver.writeAt + *driver.readAt - MeterLink::pollPeriod);
        for (std::size_t i = 1; i < pumpedAt.size(); ++i)
            EXPECT_LE(pumpedAt[i] - pumpedAt[i - 1], MeterLink::pollPeriod) << "pump " << i;
    }
}

TEST(CommandExchange, SenderThatNeverStopsIsCutAtTheBound)
{
    struct Case {
        const char* name;
        std::optional<Ms> trickle;
        std::size_t flood;
    };
    const Case cases[] = {
        {"a byte every half second keeps the line from going quiet", Ms(500), 0},
        {"a flood past the bound within one poll", std::nullopt, 1000},
    };
    // A small bound lets both endless senders reach it quickly in virtual time.
    constexpr std::size_t bound = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimedReplyDriver driver;
        driver.trickle = c.trickle;
        driver.flood = c.flood;
        usb::ScopedFtDriver useDriver(driver);
        VirtualClock clock;
        ScopedClock useClock(clock);
        usb::tftdichip link;
        // No pump is passed, and the reply limit is the bound instead of the default.
        MeterLink meter(link, {}, bound);

        const ExchangeResult result = meter.CommandExchange(moistureCommand, 0);

        // A 500 ms trickle never leaves a quiet second, and a flood of 1000 bytes a millisecond
        // passes 4096 by the 10 ms poll. In both, the limit alone ends the exchange.
        EXPECT_TRUE(result.cutShort);
        EXPECT_EQ(result.reply.size(), bound);
        // The read asks for the bound, not for everything counted.
        EXPECT_EQ(driver.readAsked, bound);
    }
    EXPECT_EQ(MeterLink::defaultReplyLimit, std::size_t{16} * 1024 * 1024);
}

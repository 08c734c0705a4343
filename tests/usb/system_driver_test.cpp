// The system driver over small in-test backends: census order, one listing per chip,
// the nodes it fills, and handles.

#include "usb/system_ft_driver.h"
#include "usb/tftdichip.h"
#include "usb/usb_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nx::usb {
namespace {

// What the devices of one in-test backend were told, by location.
struct Journal {
    // Keyed by location, so each device keeps only the last rate it was given, because setBaudRate
    // assigns over any earlier value.
    std::map<std::string, DWORD> baudRates;
    // Locations in the order their devices were destroyed. The driver's Close shows up here only
    // as the destruction of the device it opened.
    std::vector<std::string> closed;
};

// Every call succeeds and changes nothing, with these exceptions: a baud rate goes to the journal,
// destruction goes to the journal, reads return no bytes, writes claim every byte, and event
// notification is unsupported.
class StubDevice final : public Device {
public:
    StubDevice(std::string location, std::shared_ptr<Journal> journal)
        : location_(std::move(location)), journal_(std::move(journal))
    {
    }
    // Tests read a closed device from this entry, so the journal must outlive every device; the
    // shared pointer keeps it alive.
    ~StubDevice() override { journal_->closed.push_back(location_); }

    FT_STATUS reset() override { return FT_OK; }
    FT_STATUS cyclePort() override { return FT_OK; }
    FT_STATUS setDtr(bool) override { return FT_OK; }
    FT_STATUS setRts(bool) override { return FT_OK; }
    FT_STATUS setBaudRate(DWORD baudRate) override
    {
        journal_->baudRates[location_] = baudRate;
        return FT_OK;
    }
    FT_STATUS setDataCharacteristics(UCHAR, UCHAR, UCHAR) override { return FT_OK; }
    FT_STATUS setFlowControl(WORD, UCHAR, UCHAR) override { return FT_OK; }
    FT_STATUS setTimeouts(DWORD, DWORD) override { return FT_OK; }
    FT_STATUS setLatencyTimer(UCHAR) override { return FT_OK; }
    FT_STATUS setUsbParameters(DWORD, DWORD) override { return FT_OK; }
    // Reports zero bytes and leaves the caller's buffer untouched.
    FT_STATUS read(void*, DWORD, DWORD* bytesRead) override
    {
        *bytesRead = 0;
        return FT_OK;
    }
    // Claims the whole request was written, so any short count seen by a caller comes from the
    // driver, not from here.
    FT_STATUS write(const void*, DWORD bytesToWrite, DWORD* bytesWritten) override
    {
        *bytesWritten = bytesToWrite;
        return FT_OK;
    }
    FT_STATUS queueStatus(DWORD* rxBytes) override
    {
        *rxBytes = 0;
        return FT_OK;
    }
    FT_STATUS status(DWORD* rxBytes, DWORD* txBytes, DWORD* eventWord) override
    {
        *rxBytes = *txBytes = *eventWord = 0;
        return FT_OK;
    }
    FT_STATUS purge(DWORD) override { return FT_OK; }
    FT_STATUS modemStatus(DWORD* modemStatus) override
    {
        *modemStatus = 0x30;
        return FT_OK;
    }
    // Any attempt to arm events on a device from this backend fails with this status.
    FT_STATUS setEventNotification(DWORD, FtEvent*) override { return FT_NOT_SUPPORTED; }

private:
    std::string location_;
    std::shared_ptr<Journal> journal_;
};

// The device list and the census count are held through shared pointers. The test can still change
// or read them after the backend has been moved into the driver.
class StubBackend final : public Backend {
public:
    // Each backend gets a fresh journal unless the test passes one to share, as the baud-rate test
    // does.
    explicit StubBackend(std::vector<DeviceInfo> devices,
                         std::shared_ptr<Journal> journal = std::make_shared<Journal>())
        : devices_(std::make_shared<std::vector<DeviceInfo>>(std::move(devices))),
          journal_(std::move(journal))
    {
    }

    std::vector<DeviceInfo> enumerate() override
    {
        // Counts every enumeration the driver makes, including the ones an OpenEx makes on its
        // own.
        ++*censuses_;
        // Returns a copy, so a later change to the shared list only shows in the next census.
        return *devices_;
    }

    // Checks happen in this order: a forced status, then presence, then a new device.
    Opened open(const DeviceInfo& device) override
    {
        // A status set by failOpens wins over the lookup, so even a listed device refuses with
        // that status.
        if (openStatus_ != FT_OK)
            return {nullptr, openStatus_};
        // Only the location is compared. A device whose listing has moved to another location
        // counts as absent here, whatever its serial.
        const auto present = [&](const DeviceInfo& d) { return d.location == device.location; };
        if (std::none_of(devices_->begin(), devices_->end(), present))
            return {nullptr, FT_DEVICE_NOT_FOUND};
        // Each successful open makes a new device bound to this backend's journal.
        return {std::make_unique<StubDevice>(device.location, journal_)};
    }

    // Handles the test keeps after the backend has moved into the driver.
    std::shared_ptr<std::vector<DeviceInfo>> devices() const { return devices_; }
    std::shared_ptr<int> censuses() const { return censuses_; }
    // Sticky: every later open through this backend fails with the given status.
    void failOpens(FT_STATUS status) { openStatus_ = status; }

private:
    std::shared_ptr<std::vector<DeviceInfo>> devices_;
    std::shared_ptr<Journal> journal_;
    std::shared_ptr<int> censuses_ = std::make_shared<int>(0);
    FT_STATUS openStatus_ = FT_OK;
};

// Builds a listing from the serial, location, locId and description only. Type, id and flags keep
// the defaults of DeviceInfo.
DeviceInfo device(std::string serial, std::string location, DWORD locId = 0,
                  std::string description = "FT232R USB UART")
{
    DeviceInfo d;
    d.serialNumber = std::move(serial);
    d.description = std::move(description);
    d.location = std::move(location);
    d.locId = locId;
    return d;
}

// The fold expression pushes the backends in argument order. That order is the census order the
// first test checks.
template <typename... Backends> SystemFtDriver driverOf(std::unique_ptr<Backends>... backends)
{
    std::vector<std::unique_ptr<Backend>> list;
    (list.push_back(std::move(backends)), ...);
    return SystemFtDriver(std::move(list));
}

// Runs the two-step census a program would make: the count from CreateDeviceInfoList becomes the
// room passed to GetDeviceInfoList.
std::vector<FT_DEVICE_LIST_INFO_NODE> census(SystemFtDriver& driver)
{
    DWORD count = 0;
    EXPECT_EQ(driver.CreateDeviceInfoList(&count), FT_OK);
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count);
    // With no devices, nodes.data() may be null, and the driver refuses a null block with
    // FT_INVALID_PARAMETER. The second call is therefore skipped.
    if (count > 0) {
        EXPECT_EQ(driver.GetDeviceInfoList(nodes.data(), &count), FT_OK);
    }
    // Trims the vector to the count GetDeviceInfoList reports back.
    nodes.resize(count);
    return nodes;
}

std::vector<std::string> serials(const std::vector<FT_DEVICE_LIST_INFO_NODE>& nodes)
{
    std::vector<std::string> out;
    for (const auto& n : nodes)
        out.emplace_back(n.SerialNumber, strnlen(n.SerialNumber, sizeof n.SerialNumber));
    return out;
}

// The listing follows backend order first, then each backend's own order: two devices from the
// first backend, then one from each of the others.
TEST(SystemDriver, ListsBackendsInTheirOrder)
{
    auto driver = driverOf(std::make_unique<StubBackend>(
                               std::vector{device("PPE1", "emulated:a"), device("PPE2", "emulated:b")}),
                           std::make_unique<StubBackend>(std::vector{device("FT1", "/dev/ttyUSB0", 0x0105)}),
                           std::make_unique<StubBackend>(std::vector{device("FT2", "usb:1:6", 0x0106)}));
    EXPECT_EQ(serials(census(driver)), (std::vector<std::string>{"PPE1", "PPE2", "FT1", "FT2"}));
}

// The first backend plays the kernel listing and the second plays direct USB. When a chip appears
// in both, only the first listing is kept.
TEST(SystemDriver, ListsAChipTwoBackendsSeeOnceFromTheFirst)
{
    struct Case {
        const char* name;
        DeviceInfo kernel;
        DeviceInfo direct;
        std::vector<std::string> listed;
    };
    // The cases merge in three ways: on a shared locId (0x0105), on a shared locId even when the
    // second serial is empty, and on serial plus id when the first has no locId. They stay apart
    // when the same serial sits at two locIds, when the serials differ, or when both serials are
    // empty.
    const Case cases[] = {
        {"same USB location",
         device("FT1", "/dev/ttyUSB0", 0x0105, "kernel"),
         device("FT1", "usb:1:5", 0x0105, "usb"),
         {"FT1"}},
        {"same location, strings unreadable over USB",
         device("FT1", "/dev/ttyUSB0", 0x0105),
         device("", "usb:1:5", 0x0105),
         {"FT1"}},
        {"no location, same serial and id",
         device("FT1", "/dev/ttyUSB0", 0),
         device("FT1", "usb:1:5", 0x0105),
         {"FT1"}},
        {"clones sharing a serial at two locations",
         device("A50285BI", "/dev/ttyUSB0", 0x0105),
         device("A50285BI", "usb:1:7", 0x0107),
         {"A50285BI", "A50285BI"}},
        {"no location, different chips",
         device("FT1", "/dev/ttyUSB0", 0),
         device("FT2", "usb:1:5", 0x0105),
         {"FT1", "FT2"}},
        {"no location, empty serials", device("", "/dev/ttyUSB0", 0), device("", "usb:1:5", 0), {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto driver = driverOf(std::make_unique<StubBackend>(std::vector{c.kernel}),
                               std::make_unique<StubBackend>(std::vector{c.direct}));
        const auto nodes = census(driver);
        EXPECT_EQ(serials(nodes), c.listed);
        if (c.listed.size() == 1) {
            // Only the first case gives the two listings different descriptions. It proves the
            // description comes from the first backend.
            EXPECT_STREQ(nodes[0].Description, c.kernel.description.c_str())
                << "the kernel's listing is kept";
        }
    }
}

TEST(SystemDriver, SameSerialOnAnotherProductIsAnotherChip)
{
    // The id differs only in its low word from the default a DeviceInfo carries. Both listings
    // have locId 0 and serial FT1, so the product alone keeps them apart.
    DeviceInfo other = device("FT1", "usb:1:5");
    other.id = 0x04036015;
    auto driver = driverOf(std::make_unique<StubBackend>(std::vector{device("FT1", "/dev/ttyUSB0")}),
                           std::make_unique<StubBackend>(std::vector{other}));
    EXPECT_EQ(census(driver).size(), 2u);
}

TEST(SystemDriver, FillsNodesWithTextsCutToTheirFields)
{
    // The serial is 20 characters for a 16-byte field and the description is 80 for a 64-byte
    // field. Both must be cut, not overflow.
    DeviceInfo d = device(std::string(20, 'S'), "/dev/ttyUSB0", 0x0203, std::string(80, 'D'));
    d.type = FT_DEVICE_2232H;
    d.id = 0x04036010;
    d.flags = 2;
    auto driver = driverOf(
        std::make_unique<StubBackend>(std::vector{d, device("PP34567890ABCDEF", "b"), device("PP345", "c")}));
    const auto nodes = census(driver);
    ASSERT_EQ(nodes.size(), 3u);
    // Because text binds as a reference to the array, sizeof gives the field's size rather than a
    // pointer's, which is what bounds strnlen.
    const auto field = [](const auto& text) { return std::string(text, strnlen(text, sizeof text)); };
    // A text that fills its field has no terminator, as with the vendor's driver.
    EXPECT_EQ(field(nodes[0].SerialNumber), std::string(16, 'S'));
    EXPECT_EQ(field(nodes[0].Description), std::string(64, 'D'));
    EXPECT_EQ(field(nodes[1].SerialNumber), "PP34567890ABCDEF");
    // A short serial is terminated, so reading it as a plain C string is enough.
    EXPECT_EQ(std::string(nodes[2].SerialNumber), "PP345");
    EXPECT_EQ(nodes[0].Type, DWORD(FT_DEVICE_2232H));
    EXPECT_EQ(nodes[0].ID, 0x04036010u);
    EXPECT_EQ(nodes[0].LocId, 0x0203u);
    EXPECT_EQ(nodes[0].Flags, 2u);
    // No device is open, so no node carries a handle.
    EXPECT_EQ(nodes[0].ftHandle, 0u);
}

// The count passed to GetDeviceInfoList is the caller's room. A driver whose list has since grown
// must still write no more nodes than that room holds.
TEST(SystemDriver, NeverFillsMoreNodesThanTheBlockHolds)
{
    auto backend = std::make_unique<StubBackend>(std::vector{device("A", "a")});
    const auto devices = backend->devices();
    auto driver = driverOf(std::move(backend));
    DWORD count = 0;
    ASSERT_EQ(driver.CreateDeviceInfoList(&count), FT_OK);
    ASSERT_EQ(count, 1u);
    // A second census in between grew the list to three.
    *devices = {device("A", "a"), device("B", "b"), device("C", "c")};
    DWORD grown = 0;
    ASSERT_EQ(driver.CreateDeviceInfoList(&grown), FT_OK);
    FT_DEVICE_LIST_INFO_NODE block[2] = {};
    // Filling the second node with 0xAB shows any write past the one node of room.
    std::memset(&block[1], 0xAB, sizeof block[1]);
    ASSERT_EQ(driver.GetDeviceInfoList(block, &count), FT_OK);
    // The count reported back is the one node written, not the three now listed.
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(block[0].SerialNumber, "A");
    EXPECT_EQ(block[1].Flags, 0xABABABABu) << "the node past the block's room is untouched";
}

// A node holds the handle of the device opened on it. GetDeviceInfo answers for the device behind
// a handle.
TEST(SystemDriver, OpensBySerialOrDescriptionAndMarksTheNode)
{
    auto driver = driverOf(std::make_unique<StubBackend>(
        std::vector{device("PP0001", "a", 0, "Nivex meter"), device("PP0002", "b", 0, "Other meter")}));
    FT_HANDLE bySerial = 0;
    FT_HANDLE byDescription = 0;
    // No census taken yet: the open takes one.
    ASSERT_EQ(driver.OpenEx("PP0002", FT_OPEN_BY_SERIAL_NUMBER, &bySerial), FT_OK);
    ASSERT_EQ(driver.OpenEx("Nivex meter", FT_OPEN_BY_DESCRIPTION, &byDescription), FT_OK);
    EXPECT_NE(bySerial, 0u);
    EXPECT_NE(byDescription, 0u);
    EXPECT_NE(bySerial, byDescription);

    const auto nodes = census(driver);
    ASSERT_EQ(nodes.size(), 2u);
    // The first node is PP0001, opened by its description "Nivex meter".
    EXPECT_EQ(nodes[0].ftHandle, byDescription);
    EXPECT_EQ(nodes[1].ftHandle, bySerial);
    EXPECT_EQ(nodes[1].Flags & FT_FLAGS_OPENED, FT_FLAGS_OPENED);

    DWORD type = 0;
    DWORD id = 0;
    char serial[17] = {};
    char description[65] = {};
    // A null sixth argument is accepted.
    ASSERT_EQ(driver.GetDeviceInfo(bySerial, &type, &id, serial, description, nullptr), FT_OK);
    EXPECT_STREQ(serial, "PP0002");
    EXPECT_STREQ(description, "Other meter");
    // The stub never set an id, so the node reports the default id of DeviceInfo.
    EXPECT_EQ(id, 0x04036001u);
}

// The census before the open found nothing. An open that misses the stale listing must enumerate
// again to find the late device.
TEST(SystemDriver, OpenFindsADeviceAttachedSinceTheLastCensus)
{
    auto backend = std::make_unique<StubBackend>(std::vector<DeviceInfo>{});
    const auto devices = backend->devices();
    auto driver = driverOf(std::move(backend));
    EXPECT_TRUE(census(driver).empty());
    devices->push_back(device("PP0009", "late"));
    FT_HANDLE handle = 0;
    EXPECT_EQ(driver.OpenEx("PP0009", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
}

TEST(SystemDriver, OpenFindsADeviceThatMovedSinceTheLastCensus)
{
    auto backend = std::make_unique<StubBackend>(std::vector{device("PP0009", "/dev/ttyUSB0")});
    const auto devices = backend->devices();
    const auto censuses = backend->censuses();
    auto driver = driverOf(std::move(backend));
    ASSERT_EQ(census(driver).size(), 1u);
    // Replugged: the same meter is now another tty.
    *devices = {device("PP0009", "/dev/ttyUSB1")};
    FT_HANDLE handle = 0;
    EXPECT_EQ(driver.OpenEx("PP0009", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_OK);
    // One census was taken by the test and exactly one more was taken by the open.
    EXPECT_EQ(*censuses, 2);
    // Unplugged: not found, after one more look.
    *devices = {};
    // Closing first matters: a device still open would fail the next open with
    // FT_DEVICE_NOT_OPENED instead of FT_DEVICE_NOT_FOUND.
    ASSERT_EQ(driver.Close(handle), FT_OK);
    EXPECT_EQ(driver.OpenEx("PP0009", FT_OPEN_BY_SERIAL_NUMBER, &handle), FT_DEVICE_NOT_FOUND);
    // The failing open still looked once more before giving up.
    EXPECT_EQ(*censuses, 3);
}

TEST(SystemDriver, OpenFailuresCarryTheirStatus)
{
    auto refusing = std::make_unique<StubBackend>(std::vector{device("PPBUSY", "busy")});
    refusing->failOpens(FT_DEVICE_NOT_OPENED);
    auto driver =
        driverOf(std::make_unique<StubBackend>(std::vector{device("PP0001", "a")}), std::move(refusing));
    struct Case {
        const char* name;
        const char* arg;
        DWORD mode;
        FT_STATUS status;
    };
    // The text is matched only against the field the mode names, so a serial passed as a
    // description is not found. Mode 4 and a null text fail as bad arguments. A backend's own
    // refusal status reaches the caller unchanged.
    const Case cases[] = {
        {"unknown serial", "PP9999", FT_OPEN_BY_SERIAL_NUMBER, FT_DEVICE_NOT_FOUND},
        {"serial given as description", "PP0001", FT_OPEN_BY_DESCRIPTION, FT_DEVICE_NOT_FOUND},
        {"unknown mode", "PP0001", 4, FT_INVALID_PARAMETER},
        {"no text", nullptr, FT_OPEN_BY_SERIAL_NUMBER, FT_INVALID_PARAMETER},
        {"backend refuses", "PPBUSY", FT_OPEN_BY_SERIAL_NUMBER, FT_DEVICE_NOT_OPENED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FT_HANDLE handle = 0;
        EXPECT_EQ(driver.OpenEx(c.arg, c.mode, &handle), c.status);
        // No failure leaves a handle behind.
        EXPECT_EQ(handle, 0u);
    }
}

TEST(SystemDriver, ADeviceIsOpenOnceUntilClosed)
{
    auto driver = driverOf(std::make_unique<StubBackend>(std::vector{device("PP0001", "a")}));
    FT_HANDLE first = 0;
    FT_HANDLE second = 0;
    ASSERT_EQ(driver.OpenEx("PP0001", FT_OPEN_BY_SERIAL_NUMBER, &first), FT_OK);
    // A device that is already open refuses a second open with FT_DEVICE_NOT_OPENED.
    EXPECT_EQ(driver.OpenEx("PP0001", FT_OPEN_BY_SERIAL_NUMBER, &second), FT_DEVICE_NOT_OPENED);
    ASSERT_EQ(driver.Close(first), FT_OK);
    ASSERT_EQ(driver.OpenEx("PP0001", FT_OPEN_BY_SERIAL_NUMBER, &second), FT_OK);
    // After the close, the reopen is given a fresh handle.
    EXPECT_NE(second, first) << "a closed handle is not handed out again";
}

TEST(SystemDriver, CallsReachTheDeviceOfTheirHandle)
{
    auto journal = std::make_shared<Journal>();
    // This backend writes to the test's journal, so the test can see which device each call
    // reached.
    auto driver =
        driverOf(std::make_unique<StubBackend>(std::vector{device("A", "a"), device("B", "b")}, journal));
    FT_HANDLE a = 0;
    FT_HANDLE b = 0;
    ASSERT_EQ(driver.OpenEx("A", FT_OPEN_BY_SERIAL_NUMBER, &a), FT_OK);
    ASSERT_EQ(driver.OpenEx("B", FT_OPEN_BY_SERIAL_NUMBER, &b), FT_OK);
    ASSERT_EQ(driver.SetBaudRate(a, 115200), FT_OK);
    ASSERT_EQ(driver.SetBaudRate(b, 9600), FT_OK);
    // Each rate is recorded under the location of its own handle's device.
    EXPECT_EQ(journal->baudRates, (std::map<std::string, DWORD>{{"a", 115200}, {"b", 9600}}));
    ASSERT_EQ(driver.Close(a), FT_OK);
    // Closing a destroys only a's device. b's device is destroyed later, with the driver, at the
    // end of the test.
    EXPECT_EQ(journal->closed, std::vector<std::string>{"a"});
}

TEST(SystemDriver, UnknownHandlesAreRefused)
{
    auto driver = driverOf(std::make_unique<StubBackend>(std::vector{device("A", "a")}));
    FT_HANDLE closed = 0;
    ASSERT_EQ(driver.OpenEx("A", FT_OPEN_BY_SERIAL_NUMBER, &closed), FT_OK);
    ASSERT_EQ(driver.Close(closed), FT_OK);
    // Zero, an arbitrary 999 and a handle already closed are all refused the same way. For the
    // closed handle this includes a second Close.
    for (FT_HANDLE handle : {FT_HANDLE(0), FT_HANDLE(999), closed}) {
        SCOPED_TRACE("handle " + std::to_string(handle));
        DWORD n = 0;
        DWORD m = 0;
        DWORD e = 0;
        char byte = 0;
        EXPECT_EQ(driver.Close(handle), FT_INVALID_HANDLE);
        EXPECT_EQ(driver.SetBaudRate(handle, 9600), FT_INVALID_HANDLE);
        EXPECT_EQ(driver.Read(handle, &byte, 1, &n), FT_INVALID_HANDLE);
        EXPECT_EQ(driver.Write(handle, &byte, 1, &n), FT_INVALID_HANDLE);
        EXPECT_EQ(driver.GetStatus(handle, &n, &m, &e), FT_INVALID_HANDLE);
        EXPECT_EQ(driver.GetModemStatus(handle, &n), FT_INVALID_HANDLE);
        EXPECT_EQ(driver.GetDeviceInfo(handle, &n, &m, nullptr, nullptr, nullptr), FT_INVALID_HANDLE);
    }
}

// These argument checks fail with FT_INVALID_PARAMETER even on an open handle.
TEST(SystemDriver, BadArgumentsAreRefusedBeforeTheDevice)
{
    auto driver = driverOf(std::make_unique<StubBackend>(std::vector{device("A", "a")}));
    FT_HANDLE h = 0;
    ASSERT_EQ(driver.OpenEx("A", FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    DWORD n = 0;
    // A null count pointer is refused, and so is a null block.
    EXPECT_EQ(driver.CreateDeviceInfoList(nullptr), FT_INVALID_PARAMETER);
    EXPECT_EQ(driver.GetDeviceInfoList(nullptr, &n), FT_INVALID_PARAMETER);
    // A read without a buffer is refused, as is a write without a place for the count.
    EXPECT_EQ(driver.Read(h, nullptr, 4, &n), FT_INVALID_PARAMETER);
    EXPECT_EQ(driver.Write(h, "x", 1, nullptr), FT_INVALID_PARAMETER);
    // 4 is neither the receive bit nor the transmit bit, so Purge refuses it. The combination of
    // both bits is accepted.
    EXPECT_EQ(driver.Purge(h, 4), FT_INVALID_PARAMETER);
    EXPECT_EQ(driver.Purge(h, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
}

// The link sees the system driver through the FT_* calls.
TEST(SystemDriver, LinkListsAndOpensThroughIt)
{
    auto driver =
        driverOf(std::make_unique<StubBackend>(std::vector{device("PP0001", "a"), device("XY0002", "b")}));
    // Routes the link's FT_* calls to this driver while the scope object lives, the same way the
    // link tests route them to the recording driver.
    ScopedFtDriver scope(driver);
    tftdichip link;
    std::uint32_t count = 0;
    pftdiDeviceList list = nullptr;
    ASSERT_TRUE(link.createDeviceInfoList(count, list));
    ASSERT_EQ(count, 2u);
    // The second node is the second device of the backend.
    EXPECT_STREQ(list[1].SerialNumber, "XY0002");
    link.destroyDeviceInfoList(list);
    ASSERT_TRUE(link.openDeviceBySerial("PP0001"));
    // True because the stub device's modem status includes the CTS bit.
    EXPECT_TRUE(link.getCTS());
    // The presence probe opens the device itself. While the link holds the device open, that probe
    // is refused, so the device counts as not present.
    EXPECT_FALSE(link.isPresentBySerial("PP0001")) << "open already";
    link.closeDevice();
    // Once the link has closed it, the probe's own open and close succeed again.
    EXPECT_TRUE(link.isPresentBySerial("PP0001"));
}

TEST(UsbIds, ProductIdsGiveTheChipFamily)
{
    struct Case {
        WORD pid;
        DWORD type;
    };
    // Only these five product ids name a family. 0x6006 and 0 fall to FT_DEVICE_UNKNOWN.
    const Case cases[] = {{0x6001, FT_DEVICE_232R},     {0x6010, FT_DEVICE_2232H},
                          {0x6011, FT_DEVICE_4232H},    {0x6014, FT_DEVICE_232H},
                          {0x6015, FT_DEVICE_X_SERIES}, {0x6006, FT_DEVICE_UNKNOWN},
                          {0x0000, FT_DEVICE_UNKNOWN}};
    for (const Case& c : cases) {
        SCOPED_TRACE("pid " + std::to_string(c.pid));
        EXPECT_EQ(deviceTypeOfProduct(c.pid), c.type);
    }
    // The bus goes in the high byte and the port in the low byte: bus 1, port 5 gives 0x0105, and
    // bus 3, port 127 gives 0x037F.
    EXPECT_EQ(usbLocationId(1, 5), 0x0105u);
    EXPECT_EQ(usbLocationId(3, 127), 0x037Fu);
}

}  // namespace
}  // namespace nx::usb

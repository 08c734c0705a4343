/*
 * Presents a D2XX-style function set on top of an ordered list of backends. takeCensus asks each
 * backend to enumerate, drops chips that an earlier backend already listed, and stores the result
 * under mutex_. GetDeviceInfoList and ChipStates read that stored census without enumerating
 * again. OpenEx first looks a chip up in the last census and takes a fresh one only if the open
 * reports FT_DEVICE_NOT_FOUND. openListed maps small integer handles to shared Device objects in
 * open_, and records why opens failed in refusals_. Per-handle calls fetch a shared_ptr under the
 * lock and then run outside it, so Close can drop a handle while calls on it are still running.
 */
#include "usb/system_ft_driver.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace nx::usb {
namespace {

// One chip seen by two backends: the same USB location when both know it, else the
// same serial number on the same vendor and product id.
bool sameChip(const DeviceInfo& a, const DeviceInfo& b)
{
    if (a.locId != 0 && b.locId != 0)
        return a.locId == b.locId;
    // An empty serial never matches. Two chips with neither a location nor a serial number are
    // therefore both kept.
    return !a.serialNumber.empty() && a.serialNumber == b.serialNumber && a.id == b.id;
}

// Copies at most size - 1 bytes and always ends with a zero byte.
void copyTerminated(char* target, std::size_t size, std::string_view text)
{
    // size must be at least 1, because size - 1 is unsigned. Example: size 17 with 20 characters
    // of text copies 16 bytes and zeroes the last one.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), n);
    // The whole remainder is zeroed, not just one byte, so no earlier bytes are left behind the
    // text.
    std::memset(target + n, 0, size - n);
}

// A device list field: zero-terminated when shorter than the field, else filling it. A
// serial number of 16 characters is listed whole, so it opens by the same text.
void copyField(char* target, std::size_t size, std::string_view text)
{
    // Example: a 16-byte SerialNumber field and a 10-character serial give 10 bytes of text and 6
    // zero bytes. A 16-character serial fills the field and gets no terminator.
    const std::size_t n = std::min(text.size(), size);
    std::memcpy(target, text.data(), n);
    std::memset(target + n, 0, size - n);
}

}  // namespace

// The order of the backends is their priority in takeCensus: a chip listed by an earlier backend
// hides the same chip from later ones.
SystemFtDriver::SystemFtDriver(std::vector<std::unique_ptr<Backend>> backends)
    : backends_(std::move(backends))
{
}

SystemFtDriver::SystemFtDriver()
{
    // The kernel's ftdi_sio comes before libftdi: a chip the kernel holds is driven
    // through its tty, because libftdi's open detaches ftdi_sio and resets the chip.
    backends_.push_back(makeEmulatedBackend());
    // With this order, a chip matching one that the emulated backend already listed is dropped
    // from the serial and libftdi results.
    backends_.push_back(makeSerialBackend());
    backends_.push_back(makeLibftdiBackend());
}

SystemFtDriver::~SystemFtDriver() = default;

// Enumeration runs without mutex_, so a slow backend does not block calls on open handles. Only
// the stored copy is replaced under the lock.
std::vector<SystemFtDriver::Listed> SystemFtDriver::takeCensus()
{
    std::vector<Listed> census;
    for (const std::unique_ptr<Backend>& backend : backends_) {
        const std::size_t fromEarlierBackends = census.size();
        for (DeviceInfo& info : backend->enumerate()) {
            // A chip is checked only against entries from earlier backends. Two matching entries
            // from the same backend are both kept. The bound is rebuilt on each pass because
            // push_back may reallocate census.
            const auto earlier = census.begin() + std::ptrdiff_t(fromEarlierBackends);
            if (std::any_of(census.begin(), earlier, [&](const Listed& l) { return sameChip(l.info, info); }))
                continue;
            // The backend pointer stays valid as long as backends_ owns the backend.
            census.push_back({std::move(info), backend.get()});
        }
    }
    std::lock_guard lock(mutex_);
    census_ = census;
    return census;
}

// The caller must hold mutex_, because open_ is read here without locking. A chip counts as open
// when an entry has the same backend and location. Zero means not open, which is why handle
// numbering skips 0.
FT_HANDLE SystemFtDriver::openHandleOf(const Listed& listed) const
{
    for (const auto& [handle, open] : open_)
        if (open.backend == listed.backend && open.info.location == listed.info.location)
            return handle;
    return 0;
}

// Each call takes a fresh census. GetDeviceInfoList later fills its list from whatever census is
// stored by then.
FT_STATUS SystemFtDriver::CreateDeviceInfoList(DWORD* numDevs)
{
    if (numDevs == nullptr)
        return FT_INVALID_PARAMETER;
    *numDevs = DWORD(takeCensus().size());
    return FT_OK;
}

// On entry *numDevs is the room in list; on return it is the number of nodes written. Example:
// room for 4 and a census of 6 fills 4 nodes and returns 4.
FT_STATUS SystemFtDriver::GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* list, DWORD* numDevs)
{
    if (list == nullptr || numDevs == nullptr)
        return FT_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    const std::size_t count = std::min<std::size_t>(*numDevs, census_.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Listed& listed = census_[i];
        FT_DEVICE_LIST_INFO_NODE& node = list[i];
        // The node is cleared first, so fields the census does not set come back as zero.
        node = {};
        node.Flags = listed.info.flags;
        node.Type = listed.info.type;
        node.ID = listed.info.id;
        node.LocId = listed.info.locId;
        copyField(node.SerialNumber, sizeof node.SerialNumber, listed.info.serialNumber);
        copyField(node.Description, sizeof node.Description, listed.info.description);
        // A chip open through this driver gets its handle and FT_FLAGS_OPENED. Every other chip
        // gets handle 0.
        node.ftHandle = openHandleOf(listed);
        if (node.ftHandle != 0)
            node.Flags |= FT_FLAGS_OPENED;
    }
    *numDevs = DWORD(count);
    return FT_OK;
}

FT_STATUS SystemFtDriver::OpenEx(const char* arg, DWORD flags, FT_HANDLE* handle)
{
    if (arg == nullptr || handle == nullptr)
        return FT_INVALID_PARAMETER;
    // Only these two modes are accepted. The match is exact equality of the whole string, and the
    // first match in census order wins.
    if (flags != FT_OPEN_BY_SERIAL_NUMBER && flags != FT_OPEN_BY_DESCRIPTION)
        return FT_INVALID_PARAMETER;
    const std::string_view wanted(arg);
    const auto lookUp = [&](const std::vector<Listed>& census) -> std::optional<Listed> {
        for (const Listed& l : census)
            if ((flags == FT_OPEN_BY_SERIAL_NUMBER ? l.info.serialNumber : l.info.description) == wanted)
                return l;
        return std::nullopt;
    };

    // The census is copied under the lock, so lookUp and the open both run without it.
    std::vector<Listed> last;
    {
        std::lock_guard lock(mutex_);
        last = census_;
    }
    if (const std::optional<Listed> listed = lookUp(last)) {
        const FT_STATUS status = openListed(*listed, handle);
        // Gone from where the last census saw it (unplugged, or back under another
        // tty name): look again below.
        if (status != FT_DEVICE_NOT_FOUND)
            return status;
    }
    const std::optional<Listed> listed = lookUp(takeCensus());
    // The second attempt returns whatever openListed reports. It gives FT_DEVICE_NOT_FOUND only
    // when the fresh census has no match either.
    return listed ? openListed(*listed, handle) : FT_DEVICE_NOT_FOUND;
}

FT_STATUS SystemFtDriver::openListed(const Listed& listed, FT_HANDLE* handle)
{
    // Refusals are keyed by backend and location, the same pair that openHandleOf uses to identify
    // a chip.
    const auto key = std::pair<const Backend*, std::string>(listed.backend, listed.info.location);
    {
        // One open per device, as with the vendor's driver.
        std::lock_guard lock(mutex_);
        if (openHandleOf(listed) != 0) {
            // Busy is recorded so that ChipStates reports the chip as taken.
            refusals_[key] = ChipAccess::Busy;
            return FT_DEVICE_NOT_OPENED;
        }
    }
    // The backend's open runs without mutex_, so a slow open does not stall calls on other
    // handles.
    Opened opened = listed.backend->open(listed.info);
    std::lock_guard lock(mutex_);
    if (opened.device == nullptr) {
        if (opened.refused != ChipAccess::Usable)
            refusals_[key] = opened.refused;
        // A failed open that still reports FT_OK is turned into FT_DEVICE_NOT_OPENED, so the
        // caller never sees success without a handle.
        return opened.status == FT_OK ? FT_DEVICE_NOT_OPENED : opened.status;
    }
    // A successful open clears any earlier refusal, so ChipStates falls back to the access the
    // census reported.
    refusals_.erase(key);
    // Handles count upward. When the counter wraps to 0 it moves on to 1, because 0 means "not
    // open". Example: the maximum value is handed out, the counter wraps to 0, and the next handle
    // is 1.
    const FT_HANDLE assigned = nextHandle_++;
    if (nextHandle_ == 0)
        nextHandle_ = 1;
    open_.emplace(assigned, Open{listed.info, listed.backend, std::move(opened.device)});
    *handle = assigned;
    return FT_OK;
}

FT_STATUS SystemFtDriver::Close(FT_HANDLE handle)
{
    std::shared_ptr<Device> closing;
    {
        std::lock_guard lock(mutex_);
        const auto it = open_.find(handle);
        if (it == open_.end())
            return FT_INVALID_HANDLE;
        // The device is moved out under the lock. The local shared_ptr is released only after the
        // lock is gone, so the device never closes while mutex_ is held.
        closing = std::move(it->second.device);
        open_.erase(it);
    }
    // The device closes when the last call still running on it returns.
    return FT_OK;
}

std::shared_ptr<Device> SystemFtDriver::find(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    const auto it = open_.find(handle);
    // The copied shared_ptr keeps the device alive through a Close that happens concurrently.
    return it == open_.end() ? nullptr : it->second.device;
}

// The device is held for the whole call, but mutex_ is not. This driver adds no ordering between
// calls on one handle or on different handles.
template <typename Call> FT_STATUS SystemFtDriver::onDevice(FT_HANDLE handle, Call call)
{
    const std::shared_ptr<Device> device = find(handle);
    if (device == nullptr)
        return FT_INVALID_HANDLE;
    return call(*device);
}

FT_STATUS SystemFtDriver::ResetDevice(FT_HANDLE handle)
{
    return onDevice(handle, [](Device& d) -> FT_STATUS { return d.reset(); });
}

FT_STATUS SystemFtDriver::CyclePort(FT_HANDLE handle)
{
    return onDevice(handle, [](Device& d) -> FT_STATUS { return d.cyclePort(); });
}

FT_STATUS SystemFtDriver::SetDtr(FT_HANDLE handle)
{
    return onDevice(handle, [](Device& d) -> FT_STATUS { return d.setDtr(true); });
}

FT_STATUS SystemFtDriver::ClrDtr(FT_HANDLE handle)
{
    return onDevice(handle, [](Device& d) -> FT_STATUS { return d.setDtr(false); });
}

FT_STATUS SystemFtDriver::SetRts(FT_HANDLE handle)
{
    return onDevice(handle, [](Device& d) -> FT_STATUS { return d.setRts(true); });
}

FT_STATUS SystemFtDriver::ClrRts(FT_HANDLE handle)
{
    return onDevice(handle, [](Device& d) -> FT_STATUS { return d.setRts(false); });
}

FT_STATUS SystemFtDriver::SetBaudRate(FT_HANDLE handle, DWORD baudRate)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS { return d.setBaudRate(baudRate); });
}

FT_STATUS SystemFtDriver::SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits,
                                                 UCHAR parity)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS {
        return d.setDataCharacteristics(wordLength, stopBits, parity);
    });
}

FT_STATUS SystemFtDriver::SetFlowControl(FT_HANDLE handle, WORD flowControl, UCHAR xon, UCHAR xoff)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS { return d.setFlowControl(flowControl, xon, xoff); });
}

FT_STATUS SystemFtDriver::SetTimeouts(FT_HANDLE handle, DWORD readTimeoutMs, DWORD writeTimeoutMs)
{
    return onDevice(handle,
                    [&](Device& d) -> FT_STATUS { return d.setTimeouts(readTimeoutMs, writeTimeoutMs); });
}

FT_STATUS SystemFtDriver::SetLatencyTimer(FT_HANDLE handle, UCHAR ms)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS { return d.setLatencyTimer(ms); });
}

FT_STATUS SystemFtDriver::SetUSBParameters(FT_HANDLE handle, DWORD inTransferSize, DWORD outTransferSize)
{
    return onDevice(
        handle, [&](Device& d) -> FT_STATUS { return d.setUsbParameters(inTransferSize, outTransferSize); });
}

FT_STATUS SystemFtDriver::Read(FT_HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS {
        // The handle is checked before the arguments, so a bad handle gives FT_INVALID_HANDLE even
        // when the pointers are null. A zero-byte read with a null buffer is allowed.
        if (bytesRead == nullptr || (buffer == nullptr && bytesToRead > 0))
            return FT_INVALID_PARAMETER;
        return d.read(buffer, bytesToRead, bytesRead);
    });
}

FT_STATUS SystemFtDriver::Write(FT_HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS {
        if (bytesWritten == nullptr || (buffer == nullptr && bytesToWrite > 0))
            return FT_INVALID_PARAMETER;
        return d.write(buffer, bytesToWrite, bytesWritten);
    });
}

FT_STATUS SystemFtDriver::GetQueueStatus(FT_HANDLE handle, DWORD* rxBytes)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS {
        return rxBytes == nullptr ? FT_INVALID_PARAMETER : d.queueStatus(rxBytes);
    });
}

FT_STATUS SystemFtDriver::GetStatus(FT_HANDLE handle, DWORD* rxBytes, DWORD* txBytes, DWORD* eventWord)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS {
        if (rxBytes == nullptr || txBytes == nullptr || eventWord == nullptr)
            return FT_INVALID_PARAMETER;
        return d.status(rxBytes, txBytes, eventWord);
    });
}

FT_STATUS SystemFtDriver::Purge(FT_HANDLE handle, DWORD mask)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS {
        // Any bit other than RX or TX is rejected. A mask of 0 still reaches the device.
        if ((mask & ~(FT_PURGE_RX | FT_PURGE_TX)) != 0)
            return FT_INVALID_PARAMETER;
        return d.purge(mask);
    });
}

FT_STATUS SystemFtDriver::GetModemStatus(FT_HANDLE handle, DWORD* modemStatus)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS {
        return modemStatus == nullptr ? FT_INVALID_PARAMETER : d.modemStatus(modemStatus);
    });
}

FT_STATUS SystemFtDriver::GetDeviceInfo(FT_HANDLE handle, DWORD* type, DWORD* id, char* serialNumber,
                                        char* description, void*)
{
    // Runs entirely under mutex_. It reports the DeviceInfo saved at open time, not the current
    // census. The last argument is ignored.
    std::lock_guard lock(mutex_);
    const auto it = open_.find(handle);
    if (it == open_.end())
        return FT_INVALID_HANDLE;
    const DeviceInfo& info = it->second.info;
    // Each output is optional. The buffers hold 16 + 1 and 64 + 1 bytes.
    if (type != nullptr)
        *type = info.type;
    if (id != nullptr)
        *id = info.id;
    if (serialNumber != nullptr)
        copyTerminated(serialNumber, 17, info.serialNumber);
    if (description != nullptr)
        copyTerminated(description, 65, info.description);
    return FT_OK;
}

std::vector<ChipState> SystemFtDriver::ChipStates()
{
    std::lock_guard lock(mutex_);
    std::vector<ChipState> states;
    // Built from the last stored census. A recorded refusal, such as Busy or a backend's refusal,
    // replaces the access the census reported.
    for (const Listed& listed : census_) {
        ChipState state{listed.info.serialNumber, listed.info.location, listed.info.kernelPort,
                        listed.info.access};
        if (const auto refused = refusals_.find({listed.backend, listed.info.location});
            refused != refusals_.end())
            state.access = refused->second;
        states.push_back(std::move(state));
    }
    return states;
}

FT_STATUS SystemFtDriver::SetEventNotification(FT_HANDLE handle, DWORD mask, FtEvent* event)
{
    return onDevice(handle, [&](Device& d) -> FT_STATUS {
        // The event must be non-null, and only the RXCHAR and MODEM_STATUS bits may be set.
        if (event == nullptr || (mask & ~(FT_EVENT_RXCHAR | FT_EVENT_MODEM_STATUS)) != 0)
            return FT_INVALID_PARAMETER;
        return d.setEventNotification(mask, event);
    });
}

}  // namespace nx::usb

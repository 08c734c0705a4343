#include "usb/recording_ft_driver.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <sstream>

namespace nx::usb {

std::string FtCall::toString() const
{
    std::ostringstream out;
    out << function << '(';
    const char* separator = "";
    // The text is quoted when it is non-empty, and always for OpenEx so an empty open string stays
    // visible: OpenEx with "" and flags 2 prints as OpenEx("", 2).
    if (!text.empty() || function == "OpenEx") {
        out << '"' << text << '"';
        separator = ", ";
    }
    for (std::uint64_t a : args) {
        out << separator << a;
        separator = ", ";
    }
    out << ')';
    return out.str();
}

// Lets googletest print an FtCall in failure messages in its toString form.
void PrintTo(const FtCall& call, std::ostream* out) { *out << call.toString(); }

void RecordingFtDriver::failWith(std::string_view function, FT_STATUS status)
{
    std::lock_guard lock(mutex_);
    // Replaces any earlier status for this function. It holds for every later call until it is
    // replaced, but a scripted status still comes first.
    statuses_.insert_or_assign(std::string(function), status);
}

void RecordingFtDriver::scriptStatuses(std::string_view function, std::vector<FT_STATUS> statuses)
{
    std::lock_guard lock(mutex_);
    // Appends to any statuses already queued; operator[] creates an empty queue the first time.
    // Each call uses up one entry.
    std::deque<FT_STATUS>& queue = scripted_[std::string(function)];
    queue.insert(queue.end(), statuses.begin(), statuses.end());
}

void RecordingFtDriver::setStatus(DWORD received, DWORD unsent, DWORD events)
{
    std::lock_guard lock(mutex_);
    // These values are what GetQueueStatus and GetStatus report on success.
    rxBytes = received;
    txBytes = unsent;
    eventWord = events;
}

void RecordingFtDriver::setArmedEvent() const
{
    FtEvent::Setter armed;
    {
        std::lock_guard lock(mutex_);
        armed = armed_;
    }
    // The setter is copied under the lock but fired after it is released, so whatever the set
    // wakes can call into the driver without waiting on mutex_.
    armed.set();
}

void RecordingFtDriver::queueReadBytes(std::string_view bytes)
{
    std::lock_guard lock(mutex_);
    readBytes_.insert(readBytes_.end(), bytes.begin(), bytes.end());
}

std::vector<FtCall> RecordingFtDriver::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FtCall> RecordingFtDriver::callsOf(std::string_view function) const
{
    std::lock_guard lock(mutex_);
    std::vector<FtCall> found;
    // Matches keep the order in which the calls were made.
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(found),
                 [&](const FtCall& c) { return c.function == function; });
    return found;
}

std::string RecordingFtDriver::callLog() const
{
    std::lock_guard lock(mutex_);
    std::string log;
    for (const FtCall& c : calls_)
        log += c.toString() + '\n';
    // A placeholder takes the place of an empty log, so a failure message never shows a blank.
    return log.empty() ? "(no driver call)\n" : log;
}

std::string RecordingFtDriver::written() const
{
    std::lock_guard lock(mutex_);
    return written_;
}

void RecordingFtDriver::clearCalls()
{
    std::lock_guard lock(mutex_);
    // Only the log is cleared; fixed and scripted statuses, queued read bytes and written_ are
    // kept.
    calls_.clear();
}

// The caller must already hold mutex_. Example: after scriptStatuses("Read", {FT_IO_ERROR}) and
// failWith("Read", s), the first Read returns FT_IO_ERROR and every later Read returns s. The call
// is logged even when it fails.
FT_STATUS RecordingFtDriver::record(std::string_view function, std::vector<std::uint64_t> args,
                                    std::string text)
{
    calls_.push_back({std::string(function), std::move(args), std::move(text)});
    if (const auto next = scripted_.find(function); next != scripted_.end() && !next->second.empty()) {
        const FT_STATUS status = next->second.front();
        next->second.pop_front();
        return status;
    }
    const auto it = statuses_.find(function);
    return it == statuses_.end() ? FT_OK : it->second;
}

FT_STATUS RecordingFtDriver::CreateDeviceInfoList(DWORD* numDevs)
{
    std::lock_guard lock(mutex_);
    const FT_STATUS status = record("CreateDeviceInfoList", {});
    if (status == FT_OK)
        *numDevs = DWORD(devices.size());
    return status;
}

FT_STATUS RecordingFtDriver::GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* list, DWORD* numDevs)
{
    std::lock_guard lock(mutex_);
    // The capacity the caller passed in *numDevs is what gets logged.
    const FT_STATUS status = record("GetDeviceInfoList", {*numDevs});
    if (status != FT_OK)
        return status;
    // No more nodes are copied than the caller has room for: a capacity of 2 with 3 devices copies
    // the first 2 and sets *numDevs to 2.
    const std::size_t count = std::min<std::size_t>(*numDevs, devices.size());
    std::copy_n(devices.begin(), count, list);
    *numDevs = DWORD(count);
    return status;
}

FT_STATUS RecordingFtDriver::OpenEx(const char* arg, DWORD flags, FT_HANDLE* handle)
{
    std::lock_guard lock(mutex_);
    const FT_STATUS status = record("OpenEx", {flags}, arg);
    // Every successful open hands back the same openHandle.
    if (status == FT_OK)
        *handle = openHandle;
    return status;
}

FT_STATUS RecordingFtDriver::Close(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    return record("Close", {handle});
}

FT_STATUS RecordingFtDriver::ResetDevice(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    return record("ResetDevice", {handle});
}

FT_STATUS RecordingFtDriver::CyclePort(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    return record("CyclePort", {handle});
}

FT_STATUS RecordingFtDriver::SetDtr(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    return record("SetDtr", {handle});
}

FT_STATUS RecordingFtDriver::ClrDtr(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    return record("ClrDtr", {handle});
}

FT_STATUS RecordingFtDriver::SetRts(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    return record("SetRts", {handle});
}

FT_STATUS RecordingFtDriver::ClrRts(FT_HANDLE handle)
{
    std::lock_guard lock(mutex_);
    return record("ClrRts", {handle});
}

FT_STATUS RecordingFtDriver::SetBaudRate(FT_HANDLE handle, DWORD baudRate)
{
    std::lock_guard lock(mutex_);
    return record("SetBaudRate", {handle, baudRate});
}

FT_STATUS RecordingFtDriver::SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits,
                                                    UCHAR parity)
{
    std::lock_guard lock(mutex_);
    return record("SetDataCharacteristics", {handle, wordLength, stopBits, parity});
}

FT_STATUS RecordingFtDriver::SetFlowControl(FT_HANDLE handle, WORD flowControl, UCHAR xon, UCHAR xoff)
{
    std::lock_guard lock(mutex_);
    return record("SetFlowControl", {handle, flowControl, xon, xoff});
}

FT_STATUS RecordingFtDriver::SetTimeouts(FT_HANDLE handle, DWORD readTimeoutMs, DWORD writeTimeoutMs)
{
    std::lock_guard lock(mutex_);
    return record("SetTimeouts", {handle, readTimeoutMs, writeTimeoutMs});
}

FT_STATUS RecordingFtDriver::SetLatencyTimer(FT_HANDLE handle, UCHAR ms)
{
    std::lock_guard lock(mutex_);
    return record("SetLatencyTimer", {handle, ms});
}

FT_STATUS RecordingFtDriver::SetUSBParameters(FT_HANDLE handle, DWORD inTransferSize, DWORD outTransferSize)
{
    std::lock_guard lock(mutex_);
    return record("SetUSBParameters", {handle, inTransferSize, outTransferSize});
}

FT_STATUS RecordingFtDriver::Read(FT_HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead)
{
    std::lock_guard lock(mutex_);
    const FT_STATUS status = record("Read", {handle, bytesToRead});
    if (status != FT_OK)
        return status;
    // Bytes are handed out oldest first, up to the amount asked for. A short queue still yields
    // FT_OK with fewer bytes, or none: asking for 3 from "abcde" gives "abc" and leaves "de".
    const std::size_t n = std::min<std::size_t>(bytesToRead, readBytes_.size());
    std::copy_n(readBytes_.begin(), n, static_cast<char*>(buffer));
    readBytes_.erase(readBytes_.begin(), readBytes_.begin() + std::ptrdiff_t(n));
    *bytesRead = DWORD(n);
    return status;
}

FT_STATUS RecordingFtDriver::Write(FT_HANDLE handle, const void* buffer, DWORD bytesToWrite,
                                   DWORD* bytesWritten)
{
    std::lock_guard lock(mutex_);
    const FT_STATUS status = record("Write", {handle, bytesToWrite});
    if (status != FT_OK)
        return status;
    // Every requested byte is appended to written_ and reported as written, so a partial write
    // only arises from a failed status.
    written_.append(static_cast<const char*>(buffer), bytesToWrite);
    *bytesWritten = bytesToWrite;
    return status;
}

FT_STATUS RecordingFtDriver::GetQueueStatus(FT_HANDLE handle, DWORD* rx)
{
    std::lock_guard lock(mutex_);
    const FT_STATUS status = record("GetQueueStatus", {handle});
    if (status == FT_OK)
        *rx = rxBytes;
    return status;
}

FT_STATUS RecordingFtDriver::GetStatus(FT_HANDLE handle, DWORD* rx, DWORD* tx, DWORD* events)
{
    std::lock_guard lock(mutex_);
    const FT_STATUS status = record("GetStatus", {handle});
    if (status == FT_OK) {
        *rx = rxBytes;
        *tx = txBytes;
        *events = eventWord;
    }
    return status;
}

FT_STATUS RecordingFtDriver::Purge(FT_HANDLE handle, DWORD mask)
{
    std::lock_guard lock(mutex_);
    return record("Purge", {handle, mask});
}

FT_STATUS RecordingFtDriver::GetModemStatus(FT_HANDLE handle, DWORD* status)
{
    std::lock_guard lock(mutex_);
    const FT_STATUS result = record("GetModemStatus", {handle});
    if (result == FT_OK)
        *status = modemStatus;
    return result;
}

FT_STATUS RecordingFtDriver::GetDeviceInfo(FT_HANDLE handle, DWORD* type, DWORD* id, char* serialNumber,
                                           char* description, void* reserved)
{
    std::lock_guard lock(mutex_);
    // Only whether reserved is non-null is logged, not the pointer itself.
    const FT_STATUS status = record("GetDeviceInfo", {handle, reserved == nullptr ? 0u : 1u});
    if (status != FT_OK)
        return status;
    *type = deviceType;
    *id = deviceId;
    // The caller's buffers hold 16 + 1 and 64 + 1 bytes.
    const std::size_t serialLength = std::min<std::size_t>(deviceSerial.size(), 16);
    std::memcpy(serialNumber, deviceSerial.data(), serialLength);
    // Longer strings are cut off: a 20-character serial copies its first 16 and puts the
    // terminator at index 16.
    serialNumber[serialLength] = '\0';
    const std::size_t descriptionLength = std::min<std::size_t>(deviceDescription.size(), 64);
    std::memcpy(description, deviceDescription.data(), descriptionLength);
    description[descriptionLength] = '\0';
    return status;
}

FT_STATUS RecordingFtDriver::SetEventNotification(FT_HANDLE handle, DWORD mask, FtEvent* event)
{
    std::lock_guard lock(mutex_);
    const FT_STATUS status = record("SetEventNotification", {handle, mask});
    // armed_ changes only on success with a non-null event. Otherwise the earlier setter stays,
    // and setArmedEvent keeps signalling that older event.
    if (status == FT_OK && event != nullptr)
        armed_ = event->setter();
    return status;
}

std::vector<ChipState> RecordingFtDriver::ChipStates()
{
    std::lock_guard lock(mutex_);
    // The caller gets a copy of chips taken under the lock.
    return chips;
}

}  // namespace nx::usb

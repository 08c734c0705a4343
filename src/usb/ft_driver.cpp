/*
 * Sends every FT_* call and chipStates to the active FtDriver. That is the replacement installed
 * by the most recent live ScopedFtDriver, or else a single SystemFtDriver built on first use. The
 * driver is looked up afresh on each call, so installing or removing a replacement takes effect at
 * the next call from any thread, the receive-event worker included. The forwarders add nothing:
 * arguments and statuses pass through unchanged.
 */
#include "usb/ft_driver.h"

#include "usb/system_ft_driver.h"

#include <atomic>

namespace nx::usb {
namespace {

// Set while a ScopedFtDriver is in force; read by every call, also from the
// receive-event worker.
std::atomic<FtDriver*> replacementDriver{nullptr};

FtDriver& systemDriver()
{
    // Built by the first call that finds no replacement, with the language making that first
    // construction thread-safe; it then lives until the program ends.
    static SystemFtDriver driver;
    return driver;
}

}  // namespace

FtDriver& activeFtDriver()
{
    // One atomic load, so the test and the dereference below use the same pointer even if another
    // thread swaps the replacement in between.
    FtDriver* replacement = replacementDriver.load();
    return replacement != nullptr ? *replacement : systemDriver();
}

// The exchange installs the replacement and returns the displaced one in a single step. For
// example, with scope A and then scope B, B saves A. B's destructor puts A back, and A's puts back
// nullptr, which is the system driver again.
ScopedFtDriver::ScopedFtDriver(FtDriver& replacement) : previous_(replacementDriver.exchange(&replacement)) {}

// Restores the saved pointer rather than nullptr, so nested scopes unwind properly only when
// destroyed in reverse order of construction.
ScopedFtDriver::~ScopedFtDriver() { replacementDriver.store(previous_); }

// Each forwarder resolves the driver on its own. A census, an open and later calls on the handle
// can therefore reach different drivers if a scope changes between them.
FT_STATUS FT_CreateDeviceInfoList(DWORD* numDevs) { return activeFtDriver().CreateDeviceInfoList(numDevs); }

FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* list, DWORD* numDevs)
{
    return activeFtDriver().GetDeviceInfoList(list, numDevs);
}

FT_STATUS FT_OpenEx(const char* arg, DWORD flags, FT_HANDLE* handle)
{
    return activeFtDriver().OpenEx(arg, flags, handle);
}

FT_STATUS FT_Close(FT_HANDLE handle) { return activeFtDriver().Close(handle); }
FT_STATUS FT_ResetDevice(FT_HANDLE handle) { return activeFtDriver().ResetDevice(handle); }
FT_STATUS FT_CyclePort(FT_HANDLE handle) { return activeFtDriver().CyclePort(handle); }
FT_STATUS FT_SetDtr(FT_HANDLE handle) { return activeFtDriver().SetDtr(handle); }
FT_STATUS FT_ClrDtr(FT_HANDLE handle) { return activeFtDriver().ClrDtr(handle); }
FT_STATUS FT_SetRts(FT_HANDLE handle) { return activeFtDriver().SetRts(handle); }
FT_STATUS FT_ClrRts(FT_HANDLE handle) { return activeFtDriver().ClrRts(handle); }
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, DWORD baudRate)
{
    return activeFtDriver().SetBaudRate(handle, baudRate);
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits, UCHAR parity)
{
    return activeFtDriver().SetDataCharacteristics(handle, wordLength, stopBits, parity);
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, WORD flowControl, UCHAR xon, UCHAR xoff)
{
    return activeFtDriver().SetFlowControl(handle, flowControl, xon, xoff);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, DWORD readTimeoutMs, DWORD writeTimeoutMs)
{
    return activeFtDriver().SetTimeouts(handle, readTimeoutMs, writeTimeoutMs);
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, UCHAR ms)
{
    return activeFtDriver().SetLatencyTimer(handle, ms);
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, DWORD inTransferSize, DWORD outTransferSize)
{
    return activeFtDriver().SetUSBParameters(handle, inTransferSize, outTransferSize);
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead)
{
    return activeFtDriver().Read(handle, buffer, bytesToRead, bytesRead);
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten)
{
    return activeFtDriver().Write(handle, buffer, bytesToWrite, bytesWritten);
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, DWORD* rxBytes)
{
    return activeFtDriver().GetQueueStatus(handle, rxBytes);
}

FT_STATUS FT_GetStatus(FT_HANDLE handle, DWORD* rxBytes, DWORD* txBytes, DWORD* eventWord)
{
    return activeFtDriver().GetStatus(handle, rxBytes, txBytes, eventWord);
}

FT_STATUS FT_Purge(FT_HANDLE handle, DWORD mask) { return activeFtDriver().Purge(handle, mask); }

FT_STATUS FT_GetModemStatus(FT_HANDLE handle, DWORD* modemStatus)
{
    return activeFtDriver().GetModemStatus(handle, modemStatus);
}

FT_STATUS FT_GetDeviceInfo(FT_HANDLE handle, DWORD* type, DWORD* id, char* serialNumber, char* description,
                           void* reserved)
{
    return activeFtDriver().GetDeviceInfo(handle, type, id, serialNumber, description, reserved);
}

FT_STATUS FT_SetEventNotification(FT_HANDLE handle, DWORD mask, FtEvent* event)
{
    return activeFtDriver().SetEventNotification(handle, mask, event);
}

// FtDriver's default ChipStates returns an empty list, so a replacement that does not override it
// reports no chips.
std::vector<ChipState> chipStates() { return activeFtDriver().ChipStates(); }

}  // namespace nx::usb

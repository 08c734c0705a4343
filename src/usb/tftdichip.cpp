/*
 * Wraps one handle of the D2XX-style FT_ function set. Enumeration values are translated through
 * lookup tables into driver values. Out-of-range enumerations and failed modem-line reads throw,
 * while other driver failures come back as false. An open stores the handle and sets fconnected,
 * and closeDevice stops the event worker before it closes the handle. setupCommEvents stores three
 * callbacks, and startCommEvents copies them into a tftdithread worker, registers the chip in
 * chipRegistry and starts the worker; stopCommEvents undoes this in reverse.
 */
#include "usb/tftdichip.h"

#include "base/exception.h"
#include "usb/chip_registry.h"
#include "usb/notice_queue.h"
#include "usb/tftdithread.h"

#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace nx::usb {
namespace {

// What the driver is handed for each enumeration value, indexed by ordinal.
constexpr std::array<DWORD, 14> baudRates{300,   600,   1200,  2400,   4800,   9600,   14400,
                                          19200, 38400, 57600, 115200, 230400, 460800, 921600};
// Ordinal 0 hands the driver 8 and ordinal 1 hands it 7.
constexpr std::array<UCHAR, 2> wordLengths{8, 7};
// Ordinal 1 is handed to the driver as code 2, not 1.
constexpr std::array<UCHAR, 2> stopBitCodes{0, 2};
constexpr std::array<UCHAR, 5> parityCodes{0, 1, 2, 3, 4};
constexpr std::array<WORD, 4> flowControlWords{FT_FLOW_NONE, FT_FLOW_RTS_CTS, FT_FLOW_DTR_DSR,
                                               FT_FLOW_XON_XOFF};
// Indexed by fQueue: transmit only, receive only, then both.
constexpr std::array<DWORD, 3> purgeMasks{FT_PURGE_TX, FT_PURGE_RX, FT_PURGE_RX | FT_PURGE_TX};
// Driver type codes 0..5; every higher code is unknown.
constexpr std::array<fDevice, 6> deviceTypes{fDevice232BM,   fDevice232AM, fDevice100AX,
                                             fDeviceUnknown, fDevice2232C, fDevice232R};

// Takes an int so enumeration values convert directly. Example: baudRates holds 14 entries, so
// ordinal 13 (921600) passes and 14 or -1 is rejected.
template <typename Table> bool outside(const Table& table, int ordinal)
{
    return ordinal < 0 || std::size_t(ordinal) >= table.size();
}

// Throws on a failed status read rather than returning false, because false is already a valid
// line state.
bool modemLine(FT_HANDLE handle, DWORD bit, const char* failure)
{
    DWORD status = 0;
    if (FT_GetModemStatus(handle, &status) != FT_OK)
        throw Exception(failure);
    return (status & FT_MODEM_LINES & bit) != 0;
}

// What FT_SetEventNotification arms for each fEvent; anything else arms both.
DWORD eventMask(fEvent event)
{
    switch (event) {
    case fEventRXChar:
        return FT_EVENT_RXCHAR;
    case fEventModemStatus:
        return FT_EVENT_MODEM_STATUS;
    default:
        return FT_EVENT_RXCHAR | FT_EVENT_MODEM_STATUS;
    }
}

// A chip counts as present only if an open succeeds right now. The handle is closed straight away,
// and the close status is ignored.
bool isPresent(const std::string& text, DWORD mode)
{
    FT_HANDLE local = 0;
    if (FT_OpenEx(text.c_str(), mode, &local) != FT_OK)
        return false;
    FT_Close(local);
    return true;
}

}  // namespace

tftdichip::tftdichip() = default;

// Only the event worker is stopped here. The handle itself is closed only by closeDevice.
tftdichip::~tftdichip() { stopCommEvents(); }

bool tftdichip::isPresentByDescription(const std::string& deviceDescription)
{
    return isPresent(deviceDescription, FT_OPEN_BY_DESCRIPTION);
}

bool tftdichip::openDeviceByDescription(const std::string& deviceDescription)
{
    // Refuses a second open, which would otherwise overwrite fhandle while the first handle is
    // still in use.
    if (fconnected)
        throw Exception("tftdichip.openDeviceByDescription: Already open");
    return open(deviceDescription, FT_OPEN_BY_DESCRIPTION);
}

bool tftdichip::isPresentBySerial(const std::string& deviceSerial)
{
    return isPresent(deviceSerial, FT_OPEN_BY_SERIAL_NUMBER);
}

bool tftdichip::openDeviceBySerial(const std::string& deviceSerial)
{
    if (fconnected)
        throw Exception("tftdichip.openDeviceBySerial: Already open");
    return open(deviceSerial, FT_OPEN_BY_SERIAL_NUMBER);
}

bool tftdichip::open(const std::string& text, DWORD mode)
{
    // The driver may write the handle even when the open fails; it is kept either way.
    FT_HANDLE handle = fhandle;
    const FT_STATUS status = FT_OpenEx(text.c_str(), mode, &handle);
    fhandle = handle;
    if (status != FT_OK)
        return false;
    // fconnected is set only on success. After a failure, fhandle may hold whatever the driver
    // wrote.
    fconnected = true;
    return true;
}

void tftdichip::closeDevice()
{
    if (!fconnected)
        throw Exception("tftdichip.closeDevice: Not open");
    // The worker, which holds a pointer to this chip, is stopped before the handle it uses is
    // closed.
    if (thread)
        stopCommEvents();
    // Closed afterwards whatever the driver says: the handle is of no further use.
    FT_Close(fhandle);
    fconnected = false;
}

bool tftdichip::resetDevice() { return FT_ResetDevice(fhandle) == FT_OK; }

bool tftdichip::cycleDevice() { return FT_CyclePort(fhandle) == FT_OK; }

bool tftdichip::setLatencyTimer(std::uint8_t millisecs)
{
    return FT_SetLatencyTimer(fhandle, millisecs) == FT_OK;
}

bool tftdichip::setBaudRate(fBaudRate baudrate)
{
    // Example: ordinal 10 hands the driver 115200.
    if (outside(baudRates, baudrate))
        throw Exception("tftdichip.setBaudRate: Invalid baud rate");
    return FT_SetBaudRate(fhandle, baudRates[std::size_t(baudrate)]) == FT_OK;
}

// The rate goes to the driver unchecked, with no table lookup.
bool tftdichip::setBaudRateEx(std::uint32_t baudrate) { return FT_SetBaudRate(fhandle, baudrate) == FT_OK; }

bool tftdichip::setDataCharacteristics(fWordLength wordLength, fStopBits stopBits, fParity parity)
{
    if (outside(wordLengths, wordLength))
        throw Exception("tftdichip.setDataCharacteristics: Invalid wordLength");
    if (outside(stopBitCodes, stopBits))
        throw Exception("tftdichip.setDataCharacteristics: Invalid stopBits");
    if (outside(parityCodes, parity))
        throw Exception("tftdichip.setDataCharacteristics: Invalid parity");
    // All three ordinals are checked before any table is read, so a throw leaves the port settings
    // untouched.
    return FT_SetDataCharacteristics(fhandle, wordLengths[std::size_t(wordLength)],
                                     stopBitCodes[std::size_t(stopBits)],
                                     parityCodes[std::size_t(parity)]) == FT_OK;
}

bool tftdichip::setFlowControl(fFlowControl flowcontrol, std::uint8_t xonChar, std::uint8_t xoffChar)
{
    if (outside(flowControlWords, flowcontrol))
        throw Exception("tftdichip.setFlowControl: Invalid flowcontrol");
    return FT_SetFlowControl(fhandle, flowControlWords[std::size_t(flowcontrol)], xonChar, xoffChar) == FT_OK;
}

bool tftdichip::setTimeouts(std::uint32_t readTimeout, std::uint32_t writeTimeout)
{
    return FT_SetTimeouts(fhandle, readTimeout, writeTimeout) == FT_OK;
}

bool tftdichip::getDeviceInfo(fDevice& device, std::uint16_t& pid, std::uint16_t& vid,
                              std::string& serialnumber, std::string& description)
{
    DWORD type = 0;
    DWORD id = 0;
    char serial[16 + 1] = {};
    char text[64 + 1] = {};
    if (FT_GetDeviceInfo(fhandle, &type, &id, serial, text, nullptr) != FT_OK)
        return false;
    // The driver's single id carries both the vendor id and the product id; the two helpers split
    // it.
    vid = vendorIdOf(id);
    pid = productIdOf(id);
    // Example: type 5 maps to fDevice232R. Type 3 maps to fDeviceUnknown, as every code of 6 or
    // more does.
    device = type < deviceTypes.size() ? deviceTypes[type] : fDeviceUnknown;
    // Bounded even when the driver left a buffer unterminated.
    serialnumber.assign(serial, strnlen(serial, sizeof serial));
    description.assign(text, strnlen(text, sizeof text));
    return true;
}

// Takes a census, then fills a block sized to its count. On any failure devicecount is 0 and
// devicelist is null. On success the caller frees the list with destroyDeviceInfoList.
bool tftdichip::createDeviceInfoList(std::uint32_t& devicecount, pftdiDeviceList& devicelist)
{
    DWORD count = 0;
    if (FT_CreateDeviceInfoList(&count) != FT_OK) {
        devicecount = 0;
        devicelist = nullptr;
        return false;
    }
    if (count == 0) {
        devicecount = 0;
        devicelist = nullptr;
        return true;
    }
    // A count no memory can hold is a failed census, not a crash.
    devicelist = new (std::nothrow) ftdiDeviceNode[count]();
    if (devicelist == nullptr) {
        devicecount = 0;
        return false;
    }
    // The count goes in as the room in the block and comes back as the nodes filled.
    if (FT_GetDeviceInfoList(devicelist, &count) != FT_OK) {
        destroyDeviceInfoList(devicelist);
        devicecount = 0;
        return false;
    }
    // This can be smaller than the block if fewer nodes were filled. destroyDeviceInfoList still
    // frees the whole block.
    devicecount = count;
    return true;
}

void tftdichip::destroyDeviceInfoList(pftdiDeviceList& devicelist)
{
    delete[] devicelist;
    devicelist = nullptr;
}

bool tftdichip::read(void* buffer, std::int32_t bytesToRead, std::int32_t& bytesRead)
{
    // A negative count would reach the driver as a huge one and overrun the buffer.
    if (bytesToRead < 0) {
        bytesRead = 0;
        return false;
    }
    DWORD got = 0;
    const bool ok = FT_Read(fhandle, buffer, DWORD(bytesToRead), &got) == FT_OK;
    // The byte count is passed back even when the read fails, so a partial read is still reported.
    bytesRead = std::int32_t(got);
    return ok;
}

bool tftdichip::write(const void* buffer, std::int32_t bytesToWrite, std::int32_t& bytesWritten)
{
    // Mirrors read: a negative count is refused before the driver sees it.
    if (bytesToWrite < 0) {
        bytesWritten = 0;
        return false;
    }
    DWORD put = 0;
    // Only writes are serialised through sendMutex_. Reads take no lock.
    const std::lock_guard lock(sendMutex_);
    const bool ok = FT_Write(fhandle, buffer, DWORD(bytesToWrite), &put) == FT_OK;
    bytesWritten = std::int32_t(put);
    if (ok)
        dataHasBeenSent = true;
    return ok;
}

bool tftdichip::getReceiveQueueStatus(std::int32_t& bytesWaiting)
{
    DWORD rx = 0;
    if (FT_GetQueueStatus(fhandle, &rx) != FT_OK)
        return false;
    bytesWaiting = std::int32_t(rx);
    return true;
}

bool tftdichip::getSendQueueStatus(std::int32_t& bytesWaiting)
{
    // Only the transmit count from FT_GetStatus is used. The receive count and event bits are
    // discarded.
    DWORD rx = 0;
    DWORD tx = 0;
    DWORD events = 0;
    if (FT_GetStatus(fhandle, &rx, &tx, &events) != FT_OK)
        return false;
    bytesWaiting = std::int32_t(tx);
    return true;
}

bool tftdichip::purgeQueue(fQueue queue)
{
    if (outside(purgeMasks, queue))
        throw Exception("tftdichip.purgeQueue: Invalid queue");
    return FT_Purge(fhandle, purgeMasks[std::size_t(queue)]) == FT_OK;
}

bool tftdichip::createEventObject(fEvent event, std::unique_ptr<FtEvent>& eventHandle)
{
    // The event is created first and then armed. If arming fails, the event is freed, so
    // eventHandle is null whenever false is returned.
    eventHandle = FtEvent::create();
    if (eventHandle == nullptr)
        return false;
    if (FT_SetEventNotification(fhandle, eventMask(event), eventHandle.get()) != FT_OK) {
        eventHandle.reset();
        return false;
    }
    return true;
}

fEvent tftdichip::waitForEventObject(std::unique_ptr<FtEvent>& eventhandle, std::uint32_t timeout)
{
    // A real wait, not one on nx::clock(): the worker must never move the program's
    // time, and the classification below relies on the driver's status alone.
    if (eventhandle != nullptr)
        eventhandle->wait(std::chrono::milliseconds(timeout));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
    DWORD received = 0;
    DWORD unsent = 0;
    DWORD events = 0;
    if (FT_GetStatus(fhandle, &received, &unsent, &events) != FT_OK)
        return fEventError;
    // A modem-status event takes priority over waiting data. Example: the modem bit set with 5
    // bytes received gives fEventModemStatus.
    if ((events & FT_EVENT_MODEM_STATUS) != 0)
        return fEventModemStatus;
    if (std::int32_t(received) > 0)
        return fEventRXChar;
    return fEventTimedOut;
}

void tftdichip::closeEventObject(std::unique_ptr<FtEvent>& eventhandle) { eventhandle.reset(); }

bool tftdichip::setupCommEvents(tftdievent_onReceiveData onReceiveData,
                                tftdievent_onSendQueueEmpty onSendQueueEmpty, tftdievent_onError onError)
{
    // The callbacks are only stored here. startCommEvents copies them into the worker, so a change
    // after the start does not reach a running worker.
    e_onReceiveData = std::move(onReceiveData);
    e_onSendQueueEmpty = std::move(onSendQueueEmpty);
    e_onError = std::move(onError);
    return true;
}

bool tftdichip::startCommEvents()
{
    // At most one worker runs at a time. A second start returns false and changes nothing.
    if (thread)
        return false;
    NoticeQueue* const notices = NoticeQueue::instance();
    if (notices == nullptr)
        throw Exception("tftdichip.startCommEvents: No notice queue");
    auto worker = std::make_unique<tftdithread>(notices->poster());
    worker->e_onReceiveData = e_onReceiveData;
    worker->e_onSendQueueEmpty = e_onSendQueueEmpty;
    worker->e_onError = e_onError;
    worker->ftdiclass = this;
    thread = std::move(worker);
    // The chip is registered under chipKey(this) before the worker starts. stopCommEvents removes
    // that entry before it stops the worker.
    hashAdd(*chipRegistry, chipKey(this), this);
    thread->start();
    return true;
}

bool tftdichip::stopCommEvents()
{
    if (!thread)
        return false;
    // The registry may already be gone at the program's end; its entries went with it.
    if (chipRegistry != nullptr)
        hashRemove(*chipRegistry, chipKey(this));
    thread->stop();
    thread.reset();
    return true;
}

// These getters throw on a driver failure instead of returning false.
bool tftdichip::getCTS() { return modemLine(fhandle, FT_MODEM_CTS, "tftdichip.getCTS: Error"); }
bool tftdichip::getDSR() { return modemLine(fhandle, FT_MODEM_DSR, "tftdichip.getDSR: Error"); }
bool tftdichip::getRI() { return modemLine(fhandle, FT_MODEM_RI, "tftdichip.getRI: Error"); }
bool tftdichip::getDCD() { return modemLine(fhandle, FT_MODEM_DCD, "tftdichip.getDCD: Error"); }

// These setters return only whether the driver call succeeded.
bool tftdichip::setDTR() { return FT_SetDtr(fhandle) == FT_OK; }
bool tftdichip::clearDTR() { return FT_ClrDtr(fhandle) == FT_OK; }
bool tftdichip::setRTS() { return FT_SetRts(fhandle) == FT_OK; }
bool tftdichip::clearRTS() { return FT_ClrRts(fhandle) == FT_OK; }

}  // namespace nx::usb

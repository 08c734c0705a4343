#include "usb/backend.h"
#include "usb/ft_event.h"
#include "usb/usb_ids.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <ftdi.h>
#include <libusb.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace nx::usb {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct ContextFree {
    void operator()(ftdi_context* context) const { ftdi_free(context); }
};
using Context = std::unique_ptr<ftdi_context, ContextFree>;

struct DeviceListFree {
    void operator()(ftdi_device_list* list) const { ftdi_list_free(&list); }
};
using DeviceList = std::unique_ptr<ftdi_device_list, DeviceListFree>;

// The chip moves USB data in 64-byte packets; a smaller transfer would overflow.
DWORD transferSize(DWORD requested)
{
    constexpr DWORD packet = 64;
    return std::max(packet, (requested + packet - 1) / packet * packet);
}

// The location a census gives a chip: "usb:<bus>:<address>".
std::string locationOf(int bus, int address)
{
    return "usb:" + std::to_string(bus) + ":" + std::to_string(address);
}

bool parseLocation(const std::string& location, int* bus, int* address)
{
    char tail = 0;
    return std::sscanf(location.c_str(), "usb:%d:%d%c", bus, address, &tail) == 2;
}

// libftdi counts neither the bytes waiting nor those not yet sent. This device keeps
// its own receive queue: every read and every queue query first drains the chip into
// it with ftdi_read_data until that returns 0 (libftdi has already stripped the two
// modem-status bytes of each USB packet). ftdi_write_data returns once the bytes are on
// the bus, so nothing is ever waiting to be sent and the transmit count is 0.
//
// Once an event is armed, a reader of the device's own takes over the receive side for
// the rest of the device's life: one asynchronous bulk-in transfer is always under way
// and a thread handles its completions, so the queue fills as the chip sends and the
// event is set at once. Reads and queries then take from the queue alone.
class LibftdiDevice final : public Device {
public:
    explicit LibftdiDevice(Context context) : context_(std::move(context)) {}

    ~LibftdiDevice() override
    {
        stopReader();
        ftdi_usb_close(context_.get());
    }

    LibftdiDevice(const LibftdiDevice&) = delete;
    LibftdiDevice& operator=(const LibftdiDevice&) = delete;

    FT_STATUS reset() override
    {
        std::lock_guard lock(mutex_);
        clearReceived();
        return ftdi_usb_reset(context_.get()) == 0 ? FT_OK : FT_IO_ERROR;
    }

    FT_STATUS cyclePort() override
    {
        // The chip re-enumerates; the handle is of no further use afterwards.
        std::lock_guard lock(mutex_);
        return libusb_reset_device(context_->usb_dev) == 0 ? FT_OK : FT_IO_ERROR;
    }

    FT_STATUS setDtr(bool on) override
    {
        std::lock_guard lock(mutex_);
        return result(ftdi_setdtr(context_.get(), on ? 1 : 0));
    }

    FT_STATUS setRts(bool on) override
    {
        std::lock_guard lock(mutex_);
        return result(ftdi_setrts(context_.get(), on ? 1 : 0));
    }

    FT_STATUS setBaudRate(DWORD baudRate) override
    {
        std::lock_guard lock(mutex_);
        const int r = ftdi_set_baudrate(context_.get(), int(baudRate));
        return r == 0 ? FT_OK : r == -1 ? FT_INVALID_BAUD_RATE : FT_IO_ERROR;
    }

    FT_STATUS setDataCharacteristics(UCHAR wordLength, UCHAR stopBits, UCHAR parity) override
    {
        if ((wordLength != 7 && wordLength != 8) || stopBits > 2 || parity > 4)
            return FT_INVALID_PARAMETER;
        std::lock_guard lock(mutex_);
        return result(ftdi_set_line_property2(context_.get(), ftdi_bits_type(wordLength),
                                              ftdi_stopbits_type(stopBits), ftdi_parity_type(parity),
                                              BREAK_OFF));
    }

    FT_STATUS setFlowControl(WORD flowControl, UCHAR xon, UCHAR xoff) override
    {
        std::lock_guard lock(mutex_);
        switch (flowControl) {
        case SIO_DISABLE_FLOW_CTRL:
        case SIO_RTS_CTS_HS:
        case SIO_DTR_DSR_HS:
            return result(ftdi_setflowctrl(context_.get(), flowControl));
        case SIO_XON_XOFF_HS:
            return result(ftdi_setflowctrl_xonxoff(context_.get(), xon, xoff));
        default:
            return FT_INVALID_PARAMETER;
        }
    }

    FT_STATUS setTimeouts(DWORD readTimeoutMs, DWORD writeTimeoutMs) override
    {
        std::lock_guard lock(mutex_);
        readTimeoutMs_ = readTimeoutMs;
        // libusb takes 0 as no limit, as the vendor's driver does.
        context_->usb_write_timeout = int(std::min<DWORD>(writeTimeoutMs, 0x7FFFFFFF));
        return FT_OK;
    }

    FT_STATUS setLatencyTimer(UCHAR ms) override
    {
        std::lock_guard lock(mutex_);
        const int r = ftdi_set_latency_timer(context_.get(), ms);
        return r == 0 ? FT_OK : r == -1 ? FT_INVALID_PARAMETER : FT_IO_ERROR;
    }

    FT_STATUS setUsbParameters(DWORD inTransferSize, DWORD outTransferSize) override
    {
        std::lock_guard lock(mutex_);
        if (ftdi_read_data_set_chunksize(context_.get(), transferSize(inTransferSize)) != 0 ||
            ftdi_write_data_set_chunksize(context_.get(), transferSize(outTransferSize)) != 0)
            return FT_IO_ERROR;
        return FT_OK;
    }

    FT_STATUS read(void* buffer, DWORD bytesToRead, DWORD* bytesRead) override
    {
        auto* bytes = static_cast<unsigned char*>(buffer);
        *bytesRead = 0;
        DWORD timeoutMs = 0;
        bool fromReader = false;
        {
            std::lock_guard lock(mutex_);
            timeoutMs = readTimeoutMs_;
            fromReader = reading_;
        }
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        if (fromReader)
            return readReceived(bytes, bytesToRead, bytesRead,
                                timeoutMs == 0 ? std::nullopt : std::optional(deadline));
        for (;;) {
            std::lock_guard lock(mutex_);
            *bytesRead += takeReceived(bytes + *bytesRead, bytesToRead - *bytesRead);
            if (*bytesRead == bytesToRead)
                return FT_OK;
            // Each read of the chip returns within its latency timer, which paces this loop.
            const int got = readChip();
            if (got < 0)
                return FT_IO_ERROR;
            if (got == 0 && timeoutMs != 0 && SteadyClock::now() >= deadline)
                return FT_OK;
        }
    }

    FT_STATUS write(const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten) override
    {
        std::lock_guard lock(mutex_);
        const int r =
            ftdi_write_data(context_.get(), static_cast<const unsigned char*>(buffer), int(bytesToWrite));
        if (r < 0)
            return FT_IO_ERROR;
        *bytesWritten = DWORD(r);
        return FT_OK;
    }

    FT_STATUS queueStatus(DWORD* rxBytes) override
    {
        std::lock_guard lock(mutex_);
        if (!reading_ && !drainChip())
            return FT_IO_ERROR;
        std::lock_guard queue(queueMutex_);
        if (readerFailed_)
            return FT_IO_ERROR;
        *rxBytes = DWORD(received_.size());
        return FT_OK;
    }

    FT_STATUS status(DWORD* rxBytes, DWORD* txBytes, DWORD* eventWord) override
    {
        std::lock_guard lock(mutex_);
        unsigned short modem = 0;
        if ((!reading_ && !drainChip()) || ftdi_poll_modem_status(context_.get(), &modem) != 0)
            return FT_IO_ERROR;
        {
            std::lock_guard queue(queueMutex_);
            if (readerFailed_)
                return FT_IO_ERROR;
            *rxBytes = DWORD(received_.size());
        }
        *txBytes = 0;
        *eventWord = *rxBytes == 0 ? 0 : FT_EVENT_RXCHAR;
        // Only the modem lines (low byte, high nibble) make a modem-status event.
        const int lines = modem & FT_MODEM_LINES;
        if (lastLines_ >= 0 && lines != lastLines_)
            *eventWord |= FT_EVENT_MODEM_STATUS;
        lastLines_ = lines;
        return FT_OK;
    }

    FT_STATUS purge(DWORD mask) override
    {
        std::lock_guard lock(mutex_);
        if ((mask & FT_PURGE_RX) != 0) {
            clearReceived();
            if (ftdi_tciflush(context_.get()) != 0)
                return FT_IO_ERROR;
        }
        if ((mask & FT_PURGE_TX) != 0 && ftdi_tcoflush(context_.get()) != 0)
            return FT_IO_ERROR;
        return FT_OK;
    }

    FT_STATUS modemStatus(DWORD* modemStatus) override
    {
        std::lock_guard lock(mutex_);
        unsigned short status = 0;
        if (ftdi_poll_modem_status(context_.get(), &status) != 0)
            return FT_IO_ERROR;
        // Low byte: the modem lines (0x10 CTS ... 0x80 DCD); high byte: the line status.
        *modemStatus = status;
        return FT_OK;
    }

    FT_STATUS setEventNotification(DWORD mask, FtEvent* event) override
    {
        {
            std::lock_guard queue(queueMutex_);
            armed_ = event->setter();
            armedMask_ = mask;
        }
        return startReader();
    }

private:
    static FT_STATUS result(int r) { return r == 0 ? FT_OK : FT_IO_ERROR; }

    // Moves up to `room` received bytes to `target`; how many.
    DWORD takeReceived(unsigned char* target, DWORD room)
    {
        std::lock_guard queue(queueMutex_);
        const std::size_t n = std::min<std::size_t>(room, received_.size());
        std::copy_n(received_.begin(), n, target);
        received_.erase(received_.begin(), received_.begin() + std::ptrdiff_t(n));
        return DWORD(n);
    }

    void clearReceived()
    {
        std::lock_guard queue(queueMutex_);
        received_.clear();
    }

    // One read of the chip into the receive queue: bytes got, or < 0 on failure. mutex_ held.
    int readChip()
    {
        unsigned char chunk[512];
        const int got = ftdi_read_data(context_.get(), chunk, int(sizeof chunk));
        if (got > 0) {
            std::lock_guard queue(queueMutex_);
            received_.insert(received_.end(), chunk, chunk + got);
        }
        return got;
    }

    // Reads the chip until it has nothing more. A chip that streams without pause is
    // drained a bounded number of times, so a query always returns. mutex_ held.
    bool drainChip()
    {
        for (int round = 0; round < 64; ++round) {
            const int got = readChip();
            if (got < 0)
                return false;
            if (got == 0)
                return true;
        }
        return true;
    }

    // A read once the reader runs: waits for the bytes as they come, until the deadline
    // (none: until all have come) or the reader fails.
    FT_STATUS readReceived(unsigned char* bytes, DWORD bytesToRead, DWORD* bytesRead,
                           std::optional<SteadyClock::time_point> deadline)
    {
        std::unique_lock queue(queueMutex_);
        const auto enough = [&] { return readerFailed_ || received_.size() >= bytesToRead; };
        if (deadline)
            arrived_.wait_until(queue, *deadline, enough);
        else
            arrived_.wait(queue, enough);
        const std::size_t n = std::min<std::size_t>(bytesToRead, received_.size());
        std::copy_n(received_.begin(), n, bytes);
        received_.erase(received_.begin(), received_.begin() + std::ptrdiff_t(n));
        *bytesRead = DWORD(n);
        return n < bytesToRead && readerFailed_ ? FT_IO_ERROR : FT_OK;
    }

    FT_STATUS startReader()
    {
        std::lock_guard lock(mutex_);
        if (reading_)
            return FT_OK;
        // What synchronous reads left in the chip or in libftdi's buffer comes first.
        if (!drainChip())
            return FT_IO_ERROR;
        transfer_ = libusb_alloc_transfer(0);
        if (transfer_ == nullptr)
            return FT_INSUFFICIENT_RESOURCES;
        transferBuffer_.resize(readerTransferSize);
        libusb_fill_bulk_transfer(transfer_, context_->usb_dev, std::uint8_t(context_->out_ep),
                                  transferBuffer_.data(), int(transferBuffer_.size()),
                                  &LibftdiDevice::completed, this, 0);
        if (libusb_submit_transfer(transfer_) != 0) {
            libusb_free_transfer(transfer_);
            transfer_ = nullptr;
            return FT_IO_ERROR;
        }
        {
            std::lock_guard queue(queueMutex_);
            reading_ = true;
        }
        eventThread_ = std::thread([this] {
            // Completions may also be handled by a thread in a control transfer; this
            // one looks at least every 100 ms whether the reader has ended.
            timeval tick{0, 100'000};
            while (!readerEnded_)
                libusb_handle_events_timeout(context_->usb_ctx, &tick);
        });
        return FT_OK;
    }

    void stopReader()
    {
        if (!eventThread_.joinable())
            return;
        stopping_ = true;
        // A transfer between its completion and its next submission is not found here;
        // its next completion, at the chip's next latency tick, sees stopping_.
        libusb_cancel_transfer(transfer_);
        eventThread_.join();
        libusb_free_transfer(transfer_);
        transfer_ = nullptr;
    }

    static void LIBUSB_CALL completed(libusb_transfer* transfer)
    {
        static_cast<LibftdiDevice*>(transfer->user_data)->takePackets(*transfer);
    }

    // On whichever thread handles libusb's events, maybe one holding mutex_ in a
    // control transfer: so only queueMutex_ here, and no libusb call while it is held.
    void takePackets(libusb_transfer& transfer)
    {
        FtEvent::Setter toSet;
        bool resubmit = false;
        {
            std::lock_guard queue(queueMutex_);
            if (transfer.status == LIBUSB_TRANSFER_COMPLETED) {
                // Every packet begins with two status bytes, the modem lines first.
                const int packet = int(std::max(context_->max_packet_size, 64u));
                bool news = false;
                bool data = false;
                for (int at = 0; at + 2 <= transfer.actual_length; at += packet) {
                    const int end = std::min(at + packet, transfer.actual_length);
                    const int lines = transfer.buffer[at] & int(FT_MODEM_LINES);
                    if (lines != packetLines_) {
                        news |= packetLines_ >= 0 && (armedMask_ & FT_EVENT_MODEM_STATUS) != 0;
                        packetLines_ = lines;
                    }
                    if (end > at + 2) {
                        received_.insert(received_.end(), transfer.buffer + at + 2, transfer.buffer + end);
                        data = true;
                    }
                }
                news |= data && (armedMask_ & FT_EVENT_RXCHAR) != 0;
                if (data)
                    arrived_.notify_all();
                if (news)
                    toSet = armed_;
                resubmit = !stopping_;
            } else if (!stopping_) {
                // The chip is gone, or its endpoint stalled: every later call fails.
                readerFailed_ = true;
                arrived_.notify_all();
                toSet = armed_;
            }
            if (!resubmit)
                readerEnded_ = true;
        }
        toSet.set();
        if (resubmit && libusb_submit_transfer(&transfer) != 0) {
            std::lock_guard queue(queueMutex_);
            readerFailed_ = true;
            readerEnded_ = true;
            arrived_.notify_all();
            armed_.set();
        }
    }

    // A multiple of every chip's packet size (64 at full speed, 512 at high speed).
    static constexpr std::size_t readerTransferSize = 4096;

    Context context_;
    // The context and the fields below up to queueMutex_. Taken before queueMutex_,
    // never while it is held.
    std::mutex mutex_;
    DWORD readTimeoutMs_ = 0;
    int lastLines_ = -1;
    // Set once, with both mutexes held: either one keeps it still.
    bool reading_ = false;

    std::mutex queueMutex_;
    std::condition_variable arrived_;
    std::deque<unsigned char> received_;
    FtEvent::Setter armed_;
    DWORD armedMask_ = 0;
    int packetLines_ = -1;
    bool readerFailed_ = false;

    libusb_transfer* transfer_ = nullptr;
    std::vector<unsigned char> transferBuffer_;
    std::thread eventThread_;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> readerEnded_ = false;
};

class LibftdiBackend final : public Backend {
public:
    std::vector<DeviceInfo> enumerate() override
    {
        // Without USB access (no bus, no permission) the census is empty, not an error.
        const Context context(ftdi_new());
        if (context == nullptr)
            return {};
        std::vector<DeviceInfo> found;
        for (const FtdiProduct& product : ftdiProducts) {
            ftdi_device_list* raw = nullptr;
            const int count = ftdi_usb_find_all(context.get(), &raw, ftdiVendorId, product.productId);
            const DeviceList list(raw);
            if (count <= 0)
                continue;
            for (ftdi_device_list* entry = list.get(); entry != nullptr; entry = entry->next) {
                const int bus = libusb_get_bus_number(entry->dev);
                const int address = libusb_get_device_address(entry->dev);
                // A chip whose strings cannot be read (no permission) is still listed.
                char description[128] = {};
                char serial[128] = {};
                const int strings = ftdi_usb_get_strings(context.get(), entry->dev, nullptr, 0, description,
                                                         int(sizeof description), serial, int(sizeof serial));
                DeviceInfo info;
                // -4: the device could not be opened to read them.
                if (strings == -4)
                    info.access = ChipAccess::NoPermission;
                info.type = product.type;
                info.id = ftDeviceId(ftdiVendorId, product.productId);
                info.locId = usbLocationId(bus, address);
                info.serialNumber = serial;
                info.description = description;
                info.location = locationOf(bus, address);
                found.push_back(std::move(info));
            }
        }
        return found;
    }

    Opened open(const DeviceInfo& device) override
    {
        int bus = 0;
        int address = 0;
        if (!parseLocation(device.location, &bus, &address))
            return {nullptr, FT_DEVICE_NOT_FOUND};
        Context context(ftdi_new());
        if (context == nullptr)
            return {nullptr, FT_INSUFFICIENT_RESOURCES};
        // This detaches ftdi_sio from the chip and resets it; a chip the kernel holds
        // is reached through its tty instead and never comes here.
        const int r = ftdi_usb_open_bus_addr(context.get(), std::uint8_t(bus), std::uint8_t(address));
        if (r == 0)
            return {std::make_unique<LibftdiDevice>(std::move(context))};
        // -4 the device would not open, -8 the permissions refused it; -5 another program
        // has claimed its interface.
        const ChipAccess refused = r == -4 || r == -8 ? ChipAccess::NoPermission
                                   : r == -5          ? ChipAccess::Busy
                                                      : ChipAccess::Usable;
        return {nullptr, r == -3 ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED, refused};
    }
};

}  // namespace

std::unique_ptr<Backend> makeLibftdiBackend() { return std::make_unique<LibftdiBackend>(); }

}  // namespace nx::usb

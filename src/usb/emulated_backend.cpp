// Meters emulated from image files (NIVEX_EMULATED_METERS, ':'-separated), listed in
// that order and read again at every census. A faulty image is left out of the list
// and its fault is written to the log (qWarning) the first time it is seen.

#include "base/clock.h"
#include "base/exception.h"
#include "emulator/emulated_meter.h"
#include "usb/backend.h"
#include "usb/ft_event.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace nx::usb {
namespace {

using emulator::EmulatedMeter;
using emulator::MeterImage;

constexpr char locationPrefix[] = "emulated:";
// CTS and DSR on: the meter is powered and its lines are up.
constexpr DWORD meterModemStatus = FT_MODEM_CTS | FT_MODEM_DSR;

// The image file as a census saw it: a different one is the meter plugged in again.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedMs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// What the backend and the devices it opened share.
struct Bus {
    std::mutex mutex;
    // Locations of the devices open in this program.
    std::set<std::string> open;
    // Chips that left the bus: when, and their image file then.
    std::map<std::string, std::pair<std::chrono::milliseconds, FileStamp>> unplugged;
};

class EmulatedDevice final : public Device {
public:
    EmulatedDevice(MeterImage image, std::string location, FileStamp stamp, std::shared_ptr<Bus> bus)
        : meter_(std::move(image)), location_(std::move(location)), stamp_(stamp), bus_(std::move(bus))
    {
        const std::lock_guard guard(bus_->mutex);
        bus_->open.insert(location_);
    }
    ~EmulatedDevice() override
    {
        const std::lock_guard guard(bus_->mutex);
        bus_->open.erase(location_);
    }
    EmulatedDevice(const EmulatedDevice&) = delete;
    EmulatedDevice& operator=(const EmulatedDevice&) = delete;

    // A reset empties the chip's buffers; the line settings stay.
    FT_STATUS reset() override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        meter_.purgeReceive();
        return FT_OK;
    }
    FT_STATUS cyclePort() override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        meter_.powerUp();
        return FT_OK;
    }
    FT_STATUS setDtr(bool) override { return meter_.unplugged() ? FT_IO_ERROR : FT_OK; }
    FT_STATUS setRts(bool) override { return meter_.unplugged() ? FT_IO_ERROR : FT_OK; }
    FT_STATUS setBaudRate(DWORD baudRate) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        if (baudRate == 0)
            return FT_INVALID_BAUD_RATE;
        emulator::LineSettings line = meter_.line();
        line.baudRate = baudRate;
        meter_.setLine(line);
        return FT_OK;
    }
    FT_STATUS setDataCharacteristics(UCHAR wordLength, UCHAR stopBits, UCHAR parity) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
            return FT_INVALID_PARAMETER;
        emulator::LineSettings line = meter_.line();
        line.wordLength = wordLength;
        line.stopBits = stopBits;
        line.parity = parity;
        meter_.setLine(line);
        return FT_OK;
    }
    // The meter has no handshake lines of its own; CTS and DSR stay on.
    FT_STATUS setFlowControl(WORD flowControl, UCHAR, UCHAR) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        return flowControl == FT_FLOW_NONE || flowControl == FT_FLOW_RTS_CTS ||
                       flowControl == FT_FLOW_DTR_DSR || flowControl == FT_FLOW_XON_XOFF
                   ? FT_OK
                   : FT_INVALID_PARAMETER;
    }
    // Writes never block, so only the read time-out matters.
    FT_STATUS setTimeouts(DWORD readTimeoutMs, DWORD) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        readTimeout_ = std::chrono::milliseconds(readTimeoutMs);
        return FT_OK;
    }
    FT_STATUS setLatencyTimer(UCHAR ms) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        if (ms < 2)
            return FT_INVALID_PARAMETER;
        meter_.setLatencyTimer(std::chrono::milliseconds(ms));
        return FT_OK;
    }
    // Packets on the wire are 64 bytes whatever the transfer size.
    FT_STATUS setUsbParameters(DWORD, DWORD) override { return meter_.unplugged() ? FT_IO_ERROR : FT_OK; }
    FT_STATUS read(void* buffer, DWORD bytesToRead, DWORD* bytesRead) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        const QByteArray bytes = meter_.read(qsizetype(bytesToRead), readTimeout_);
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buffer));
        *bytesRead = DWORD(bytes.size());
        announceNextArrival();
        return FT_OK;
    }
    FT_STATUS write(const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        meter_.write(QByteArrayView(static_cast<const char*>(buffer), qsizetype(bytesToWrite)));
        *bytesWritten = bytesToWrite;
        // The command may have struck an unplug: from its moment no census lists the chip.
        if (const std::optional<std::chrono::milliseconds> at = meter_.unpluggedAt()) {
            const std::lock_guard guard(bus_->mutex);
            bus_->unplugged.try_emplace(location_, *at, stamp_);
        }
        announceNextArrival();
        return FT_OK;
    }
    FT_STATUS queueStatus(DWORD* rxBytes) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        *rxBytes = DWORD(meter_.available());
        return FT_OK;
    }
    FT_STATUS status(DWORD* rxBytes, DWORD* txBytes, DWORD* eventWord) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        *rxBytes = DWORD(meter_.available());
        *txBytes = 0;
        *eventWord = 0;
        announceNextArrival();
        return FT_OK;
    }
    FT_STATUS purge(DWORD mask) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        if (mask == 0 || (mask & ~(FT_PURGE_RX | FT_PURGE_TX)) != 0)
            return FT_INVALID_PARAMETER;
        // Written bytes leave at once, so there is never anything to purge on the way out.
        if (mask & FT_PURGE_RX)
            meter_.purgeReceive();
        return FT_OK;
    }
    FT_STATUS modemStatus(DWORD* modemStatus) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        *modemStatus = meterModemStatus;
        return FT_OK;
    }
    // The meter's modem lines never change, so only received bytes set the event.
    FT_STATUS setEventNotification(DWORD mask, FtEvent* event) override
    {
        if (meter_.unplugged())
            return FT_IO_ERROR;
        {
            const std::lock_guard lock(eventMutex_);
            arrivals_ = (mask & FT_EVENT_RXCHAR) != 0 ? event->setter() : FtEvent::Setter();
        }
        announceNextArrival();
        return FT_OK;
    }

private:
    // The meter knows when each byte of a reply reaches the PC: the armed event is set
    // when the next one does. Every look at the queue moves it on to the byte after.
    void announceNextArrival()
    {
        FtEvent::Setter arrivals;
        {
            const std::lock_guard lock(eventMutex_);
            arrivals = arrivals_;
        }
        if (!arrivals)
            return;
        if (const std::optional<std::chrono::milliseconds> next = meter_.nextArrival())
            arrivals.setAt(std::chrono::steady_clock::now() + (*next - clock().now()));
    }

    EmulatedMeter meter_;
    std::chrono::milliseconds readTimeout_{0};
    std::string location_;
    FileStamp stamp_;
    std::shared_ptr<Bus> bus_;
    // Armed by the receive-event worker while the GUI thread reads and writes.
    std::mutex eventMutex_;
    FtEvent::Setter arrivals_;
};

class EmulatedBackend final : public Backend {
public:
    std::vector<DeviceInfo> enumerate() override
    {
        census_.clear();
        std::vector<DeviceInfo> devices;
        const QStringList paths = QString::fromLocal8Bit(qgetenv("NIVEX_EMULATED_METERS"))
                                      .split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString& path : paths) {
            const std::string location = locationPrefix + path.toStdString();
            if (census_.count(location) || gone(location, path))
                continue;
            try {
                const FileStamp stamp = stampOf(path);
                MeterImage image = emulator::loadMeterImage(path);
                reported_.erase(location);
                DeviceInfo info;
                info.flags = isOpen(location) ? FT_FLAGS_OPENED : 0;
                info.serialNumber = image.usbSerial;
                info.description = image.usbDescription;
                info.location = location;
                info.access = image.accessDenied ? ChipAccess::NoPermission : ChipAccess::Usable;
                devices.push_back(info);
                census_.emplace(location, Listed{std::move(image), stamp});
            } catch (const Exception& e) {
                if (reported_[location] != e.what()) {
                    reported_[location] = e.what();
                    qWarning("emulated meter left out: %s", e.what());
                }
            }
        }
        return devices;
    }

    Opened open(const DeviceInfo& device) override
    {
        const auto found = census_.find(device.location);
        if (found == census_.end())
            return {nullptr, FT_DEVICE_NOT_FOUND};
        const Listed& listed = found->second;
        if (listed.image.accessDenied)
            return {nullptr, FT_DEVICE_NOT_OPENED, ChipAccess::NoPermission};
        // One open at a time, as a real chip's.
        if (isOpen(device.location))
            return {nullptr, FT_DEVICE_NOT_OPENED, ChipAccess::Busy};
        return {std::make_unique<EmulatedDevice>(listed.image, device.location, listed.stamp, bus_)};
    }

private:
    struct Listed {
        MeterImage image;
        FileStamp stamp;
    };

    bool isOpen(const std::string& location)
    {
        const std::lock_guard guard(bus_->mutex);
        return bus_->open.count(location) != 0;
    }

    // Unplugged and not yet plugged in again (its image file unchanged since).
    bool gone(const std::string& location, const QString& path)
    {
        const std::lock_guard guard(bus_->mutex);
        const auto it = bus_->unplugged.find(location);
        if (it == bus_->unplugged.end())
            return false;
        const auto& [at, stamp] = it->second;
        if (stampOf(path) != stamp) {
            bus_->unplugged.erase(it);
            return false;
        }
        return clock().now() >= at;
    }

    std::map<std::string, Listed> census_;
    std::map<std::string, std::string> reported_;
    std::shared_ptr<Bus> bus_ = std::make_shared<Bus>();
};

}  // namespace

std::unique_ptr<Backend> makeEmulatedBackend() { return std::make_unique<EmulatedBackend>(); }

}  // namespace nx::usb

#pragma once

// A pseudo-terminal standing in for a /dev/ttyUSB port: the test holds the master side
// (the meter's), a device opens the slave.

#include <gtest/gtest.h>

#include <algorithm>
#include <asm/termbits.h>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace nx::usb {

class PseudoTerminal {
public:
    PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slavePath_ = ::ptsname(master_);
        // Opened before the device takes the port for itself; the line settings are
        // the tty's, so this side sees what the device set.
        observer_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~PseudoTerminal()
    {
        if (observer_ >= 0)
            ::close(observer_);
        hangUp();
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return slavePath_; }

    // The meter's side sends.
    void send(std::string_view bytes) const
    {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // The meter's side receives `count` bytes; a generous bound keeps a broken test
    // from hanging, it is no timing rule.
    std::string receive(std::size_t count) const
    {
        std::string got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            char chunk[256];
            const ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, count - got.size()));
            if (n <= 0)
                break;
            got.append(chunk, std::size_t(n));
        }
        return got;
    }

    // The rate the tty's line runs at, in bits per second.
    unsigned speed() const
    {
        termios2 t{};
        return ::ioctl(observer_, TCGETS2, &t) == 0 ? t.c_ospeed : 0;
    }

    void hangUp()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_;
    std::string slavePath_;
    int observer_ = -1;
};

}  // namespace nx::usb

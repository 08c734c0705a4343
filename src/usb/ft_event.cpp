#include "usb/ft_event.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace nx::usb {
namespace {

void closeIfOpen(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

// The two descriptors that set the event: an eventfd for "now" and a timerfd for a
// moment to come. They live as long as the event or any Setter.
struct FtEvent::Setter::State {
    State(int eventFd, int timerFd) : eventFd(eventFd), timerFd(timerFd) {}
    ~State()
    {
        closeIfOpen(eventFd);
        closeIfOpen(timerFd);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    const int eventFd;
    const int timerFd;
};

void FtEvent::Setter::set() const
{
    if (state_ == nullptr)
        return;
    const std::uint64_t one = 1;
    // The counter cannot overflow in practice; a full one is set anyway.
    [[maybe_unused]] const ssize_t n = ::write(state_->eventFd, &one, sizeof one);
}

void FtEvent::Setter::setAt(SteadyTime when) const
{
    if (state_ == nullptr)
        return;
    // steady_clock is CLOCK_MONOTONIC, the timer's clock. A moment that has passed is
    // set a nanosecond from the origin, which is also past: 0 would disarm the timer.
    const auto sinceOrigin = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
    const std::int64_t ns = std::max<std::int64_t>(1, sinceOrigin.count());
    itimerspec at{};
    at.it_value.tv_sec = time_t(ns / 1'000'000'000);
    at.it_value.tv_nsec = long(ns % 1'000'000'000);
    ::timerfd_settime(state_->timerFd, TFD_TIMER_ABSTIME, &at, nullptr);
}

std::unique_ptr<FtEvent> FtEvent::create()
{
    const int eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const int timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    auto state = std::make_shared<const Setter::State>(eventFd, timerFd);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (eventFd < 0 || timerFd < 0 || epoll < 0) {
        closeIfOpen(epoll);
        return nullptr;
    }
    for (int fd : {eventFd, timerFd}) {
        epoll_event watched{};
        watched.events = EPOLLIN;
        watched.data.fd = fd;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &watched) != 0) {
            ::close(epoll);
            return nullptr;
        }
    }
    return std::unique_ptr<FtEvent>(new FtEvent(epoll, std::move(state)));
}

FtEvent::FtEvent(int epoll, std::shared_ptr<const Setter::State> state)
    : epoll_(epoll), state_(std::move(state))
{
}

FtEvent::~FtEvent() { ::close(epoll_); }

bool FtEvent::wait(std::chrono::milliseconds timeout)
{
    epoll_event ready[8];
    const int count =
        ::epoll_wait(epoll_, ready, 8, int(std::clamp<std::int64_t>(timeout.count(), 0, 0x7FFFFFFF)));
    if (count <= 0)
        return false;
    // Auto-reset: both counters are read back to zero; watched input is edge-triggered
    // and needs nothing.
    for (int i = 0; i < count; ++i) {
        const int fd = ready[i].data.fd;
        if (fd == state_->eventFd || fd == state_->timerFd) {
            std::uint64_t counter = 0;
            [[maybe_unused]] const ssize_t n = ::read(fd, &counter, sizeof counter);
        }
    }
    return true;
}

bool FtEvent::watchInput(int fd)
{
    epoll_event watched{};
    watched.events = EPOLLIN | EPOLLET;
    watched.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &watched) == 0)
        return true;
    return errno == EEXIST && ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &watched) == 0;
}

FtEvent::Setter FtEvent::setter() const { return Setter(state_); }

}  // namespace nx::usb

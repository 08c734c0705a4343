#pragma once

// The auto-reset event that FT_SetEventNotification arms: the driver sets it when a
// selected condition comes up, and one wait takes it back. A driver sets it in one of
// three ways: from a thread of its own through a Setter, at a moment it can foresee
// (setAt), or by having it watch a file descriptor whose new input sets it.

#include <chrono>
#include <memory>

namespace nx::usb {

class FtEvent {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    // What a driver keeps to set the event from any thread. It may outlive the event:
    // once the event is closed, setting it does nothing.
    class Setter {
    public:
        Setter() = default;
        void set() const;
        // Sets the event at `when` (at once when that has passed), replacing an earlier
        // moment not yet reached.
        void setAt(SteadyTime when) const;
        explicit operator bool() const { return state_ != nullptr; }

    private:
        friend class FtEvent;
        struct State;
        explicit Setter(std::shared_ptr<const State> state) : state_(std::move(state)) {}
        std::shared_ptr<const State> state_;
    };

    // A new event, not set; nullptr when the system has no room for one.
    static std::unique_ptr<FtEvent> create();
    ~FtEvent();
    FtEvent(const FtEvent&) = delete;
    FtEvent& operator=(const FtEvent&) = delete;

    // Waits until the event is set or `timeout` has passed, and takes it back: true when
    // it was set. A signal that interrupts the wait ends it as a time-out.
    bool wait(std::chrono::milliseconds timeout);

    // New input on `fd` sets the event, until the descriptor is closed. Input that is
    // already waiting sets it once, not at every wait. False when the descriptor
    // cannot be watched.
    bool watchInput(int fd);

    Setter setter() const;

private:
    FtEvent(int epoll, std::shared_ptr<const Setter::State> state);

    int epoll_;
    std::shared_ptr<const Setter::State> state_;
};

}  // namespace nx::usb

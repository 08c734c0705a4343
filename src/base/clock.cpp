/*
 * Implements the real clock on steady_clock, a virtual clock whose time moves only when something
 * sleeps, and the process-wide active clock that ScopedClock swaps in and later restores.
 */
#include "base/clock.h"

#include <thread>

namespace nx {

Clock::Ms SystemClock::now() const
{
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch());
}

void SystemClock::sleep(Ms duration)
{
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
}

QDateTime SystemClock::wallNow() const { return QDateTime::currentDateTime(); }

VirtualClock::VirtualClock(QDateTime wallStart) : wallStart_(std::move(wallStart)) {}

void VirtualClock::sleep(Ms duration)
{
    if (duration.count() <= 0)
        return;
    Ms before = now_.load();
    // If another thread changed now_ between the load and the exchange, before is refreshed and
    // the exchange is retried, so no advance is lost.
    while (!now_.compare_exchange_weak(before, before + duration)) {
    }
}

QDateTime VirtualClock::wallNow() const { return wallStart_.addMSecs(now().count()); }

namespace {
SystemClock systemClock;
// Read by a link's receive-event worker as well.
std::atomic<Clock*> activeClock = &systemClock;
}  // namespace

Clock& clock() { return *activeClock.load(); }

ScopedClock::ScopedClock(Clock& replacement) : previous_(activeClock.exchange(&replacement)) {}

// Restores the clock active at construction, so nested ScopedClocks must end in reverse order.
ScopedClock::~ScopedClock() { activeClock.store(previous_); }

}  // namespace nx

#include "usb/tftdithread.h"

#include "usb/ft_event.h"

namespace nx::usb {

tftdithread::tftdithread(std::shared_ptr<NoticePoster> notices) : notices_(std::move(notices)) {}

void tftdithread::run()
{
    Execute();
    // Told under the lock: once stop() sees the end it may free the condition.
    const std::lock_guard lock(endMutex_);
    ended_ = true;
    endCondition_.notify_all();
}

void tftdithread::stop()
{
    requestInterruption();
    // The body's end is awaited here, where ThreadSanitizer sees it; QThread::wait()
    // then waits out QThread's own ending, whose lock the sanitizer cannot see in a Qt
    // built without it.
    {
        std::unique_lock lock(endMutex_);
        endCondition_.wait(lock, [this] { return ended_ || !isRunning(); });
    }
    wait();
}

void tftdithread::Execute()
{
    std::unique_ptr<FtEvent> event;
    // A driver that refuses the event still gets its status asked every pass: each wait
    // then simply lasts its time-out.
    ftdiclass->createEventObject(fEventAny, event);
    bool running = true;
    do {
        switch (ftdiclass->waitForEventObject(event, passTimeoutMs)) {
        case fEventRXChar:
            if (e_onReceiveData)
                notices_->post(ftdiMsgReceiveData, ftdiclass);
            break;
        case fEventTimedOut:
            running = checkSendQueue();
            break;
        case fEventError:
            if (e_onError)
                notices_->post(ftdiMsgError, ftdiclass);
            break;
        case fEventModemStatus:
        case fEventAny:
            break;
        }
    } while (running && !isInterruptionRequested());
    ftdiclass->closeEventObject(event);
}

bool tftdithread::checkSendQueue()
{
    tftdichip& chip = *ftdiclass;
    // No write may come between the look at the transmit queue and the clearing of its
    // flag: its bytes would be reported sent, and their own report lost.
    const std::lock_guard lock(chip.sendMutex_);
    std::int32_t unsent = 0;
    if (!chip.getSendQueueStatus(unsent))
        return false;
    if (unsent != 0 || !chip.dataHasBeenSent)
        return true;
    chip.dataHasBeenSent = false;
    if (e_onSendQueueEmpty)
        notices_->post(ftdiMsgSendQueueEmpty, ftdiclass);
    return true;
}

}  // namespace nx::usb

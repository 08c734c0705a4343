#pragma once

// The receive-event worker of one link. Each pass waits at most 10 ms on the event the
// driver sets, asks the driver's status and posts what it found to the NoticeQueue; it
// never calls a callback itself. Its callback copies, taken when events start, decide
// only whether a notice is posted at all. It ends when asked to, after a whole pass, or
// by itself when the transmit status cannot be read.

#include "usb/notice_queue.h"
#include "usb/tftdichip.h"

#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace nx::usb {

class tftdithread final : public QThread {
public:
    static constexpr std::uint32_t passTimeoutMs = 10;

    // Created suspended: it runs from start(), and the link frees it.
    explicit tftdithread(std::shared_ptr<NoticePoster> notices);

    tftdievent_onReceiveData e_onReceiveData;
    tftdievent_onSendQueueEmpty e_onSendQueueEmpty;
    tftdievent_onError e_onError;
    tftdichip* ftdiclass = nullptr;

    // Asks the worker to end and waits until it has; at most one pass when it runs.
    void stop();

protected:
    void run() override;

private:
    void Execute();
    // The send-queue-empty rule of a pass whose wait timed out; false when the transmit
    // status cannot be read, which ends the worker.
    bool checkSendQueue();

    std::shared_ptr<NoticePoster> notices_;
    std::mutex endMutex_;
    std::condition_variable endCondition_;
    bool ended_ = false;
};

}  // namespace nx::usb

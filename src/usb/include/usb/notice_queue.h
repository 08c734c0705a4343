#pragma once

// Receive-event notices reach the GUI thread here. A link's worker never calls the
// owner's callbacks: it posts a notice for its chip, and the queue's handler, on the GUI
// thread, calls the chip's callbacks as they are then, after finding the chip in
// chipRegistry. Notices of one chip are handled in the order they were posted.
//
// One queue per program, made on the GUI thread once the application object exists and
// before any link starts receive events; it owns chipRegistry while it lives.

#include "usb/chip_registry.h"

#include <QEvent>
#include <QObject>

#include <memory>
#include <mutex>

namespace nx::usb {

class tftdichip;

// The notices, as event types: one above the first type Qt leaves to programs.
enum ftdiMsg : int {
    ftdiMsgReceiveData = QEvent::User + 1,
    ftdiMsgSendQueueEmpty = QEvent::User + 2,
    ftdiMsgError = QEvent::User + 3,
};

// What a worker posts through. Posting never waits for the GUI thread; once the queue
// has gone, notices are dropped.
class NoticePoster {
public:
    void post(ftdiMsg notice, tftdichip* chip);

private:
    friend class NoticeQueue;
    std::mutex mutex_;
    QObject* receiver_ = nullptr;
};

class NoticeQueue final : public QObject {
public:
    NoticeQueue();
    ~NoticeQueue() override;
    NoticeQueue(const NoticeQueue&) = delete;
    NoticeQueue& operator=(const NoticeQueue&) = delete;

    // The program's queue; nullptr while there is none. GUI thread only.
    static NoticeQueue* instance();
    std::shared_ptr<NoticePoster> poster() const { return poster_; }

protected:
    // The notice handler.
    bool event(QEvent* event) override;

private:
    std::unique_ptr<thashtable> registry_;
    std::shared_ptr<NoticePoster> poster_;
};

}  // namespace nx::usb

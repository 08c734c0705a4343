#include "usb/notice_queue.h"

#include "base/exception.h"
#include "usb/tftdichip.h"

#include <QCoreApplication>

#include <cstdint>

namespace nx::usb {
namespace {

NoticeQueue* programQueue = nullptr;

class Notice final : public QEvent {
public:
    Notice(ftdiMsg type, tftdichip* chip) : QEvent(QEvent::Type(type)), chip(chip) {}

    // Only an address: the chip may be gone by the time the notice is handled, so it is
    // followed only once chipRegistry has it.
    tftdichip* const chip;
};

bool isNotice(int type)
{
    return type == ftdiMsgReceiveData || type == ftdiMsgSendQueueEmpty || type == ftdiMsgError;
}

}  // namespace

void NoticePoster::post(ftdiMsg notice, tftdichip* chip)
{
    const std::lock_guard lock(mutex_);
    if (receiver_ != nullptr)
        QCoreApplication::postEvent(receiver_, new Notice(notice, chip));
}

NoticeQueue::NoticeQueue()
    : registry_(std::make_unique<thashtable>()), poster_(std::make_shared<NoticePoster>())
{
    if (programQueue != nullptr)
        throw Exception(QStringLiteral("NoticeQueue: one per program"));
    poster_->receiver_ = this;
    programQueue = this;
    chipRegistry = registry_.get();
}

NoticeQueue::~NoticeQueue()
{
    {
        const std::lock_guard lock(poster_->mutex_);
        poster_->receiver_ = nullptr;
    }
    chipRegistry = nullptr;
    programQueue = nullptr;
}

NoticeQueue* NoticeQueue::instance() { return programQueue; }

bool NoticeQueue::event(QEvent* event)
{
    {
        // Qt hands a posted event over under its own lock, which ThreadSanitizer cannot
        // see in a Qt built without it. Every post also holds this one, so taking it
        // shows the sanitizer the worker's writes before the notice is read.
        const std::lock_guard handover(poster_->mutex_);
    }
    if (!isNotice(event->type()))
        return QObject::event(event);
    tftdichip* const chip = hashFind(*registry_, chipKey(static_cast<const Notice*>(event)->chip));
    if (chip == nullptr)
        return true;
    // Each callback is called through a copy: it may set new callbacks, or stop events.
    switch (int(event->type())) {
    case ftdiMsgReceiveData:
        if (const tftdievent_onReceiveData onReceiveData = chip->e_onReceiveData) {
            std::int32_t waiting = 0;
            if (chip->getReceiveQueueStatus(waiting) && waiting > 0)
                onReceiveData(chip, waiting);
        }
        break;
    case ftdiMsgSendQueueEmpty:
        if (const tftdievent_onSendQueueEmpty onSendQueueEmpty = chip->e_onSendQueueEmpty)
            onSendQueueEmpty(chip);
        break;
    case ftdiMsgError:
        if (const tftdievent_onError onError = chip->e_onError)
            onError(chip);
        break;
    default:
        break;
    }
    return true;
}

}  // namespace nx::usb

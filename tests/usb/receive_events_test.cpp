// Receive events: the chip registry, the event a driver sets, and the worker with the
// notices it posts, handled on this (the GUI) thread. Against the recording driver, the
// emulated meter and a pseudo-terminal on the serial backend.

#include "base/clock.h"
#include "emulator/emulated_meter.h"
#include "pseudo_terminal.h"
#include "support/qt_environment.h"
#include "usb/backend.h"
#include "usb/chip_registry.h"
#include "usb/ft_event.h"
#include "usb/notice_queue.h"
#include "usb/recording_ft_driver.h"
#include "usb/serial_backend.h"
#include "usb/system_ft_driver.h"
#include "usb/tftdichip.h"
#include "usb/tftdithread.h"

#include <QCoreApplication>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace nx::usb {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Evaluated during static initialisation, before any test runs; the worker tests below call
// QCoreApplication::processEvents and QCoreApplication::instance()->thread(), which need an
// application object to exist.
const bool qt = test::useQt<QCoreApplication>();

// Handles posted notices until `done` says so. The generous bound keeps a broken test
// from hanging; it is no timing rule.
bool handleNoticesUntil(const std::function<bool()>& done)
{
    // The bound is wall-clock time, so a test using a virtual clock still gives up after 20 real
    // seconds. On giving up this returns false, so the caller's ASSERT_TRUE fails rather than
    // looping forever.
    const auto giveUp = std::chrono::steady_clock::now() + seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        // Notices posted by the worker run here, on the calling thread; `done` is checked again
        // only after each batch. The 1 ms sleep keeps the loop from spinning at full speed between
        // batches.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

TEST(ChipRegistry, HashIndexOfKeys)
{
    struct Case {
        const char* key;
        int index;
    };
    // Exact index values are pinned, so any change to hashIndex shows here. The empty key gives 0
    // and a one-character key gives that character's code.
    const Case cases[] = {
        {"", 0},
        {"1", 0x31},
        {"12", 0xC72},  // (0x31 * 64) ^ 0x32
        {"-1234567890", 14511},
        {"140737488355328", 2415},  // bits shifted out of the 32
    };
    for (const Case& c : cases) {
        // Names the key in any failure message, since all cases share one EXPECT.
        SCOPED_TRACE(std::string("key \"") + c.key + "\"");
        EXPECT_EQ(hashIndex(c.key), c.index);
    }
}

TEST(ChipRegistry, TwoKeysOfOneBucketAreFoundAndRemovedApart)
{
    const auto table = std::make_unique<thashtable>();
    tftdichip first;
    tftdichip second;
    // If the hash ever changes so that these keys no longer collide, the test stops here instead
    // of passing without exercising the chain.
    ASSERT_EQ(hashIndex("100000"), hashIndex("100400")) << "the keys must share a bucket";
    // Insertion order matters: "100400", added last, is expected to become the bucket's head, as
    // checked below.
    hashAdd(*table, "100000", &first);
    hashAdd(*table, "100400", &second);
    EXPECT_EQ(hashFind(*table, "100000"), &first);
    EXPECT_EQ(hashFind(*table, "100400"), &second);

    // The newer entry is the head, and links back to nothing.
    const thashitem* head = table->buckets[std::size_t(hashIndex("100000"))].get();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->s, "100400");
    EXPECT_EQ(head->hash, hashIndex("100400"));
    EXPECT_EQ(head->prev, nullptr);
    ASSERT_NE(head->next, nullptr);
    // The doubly linked invariant: the second item's prev points back to the head.
    EXPECT_EQ(head->next->prev, head);

    // Removing the head must leave the older entry reachable. Re-adding "100400" then removing
    // "100000" covers removing an entry that is not the head.
    hashRemove(*table, "100400");
    EXPECT_EQ(hashFind(*table, "100400"), nullptr);
    EXPECT_EQ(hashFind(*table, "100000"), &first);
    hashAdd(*table, "100400", &second);
    hashRemove(*table, "100000");
    EXPECT_EQ(hashFind(*table, "100000"), nullptr);
    EXPECT_EQ(hashFind(*table, "100400"), &second);

    // Neither key is in the table; "10040" is a prefix of a stored key, which must not match it.
    hashRemove(*table, "7");
    hashRemove(*table, "10040");
    EXPECT_EQ(hashFind(*table, "100400"), &second) << "an absent key changes nothing";
}

// hashAdd never replaces an equal key. Equal keys stack: find and remove both act on the newest,
// like a stack.
TEST(ChipRegistry, EqualKeysAreFoundAndRemovedNewestFirst)
{
    const auto table = std::make_unique<thashtable>();
    tftdichip older;
    tftdichip newer;
    hashAdd(*table, "5", &older);
    hashAdd(*table, "5", &newer);
    EXPECT_EQ(hashFind(*table, "5"), &newer);
    hashRemove(*table, "5");
    EXPECT_EQ(hashFind(*table, "5"), &older);
    hashRemove(*table, "5");
    EXPECT_EQ(hashFind(*table, "5"), nullptr);
    // chipKey is the chip's address written as decimal text, so each live chip has its own key.
    EXPECT_EQ(chipKey(&older), std::to_string(reinterpret_cast<std::intptr_t>(&older)));
}

TEST(FtEventTest, SetOnceWaitOnce)
{
    const std::unique_ptr<FtEvent> event = FtEvent::create();
    ASSERT_NE(event, nullptr);
    const FtEvent::Setter setter = event->setter();
    // A zero timeout polls without blocking.
    EXPECT_FALSE(event->wait(milliseconds(0))) << "created not set";

    // Two sets before a wait count as one, because the event is a flag, not a counter; the second
    // wait at zero timeout shows this.
    setter.set();
    setter.set();
    EXPECT_TRUE(event->wait(seconds(10)));
    EXPECT_FALSE(event->wait(milliseconds(0))) << "one wait takes the event back";

    // A moment an hour ahead leaves the event unset now.
    setter.setAt(std::chrono::steady_clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(event->wait(milliseconds(0)));
    setter.setAt(std::chrono::steady_clock::now() - seconds(1));
    EXPECT_TRUE(event->wait(seconds(10))) << "a moment already past sets it at once, replacing the later one";
    EXPECT_FALSE(event->wait(milliseconds(0)));

    // From another thread, as a driver does.
    std::thread driver([&] { setter.set(); });
    // The wait on this thread must be woken by a set from another thread.
    EXPECT_TRUE(event->wait(seconds(10)));
    driver.join();
}

TEST(FtEventTest, ASetterOutlivingItsEventDoesNothing)
{
    std::unique_ptr<FtEvent> event = FtEvent::create();
    ASSERT_NE(event, nullptr);
    const FtEvent::Setter setter = event->setter();
    // The event is destroyed while its setter lives on. The test passes only if set and setAt on
    // the stale setter return harmlessly.
    event.reset();
    setter.set();
    setter.setAt(std::chrono::steady_clock::now());
    // A default-made setter tests false and its set is a no-op.
    EXPECT_FALSE(FtEvent::Setter());
    FtEvent::Setter().set();
}

// The worker against the recording driver. Callbacks log what they hear, and check that
// they run on this thread.
class Worker : public ::testing::Test {
protected:
    // Opening gives the link a handle in the recording driver. clearCalls then drops the open's
    // own calls, so each test sees only what its worker did.
    Worker()
    {
        link.openDeviceBySerial("PP000001");
        driver.clearCalls();
    }

    // The thread check proves that notices are delivered through this thread's event loop, not
    // called from the worker thread. `name` lets a test tell callbacks set at different times
    // apart.
    tftdievent_onReceiveData logReceived(const char* name = "received")
    {
        return [this, name](tftdichip* chip, std::int32_t waiting) {
            EXPECT_EQ(chip, &link);
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            heard.push_back(std::string(name) + " " + std::to_string(waiting));
        };
    }
    tftdievent_onSendQueueEmpty logSent()
    {
        return [this](tftdichip* chip) {
            EXPECT_EQ(chip, &link);
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            heard.push_back("sent");
        };
    }
    tftdievent_onError logError()
    {
        return [this](tftdichip* chip) {
            EXPECT_EQ(chip, &link);
            heard.push_back("error");
        };
    }

    // GetStatus calls are the measure of the worker's progress, since each pass makes one or two.
    std::size_t statusCalls() const { return driver.callsOf("GetStatus").size(); }

    // Lets the worker run at least `count` more passes (each asks the status once or
    // twice) without handling their notices.
    void letPassesRun(std::size_t count)
    {
        // Twice the count guarantees at least `count` passes, because a pass makes at most two
        // calls. For example, with 10 calls so far and count 3, it waits for 16, which takes
        // between three and six passes.
        const std::size_t target = statusCalls() + 2 * count;
        const auto giveUp = std::chrono::steady_clock::now() + seconds(20);
        while (statusCalls() < target && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(milliseconds(1));
        ASSERT_GE(statusCalls(), target) << "the worker stopped asking";
    }

    std::size_t count(const std::string& entry) const
    {
        return std::size_t(std::count(heard.begin(), heard.end(), entry));
    }

    // Shows whether the global registry maps this chip's key back to it; the tests expect that
    // only while a worker runs.
    bool registered() const { return hashFind(*chipRegistry, chipKey(&link)) == &link; }

    // Members are destroyed in reverse order, so the link, with any worker, goes before the notice
    // queue, the scope and the driver it calls through.
    RecordingFtDriver driver;
    ScopedFtDriver scope{driver};
    NoticeQueue notices;
    tftdichip link;
    std::vector<std::string> heard;
};

TEST_F(Worker, StartsOnceAndStopsOnce)
{
    // Stopping with no worker reports false.
    EXPECT_FALSE(link.stopCommEvents()) << "no worker yet";
    ASSERT_TRUE(link.startCommEvents());
    tftdithread* const worker = link.thread.get();
    ASSERT_NE(worker, nullptr);
    // The worker keeps a pointer back to the chip it serves.
    EXPECT_EQ(worker->ftdiclass, &link);
    EXPECT_FALSE(link.startCommEvents());
    EXPECT_EQ(link.thread.get(), worker) << "one worker";
    EXPECT_TRUE(registered());
    letPassesRun(3);
    // After three passes the event has been armed exactly once, for receive and modem-status
    // events, not again on each pass.
    EXPECT_EQ(
        driver.callsOf("SetEventNotification"),
        (std::vector<FtCall>{{"SetEventNotification", {7, FT_EVENT_RXCHAR | FT_EVENT_MODEM_STATUS}, {}}}));

    EXPECT_TRUE(link.stopCommEvents());
    EXPECT_FALSE(link.thread);
    EXPECT_FALSE(registered());
    EXPECT_FALSE(link.stopCommEvents());
    // Calls are cleared after the stop; any call recorded in the next 30 ms would come from a
    // worker still running.
    driver.clearCalls();
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_THAT(driver.calls(), ::testing::IsEmpty()) << "nothing runs after the stop\n" << driver.callLog();
}

TEST_F(Worker, ClosingTheDeviceStopsEventsFirst)
{
    ASSERT_TRUE(link.startCommEvents());
    letPassesRun(2);
    // closeDevice must stop the worker before closing the handle, so Close is the last call the
    // driver records.
    link.closeDevice();
    EXPECT_FALSE(link.thread);
    EXPECT_FALSE(registered());
    EXPECT_EQ(driver.calls().back(), (FtCall{"Close", {7}, {}})) << "no pass after the close";
}

TEST_F(Worker, ReceiveNoticesCarryTheCountWaitingWhenHandled)
{
    link.setupCommEvents(logReceived(), logSent(), logError());
    ASSERT_TRUE(link.startCommEvents());
    // The two numbers are the receive and send counts the recording driver reports; tests 306 and
    // 384 read them the same way.
    driver.setStatus(5, 0);
    ASSERT_TRUE(handleNoticesUntil([&] { return count("received 5") > 0; }));
    // Bytes left unread are reported again, at their count of the moment.
    driver.setStatus(7, 0);
    // More than one "received 7" proves that bytes left unread are reported again on later passes.
    ASSERT_TRUE(handleNoticesUntil([&] { return count("received 7") > 1; }));
    EXPECT_EQ(count("error"), 0u);
    EXPECT_EQ(count("sent"), 0u) << "nothing was written";

    // A receive notice that finds the queue emptied meanwhile calls nothing.
    letPassesRun(3);
    driver.setStatus(0, 0);
    const std::size_t before = heard.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.size(), before);
}

TEST_F(Worker, NoticesStillQueuedWhenEventsEndAreDropped)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<tftdichip>&)> end;
    };
    const Case cases[] = {
        {"stopped", [](std::unique_ptr<tftdichip>& chip) { EXPECT_TRUE(chip->stopCommEvents()); }},
        {"destroyed", [](std::unique_ptr<tftdichip>& chip) { chip.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chip = std::make_unique<tftdichip>();
        int calls = 0;
        chip->setupCommEvents([&](tftdichip*, std::int32_t) { ++calls; }, nullptr,
                              [&](tftdichip*) { ++calls; });
        // Bytes are waiting from the first pass, so receive notices are posted and queued before
        // the end step.
        driver.setStatus(3, 0);
        ASSERT_TRUE(chip->startCommEvents());
        letPassesRun(4);
        // The "destroyed" case resets the pointer, so the chip's destructor alone must end the
        // worker and drop the queued notices.
        c.end(chip);
        // Runs whatever was still queued; neither callback may fire.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(Worker, OneWriteGivesOneSendQueueEmptyNotice)
{
    link.setupCommEvents(logReceived(), logSent(), logError());
    ASSERT_TRUE(link.startCommEvents());
    // Four bytes are still in the send queue, so the worker must hold back the send-queue-empty
    // notice.
    driver.setStatus(0, 4);
    std::int32_t written = 0;
    ASSERT_TRUE(link.write("I\r", 2, written));
    letPassesRun(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("sent"), 0u) << "bytes still waiting to be sent";
    // The write raised the flag that marks a pending send-queue-empty notice.
    EXPECT_TRUE(link.dataHasBeenSent);

    driver.setStatus(0, 0);
    // An emptied queue gives exactly one notice, and handling it clears the flag.
    ASSERT_TRUE(handleNoticesUntil([&] { return count("sent") == 1; }));
    EXPECT_FALSE(link.dataHasBeenSent);
    // Further passes with an empty queue and the flag down post nothing more.
    letPassesRun(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("sent"), 1u) << "none until the next write";

    // A second write with the queue already empty is reported once more.
    ASSERT_TRUE(link.write("H\r", 2, written));
    ASSERT_TRUE(handleNoticesUntil([&] { return count("sent") == 2; }));
    letPassesRun(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(count("sent"), 2u);
    // Only the two "sent" entries, since the receive count stayed 0 throughout.
    EXPECT_EQ(heard.size(), 2u) << ::testing::PrintToString(heard);
}

// The worker's copies, taken at the start, decide whether a notice is posted; the
// handler calls the chip's callbacks as they are when it runs.
TEST_F(Worker, CallbacksSetAfterTheStart)
{
    // The worker copies the callbacks as they are now: receive only.
    link.setupCommEvents(logReceived(), nullptr, nullptr);
    ASSERT_TRUE(link.startCommEvents());
    // Set after the start, so the worker's copies of these stay empty.
    link.setupCommEvents(nullptr, logSent(), logError());

    // No send-queue-empty notice is posted, yet the flag is cleared.
    std::int32_t written = 0;
    ASSERT_TRUE(link.write("I\r", 2, written));
    // The worker's empty send copy means no notice is posted, yet the worker still clears the
    // flag.
    ASSERT_TRUE(handleNoticesUntil([&] { return !link.dataHasBeenSent; }));
    // Receive notices are posted, but the chip's receive callback is empty now.
    driver.setStatus(2, 0);
    letPassesRun(3);
    QCoreApplication::processEvents();
    // The error notice needs the worker's error copy, which is empty, so the chip's new error
    // callback is never reached.
    driver.failWith("GetStatus", FT_IO_ERROR);
    letPassesRun(3);
    QCoreApplication::processEvents();
    EXPECT_THAT(heard, ::testing::IsEmpty());

    // A receive callback set again is called: the notices kept coming.
    driver.failWith("GetStatus", FT_OK);
    // With the worker's receive copy still set, notices kept coming all along; the handler now
    // finds a receive callback on the chip and calls it.
    link.setupCommEvents(logReceived("set again"), nullptr, nullptr);
    ASSERT_TRUE(handleNoticesUntil([&] { return count("set again 2") > 0; }));
}

TEST_F(Worker, AModemStatusChangeHoldsBackTheReceiveNotice)
{
    link.setupCommEvents(logReceived(), nullptr, nullptr);
    // The third argument is the event bits the driver reports. With the modem-status bit beside
    // the receive bit, no receive notice is posted, though six bytes wait.
    driver.setStatus(6, 0, FT_EVENT_MODEM_STATUS | FT_EVENT_RXCHAR);
    ASSERT_TRUE(link.startCommEvents());
    letPassesRun(3);
    QCoreApplication::processEvents();
    EXPECT_THAT(heard, ::testing::IsEmpty());
    // With the receive bit alone, the same six bytes are reported.
    driver.setStatus(6, 0, FT_EVENT_RXCHAR);
    ASSERT_TRUE(handleNoticesUntil([&] { return count("received 6") > 0; }));
}

TEST_F(Worker, AFailingDriverStatusGivesAnErrorNoticeEveryPass)
{
    link.setupCommEvents(logReceived(), logSent(), logError());
    driver.setStatus(4, 0);
    driver.failWith("GetStatus", FT_IO_ERROR);
    ASSERT_TRUE(link.startCommEvents());
    // Bytes are waiting too, but only errors are heard, since each pass's status fails.
    ASSERT_TRUE(handleNoticesUntil([&] { return count("error") >= 3; }));
    EXPECT_EQ(count("error"), heard.size()) << "errors only";
    EXPECT_FALSE(link.thread->isFinished()) << "the worker goes on until stopped";
    EXPECT_TRUE(link.stopCommEvents());
}

TEST_F(Worker, AFailingTransmitStatusEndsTheWorkerWhichStaysSet)
{
    // The wait's status succeeds and times out; the look at the transmit queue fails.
    driver.scriptStatuses("GetStatus", {FT_OK, FT_IO_ERROR});
    ASSERT_TRUE(link.startCommEvents());
    ASSERT_TRUE(handleNoticesUntil([&] { return link.thread->isFinished(); }));
    EXPECT_EQ(statusCalls(), 2u);
    // The ended worker is still held, so start refuses until a stop clears it.
    EXPECT_FALSE(link.startCommEvents()) << "the ended worker is still set";
    EXPECT_TRUE(link.stopCommEvents());
    EXPECT_TRUE(link.startCommEvents());
}

// A driver that refuses the event leaves the worker polling the status.
TEST_F(Worker, ARefusedEventLeavesTheWorkerPolling)
{
    link.setupCommEvents(logReceived(), nullptr, nullptr);
    // Arming fails, and the worker still reports the one waiting byte, so it must be reading the
    // status without the event.
    driver.failWith("SetEventNotification", FT_NOT_SUPPORTED);
    driver.setStatus(1, 0);
    ASSERT_TRUE(link.startCommEvents());
    ASSERT_TRUE(handleNoticesUntil([&] { return count("received 1") > 0; }));
}

// The whole way down to an emulated meter, in virtual time, which the worker reads
// while this thread moves it on.
class EmulatedMeterEvents : public ::testing::Test {
protected:
    EmulatedMeterEvents()
    {
        // Set in the constructor body, after the member meterImage is built, and removed in the
        // destructor so later tests do not see it.
        setenv("NIVEX_EMULATED_METERS", meterImage.toLocal8Bit().constData(), 1);
        std::vector<std::unique_ptr<Backend>> backends;
        backends.push_back(makeEmulatedBackend());
        driver = std::make_unique<SystemFtDriver>(std::move(backends));
        // Declared after driver, so the scope is destroyed first and never refers to a destroyed
        // driver.
        scope = std::make_unique<ScopedFtDriver>(*driver);
    }
    ~EmulatedMeterEvents() override { unsetenv("NIVEX_EMULATED_METERS"); }

    // Opens the meter with the line it speaks.
    void openMeter(tftdichip& link)
    {
        std::uint32_t count = 0;
        pftdiDeviceList list = nullptr;
        ASSERT_TRUE(link.createDeviceInfoList(count, list));
        // Only the emulated backend is installed, so exactly one device is expected.
        ASSERT_EQ(count, 1u);
        // The serial is copied out before the list is destroyed.
        const std::string serial = list[0].SerialNumber;
        link.destroyDeviceInfoList(list);
        ASSERT_TRUE(link.openDeviceBySerial(serial));
        ASSERT_TRUE(link.setBaudRate(fBaud115200));
        ASSERT_TRUE(link.setDataCharacteristics(fBits8, fStopBits1, fParityNone));
        ASSERT_TRUE(link.setLatencyTimer(2));
        ASSERT_TRUE(link.setTimeouts(5, 5));
    }

    const QString meterImage =
        QString::fromLocal8Bit(std::getenv("NX_SOURCE_DIR")) + QStringLiteral("/resources/demo-meter.json");
    std::unique_ptr<SystemFtDriver> driver;
    std::unique_ptr<ScopedFtDriver> scope;
};

TEST_F(EmulatedMeterEvents, TheIdentityReplyComesAsNotices)
{
    VirtualClock clock;
    // Installs the virtual clock for this test's scope; the emulated meter's timing follows it,
    // not real time.
    ScopedClock useClock(clock);
    NoticeQueue notices;
    tftdichip link;
    openMeter(link);
    std::string received;
    int sent = 0;
    link.setupCommEvents(
        [&](tftdichip* chip, std::int32_t waiting) {
            // Reads exactly the count the notice carries, and appends only the bytes the read
            // returned.
            std::string bytes(std::size_t(waiting), '\0');
            std::int32_t got = 0;
            ASSERT_TRUE(chip->read(bytes.data(), waiting, got));
            received.append(bytes, 0, std::size_t(got));
        },
        [&](tftdichip*) { ++sent; }, nullptr);
    ASSERT_TRUE(link.startCommEvents());
    std::int32_t written = 0;
    ASSERT_TRUE(link.write("I\r", 2, written));
    // Moves virtual time on, so the meter's reply to "I\r" comes due; the worker, on its own
    // thread, then sees it.
    clock.advance(milliseconds(50));

    // A second meter built from the same image gives the expected reply without touching the
    // linked one.
    const QByteArray reply = emulator::EmulatedMeter(emulator::loadMeterImage(meterImage)).replyTo("I");
    ASSERT_EQ(reply.size(), 17);
    // The reply may come over several receive notices; the callback appends each part.
    ASSERT_TRUE(handleNoticesUntil([&] { return received.size() >= 17 && sent > 0; }))
        << received.size() << " bytes, " << sent << " send-queue-empty notices";
    EXPECT_EQ(received, reply.toStdString());
    // One write gives exactly one send-queue-empty notice.
    EXPECT_EQ(sent, 1);
    link.closeDevice();
}

// The meter knows when its reply's bytes arrive, and sets the armed event then.
TEST_F(EmulatedMeterEvents, TheArmedEventIsSetWhenTheReplyArrives)
{
    tftdichip link;
    openMeter(link);
    const std::unique_ptr<FtEvent> event = FtEvent::create();
    ASSERT_NE(event, nullptr);
    // Arms the event directly on the handle, with no worker. No virtual clock is installed here.
    ASSERT_EQ(FT_SetEventNotification(link.fhandle, FT_EVENT_RXCHAR, event.get()), FT_OK);
    EXPECT_FALSE(event->wait(milliseconds(0))) << "nothing on the way";
    std::int32_t written = 0;
    ASSERT_TRUE(link.write("I\r", 2, written));
    // The meter sets the event when the reply's bytes arrive; the bound only keeps a broken test
    // from hanging.
    ASSERT_TRUE(event->wait(seconds(10)));
    std::int32_t waiting = 0;
    ASSERT_TRUE(link.getReceiveQueueStatus(waiting));
    EXPECT_GT(waiting, 0);
    link.closeDevice();
}

TEST(SerialBackendEvents, NoticesFromAPseudoTerminal)
{
    PseudoTerminal pty;
    DeviceInfo port;
    port.serialNumber = "PP004217";
    port.location = pty.slavePath();
    std::vector<std::unique_ptr<Backend>> backends;
    // The serial backend is given this one port, reached at the pseudo-terminal's slave path.
    backends.push_back(makeSerialBackend({port}));
    SystemFtDriver driver(std::move(backends));
    ScopedFtDriver scope(driver);
    NoticeQueue notices;
    tftdichip link;
    ASSERT_TRUE(link.openDeviceBySerial("PP004217"));
    ASSERT_TRUE(link.setTimeouts(5, 5));

    std::string received;
    int sent = 0;
    link.setupCommEvents(
        [&](tftdichip* chip, std::int32_t waiting) {
            std::string bytes(std::size_t(waiting), '\0');
            std::int32_t got = 0;
            ASSERT_TRUE(chip->read(bytes.data(), waiting, got));
            received.append(bytes, 0, std::size_t(got));
        },
        [&](tftdichip*) { ++sent; }, nullptr);
    ASSERT_TRUE(link.startCommEvents());

    pty.send("PPTTC-0001-v1.05");
    // The 16 bytes may arrive in several parts, each reported by its own notice.
    ASSERT_TRUE(handleNoticesUntil([&] { return received.size() >= 16; }));
    EXPECT_EQ(received, "PPTTC-0001-v1.05");

    std::int32_t written = 0;
    ASSERT_TRUE(link.write("I\r", 2, written));
    EXPECT_EQ(pty.receive(2), "I\r");
    ASSERT_TRUE(handleNoticesUntil([&] { return sent == 1; }));
    // Stops the worker explicitly before the close; closeDevice stops it too, as test 251 shows.
    EXPECT_TRUE(link.stopCommEvents());
    link.closeDevice();
}

}  // namespace
}  // namespace nx::usb

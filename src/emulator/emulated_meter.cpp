/*
 * Emulates a meter without any background work. write picks commands out of the byte stream, and
 * startReply schedules a whole reply at once as bytes with computed arrival times in toPc_.
 * available, read and nextArrival then only compare those times with the clock. lineFreeUs_ chains
 * replies so that each starts after the one before. A fault from the image, struck once, cuts the
 * reply short and then takes the chip off the bus, silences the meter, or starts an endless babble
 * that is counted from babbleStartUs_ rather than queued. Every public call takes mutex_.
 */
#include "emulator/emulated_meter.h"

#include "base/clock.h"

#include <algorithm>
#include <vector>

namespace nx::emulator {
namespace {

// The clock counts milliseconds, and times are kept in microseconds so one byte time at 11520 B/s
// (about 86 µs) does not round to zero.
std::int64_t nowUs() { return std::int64_t(clock().now().count()) * 1000; }

constexpr char babbleByte = 'U';

}  // namespace

EmulatedMeter::EmulatedMeter(MeterImage image) : image_(std::move(image)) {}

void EmulatedMeter::setLine(const LineSettings& line)
{
    const std::lock_guard lock(mutex_);
    line_ = line;
}

LineSettings EmulatedMeter::line() const
{
    const std::lock_guard lock(mutex_);
    return line_;
}

void EmulatedMeter::setLatencyTimer(Ms latency)
{
    const std::lock_guard lock(mutex_);
    latency_ = latency;
}

void EmulatedMeter::powerUp()
{
    const std::lock_guard lock(mutex_);
    line_ = LineSettings{};
    latency_ = defaultLatency;
    recent_.clear();
    toPc_.clear();
    // unpluggedUs_ is not reset, so a chip that left the bus stays off it after a power-up.
    lineFreeUs_ = 0;
    // A restarted meter talks again; the faults that struck do not strike twice.
    silent_ = false;
    babbleStartUs_.reset();
    babbleTaken_ = 0;
}

std::int64_t EmulatedMeter::byteTimeUs(std::int64_t bytes) const
{
    // The time is computed from the total count, so truncation does not pile up. At 11520 B/s, 1
    // byte takes 86 µs and 62 bytes take 5381 µs, not 62 × 86.
    return bytes * 1'000'000 / std::int64_t(image_.bytesPerSecond);
}

void EmulatedMeter::write(QByteArrayView bytes)
{
    const std::lock_guard lock(mutex_);
    const std::int64_t writtenUs = nowUs();
    // Once the unplug time has passed, every write is lost.
    if (unpluggedUs_ && writtenUs >= *unpluggedUs_)
        return;
    // At the wrong settings the bytes are noise, and any partial command heard earlier is
    // forgotten.
    if (line_ != meterLine) {
        recent_.clear();
        return;
    }
    // Every carriage return ends a command: the three bytes up to it when they are
    // "M", object, CR (the object byte may itself be CR), else the two bytes up to it.
    // Whatever came before is noise, so the meter finds its feet at the next command.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        std::string key;
        // An empty key ends no command, and the CR is then kept like any other byte. That is how
        // "M", CR, CR reaches the three-byte case when the first "M", CR gives no key.
        if (byte == '\r') {
            if (recent_.size() == 2 && recent_[0] == 'M')
                key = commandKey(recent_ + byte);
            else if (!recent_.empty())
                key = commandKey(recent_.substr(recent_.size() - 1) + byte);
        }
        if (!key.empty()) {
            recent_.clear();
            // The meter hears the command once its CR has crossed the line. A CR at index 2 of the
            // write is heard 3 byte times, or 260 µs, after the write.
            startReply(key, writtenUs + byteTimeUs(i + 1));
        } else {
            recent_ += byte;
            // Only the last two bytes are kept, which is all the longest command needs before its
            // CR.
            if (recent_.size() > 2)
                recent_.erase(0, recent_.size() - 2);
        }
    }
}

QByteArray EmulatedMeter::replyTo(const std::string& key) const
{
    // A meter that does not answer stays silent even for keys with a given reply.
    if (!image_.answers())
        return {};
    // A reply given in the image overrides the one built from its results.
    if (const auto given = image_.replies.find(key); given != image_.replies.end())
        return given->second;
    QByteArray reply;
    if (key == "I") {
        if (image_.identity)
            reply = encodeIdentReply(*image_.identity);
    } else if (key == "H") {
        for (const MoistureResult& result : image_.moisture)
            reply += encodeMoistureRecord(result);
        // The terminator is sent even when there are no records, so an empty list still ends
        // properly.
        reply += replyTerminator;
    } else if (key == "L") {
        for (const TempObject& object : image_.temperatureObjects)
            reply += encodeTempObjectRecord(object.number, object.name);
        reply += replyTerminator;
    } else if (key.size() == 3 && key[0] == 'M') {
        // The two characters after "M" are read as hex, so "M1F" asks for object 31. An object
        // number the image does not have gives an empty reply, and duplicate numbers have their
        // records joined.
        const int number = std::stoi(key.substr(1), nullptr, 16);
        for (const TempObject& object : image_.temperatureObjects) {
            if (object.number == number) {
                for (const TempResult& result : object.records)
                    reply += encodeTempRecord(result);
            }
        }
    }
    return reply;
}

bool EmulatedMeter::strikes(const std::optional<ReplyFault>& fault, const std::string& key)
{
    // A fault is known by the address of its value inside image_. image_ is const and lives as
    // long as the meter, so the stored pointers stay valid.
    if (!fault || fault->command != key ||
        std::find(struck_.begin(), struck_.end(), &*fault) != struck_.end())
        return false;
    struck_.push_back(&*fault);
    return true;
}

void EmulatedMeter::startReply(const std::string& key, std::int64_t heardUs)
{
    // A silent or babbling meter drops commands before any fault is checked, so later faults never
    // strike.
    if (silent_ || babbleStartUs_)
        return;
    QByteArray reply = replyTo(key);
    enum class Fault { None, Unplug, FallSilent, Babble } fault = Fault::None;
    const ReplyFault* struck = nullptr;
    // At most one fault strikes a reply, in the order unplug, fall silent, babble. A lower fault
    // for the same command is not marked and can strike at a later reply.
    if (strikes(image_.unplug, key)) {
        fault = Fault::Unplug;
        struck = &*image_.unplug;
    } else if (strikes(image_.fallSilent, key)) {
        fault = Fault::FallSilent;
        struck = &*image_.fallSilent;
    } else if (strikes(image_.babble, key)) {
        fault = Fault::Babble;
        struck = &*image_.babble;
    }
    if (struck != nullptr)
        reply.truncate(qsizetype(std::min<std::uint64_t>(struck->afterByte, std::uint64_t(reply.size()))));
    // An empty reply still goes on when a fault struck, so the fault takes effect even with no
    // bytes sent.
    if (reply.isEmpty() && fault == Fault::None)
        return;
    // The reply waits until the command is heard and the previous reply has left the line.
    const std::int64_t startUs = std::max(heardUs, lineFreeUs_);

    // When each byte has crossed the line.
    std::vector<std::int64_t> onLine(std::size_t(reply.size()));
    for (qsizetype i = 0; i < reply.size(); ++i) {
        std::int64_t gapUs = 0;
        // Pauses add up. A pause with afterByte 10 delays byte index 10 and every later byte by
        // its duration.
        for (const ReplyPause& pause : image_.pauses) {
            if (pause.command == key && pause.afterByte <= i)
                gapUs += std::int64_t(pause.duration.count()) * 1000;
        }
        // Byte i has i gaps before it, so byte 0 has none.
        gapUs += std::int64_t(i) * std::int64_t(image_.byteGap.count()) * 1000;
        onLine[std::size_t(i)] = startUs + byteTimeUs(i + 1) + gapUs;
    }
    // An empty reply leaves the line free at its start.
    lineFreeUs_ = onLine.empty() ? startUs : onLine.back();

    // Packets: full, or flushed at a latency tick with what the chip holds.
    const std::int64_t latencyUs = std::max<std::int64_t>(1, latency_.count()) * 1000;
    std::int64_t lastFlushUs = startUs;
    std::size_t i = 0;
    const std::size_t n = onLine.size();
    while (i < n) {
        // This is the first latency tick after the last flush that comes at or after byte i has
        // crossed. With 16 ms latency, a flush at 0 and byte i crossing at 86 µs, the result is
        // one tick, at 16000 µs.
        const std::int64_t ticks =
            std::max<std::int64_t>(1, (onLine[i] - lastFlushUs + latencyUs - 1) / latencyUs);
        const std::int64_t tickUs = lastFlushUs + ticks * latencyUs;
        const std::size_t last = i + usbPacketDataBytes - 1;
        std::size_t end = i;
        // A full packet goes when its 62nd byte crosses, if that is before the tick. At 11520 B/s,
        // 62 bytes take 5381 µs, less than 16 ms, so a long reply goes in full packets. Otherwise
        // the tick flushes what has crossed by then, which always includes byte i, and the timer
        // restarts at that tick.
        if (last < n && onLine[last] < tickUs) {
            end = last + 1;
            lastFlushUs = onLine[last];
        } else {
            while (end < n && end - i < std::size_t(usbPacketDataBytes) && onLine[end] <= tickUs)
                ++end;
            lastFlushUs = tickUs;
        }
        for (; i < end; ++i)
            toPc_.push_back({reply[qsizetype(i)], lastFlushUs});
    }

    switch (fault) {
    case Fault::None:
        break;
    case Fault::Unplug:
        // The chip leaves the bus as its last kept byte crosses, and bytes already queued still
        // arrive.
        unpluggedUs_ = lineFreeUs_;
        break;
    case Fault::FallSilent:
        silent_ = true;
        break;
    case Fault::Babble:
        // On the heels of what came before: the PC takes the bytes in order.
        babbleStartUs_ = toPc_.empty() ? lineFreeUs_ : std::max(lineFreeUs_, toPc_.back().arrivalUs);
        babbleTaken_ = 0;
        break;
    }
}

std::int64_t EmulatedMeter::babbleSent(std::int64_t nowUs) const
{
    if (!babbleStartUs_ || nowUs < *babbleStartUs_)
        return 0;
    // The +1 counts the first byte at the start instant. One millisecond in at 11520 B/s gives
    // 1000 × 11520 / 1000000 = 11, plus 1, so 12 bytes.
    return (nowUs - *babbleStartUs_) * std::int64_t(image_.bytesPerSecond) / 1'000'000 + 1;
}

qsizetype EmulatedMeter::available() const
{
    const std::lock_guard lock(mutex_);
    return arrived(nowUs());
}

qsizetype EmulatedMeter::arrived(std::int64_t nowUs) const
{
    const auto arrived = std::partition_point(toPc_.begin(), toPc_.end(),
                                              [nowUs](const InFlight& b) { return b.arrivalUs <= nowUs; });
    const qsizetype count = qsizetype(arrived - toPc_.begin());
    // Babble bytes count only once every queued byte has arrived, which keeps the order.
    if (count < qsizetype(toPc_.size()))
        return count;
    return count + qsizetype(std::max<std::int64_t>(0, babbleSent(nowUs) - babbleTaken_));
}

std::int64_t EmulatedMeter::arrivalOf(qsizetype index) const
{
    if (index < qsizetype(toPc_.size()))
        return toPc_[std::size_t(index)].arrivalUs;
    // Babble byte k is sent when babbleSent() first counts it.
    const std::int64_t k = babbleTaken_ + std::int64_t(index - qsizetype(toPc_.size()));
    const std::int64_t rate = std::int64_t(image_.bytesPerSecond);
    // This inverts babbleSent, rounding up. Byte k = 12 arrives 1042 µs after the start, the first
    // moment babbleSent reaches 13.
    return *babbleStartUs_ + (k * 1'000'000 + rate - 1) / rate;
}

bool EmulatedMeter::onTheWay(qsizetype count) const
{
    // A babble is always on the way, so a read of a babbling meter ends only at `max` bytes or the
    // deadline.
    return babbleStartUs_.has_value() || count < qsizetype(toPc_.size());
}

QByteArray EmulatedMeter::read(qsizetype max, Ms timeout)
{
    const Ms deadline = clock().now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        const qsizetype have = arrived(nowUs());
        if (have >= max || !onTheWay(have))
            break;
        // Sleep until the wanted byte, or the last one on the way, has arrived.
        const qsizetype awaited =
            babbleStartUs_ ? max - 1 : std::min<qsizetype>(max, qsizetype(toPc_.size())) - 1;
        // Rounding up to whole milliseconds keeps the sleep from ending just before the arrival.
        Ms wake{(arrivalOf(awaited) + 999) / 1000};
        // A zero time-out sets no deadline.
        if (timeout.count() > 0)
            wake = std::min(wake, deadline);
        const Ms now = clock().now();
        if (wake <= now)
            break;
        // The lock is released while sleeping, so status calls from the other thread do not wait
        // on the read.
        lock.unlock();
        clock().sleep(wake - now);
        lock.lock();
    }
    const qsizetype count = std::min(max, arrived(nowUs()));
    const qsizetype fromQueue = std::min(count, qsizetype(toPc_.size()));
    QByteArray bytes;
    bytes.reserve(count);
    for (qsizetype i = 0; i < fromQueue; ++i) {
        bytes.append(toPc_.front().byte);
        toPc_.pop_front();
    }
    // A babbling meter repeats one byte.
    bytes.append(count - fromQueue, babbleByte);
    // Babble bytes are not stored, so only the count of bytes handed out advances.
    babbleTaken_ += count - fromQueue;
    return bytes;
}

std::optional<EmulatedMeter::Ms> EmulatedMeter::nextArrival() const
{
    const std::lock_guard lock(mutex_);
    const qsizetype have = arrived(nowUs());
    if (!onTheWay(have))
        return std::nullopt;
    // The next byte still on the way is the one at index `have`, the first that has not arrived.
    return Ms{(arrivalOf(have) + 999) / 1000};
}

std::optional<EmulatedMeter::Ms> EmulatedMeter::unpluggedAt() const
{
    const std::lock_guard lock(mutex_);
    if (!unpluggedUs_)
        return std::nullopt;
    return Ms{(*unpluggedUs_ + 999) / 1000};
}

bool EmulatedMeter::unplugged() const
{
    const std::lock_guard lock(mutex_);
    return unpluggedUs_ && nowUs() >= *unpluggedUs_;
}

void EmulatedMeter::purgeReceive()
{
    const std::lock_guard lock(mutex_);
    toPc_.clear();
    lineFreeUs_ = 0;
    // Babble bytes sent up to now count as dropped, so the babble goes on from the present. Taking
    // the larger value keeps the count from going back. With the line freed, the next reply starts
    // as soon as it is heard.
    babbleTaken_ = std::max(babbleTaken_, babbleSent(nowUs()));
}

}  // namespace nx::emulator

// libFuzzer target: arbitrary bytes as a meter image. A file that is not an image must be
// an nx::Exception, never a crash; an image that loads must hold what its readers rely on
// and give every reply of the emulated meter, each its records' size.

#include "base/exception.h"
#include "emulator/emulated_meter.h"
#include "emulator/meter_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace nx::emulator;

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The reply the records give, unless the image gives that reply itself.
void checkReply(const EmulatedMeter& meter, const MeterImage& image, const std::string& key,
                qsizetype recordsSize)
{
    const QByteArray reply = meter.replyTo(key);
    if (const auto given = image.replies.find(key); given != image.replies.end())
        require(reply == given->second);
    else
        require(reply.size() == (image.answers() ? recordsSize : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    MeterImage image;
    try {
        image = parseMeterImage(bytes, QStringLiteral("fuzz.json"));
    } catch (const nx::Exception&) {
        return 0;
    }
    require(!image.usbSerial.empty());
    require(image.bytesPerSecond > 0);
    const EmulatedMeter meter(image);
    checkReply(meter, image, "I", image.identity ? identReplySize : 0);
    checkReply(meter, image, "H", qsizetype(image.moisture.size()) * moistureRecordSize + 1);
    checkReply(meter, image, "L", qsizetype(image.temperatureObjects.size()) * tempObjectRecordSize + 1);
    for (const TempObject& object : image.temperatureObjects) {
        char key[4];
        std::snprintf(key, sizeof key, "M%02X", object.number);
        checkReply(meter, image, key, qsizetype(object.records.size()) * tempRecordSize);
    }
    return 0;
}

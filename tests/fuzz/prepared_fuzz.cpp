// libFuzzer target: arbitrary bytes as a saved prepared report. A file that is not a
// whole report must be an nx::Exception, never a crash or a huge allocation; a report that
// reads must read the same once written back (the bytes may differ: any non-zero byte
// reads as true, for one).

#include "base/exception.h"
#include "reports/prepared_io.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const nx::reports::PreparedReport report =
            nx::reports::parsePrepared(bytes, QStringLiteral("fuzz.nxr"));
        const QByteArray written = nx::reports::serializePrepared(report);
        if (nx::reports::parsePrepared(written, QStringLiteral("again.nxr")) != report)
            __builtin_trap();
    } catch (const nx::Exception&) {
    }
    return 0;
}

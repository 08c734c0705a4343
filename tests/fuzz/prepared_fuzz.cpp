// libFuzzer target: arbitrary bytes as a saved prepared report. A file that is not a
// whole report must be an nx::Exception, never a crash or a huge allocation; one that
// reads must write back to the very same bytes.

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
        if (nx::reports::serializePrepared(report) != bytes)
            __builtin_trap();
    } catch (const nx::Exception&) {
    }
    return 0;
}

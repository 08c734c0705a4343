// libFuzzer target: arbitrary bytes as the species list file. A file that is not a species
// list must be an nx::Exception, never a crash; a list that loads answers every lookup.

#include "base/exception.h"
#include "input_file.h"
#include "meter/species_table.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nx::meter::SpeciesTable table;
    try {
        table.load(nx::fuzz::InputFile(data, size, QStringLiteral("GatunkiNXMc.txt")).path());
    } catch (const nx::Exception&) {
    }
    // Lookups after a failed load too: the lines before the bad one stay.
    for (int language = -1; language <= 6; ++language)
        for (int species : {-1, 0, 1, 14, 512, 513})
            (void)table.name(language, species);
    return 0;
}

// libFuzzer target: arbitrary bytes as the settings file "Velmar.cfp". Whatever the file
// holds, reading it gives values the main window can use: pane widths it can lay out, and
// a geometry that fits on every screen without overflowing. Saving over it, as closing the
// window does, and reading again gives the same values.

#include "app/form_settings.h"
#include "input_file.h"

#include <cstddef>
#include <cstdint>

using namespace nx::app;

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const nx::fuzz::InputFile input(data, size, QStringLiteral("Velmar.cfp"));
    const FormSettingsFile file(input.path());
    const MainFormSettings read = file.load();
    require(read.panel6Width > 0 && read.panel8Width > 0);
    require(read.dateFrom.isValid() && read.dateTo.isValid());
    if (read.normalGeometry.isValid()) {
        // A laptop's work area below a panel, and a second screen left of the first.
        for (const QRect screen : {QRect(0, 32, 1366, 736), QRect(-1920, 0, 1920, 1080)}) {
            const QRect placed = fitToScreen(read.normalGeometry, screen);
            require(placed.isValid() && screen.contains(placed));
            require(placed.width() <= read.normalGeometry.width() &&
                    placed.height() <= read.normalGeometry.height());
        }
    }

    file.save(read, 96);
    require(file.load() == read);
    return 0;
}

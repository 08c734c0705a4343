// The window program exactly as it starts, for tests that drive it as a process: it says
// "shown" once its main window is up and, given "start", presses START then.

#include "app/main_form.h"
#include "app/program_entry.h"

#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool start = argc > 1 && std::strcmp(argv[1], "start") == 0;
    return nx::app::runProgram(argc, argv, [start](nx::app::TMainUniNXFormCF& window) {
        QTimer::singleShot(0, &window, [start, &window] {
            std::puts("shown");
            std::fflush(stdout);
            if (start)
                window.ButtonConnectClick();
        });
    });
}

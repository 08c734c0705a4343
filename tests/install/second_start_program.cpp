// The window program exactly as it starts, saying what a test needs to know: "shown" once
// its main window is up (then minimized, as a user may leave it), and "front" each time a
// later start brought it back.

#include "app/main_form.h"
#include "app/program_entry.h"

#include <QTimer>

#include <cstdio>

namespace {

void say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

void minimize(QWidget& window) { window.setWindowState(window.windowState() | Qt::WindowMinimized); }

}  // namespace

int main(int argc, char** argv)
{
    return nx::app::runProgram(argc, argv, [](nx::app::TMainUniNXFormCF& window) {
        QTimer::singleShot(0, &window, [&window] {
            minimize(window);
            say("shown");
            auto* watch = new QTimer(&window);
            QObject::connect(watch, &QTimer::timeout, &window, [&window] {
                if (!(window.windowState() & Qt::WindowMinimized)) {
                    say("front");
                    minimize(window);
                }
            });
            watch->start(20);
        });
    });
}

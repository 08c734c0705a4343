#pragma once

#include <functional>

class QWidget;

namespace nx::app {

// Shows the window over the others, out of the task bar, with the dialog open over it.
void bringToFront(QWidget& window);

class TMainUniNXFormCF;

// The window program from its entry to its exit status: the application, the windows,
// the event loop, a clean end on SIGINT and SIGTERM. `shown` runs once the main window
// is up; the program's own main passes none.
int runProgram(int argc, char** argv, const std::function<void(TMainUniNXFormCF&)>& shown = {});

}  // namespace nx::app

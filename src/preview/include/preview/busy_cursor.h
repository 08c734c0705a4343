#pragma once

// The hourglass while a window prints, prepares or writes a report: it cannot answer then.

#include <QApplication>

namespace nx::preview {

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace nx::preview

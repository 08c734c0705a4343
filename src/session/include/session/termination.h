#pragma once

// SIGINT and SIGTERM end the program cleanly: a download stops at its next wait or
// pumping point, what was committed stays, and the program leaves with 128 + the signal.
// The embedded database engine catches both signals at its first use to shut itself down
// and then lets the process run on with every connection dead; the handlers here are put
// back on top of it once the database is open.

#include <QObject>

class QSocketNotifier;

namespace nx::session {

// The signal that asked the program to end; 0 while none has. Safe from any thread.
int terminationSignal();
// The exit status of a program ended by that signal.
inline int exitStatusFor(int signal) { return 128 + signal; }

// Watches for the two signals while it lives; one per program, created first thing in
// main after the application object. A second signal while the first is being honoured
// ends the program at once, the way the signal does by default.
class TerminationWatch final : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatch(QObject* parent = nullptr);
    ~TerminationWatch() override;
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    // Puts the handlers back after something else took the signals (the database engine);
    // nothing while no watch exists.
    static void reclaimSignals();

signals:
    // Delivered through the event loop of the watch's thread.
    void requested(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace nx::session

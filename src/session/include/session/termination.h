#pragma once

// SIGINT and SIGTERM end the program cleanly: a download stops at its next wait or
// pumping point, what was committed stays, and the program leaves with 128 + the signal.
//
// The two signals are never delivered to a running thread: they are blocked in every
// thread from the start of main and taken by a thread of their own that only waits for
// them. The embedded database engine catches both at its first use to shut itself down
// and then lets the process run on with every connection dead; and a signal that
// interrupts one of its threads mid-call can leave its shared state so that the last
// detach never returns. Blocked signals do neither.

#include <QObject>

namespace nx::session {

// Blocks SIGINT and SIGTERM in the calling thread and so in every thread it starts.
// First thing in main, before any thread exists (the application object starts some).
void blockTerminationSignals();

// The signal that asked the program to end; 0 while none has. Safe from any thread.
int terminationSignal();
// The exit status of a program ended by that signal.
inline int exitStatusFor(int signal) { return 128 + signal; }

// Takes the blocked signals while it lives; one per program, made after the application
// object. A second signal while the first is being honoured ends the program at once,
// the way the signal does by default.
class TerminationWatch final : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatch(QObject* parent = nullptr);
    ~TerminationWatch() override;
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

signals:
    // Delivered through the event loop of the watch's thread.
    void requested(int signal);
};

}  // namespace nx::session

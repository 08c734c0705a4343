/*
 * Turns SIGINT and SIGTERM into a Qt signal. The signals are blocked, and a detached thread takes
 * them with sigwait and writes each signal number as one byte into a pipe. A socket notifier on
 * the pipe's read end then emits requested in the event loop. Only the first signal while a watch
 * exists is passed on; with no watch, or once a signal is already recorded, the next one ends the
 * process.
 */
#include "session/termination.h"

#include "base/exception.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace nx::session {

namespace {

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

std::atomic<int> requestedSignal{0};
std::atomic<bool> watching{false};
// The waiting thread's way into the event loop.
int wakeRead = -1;
int wakeWrite = -1;

// Ends the process by the signal itself, as if it had never been blocked.
[[noreturn]] void dieOf(int signal)
{
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    _exit(exitStatusFor(signal));
}

void waitForSignals()
{
    const sigset_t set = terminationSignals();
    for (;;) {
        int signal = 0;
        // A failed wait is simply retried.
        if (sigwait(&set, &signal) != 0)
            continue;
        int none = 0;
        // requestedSignal is never reset, so a second signal, or any signal while no
        // TerminationWatch exists, ends the process at once.
        if (!watching || !requestedSignal.compare_exchange_strong(none, signal))
            dieOf(signal);
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
    }
}

}  // namespace

void blockTerminationSignals()
{
    // Blocks only in the calling thread; threads started afterwards inherit the mask, which the
    // waiting thread needs for sigwait to receive the signals.
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int terminationSignal() { return requestedSignal.load(); }

TerminationWatch::TerminationWatch(QObject* parent) : QObject(parent)
{
    // exchange makes construction fail while another watch is alive.
    if (watching.exchange(true))
        throw Exception(QStringLiteral("Termination signals are already watched."));
    // The waiting thread lives to the end of the process, as does its pipe: one of each.
    if (wakeRead < 0) {
        int fds[2];
        if (pipe(fds) != 0)
            throw Exception(QStringLiteral("Cannot watch for termination signals: no pipe."));
        for (int fd : fds)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        wakeRead = fds[0];
        wakeWrite = fds[1];
        blockTerminationSignals();
        std::thread(waitForSignals).detach();
    }
    auto* notifier = new QSocketNotifier(wakeRead, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (read(wakeRead, &byte, 1) == 1)
            emit requested(static_cast<unsigned char>(byte));
    });
}

TerminationWatch::~TerminationWatch() { watching = false; }

}  // namespace nx::session

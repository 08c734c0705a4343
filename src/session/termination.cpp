#include "session/termination.h"

#include "base/exception.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace nx::session {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

std::atomic<int> requestedSignal{0};
// The handler's way into the event loop: it may only write a byte.
int wakeRead = -1;
int wakeWrite = -1;
std::atomic<bool> watching{false};

extern "C" void onTerminationSignal(int signal)
{
    int none = 0;
    if (!requestedSignal.compare_exchange_strong(none, signal)) {
        // Asked again while the first request is honoured: end now, as by default.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
}

void install()
{
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

}  // namespace

int terminationSignal() { return requestedSignal.load(); }

TerminationWatch::TerminationWatch(QObject* parent) : QObject(parent)
{
    if (watching.exchange(true))
        throw Exception(QStringLiteral("Termination signals are already watched."));
    if (wakeRead < 0) {
        int fds[2];
        if (pipe(fds) != 0)
            throw Exception(QStringLiteral("Cannot watch for termination signals: no pipe."));
        for (int fd : fds)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    notifier_ = new QSocketNotifier(wakeRead, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (read(wakeRead, &byte, 1) == 1)
            emit requested(static_cast<unsigned char>(byte));
    });
    install();
}

TerminationWatch::~TerminationWatch()
{
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    watching = false;
}

void TerminationWatch::reclaimSignals()
{
    if (watching)
        install();
}

}  // namespace nx::session

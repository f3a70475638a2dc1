#include "Console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>

namespace nem {

namespace {

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

// The signals are blocked in every thread and taken synchronously by the waiting thread, so no
// handler has to reach into the monitor. Blocked before any thread starts, so that every thread
// inherits the mask.
StopRequests::StopRequests() {
    const sigset_t signals = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

StopRequests::~StopRequests() = default;

bool StopRequests::waitFor(std::chrono::nanoseconds timeout) {
    const sigset_t signals = stopSignals();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{seconds.count(), static_cast<long>((timeout - seconds).count())};
    return ::sigtimedwait(&signals, nullptr, &wait) > 0;
}

bool TypedLines::readWaiting(std::string& into) {
    // Reading its terminal from the background would stop the process.
    if (::isatty(fd) == 1 && ::tcgetpgrp(fd) != ::getpgrp())
        return true;
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 0) <= 0 || (waiting.revents & (POLLIN | POLLHUP)) == 0)
            return true;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace nem

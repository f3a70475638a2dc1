#pragma once
// What the monitor needs of its console beyond plain streams: whether an output is a terminal
// (redraws in place, colours, progress), and the stop request (Ctrl+C, or SIGTERM where there are
// signals) that ends a live run. One file per platform behind it.

#include <chrono>

namespace nem {

inline constexpr int kStandardOutput = 1; // file descriptors
inline constexpr int kStandardError = 2;

// True when fd is a terminal that takes the escape sequences the redraws use (a Windows console
// is switched to them here).
bool isTerminal(int fd);

// Takes the stop requests over from their default, which ends the process, for as long as it
// lives: the live runs then end with their summary. Create it before any other thread starts.
//
// Threading: one thread waits; the requests are caught for every thread.
class StopRequests {
public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // Waits at most `timeout` for a stop request; true when one came.
    bool waitFor(std::chrono::nanoseconds timeout);
};

} // namespace nem

#pragma once
// What the monitor needs of its console beyond plain streams: whether an output is a terminal
// (redraws in place, colours, progress), and the stop request (Ctrl+C, or SIGTERM where there are
// signals) that ends a live run. One file per platform behind it.

#include <chrono>
#include <string>
#include <vector>

namespace nem {

inline constexpr int kStandardInput = 0; // file descriptors
inline constexpr int kStandardOutput = 1;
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

// The lines typed into an input while a live run goes on drawing: read without waiting, so that a
// loop can ask between its redraws. A terminal in the background is left alone.
class TypedLines {
public:
    explicit TypedLines(int inputFd) : fd(inputFd) {}

    // The whole lines that came since the last call, without their line ends; none when nothing
    // waits or the input has ended.
    std::vector<std::string> take();
    bool ended() const { return inputEnded; }

private:
    // Appends what waits on the input without waiting itself; false once the input has ended.
    // The platform's part.
    bool readWaiting(std::string& into);

    int fd;
    std::string partial; // the start of a line whose end has not come yet
    bool inputEnded = false;
};

} // namespace nem

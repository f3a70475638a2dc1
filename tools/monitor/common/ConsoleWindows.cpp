#include "Console.h"

#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace nem {

namespace {

// Set by the console's control handler, which Windows runs on a thread of its own.
std::mutex stopMutex;
std::condition_variable stopArrived;
bool stopPending = false;

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    {
        const std::lock_guard lock(stopMutex);
        stopPending = true;
    }
    stopArrived.notify_all();
    return TRUE;
}

} // namespace

bool isTerminal(int fd) {
    if (::_isatty(fd) == 0)
        return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return false;
    // The redraws move the cursor with the same escape sequences as on any other terminal.
    ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
}

StopRequests::StopRequests() {
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopRequests::~StopRequests() {
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
}

bool StopRequests::waitFor(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(stopMutex);
    const bool stopped = stopArrived.wait_for(lock, timeout, [] { return stopPending; });
    stopPending = false;
    return stopped;
}

} // namespace nem

#include "Console.h"

#include <conio.h>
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

bool TypedLines::readWaiting(std::string& into) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: {
        DWORD mode = 0;
        if (!::GetConsoleMode(handle, &mode))
            return false;
        // The console gives keys, not lines: each is echoed, and Enter ends the line.
        while (::_kbhit() != 0) {
            const int key = ::_getch();
            if (key == '\r') {
                ::_putch('\r');
                ::_putch('\n');
                into += '\n';
            } else if (key > 0 && key < 256) {
                ::_putch(key);
                into += static_cast<char>(key);
            }
        }
        return true;
    }
    case FILE_TYPE_PIPE: {
        DWORD waiting = 0;
        if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr))
            return false; // the writer has gone
        while (waiting > 0) {
            char buffer[256];
            DWORD got = 0;
            const DWORD wanted = waiting < sizeof buffer ? waiting : DWORD{sizeof buffer};
            if (!::ReadFile(handle, buffer, wanted, &got, nullptr) || got == 0)
                return false;
            into.append(buffer, got);
            waiting -= got;
        }
        return true;
    }
    default: {
        // A file: all of it is there at once.
        char buffer[256];
        DWORD got = 0;
        while (::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
            into.append(buffer, got);
        return false;
    }
    }
}

} // namespace nem

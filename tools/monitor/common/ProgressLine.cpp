#include "ProgressLine.h"

#include <algorithm>
#include <cmath>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace nem {

std::optional<std::size_t> terminalColumns(int fd) {
#ifdef _WIN32
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info))
        return std::nullopt;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(columns))
                       : std::nullopt;
#else
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::nullopt;
    return size.ws_col;
#endif
}

std::string progressLine(const std::string& running, double secondsLeft, std::size_t columns) {
    // The time left first, so that a narrow terminal cuts the list of probes, not the time.
    std::string text = "checking (about " +
                       std::to_string(std::lround(std::max(0.0, secondsLeft))) +
                       " s left): " + running;
    const std::size_t fits = columns > 0 ? columns - 1 : 0;
    if (text.size() > fits) {
        constexpr std::string_view kCut = "...";
        text.resize(fits > kCut.size() ? fits - kCut.size() : 0);
        if (fits > kCut.size())
            text += kCut;
    }
    return "\r\033[K" + text;
}

} // namespace nem

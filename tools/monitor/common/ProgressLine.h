#pragma once
// The one line a check run redraws on a terminal while its probes run. It never grows wider than
// the terminal: a line that wraps cannot be taken back by a carriage return and leaves stale
// lines behind.

#include <cstddef>
#include <optional>
#include <string>

namespace nem {

// The width of the terminal on this file descriptor; nullopt when it is no terminal or will not
// say.
std::optional<std::size_t> terminalColumns(int fd);

// A carriage return, an erase to the end of the line, and "checking (about 12 s left): stream,
// ..." cut to columns - 1 characters, so that the cursor never reaches the last column and wraps.
std::string progressLine(const std::string& running, double secondsLeft, std::size_t columns);

} // namespace nem

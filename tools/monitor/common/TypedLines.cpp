#include "Console.h"

#include <utility>

namespace nem {

std::vector<std::string> TypedLines::take() {
    std::vector<std::string> lines;
    if (!inputEnded)
        inputEnded = !readWaiting(partial);
    for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
        std::string line = partial.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        partial.erase(0, end + 1);
    }
    // The last line of an input that ended without a line end.
    if (inputEnded && !partial.empty()) {
        lines.push_back(std::move(partial));
        partial.clear();
    }
    return lines;
}

} // namespace nem

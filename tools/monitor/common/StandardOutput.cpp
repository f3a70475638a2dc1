#include "StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace nem {

bool printStandardOutput(std::string_view text) {
    // What went through std::cout before goes first, and its failure counts too.
    std::cout.flush();
    errno = 0;
    const bool written = std::cout &&
                         std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                         std::fflush(stdout) == 0;
    // Read at once: the failed write's errno is gone after the next call that fails.
    const int cause = errno != 0 ? errno : EIO;
    if (written)
        return true;
    std::cerr << "nem-monitor: cannot write standard output: " << std::strerror(cause) << '\n'
              << "nem-monitor: redirect it to a disk with free space, or to a pipe that is read\n";
    return false;
}

} // namespace nem

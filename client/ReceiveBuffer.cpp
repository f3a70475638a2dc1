#include "ReceiveBuffer.h"

namespace nem {

namespace {

std::string kibibytes(std::uint64_t bytes) {
    return std::to_string((bytes + 512) / 1024) + " KiB";
}

} // namespace

std::vector<std::string> receiveBufferWarning(const ReceiveBuffer& buffer) {
    if (!buffer.isShort())
        return {};
    return {
        "warning: the socket's receive buffer is " + kibibytes(buffer.granted) + ", not the " +
            kibibytes(buffer.asked) + " asked:",
        "a flood, or a server catching up after a stall, may overflow it, and the",
        "reports the kernel drops then count as lost; raise the system's cap:",
#ifdef __linux__
        "sysctl -w net.core.rmem_max=" + std::to_string(buffer.asked) +
            " (as root), then start again",
#else
        "the largest socket receive buffer, to " + kibibytes(buffer.asked) + " or more",
#endif
    };
}

} // namespace nem

#include "KernelStamp.h"

#if defined(__linux__)
#include <ctime>
#include <sys/socket.h>
#endif

#include <cstring>

namespace nem {

#if defined(__linux__)

bool enableReceiveTimestamps(boost::asio::ip::udp::socket& socket) {
    const int on = 1;
    return ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

std::optional<std::int64_t> kernelStamp(msghdr& message) {
    for (cmsghdr* control = CMSG_FIRSTHDR(&message); control != nullptr;
         control = CMSG_NXTHDR(&message, control)) {
        if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(control), sizeof stamp);
            return std::int64_t{stamp.tv_sec} * 1'000'000 + stamp.tv_nsec / 1'000;
        }
    }
    return std::nullopt;
}

#else

bool enableReceiveTimestamps(boost::asio::ip::udp::socket&) {
    return false;
}

#endif

} // namespace nem

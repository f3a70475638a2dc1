/*
 * Reads UDP datagrams without blocking and, on Linux, pairs them with the kernel's receive time
 * taken from recvmsg control data. enableReceiveTimestamps has to succeed on the socket first;
 * without it datagrams still arrive, but with no stamp. On other platforms the stubs report no
 * support and receive nothing.
 */
#include "TimestampedReceive.h"

#if defined(__linux__)
#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#endif

#include <array>
#include <cstring>

namespace nem {

#if defined(__linux__)

bool enableReceiveTimestamps(boost::asio::ip::udp::socket& socket) {
    const int on = 1;
    return ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

// Call this after recvmsg, which fills in the control data and its length. Yields nullopt when no
// timestamp message is attached.
std::optional<std::int64_t> kernelStamp(msghdr& message) {
    for (cmsghdr* control = CMSG_FIRSTHDR(&message); control != nullptr;
         control = CMSG_NXTHDR(&message, control)) {
        if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(control), sizeof stamp);
            // Widened before multiplying, so a narrow time_t can't overflow. Fractions of a
            // microsecond are cut off: 2 s and 3,456,789 ns give 2,003,456.
            return std::int64_t{stamp.tv_sec} * 1'000'000 + stamp.tv_nsec / 1'000;
        }
    }
    return std::nullopt;
}

namespace {

// An interrupted call counts as nothing waiting, not as a failure; it isn't retried here.
bool nothingWaiting(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

} // namespace

boost::asio::ip::udp::endpoint senderOf(const sockaddr_storage& from) {
    // Any family other than IPv6 is read as IPv4.
    if (from.ss_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &from, sizeof v6);
        boost::asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
        return {boost::asio::ip::address_v6(bytes, v6.sin6_scope_id), ntohs(v6.sin6_port)};
    }
    sockaddr_in v4{};
    std::memcpy(&v4, &from, sizeof v4);
    // address_v4 takes a host-order integer, hence ntohl; the IPv6 bytes above stay in network
    // order.
    return {boost::asio::ip::address_v4(ntohl(v4.sin_addr.s_addr)), ntohs(v4.sin_port)};
}

TimestampedDatagram receiveTimestamped(boost::asio::ip::udp::socket& socket,
                                       std::span<std::uint8_t> buffer) {
    sockaddr_storage from{};
    iovec part{buffer.data(), buffer.size()};
    // Room for one timestamp message, aligned because the CMSG macros read it as cmsghdr.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // MSG_TRUNC: a datagram longer than the buffer reports its real length.
    const ssize_t received = ::recvmsg(socket.native_handle(), &message, MSG_TRUNC | MSG_DONTWAIT);
    TimestampedDatagram datagram;
    if (received < 0) {
        // Saved at once, before another call can overwrite errno.
        const int error = errno;
        if (!nothingWaiting(error)) {
            datagram.status = TimestampedDatagram::Status::Failed;
            datagram.error = boost::system::error_code(error, boost::system::system_category());
        }
        return datagram;
    }
    datagram.status = TimestampedDatagram::Status::Received;
    // Can exceed buffer.size() for a truncated datagram, so compare the two before reading that
    // many bytes.
    datagram.size = static_cast<std::size_t>(received);
    datagram.sender = senderOf(from);
    datagram.systemMicroseconds = kernelStamp(message);
    return datagram;
}

bool datagramWaiting(boost::asio::ip::udp::socket& socket) {
    // Peeking with no buffer leaves the datagram queued. Zero counts as waiting, and so does an
    // error other than those in nothingWaiting.
    const ssize_t peeked = ::recv(socket.native_handle(), nullptr, 0, MSG_PEEK | MSG_DONTWAIT);
    return peeked >= 0 || !nothingWaiting(errno);
}

#else

bool enableReceiveTimestamps(boost::asio::ip::udp::socket&) {
    return false;
}

TimestampedDatagram receiveTimestamped(boost::asio::ip::udp::socket&, std::span<std::uint8_t>) {
    return {};
}

bool datagramWaiting(boost::asio::ip::udp::socket&) {
    return false;
}

#endif

} // namespace nem

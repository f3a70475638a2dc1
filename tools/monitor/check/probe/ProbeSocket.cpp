#include "ProbeSocket.h"
#include "ProbeSocketAddress.h"
#include "ReceiveBuffer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace nem {

namespace {

// What the client asks for, so a busy moment does not drop reports that a check would then blame
// on the server.
constexpr int kReceiveBytes = static_cast<int>(kReceiveBufferBytes);

std::system_error lastError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

} // namespace

std::int64_t wallClockMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

ProbeSocket::ProbeSocket() {
    // One IPv6 socket that also reaches IPv4 servers (as ::ffff:a.b.c.d), so every probe works
    // with either kind of server; plain IPv4 where the system has no IPv6.
    fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    dualStack = fd >= 0;
    if (dualStack) {
        const int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    } else {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    if (fd < 0)
        throw lastError("socket");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBytes, sizeof kReceiveBytes);
    sockaddr_storage local;
    const auto localSize = static_cast<socklen_t>(anyLocalAddress(dualStack, local));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), localSize) != 0) {
        const std::system_error error = lastError("bind");
        ::close(fd);
        throw error;
    }
}

ProbeSocket::~ProbeSocket() {
    ::close(fd);
}

void ProbeSocket::sendDatagram(std::span<const std::uint8_t> bytes, const ServerAddress& to) {
    sockaddr_storage destination;
    const auto size = static_cast<socklen_t>(socketAddressOf(to, dualStack, destination));
    if (size == 0)
        return; // no IPv6 here: as a request the server never answered
    // A refused or failed send looks to the checks like a request the server never answered.
    [[maybe_unused]] const ssize_t sent = ::sendto(
        fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&destination), size);
}

std::optional<ProbeDatagram>
ProbeSocket::receiveAny(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Past the deadline, a datagram already queued is still taken.
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::ceil<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()));
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready == 0)
            return std::nullopt;
        if (ready < 0)
            continue; // interrupted by a signal; the deadline still holds

        ProbeDatagram datagram;
        datagram.bytes.resize(kMaxDatagramSize);
        sockaddr_storage from{};
        iovec part{datagram.bytes.data(), datagram.bytes.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(fd, &message, MSG_DONTWAIT);
        // An ICMP error from an earlier send (nothing listens there) ends this receive only.
        if (size < 0) {
            if (left.count() == 0)
                return std::nullopt;
            continue;
        }
        datagram.bytes.resize(static_cast<std::size_t>(size));
        datagram.sender = serverAddressOf(from);
        datagram.arrival = wallClockMicroseconds();
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                datagram.arrival =
                    static_cast<std::int64_t>(stamp.tv_sec) * 1'000'000 + stamp.tv_nsec / 1000;
            }
        }
        return datagram;
    }
}

} // namespace nem

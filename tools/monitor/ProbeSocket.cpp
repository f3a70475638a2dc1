#include "ProbeSocket.h"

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

// Enough for a few seconds of the fastest stream, so a busy moment does not drop reports that a
// check would then blame on the server.
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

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
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
    sockaddr_storage local{};
    socklen_t localSize = 0;
    if (dualStack) {
        auto& any = reinterpret_cast<sockaddr_in6&>(local);
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        localSize = sizeof any;
    } else {
        auto& any = reinterpret_cast<sockaddr_in&>(local);
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        localSize = sizeof any;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), localSize) != 0) {
        const std::system_error error = lastError("bind");
        ::close(fd);
        throw error;
    }
}

ProbeSocket::~ProbeSocket() {
    ::close(fd);
}

void ProbeSocket::send(std::span<const std::uint8_t> bytes, const ServerAddress& to) {
    sockaddr_storage destination{};
    socklen_t size = 0;
    if (dualStack) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(destination);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(to.port);
        if (to.ipv6) {
            std::memcpy(&v6.sin6_addr, to.ipv6->data(), to.ipv6->size());
        } else {
            // ::ffff:a.b.c.d
            v6.sin6_addr.s6_addr[10] = 0xFF;
            v6.sin6_addr.s6_addr[11] = 0xFF;
            const std::uint32_t address = htonl(to.address);
            std::memcpy(&v6.sin6_addr.s6_addr[12], &address, sizeof address);
        }
        size = sizeof v6;
    } else {
        if (to.ipv6)
            return; // no IPv6 here: as a request the server never answered
        auto& v4 = reinterpret_cast<sockaddr_in&>(destination);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(to.address);
        v4.sin_port = htons(to.port);
        size = sizeof v4;
    }
    // A refused or failed send looks to the checks like a request the server never answered.
    [[maybe_unused]] const ssize_t sent = ::sendto(
        fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&destination), size);
}

namespace {

// The sender as the checks compare it with the server: an IPv4-mapped address is IPv4.
ServerAddress senderOf(const sockaddr_storage& from) {
    ServerAddress sender;
    if (from.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(from);
        sender.port = ntohs(v6.sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            std::uint32_t address = 0;
            std::memcpy(&address, &v6.sin6_addr.s6_addr[12], sizeof address);
            sender.address = ntohl(address);
        } else {
            sender.address = 0;
            sender.ipv6.emplace();
            std::memcpy(sender.ipv6->data(), &v6.sin6_addr, sender.ipv6->size());
        }
    } else {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
        sender.address = ntohl(v4.sin_addr.s_addr);
        sender.port = ntohs(v4.sin_port);
    }
    return sender;
}

} // namespace

std::optional<ReceivedDatagram>
ProbeSocket::receive(std::chrono::steady_clock::time_point deadline) {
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

        ReceivedDatagram datagram;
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
        datagram.sender = senderOf(from);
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

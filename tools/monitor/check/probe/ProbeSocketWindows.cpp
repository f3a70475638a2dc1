// The probe socket on Winsock. Windows stamps no datagram on arrival, so the clock is read once
// as each datagram is taken, right after the wait for it ends.
#include "ProbeSocket.h"
#include "ProbeSocketAddress.h"
#include "ReceiveBuffer.h"

#include <winsock2.h>
// After winsock2.h, which they build on.
#include <mswsock.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace nem {

namespace {

// What the client asks for, so a busy moment does not drop reports that a check would then blame
// on the server.
constexpr int kReceiveBytes = static_cast<int>(kReceiveBufferBytes);

std::system_error lastError(const char* what) {
    return std::system_error(::WSAGetLastError(), std::system_category(), what);
}

} // namespace

std::int64_t wallClockMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ProbeSocket::ProbeSocket() {
    WSADATA data{};
    if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0)
        throw std::system_error(error, std::system_category(), "WSAStartup");
    // One IPv6 socket that also reaches IPv4 servers (as ::ffff:a.b.c.d), so every probe works
    // with either kind of server; plain IPv4 where the system has no IPv6.
    SOCKET s = ::socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
    dualStack = s != INVALID_SOCKET;
    if (dualStack) {
        const DWORD off = 0;
        ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off), sizeof off);
    } else {
        s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    }
    if (s == INVALID_SOCKET) {
        const std::system_error error = lastError("socket");
        ::WSACleanup();
        throw error;
    }
    fd = static_cast<NativeSocket>(s);
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&kReceiveBytes),
                 sizeof kReceiveBytes);
    // Without this, an ICMP "port unreachable" for an earlier send fails the next receive.
    BOOL reportReset = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &returned,
               nullptr, nullptr);
    sockaddr_storage local;
    const auto localSize = static_cast<int>(anyLocalAddress(dualStack, local));
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), localSize) != 0) {
        const std::system_error error = lastError("bind");
        ::closesocket(s);
        ::WSACleanup();
        throw error;
    }
}

ProbeSocket::~ProbeSocket() {
    ::closesocket(static_cast<SOCKET>(fd));
    ::WSACleanup();
}

void ProbeSocket::sendDatagram(std::span<const std::uint8_t> bytes, const ServerAddress& to) {
    sockaddr_storage destination;
    const auto size = static_cast<int>(socketAddressOf(to, dualStack, destination));
    if (size == 0)
        return; // no IPv6 here: as a request the server never answered
    // A refused or failed send looks to the checks like a request the server never answered.
    ::sendto(static_cast<SOCKET>(fd), reinterpret_cast<const char*>(bytes.data()),
             static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&destination),
             size);
}

std::optional<ProbeDatagram>
ProbeSocket::receiveAny(std::chrono::steady_clock::time_point deadline) {
    const auto s = static_cast<SOCKET>(fd);
    for (;;) {
        // Past the deadline, a datagram already queued is still taken.
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::ceil<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()));
        WSAPOLLFD waiting{s, POLLRDNORM, 0};
        const int ready = ::WSAPoll(&waiting, 1, static_cast<INT>(left.count()));
        if (ready == 0)
            return std::nullopt;
        if (ready < 0)
            continue;

        ProbeDatagram datagram;
        datagram.bytes.resize(kMaxDatagramSize);
        sockaddr_storage from{};
        int fromSize = sizeof from;
        int size = ::recvfrom(s, reinterpret_cast<char*>(datagram.bytes.data()),
                              static_cast<int>(datagram.bytes.size()), 0,
                              reinterpret_cast<sockaddr*>(&from), &fromSize);
        datagram.arrival = wallClockMicroseconds();
        // A datagram longer than the buffer arrives cut to it, as on Linux.
        if (size < 0 && ::WSAGetLastError() == WSAEMSGSIZE)
            size = static_cast<int>(datagram.bytes.size());
        if (size < 0) {
            if (left.count() == 0)
                return std::nullopt;
            continue;
        }
        datagram.bytes.resize(static_cast<std::size_t>(size));
        datagram.sender = serverAddressOf(from);
        return datagram;
    }
}

} // namespace nem

#include "ProbeSocketAddress.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstdint>
#include <cstring>

namespace nem {

std::size_t socketAddressOf(const ServerAddress& to, bool dualStack,
                            sockaddr_storage& destination) {
    destination = sockaddr_storage{};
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
        return sizeof v6;
    }
    if (to.ipv6)
        return 0;
    auto& v4 = reinterpret_cast<sockaddr_in&>(destination);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(to.address);
    v4.sin_port = htons(to.port);
    return sizeof v4;
}

std::size_t anyLocalAddress(bool dualStack, sockaddr_storage& local) {
    local = sockaddr_storage{};
    if (dualStack) {
        auto& any = reinterpret_cast<sockaddr_in6&>(local);
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        return sizeof any;
    }
    auto& any = reinterpret_cast<sockaddr_in&>(local);
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    return sizeof any;
}

ServerAddress serverAddressOf(const sockaddr_storage& from) {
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

} // namespace nem

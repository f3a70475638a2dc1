#include "ServerAddress.h"

#include "HostAddress.h"
#include "PadClient.h"

namespace nem {

std::variant<ServerAddress, std::string>
readServerAddress(std::string_view text, const HostLookup& lookup, std::string* note) {
    auto split = splitHostAndPort(text);
    if (const auto* why = std::get_if<std::string>(&split))
        return *why;
    const HostAndPort& parts = std::get<HostAndPort>(split);
    auto resolved = resolveHost(parts.host, AddressFamily::Any, lookup);
    if (const auto* why = std::get_if<std::string>(&resolved))
        return *why;
    const auto& [address, others] = std::get<ResolvedHost>(resolved);
    if (std::string why = notOneHostReason(address); !why.empty())
        return why;
    if (note != nullptr)
        *note = others;
    ServerAddress server;
    if (address.is_v6() && !address.to_v6().is_v4_mapped()) {
        server.address = 0;
        server.ipv6 = address.to_v6().to_bytes();
    } else {
        server.address =
            address.is_v4()
                ? address.to_v4().to_uint()
                : boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6())
                      .to_uint();
    }
    if (parts.port)
        server.port = *parts.port;
    return server;
}

std::optional<ServerAddress> parseServerAddress(std::string_view text) {
    auto read = readServerAddress(text, lookUpHostInSystem);
    if (const auto* server = std::get_if<ServerAddress>(&read))
        return *server;
    return std::nullopt;
}

std::string formatServerAddress(const ServerAddress& server) {
    if (server.ipv6)
        return formatEndpoint(boost::asio::ip::address_v6(*server.ipv6), server.port);
    const std::uint32_t a = server.address;
    return std::to_string(a >> 24) + '.' + std::to_string((a >> 16) & 0xFF) + '.' +
           std::to_string((a >> 8) & 0xFF) + '.' + std::to_string(a & 0xFF) + ':' +
           std::to_string(server.port);
}

void startClientAt(PadClient& client, const ServerAddress& server) {
    if (server.ipv6)
        client.startIpv6(*server.ipv6, server.port);
    else
        client.start(server.address, server.port);
}

} // namespace nem

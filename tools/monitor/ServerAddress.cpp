#include "ServerAddress.h"

#include "PadClient.h"

#include <cctype>

namespace nem {

std::optional<ServerAddress> parseServerAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string host(text.substr(0, colon));
    ServerAddress server;
    if (!parseIpv4Address(host.c_str(), &server.address))
        return std::nullopt;
    if (colon != std::string_view::npos) {
        const std::string port(text.substr(colon + 1));
        // The window's port parser stops at the first stray character; here the whole text counts.
        const bool hex = port.size() > 2 && port[0] == '0' && (port[1] == 'x' || port[1] == 'X');
        for (std::size_t i = hex ? 2 : 0; i < port.size(); ++i) {
            const auto c = static_cast<unsigned char>(port[i]);
            if (hex ? !std::isxdigit(c) : !std::isdigit(c))
                return std::nullopt;
        }
        if (!parsePortNumber(port.c_str(), &server.port))
            return std::nullopt;
    }
    return server;
}

std::string formatServerAddress(const ServerAddress& server) {
    const std::uint32_t a = server.address;
    return std::to_string(a >> 24) + '.' + std::to_string((a >> 16) & 0xFF) + '.' +
           std::to_string((a >> 8) & 0xFF) + '.' + std::to_string(a & 0xFF) + ':' +
           std::to_string(server.port);
}

} // namespace nem

#pragma once
// An IPv4 address and UDP port, as the monitor is told where the server is and as it sees who
// sent a datagram.

#include "ProtocolConstants.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nem {

struct ServerAddress {
    std::uint32_t address = 0x7F000001; // host order, first octet most significant
    std::uint16_t port = nem::kDefaultServerPort;

    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

// "ADDR" or "ADDR:PORT" (dotted-decimal IPv4; port 1..65535, decimal or 0x hexadecimal). Without
// a port the default NEM port is taken.
std::optional<ServerAddress> parseServerAddress(std::string_view text);
// "127.0.0.1:26760".
std::string formatServerAddress(const ServerAddress& server);

} // namespace nem

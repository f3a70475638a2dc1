#pragma once
// An IPv4 or IPv6 address and a UDP port, as the monitor is told where the server is and as it
// sees who sent a datagram.

#include "HostAddress.h"
#include "ProtocolConstants.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nem {

struct ServerAddress {
    ServerAddress() = default;
    // An IPv4 server, as most are written: {0x7F000001, 26760}.
    ServerAddress(std::uint32_t address_, std::uint16_t port_) : address(address_), port(port_) {}

    std::uint32_t address = 0x7F000001; // IPv4, host order, first octet most significant
    std::uint16_t port = nem::kDefaultServerPort;
    // Set for an IPv6 server (network order); `address` is then 0.
    std::optional<std::array<std::uint8_t, 16>> ipv6;

    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

// "HOST", "HOST:PORT", "[IPV6]:PORT" or a bare IPv6 address: an IPv4 or IPv6 address or a host
// name (see resolveHost), of one host; port 1..65535, decimal or 0x hexadecimal. Without a port
// the default NEM port is taken. On failure: the reason, naming what is wrong. `note`, when given,
// receives resolveHost's note on a name's other addresses.
std::variant<ServerAddress, std::string>
readServerAddress(std::string_view text, const HostLookup& lookup, std::string* note = nullptr);
// The same with the system's resolver, without the reason or the note.
std::optional<ServerAddress> parseServerAddress(std::string_view text);
// "127.0.0.1:26760" or "[::1]:26760".
std::string formatServerAddress(const ServerAddress& server);

class PadClient;
// Starts the client against the server, over IPv4 or IPv6 as its address is.
void startClientAt(PadClient& client, const ServerAddress& server);

} // namespace nem

#pragma once
// Server addresses as people type them: an IPv4 address, an IPv6 address (bare, or in brackets
// when a port follows) or a host name, optionally followed by ":PORT". Shared by every program's
// command line, so that all of them accept and refuse the same texts for the same reasons.

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nem {

struct HostAndPort {
    std::string host;                  // without brackets
    std::optional<std::uint16_t> port; // when the text names one
};

// Splits "HOST", "HOST:PORT", "[V6]", "[V6]:PORT" or a bare IPv6 address ("::1"). The port is
// decimal or 0x hexadecimal, 1..65535 (0 too when zeroPortAllowed). On failure: the reason.
std::variant<HostAndPort, std::string> splitHostAndPort(std::string_view text,
                                                        bool zeroPortAllowed = false);

enum class AddressFamily : std::uint8_t { Any, Ipv4Only };

// An address literal as it is, or a host name looked up: its first IPv4 address, or with Any and
// none of those, its first IPv6 address. On failure: the reason, naming the host.
std::variant<boost::asio::ip::address, std::string> resolveHost(const std::string& host,
                                                                AddressFamily family);

// "127.0.0.1:26760" or "[::1]:26760".
std::string formatEndpoint(const boost::asio::ip::address& address, std::uint16_t port);

} // namespace nem

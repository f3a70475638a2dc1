#pragma once
// Server addresses as people type them: an IPv4 address, an IPv6 address (bare, or in brackets
// when a port follows) or a host name, optionally followed by ":PORT". Shared by every program's
// command line, so that all of them accept and refuse the same texts for the same reasons.

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// The addresses a host name has, in the order the system's resolver gave them, or the reason
// it has none, naming the host.
using HostLookupResult = std::variant<std::vector<boost::asio::ip::address>, std::string>;
// Looks a host name up; tests give a table of their own, so that no test asks the network.
using HostLookup = std::function<HostLookupResult(const std::string& host, AddressFamily family)>;

// The system's resolver, through Asio: IPv4 addresses only with Ipv4Only.
HostLookupResult lookUpHostInSystem(const std::string& host, AddressFamily family);

struct ResolvedHost {
    boost::asio::ip::address address;
    // Not empty when the name had other addresses of the family taken: which one is used and how
    // many were left, for the program to print.
    std::string note;
};

// An address literal as it is, or a host name looked up: its first IPv4 address, or with Any and
// none of those, its first IPv6 address. A name that cannot be a host name (a label over 63
// characters, a space, ...) is refused without a lookup. On failure: the reason, naming the host.
std::variant<ResolvedHost, std::string> resolveHost(const std::string& host, AddressFamily family,
                                                    const HostLookup& lookup = lookUpHostInSystem);

// Why a datagram sent to the address would reach no server or more than one (unspecified,
// multicast, broadcast); empty for an address of one host.
std::string notOneHostReason(const boost::asio::ip::address& address);

// "127.0.0.1:26760" or "[::1]:26760".
std::string formatEndpoint(const boost::asio::ip::address& address, std::uint16_t port);

} // namespace nem

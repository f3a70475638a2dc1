#include "HostAddress.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <cctype>

namespace nem {

namespace {

std::optional<std::uint16_t> readPort(std::string_view text, bool zeroAllowed) {
    // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and refused at
    // the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    // Five digits at most keep the value within 99999 or 0xFFFFF, so it cannot overflow before the
    // range check. Leading zeros count towards the five: "00080" gives 80, "000080" is refused.
    if (digits.empty() || digits.size() > 5)
        return std::nullopt;
    unsigned long value = 0;
    for (const char c : digits) {
        // The ctype functions are undefined for negative values other than EOF, which a plain char
        // may hold.
        const auto u = static_cast<unsigned char>(c);
        if (hex ? !std::isxdigit(u) : !std::isdigit(u))
            return std::nullopt;
        const unsigned long digit =
            std::isdigit(u) ? u - '0' : static_cast<unsigned long>(std::tolower(u) - 'a' + 10);
        value = value * (hex ? 16 : 10) + digit;
    }
    if (value > 65535 || (value == 0 && !zeroAllowed))
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Why the text cannot be a host name, checked before asking the resolver: labels of letters,
// digits, '-' and '_', 1 to 63 characters each, 253 in all, as DNS allows; empty when it can be.
std::string hostNameProblem(const std::string& host) {
    constexpr std::size_t maxLabel = 63;
    constexpr std::size_t maxName = 253;
    const std::string_view name =
        host.back() == '.' ? std::string_view(host).substr(0, host.size() - 1) : host;
    if (name.size() > maxName)
        return "'" + host + "' is not a host name: it has " + std::to_string(name.size()) +
               " characters, at most " + std::to_string(maxName) + " are allowed";
    std::size_t label = 0;
    for (const char c : name) {
        if (c == '.') {
            if (label == 0)
                break;
            label = 0;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '-' && c != '_')
            return "'" + host + "' is not a host name: expected letters, digits, '-', '_' and " +
                   "dots, got '" + std::string(1, c) + "'";
        if (++label > maxLabel)
            return "'" + host + "' is not a host name: a part between dots has more than " +
                   std::to_string(maxLabel) + " characters";
    }
    if (label == 0)
        return "'" + host + "' is not a host name: it has an empty part between dots";
    return {};
}

// "'server.lan' has 3 IPv4 addresses; using 10.0.0.1, the first the system gave (also 10.0.0.2,
// 10.0.0.3); give an address to use another": empty for a single address.
std::string otherAddressesNote(const std::string& host,
                               const std::vector<boost::asio::ip::address>& taken) {
    constexpr std::size_t listed = 2; // other addresses named; the rest are counted
    if (taken.size() < 2)
        return {};
    std::string note = "'" + host + "' has " + std::to_string(taken.size()) +
                       (taken.front().is_v4() ? " IPv4" : " IPv6") + " addresses; using " +
                       taken.front().to_string() + ", the first the system gave (also ";
    for (std::size_t i = 1; i < taken.size() && i <= listed; ++i)
        note += (i > 1 ? ", " : "") + taken[i].to_string();
    if (taken.size() > listed + 1)
        note += " and " + std::to_string(taken.size() - listed - 1) + " more";
    return note + "); give an address to use another";
}

} // namespace

std::variant<HostAndPort, std::string> splitHostAndPort(std::string_view text,
                                                        bool zeroPortAllowed) {
    HostAndPort result;
    std::string_view portText;
    bool hasPort = false;
    if (text.empty())
        return std::string("no address given");
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return "'" + std::string(text) + "' opens '[' without closing it";
        result.host = std::string(text.substr(1, close - 1));
        // For "[::1]:80" the host is "::1" and the rest ":80"; an empty rest means that no port
        // was given.
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return "'" + std::string(text) + "' has '" + std::string(rest) +
                   "' after ']'; expected :PORT";
        hasPort = !rest.empty();
        portText = hasPort ? rest.substr(1) : rest;
    } else if (text.find(':') != text.rfind(':')) {
        // Two colons or more: an IPv6 address without brackets, which cannot carry a port.
        result.host = std::string(text);
    } else {
        const std::size_t colon = text.find(':');
        // Without a colon the length is npos, which takes the whole text.
        result.host = std::string(text.substr(0, colon));
        hasPort = colon != std::string_view::npos;
        if (hasPort)
            portText = text.substr(colon + 1);
    }
    if (result.host.empty())
        return "'" + std::string(text) + "' names no host before the port";
    if (hasPort) {
        // A colon with nothing after it, as in "host:", still counts as naming a port and fails
        // here, because readPort refuses empty text.
        result.port = readPort(portText, zeroPortAllowed);
        if (!result.port)
            return "'" + std::string(portText) + "' is not a port number " +
                   (zeroPortAllowed ? "0" : "1") + " to 65535";
    }
    return result;
}

HostLookupResult lookUpHostInSystem(const std::string& host, AddressFamily family) {
    namespace ip = boost::asio::ip;
    boost::system::error_code error;
    boost::asio::io_context io;
    ip::udp::resolver resolver(io);
    const auto results = family == AddressFamily::Ipv4Only
                             ? resolver.resolve(ip::udp::v4(), host, "", error)
                             : resolver.resolve(host, "", error);
    if (error)
        return "cannot resolve host name '" + host + "': " + error.message();
    std::vector<ip::address> addresses;
    for (const auto& entry : results)
        if (std::find(addresses.begin(), addresses.end(), entry.endpoint().address()) ==
            addresses.end())
            addresses.push_back(entry.endpoint().address());
    return addresses;
}

std::variant<ResolvedHost, std::string> resolveHost(const std::string& host, AddressFamily family,
                                                    const HostLookup& lookup) {
    namespace ip = boost::asio::ip;
    boost::system::error_code error;
    const ip::address literal = ip::make_address(host, error);
    if (!error) {
        if (family == AddressFamily::Ipv4Only && !literal.is_v4())
            return "'" + host + "' is an IPv6 address; an IPv4 address is needed here";
        return ResolvedHost{literal, {}};
    }
    // Digits and dots only: a mistyped IPv4 address, which the system's resolver would take in
    // its old short forms ("127.1" for 127.0.0.1).
    if (host.find_first_not_of("0123456789.") == std::string::npos)
        return "'" + host + "' is not an IPv4 address";
    if (auto why = hostNameProblem(host); !why.empty())
        return why;
    const HostLookupResult found = lookup(host, family);
    if (const auto* why = std::get_if<std::string>(&found))
        return *why;
    const auto& all = std::get<std::vector<ip::address>>(found);
    // IPv4 first: "localhost" often lists ::1 before 127.0.0.1, while servers (nem-sim among
    // them) usually listen on 127.0.0.1 only.
    std::vector<ip::address> taken;
    for (const ip::address& address : all)
        if (address.is_v4())
            taken.push_back(address);
    if (taken.empty() && family == AddressFamily::Any)
        taken = all;
    if (taken.empty())
        return "host name '" + host + "' has no IPv4 address";
    return ResolvedHost{taken.front(), otherAddressesNote(host, taken)};
}

std::string notOneHostReason(const boost::asio::ip::address& address) {
    namespace ip = boost::asio::ip;
    const std::string text = address.to_string();
    if (address.is_unspecified())
        return text + " is the unspecified address, which names no host: requests sent to it go "
                      "nowhere; give the server's own address";
    if (address.is_multicast())
        return text + " is a multicast address: requests would go to a group of hosts on the " +
               "network, not to one server; give the server's own address";
    if (address.is_v4() && address.to_v4() == ip::address_v4::broadcast())
        return text + " is the broadcast address: requests would go to every host on the " +
               "network, not to one server; give the server's own address";
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return notOneHostReason(ip::make_address_v4(ip::v4_mapped, address.to_v6()));
    return {};
}

std::string formatEndpoint(const boost::asio::ip::address& address, std::uint16_t port) {
    // IPv6 text has colons of its own; the brackets keep the port apart, so splitHostAndPort can
    // read the result back.
    const std::string text = address.to_string();
    return (address.is_v6() ? '[' + text + ']' : text) + ':' + std::to_string(port);
}

} // namespace nem

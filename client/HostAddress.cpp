/*
 * Turns typed server text into a host and a port, a host into an address, and an address back into
 * text. Splitting only cuts the text and checks the port; whether the host means anything shows
 * when it is resolved, first as a literal and then by a lookup that blocks. Bad input comes back
 * as a sentence in the string alternative of the result, so a caller has to check which
 * alternative it holds. No state is kept between calls.
 */
#include "HostAddress.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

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

std::variant<boost::asio::ip::address, std::string> resolveHost(const std::string& host,
                                                                AddressFamily family) {
    namespace ip = boost::asio::ip;
    boost::system::error_code error;
    const ip::address literal = ip::make_address(host, error);
    if (!error) {
        if (family == AddressFamily::Ipv4Only && !literal.is_v4())
            return "'" + host + "' is an IPv6 address; an IPv4 address is needed here";
        return literal;
    }
    // Digits and dots only: a mistyped IPv4 address, which the system's resolver would take in
    // its old short forms ("127.1" for 127.0.0.1).
    if (host.find_first_not_of("0123456789.") == std::string::npos)
        return "'" + host + "' is not an IPv4 address";
    // The synchronous resolve does its work within the call, so the context is never run.
    boost::asio::io_context io;
    ip::udp::resolver resolver(io);
    const auto results = family == AddressFamily::Ipv4Only
                             ? resolver.resolve(ip::udp::v4(), host, "", error)
                             : resolver.resolve(host, "", error);
    if (error)
        return "cannot resolve host name '" + host + "': " + error.message();
    // IPv4 first: "localhost" often lists ::1 before 127.0.0.1, while servers (nem-sim among
    // them) usually listen on 127.0.0.1 only.
    for (const auto& entry : results)
        if (entry.endpoint().address().is_v4())
            return entry.endpoint().address();
    // The loop found no IPv4 address, so the first entry here is an IPv6 one.
    if (family == AddressFamily::Any && !results.empty())
        return results.begin()->endpoint().address();
    return "host name '" + host + "' has no IPv4 address";
}

std::string formatEndpoint(const boost::asio::ip::address& address, std::uint16_t port) {
    // IPv6 text has colons of its own; the brackets keep the port apart, so splitHostAndPort can
    // read the result back.
    const std::string text = address.to_string();
    return (address.is_v6() ? '[' + text + ']' : text) + ':' + std::to_string(port);
}

} // namespace nem

#include "WebAddress.h"

#include <boost/asio/ip/address.hpp>

#include <charconv>

namespace nem {

namespace {

constexpr char kShape[] = "write PORT, HOST:PORT or [IPV6]:PORT";

} // namespace

std::variant<WebAddress, std::string> readWebAddress(std::string_view text) {
    WebAddress web;
    std::string_view portText = text;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        else if (host.find(':') != std::string_view::npos)
            return std::string("'") + std::string(text) +
                   "': an IPv6 address goes in brackets: " + kShape;
        boost::system::error_code error;
        const auto address = boost::asio::ip::make_address(std::string(host), error);
        if (error)
            return std::string("'") + std::string(host) + "' is not a numeric address: " + kShape;
        web.host = address.to_string();
        web.loopback = address.is_loopback();
    }
    unsigned port = 0;
    const auto [end, problem] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || problem != std::errc() || end != portText.data() + portText.size() ||
        port > 65535)
        return std::string("'") + std::string(portText) + "' is not a port 0 to 65535: " + kShape;
    web.port = static_cast<std::uint16_t>(port);
    return web;
}

std::string webAuthority(const std::string& host, std::uint16_t port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? std::string("[") + host + "]" : host) + ":" + std::to_string(port);
}

} // namespace nem

#pragma once
// Where the browser view listens, as --web gives it: "[HOST:]PORT" with a numeric address.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace nem {

struct WebAddress {
    std::string host = "127.0.0.1"; // numeric IPv4 or IPv6, without brackets
    std::uint16_t port = 0;         // 0: the system picks a free one
    bool loopback = true;           // host is in 127.0.0.0/8 or ::1
};

// "PORT", "HOST:PORT" or "[IPV6]:PORT"; HOST numeric (a name could stand for any machine), port
// 0..65535 in decimal. On failure: the reason, naming what is wrong and what to write instead.
std::variant<WebAddress, std::string> readWebAddress(std::string_view text);

// "127.0.0.1:8080" or "[::1]:8080", as a Host header and a URL carry it.
std::string webAuthority(const std::string& host, std::uint16_t port);

} // namespace nem

#include "TestHostLookup.h"

#include <map>

namespace nem {

namespace {

namespace ip = boost::asio::ip;

std::vector<ip::address> addressesOf(const std::string& host) {
    if (host == "many.test") {
        std::vector<ip::address> many;
        for (unsigned last = 1; last <= 100; ++last)
            many.push_back(ip::address_v4(0x0A000000u + last));
        return many;
    }
    static const std::map<std::string, std::vector<ip::address>> table = {
        {"dual.test",
         {ip::make_address("192.0.2.7"), ip::make_address("2001:db8::7"),
          ip::make_address("2001:db8::8")}},
        {"v6.test", {ip::make_address("2001:db8::1")}},
        {"group.test", {ip::make_address("239.1.2.3")}},
        {"blocked.test", {ip::make_address("0.0.0.0")}},
    };
    const auto found = table.find(host);
    return found == table.end() ? std::vector<ip::address>() : found->second;
}

} // namespace

HostLookupResult lookUpTestHost(const std::string& host, AddressFamily family) {
    if (host == "localhost")
        return lookUpHostInSystem(host, family);
    std::vector<ip::address> addresses = addressesOf(host);
    if (family == AddressFamily::Ipv4Only)
        std::erase_if(addresses, [](const ip::address& address) { return !address.is_v4(); });
    if (addresses.empty())
        return "cannot resolve host name '" + host + "': Host not found (authoritative)";
    return addresses;
}

} // namespace nem

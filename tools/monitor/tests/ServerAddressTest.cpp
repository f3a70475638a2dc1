// The --server text, and how an address is printed back.

#include "ServerAddress.h"
#include "TestHostLookup.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

using namespace nem;

namespace {

struct AddressCase {
    const char* name;
    const char* text;
    // nullopt: the text must be refused
    std::optional<ServerAddress> expected;
};

// The IPv4 number stays 0 and the sixteen bytes carry the address, in network order: fifteen zeros
// and a final 1 are ::1.
ServerAddress loopbackIpv6(std::uint16_t port) {
    ServerAddress server{0, port};
    server.ipv6 = std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return server;
}

class ServerAddressTexts : public ::testing::TestWithParam<AddressCase> {};

// Compares address and port in one go, so a right address with a wrong port fails as well.
TEST_P(ServerAddressTexts, ParseAsExpected) {
    EXPECT_EQ(parseServerAddress(GetParam().text), GetParam().expected) << GetParam().text;
}

// The IPv4 number holds the first octet in its highest byte: 0xC0A80114 is C0=192, A8=168, 01=1,
// 14=20. A text without a port gets 26760, and 0x6888 is the same port in hex, 26624 + 136. The
// localhost rows expect the IPv4 loopback address, not ::1.
INSTANTIATE_TEST_SUITE_P(
    Monitor, ServerAddressTexts,
    ::testing::Values(AddressCase{"AddressAlone", "192.168.1.20", ServerAddress{0xC0A80114, 26760}},
                      AddressCase{"WithPort", "10.0.0.1:4000", ServerAddress{0x0A000001, 4000}},
                      AddressCase{"HexPort", "127.0.0.1:0x6888", ServerAddress{0x7F000001, 26760}},
                      AddressCase{"PortZero", "127.0.0.1:0", std::nullopt},
                      AddressCase{"PortTooLarge", "127.0.0.1:65536", std::nullopt},
                      // The window's parser would read 80abc as 80; a command line should not.
                      AddressCase{"TrailingLetters", "127.0.0.1:80abc", std::nullopt},
                      AddressCase{"EmptyPort", "127.0.0.1:", std::nullopt},
                      AddressCase{"HostName", "localhost", ServerAddress{0x7F000001, 26760}},
                      AddressCase{"HostNameWithPort", "localhost:4000",
                                  ServerAddress{0x7F000001, 4000}},
                      AddressCase{"Ipv6InBrackets", "[::1]:4000", loopbackIpv6(4000)},
                      AddressCase{"Empty", "", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

struct RefusalCase {
    const char* name;
    const char* text;
    const char* reason; // part of the reason given
};

class ServerAddressRefusals : public ::testing::TestWithParam<RefusalCase> {};

// A refused address says why, not just that it is not ADDR[:PORT].
TEST_P(ServerAddressRefusals, ReasonNamesTheFault) {
    const auto read = readServerAddress(GetParam().text, lookUpTestHost);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << GetParam().text;
    EXPECT_NE(std::get<std::string>(read).find(GetParam().reason), std::string::npos)
        << std::get<std::string>(read);
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, ServerAddressRefusals,
    ::testing::Values(
        RefusalCase{"PortOutOfRange", "127.0.0.1:65536", "'65536' is not a port number 1 to 65535"},
        RefusalCase{"UnknownHost", "no-such-host.invalid", "cannot resolve host name"},
        RefusalCase{"UnclosedBracket", "[::1:26760", "without closing"},
        RefusalCase{"NoHost", ":26760", "no host"},
        RefusalCase{"LabelTooLong",
                    "a234567890123456789012345678901234567890"
                    "123456789012345678901234.test",
                    "more than 63 characters"},
        RefusalCase{"EmptyLabel", "server..lan", "empty part"},
        RefusalCase{"Multicast", "239.255.255.250:1900", "multicast"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ServerAddressFormat, PrintsIpv6InBrackets) {
    const auto read = readServerAddress("::1", lookUpTestHost);
    ASSERT_TRUE(std::holds_alternative<ServerAddress>(read));
    EXPECT_EQ(formatServerAddress(std::get<ServerAddress>(read)), "[::1]:26760");
}

// The second address has every bit set, which would show up an octet printed as a signed number.
TEST(ServerAddressFormat, PrintsDottedAddressAndPort) {
    EXPECT_EQ(formatServerAddress({0xC0A80114, 26760}), "192.168.1.20:26760");
    EXPECT_EQ(formatServerAddress({0xFFFFFFFF, 1}), "255.255.255.255:1");
}

} // namespace

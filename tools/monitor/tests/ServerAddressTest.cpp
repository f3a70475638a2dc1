// The --server text, and how an address is printed back.

#include "ServerAddress.h"

#include <gtest/gtest.h>

using namespace nem;

namespace {

struct AddressCase {
    const char* name;
    const char* text;
    std::optional<ServerAddress> expected;
};

class ServerAddressTexts : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressTexts, ParseAsExpected) {
    EXPECT_EQ(parseServerAddress(GetParam().text), GetParam().expected) << GetParam().text;
}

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
                      AddressCase{"HostName", "localhost", std::nullopt},
                      AddressCase{"Empty", "", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ServerAddressFormat, PrintsDottedAddressAndPort) {
    EXPECT_EQ(formatServerAddress({0xC0A80114, 26760}), "192.168.1.20:26760");
    EXPECT_EQ(formatServerAddress({0xFFFFFFFF, 1}), "255.255.255.255:1");
}

} // namespace

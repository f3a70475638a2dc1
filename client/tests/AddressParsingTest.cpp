/*
 * Checks how user-typed port numbers and IPv4 addresses are turned into integers, and that refused
 * text leaves the caller's output alone. Ports run through a table of named rows, one test per
 * row, while addresses share a single test. Both preload the output with a marker value, so a
 * write during a refusal shows up.
 */
#include "PadClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace nem;

struct PortCase {
    const char* name;
    const char* text;
    // Empty means the text must be refused.
    std::optional<std::uint16_t> expected;
};

// Rows print as their names in test output.
[[maybe_unused]] void PrintTo(const PortCase& row, std::ostream* out) {
    *out << row.name;
}

class ParsePort : public testing::TestWithParam<PortCase> {};

TEST_P(ParsePort, ReadsLikeTheUserExpects) {
    std::uint16_t port = 4321;
    const bool ok = parsePortNumber(GetParam().text, &port);
    ASSERT_EQ(ok, GetParam().expected.has_value());
    // 4321 is no row's expected port, so one comparison covers both outcomes: the parsed value, or
    // the marker left untouched.
    EXPECT_EQ(port, GetParam().expected.value_or(4321)) << "refusal must not touch the output";
    EXPECT_EQ(parsePortNumber(GetParam().text, nullptr), ok) << "a null output is allowed";
}

// Hex needs its prefix: 0x6888 gives 26760, while 010 stays ten rather than octal eight. The row
// names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePort,
    testing::Values(PortCase{"Decimal", "26760", 26760}, PortCase{"Hex", "0x6888", 26760},
                    PortCase{"UpperHexPrefix", "0X1F90", 8080}, PortCase{"Zero", "0", {}},
                    PortCase{"TooLarge", "65536", {}}, PortCase{"Negative", "-1", {}},
                    PortCase{"Empty", "", {}}, PortCase{"BareHexPrefix", "0x", {}},
                    PortCase{"TrailingLettersIgnored", "80abc", 80},
                    PortCase{"LeadingZeroIsDecimal", "010", 10},
                    PortCase{"LeadingSpaceAndPlus", "  +443", 443}, PortCase{"Max", "65535", 65535},
                    PortCase{"Min", "1", 1},
                    PortCase{"SaturatesBeyond32Bits", "99999999999999999999", {}},
                    PortCase{"NegativeSaturates", "-99999999999999999999", {}},
                    PortCase{"RepeatedHexPrefix", "0x0x50", 80},
                    PortCase{"HexNotADigit", "0xg", {}}, PortCase{"Letters", "abc", {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ParseAddress, DottedQuads) {
    std::uint32_t address = 0;
    EXPECT_TRUE(parseIpv4Address("127.0.0.1", &address));
    // The first octet lands in the highest byte: 127 becomes 0x7F.
    EXPECT_EQ(address, 0x7F000001U);
    EXPECT_TRUE(parseIpv4Address("255.255.255.255", &address));
    EXPECT_EQ(address, 0xFFFFFFFFU);
    EXPECT_TRUE(parseIpv4Address("10.0.0.2", nullptr));
    address = 5;
    // Short forms and leading zeros, which some systems' parsers take, are refused everywhere.
    for (const char* bad : {"", "127..0.1", "127.0.0.", "256.0.0.1", "localhost", "1.2.3.4.5",
                            "127.0.1", "127.1", "01.2.3.4", "1.2.3.4 ", "0x7f.0.0.1"})
        EXPECT_FALSE(parseIpv4Address(bad, &address)) << bad;
    EXPECT_FALSE(parseIpv4Address(nullptr, &address));
    // Checked once after all the refusals, the null text included.
    EXPECT_EQ(address, 5U);
}

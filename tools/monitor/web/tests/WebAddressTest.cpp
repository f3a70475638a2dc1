// --web's [HOST:]PORT: what it takes, and the reason for what it refuses.

#include "WebAddress.h"

#include <gtest/gtest.h>

#include <optional>

using namespace nem;

namespace {

struct AddressRow {
    const char* name;
    const char* text;
    std::optional<WebAddress> expected; // none: refused, with `reasonHas` in the reason
    const char* reasonHas = "";
};

std::string rowName(const testing::TestParamInfo<AddressRow>& row) {
    return row.param.name;
}

class WebAddressReading : public testing::TestWithParam<AddressRow> {};

TEST_P(WebAddressReading, TakesNumericAddressesOnly) {
    const AddressRow& row = GetParam();
    const auto read = readWebAddress(row.text);
    if (row.expected) {
        ASSERT_TRUE(std::holds_alternative<WebAddress>(read)) << std::get<std::string>(read);
        const WebAddress& web = std::get<WebAddress>(read);
        EXPECT_EQ(web.host, row.expected->host);
        EXPECT_EQ(web.port, row.expected->port);
        EXPECT_EQ(web.loopback, row.expected->loopback);
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_NE(std::get<std::string>(read).find(row.reasonHas), std::string::npos)
            << std::get<std::string>(read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WebAddressReading,
    testing::Values(AddressRow{"PortAloneIsLoopback", "8080", WebAddress{"127.0.0.1", 8080, true}},
                    AddressRow{"FreePort", "0", WebAddress{"127.0.0.1", 0, true}},
                    AddressRow{"OtherLoopback", "127.0.0.2:80", WebAddress{"127.0.0.2", 80, true}},
                    AddressRow{"EveryAddressIsNotLoopback", "0.0.0.0:8080",
                               WebAddress{"0.0.0.0", 8080, false}},
                    AddressRow{"Ipv6InBrackets", "[::1]:9000", WebAddress{"::1", 9000, true}},
                    AddressRow{"Ipv6WithoutBrackets", "::1:9000", std::nullopt, "brackets"},
                    AddressRow{"HostName", "localhost:8080", std::nullopt, "numeric"},
                    AddressRow{"PortTooLarge", "65536", std::nullopt, "port 0 to 65535"},
                    AddressRow{"NoPort", "127.0.0.1:", std::nullopt, "port 0 to 65535"},
                    AddressRow{"Empty", "", std::nullopt, "port 0 to 65535"}),
    rowName);

} // namespace

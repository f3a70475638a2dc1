// The names of the enumerated record bytes in every reader's spelling, the reasons' two spellings
// and the MAC text.

#include "ProtocolNames.h"
#include "DiscardReason.h"
#include "MacAddressText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

using namespace nem;

namespace {

// One row per model byte: the log name, the report word, the port-list tag.
struct ModelRow {
    // A raw byte rather than an enumerator, so that a row can also hold a value the enumeration
    // does not name.
    std::uint8_t value;
    // The expected texts are string_views, so EXPECT_EQ compares characters even where the
    // function returns a const char*.
    std::string_view log;
    std::string_view report;
    std::string_view portList;
};

class ModelNames : public ::testing::TestWithParam<ModelRow> {};

TEST_P(ModelNames, EachReaderKeepsItsSpelling) {
    const auto model = static_cast<DeviceModel>(GetParam().value);
    EXPECT_EQ(nem::cliName(model), GetParam().log);
    EXPECT_EQ(nem::reportTextName(model), GetParam().report);
    EXPECT_EQ(nem::portListTag(model), GetParam().portList);
}

// The four named models and one byte without a name, 9, which reaches the fallback of all three
// functions. Bytes 0, 3 and 9 share "PAD", so the port list can't tell them apart. The last
// argument names the cases after their byte, such as Byte9.
INSTANTIATE_TEST_SUITE_P(Names, ModelNames,
                         ::testing::Values(ModelRow{0, "off", "NON", "PAD"},
                                           ModelRow{1, "ds3", "DS3", "DS3"},
                                           ModelRow{2, "ds4", "DS4", "DS4"},
                                           ModelRow{3, "generic", "GEN", "PAD"},
                                           ModelRow{9, "unknown", "UNK", "PAD"}),
                         [](const auto& row) { return "Byte" + std::to_string(row.param.value); });

struct ConnectionRow {
    std::uint8_t value;
    std::string_view log;
    std::string_view report;
    // A reserved slot gives "RES" whatever the connection, so that is checked in the test body
    // instead of having a column.
    std::string_view portList; // of a connected slot
};

class ConnectionNames : public ::testing::TestWithParam<ConnectionRow> {};

TEST_P(ConnectionNames, EachReaderKeepsItsSpelling) {
    const auto connection = static_cast<ConnectionType>(GetParam().value);
    EXPECT_EQ(nem::cliName(connection), GetParam().log);
    EXPECT_EQ(nem::reportTextName(connection), GetParam().report);
    EXPECT_EQ(nem::portListTag(SlotState::Connected, connection), GetParam().portList);
    EXPECT_EQ(nem::portListTag(SlotState::Reserved, connection), std::string_view("RES"))
        << "a reserved slot shows no connection";
}

// The leading blanks in the report column are part of the expected text. Byte 5 has no name and
// shares "NOC" with byte 0.
INSTANTIATE_TEST_SUITE_P(Names, ConnectionNames,
                         ::testing::Values(ConnectionRow{0, "none", " NONE", "NOC"},
                                           ConnectionRow{1, "usb", " USB", "USB"},
                                           ConnectionRow{2, "bt", " BTD", "BTH"},
                                           ConnectionRow{5, "unknown", " UNK", "NOC"}),
                         [](const auto& row) { return "Byte" + std::to_string(row.param.value); });

TEST(ProtocolNames, StatesAndBatteriesInBothSpellings) {
    EXPECT_EQ(nem::cliName(SlotState::Reserved), "reserved");
    EXPECT_EQ(nem::cliName(static_cast<SlotState>(7)), "unknown");
    EXPECT_STREQ(nem::reportTextName(SlotState::Connected), "CONNECTED");
    EXPECT_STREQ(nem::reportTextName(static_cast<SlotState>(7)), "UNKNOWN");
    EXPECT_EQ(nem::cliName(BatteryStatus::Charging), "charging");
    EXPECT_EQ(nem::cliName(static_cast<BatteryStatus>(6)), "unknown");
    EXPECT_STREQ(nem::reportTextName(BatteryStatus::Medium), "MED");
    EXPECT_STREQ(nem::reportTextName(static_cast<BatteryStatus>(6)), "UNKNOWN");
}

// hasName searches for the value instead of testing an upper limit, so unlisted bytes count as
// unnamed wherever they lie, as 6 and 0xF0 do for the battery.
TEST(ProtocolNames, OnlyNamedValuesCountAsKnown) {
    EXPECT_TRUE(nem::hasName(SlotState::Connected));
    EXPECT_FALSE(nem::hasName(static_cast<SlotState>(3)));
    EXPECT_TRUE(nem::hasName(DeviceModel::Generic));
    EXPECT_FALSE(nem::hasName(static_cast<DeviceModel>(4)));
    EXPECT_TRUE(nem::hasName(ConnectionType::None));
    EXPECT_FALSE(nem::hasName(static_cast<ConnectionType>(3)));
    EXPECT_TRUE(nem::hasName(BatteryStatus::Charged));
    EXPECT_FALSE(nem::hasName(static_cast<BatteryStatus>(6)));
    EXPECT_FALSE(nem::hasName(static_cast<BatteryStatus>(0xF0)));
}

TEST(ProtocolNames, LogNamesParseBackInAnyCaseWithTheirAliases) {
    for (const auto model :
         {DeviceModel::None, DeviceModel::DS3, DeviceModel::DS4, DeviceModel::Generic})
        EXPECT_EQ(nem::parseCliModel(nem::cliName(model)), model);
    EXPECT_EQ(nem::parseCliModel("DS4"), DeviceModel::DS4);
    EXPECT_EQ(nem::parseCliModel("Disconnected"), DeviceModel::None);
    EXPECT_EQ(nem::parseCliConnection("Bluetooth"), ConnectionType::Bluetooth);
    EXPECT_EQ(nem::parseCliBattery("CHARGED"), BatteryStatus::Charged);
    EXPECT_FALSE(nem::parseCliModel("ds5"));
    EXPECT_FALSE(nem::parseCliConnection(""));
}

TEST(DiscardReasonNames, EveryReasonHasItsOwnKeyAndPhrase) {
    std::set<std::string_view> keys;
    std::set<std::string_view> phrases;
    // Must equal the number of reasons, and the loop needs them numbered from 0 without gaps. A
    // new reason calls for a change here, or it goes untested.
    constexpr int kReasons = 9;
    for (int i = 0; i < kReasons; ++i) {
        keys.insert(nem::discardReasonName(static_cast<nem::DiscardReason>(i)));
        phrases.insert(nem::discardReasonPhrase(static_cast<nem::DiscardReason>(i)));
    }
    // A set drops duplicates, so nine entries mean that no two reasons share a text.
    EXPECT_EQ(keys.size(), std::size_t{kReasons});
    EXPECT_EQ(phrases.size(), std::size_t{kReasons});
    // Checked apart, because a single reason that gave "unknown" would still leave nine different
    // keys.
    EXPECT_EQ(keys.count("unknown"), 0U);
    // Exact spellings are pinned for a few reasons: the key has a hyphen where the phrase has a
    // blank and capitals.
    EXPECT_EQ(nem::discardReasonName(nem::DiscardReason::BadCrc), "bad-crc");
    EXPECT_EQ(nem::discardReasonPhrase(nem::DiscardReason::BadCrc), "bad CRC");
    EXPECT_EQ(nem::discardReasonPhrase(nem::DiscardReason::BadSize), "too short");
    EXPECT_EQ(nem::discardReasonPhrase(nem::DiscardReason::WrongLength), "length mismatch");
}

TEST(MacAddressText, FormatsUpperCaseAndParsesEitherSeparatorAndCase) {
    // The last byte, 0x0A, shows that a leading zero is kept when formatting.
    const std::array<std::uint8_t, 6> mac{0x4C, 0xB9, 0x9B, 0x2E, 0x61, 0x0A};
    EXPECT_EQ(nem::formatMacAddress(mac), "4C:B9:9B:2E:61:0A");
    // EXPECT_STREQ reads up to a zero character, so the returned characters must include the
    // terminator.
    EXPECT_STREQ(nem::macAddressChars(mac).data(), "4C:B9:9B:2E:61:0A");
    EXPECT_EQ(nem::parseMacAddress("4c-b9-9b-2e-61-0a"), mac);
    EXPECT_EQ(nem::parseMacAddress(nem::formatMacAddress(mac)), mac);
    // The refused texts are, in turn, one digit short, one digit too long, separated by a dot, and
    // with a letter that is not hexadecimal.
    EXPECT_FALSE(nem::parseMacAddress("4C:B9:9B:2E:61:0"));
    EXPECT_FALSE(nem::parseMacAddress("4C:B9:9B:2E:61:0AA"));
    EXPECT_FALSE(nem::parseMacAddress("4C.B9:9B:2E:61:0A"));
    EXPECT_FALSE(nem::parseMacAddress("4G:B9:9B:2E:61:0A"));
}

} // namespace

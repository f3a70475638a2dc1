// varnel's command line: argument lists and what they parse to, or the error they give.

#include "VarnelCommandLine.h"
#include "HelpShape.h"
#include "TestHostLookup.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

using namespace nem;

namespace {

using SlotFlags = VarnelCommandLine::SlotFlags;

constexpr SlotFlags noSlot{false, false, false, false};
constexpr SlotFlags everySlot{true, true, true, true};

struct ParseCase {
    const char* name;
    QStringList arguments; // after the program's name
    // Expected result of a valid list.
    std::optional<std::uint32_t> address = std::nullopt;
    std::optional<std::uint16_t> port = std::nullopt;
    bool start = false;
    std::optional<SlotFlags> data = std::nullopt;
    std::optional<SlotFlags> info = std::nullopt;
    const char* record = ""; // the capture's path; empty: none
    bool help = false;
    bool version = false;
    // Expected error of an invalid list: a part of its text, and whether it may be an option of
    // Qt's own that the application object would have taken.
    const char* errorPart = nullptr;
    bool unknownOptions = false;
};

void PrintTo(const ParseCase& row, std::ostream* out) {
    *out << row.name;
}

class VarnelCommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(VarnelCommandLineParse, GivesTheOptionsOrSaysWhatIsWrong) {
    const ParseCase& row = GetParam();
    const VarnelCommandLine parsed = VarnelCommandLine::parse(
        QStringList{QStringLiteral("varnel")} + row.arguments, lookUpTestHost);

    if (row.errorPart != nullptr) {
        EXPECT_TRUE(parsed.error.contains(QLatin1String(row.errorPart)))
            << "error: " << parsed.error.toStdString();
        EXPECT_EQ(parsed.unknownOptions, row.unknownOptions);
        return;
    }
    EXPECT_EQ(parsed.error.toStdString(), "");
    EXPECT_FALSE(parsed.unknownOptions);
    EXPECT_EQ(parsed.serverAddress, row.address);
    EXPECT_EQ(parsed.serverPort, row.port);
    EXPECT_EQ(parsed.start, row.start);
    EXPECT_EQ(parsed.dataSlots, row.data);
    EXPECT_EQ(parsed.infoSlots, row.info);
    EXPECT_EQ(parsed.recordPath.toStdString(), row.record);
    EXPECT_EQ(parsed.help, row.help);
    EXPECT_EQ(parsed.version, row.version);
}

QStringList args(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

const ParseCase validCases[] = {
    {.name = "NoArgumentsChangeNothing", .arguments = {}},
    {.name = "AddressAloneKeepsTheFormsPort",
     .arguments = args({"--server", "192.168.1.20"}),
     .address = 0xC0A80114},
    {.name = "AddressAndPort",
     .arguments = args({"--server", "10.0.0.2:26761"}),
     .address = 0x0A000002,
     .port = 26761},
    {.name = "ShortAliasWithHighestPort",
     .arguments = args({"-s", "127.0.0.1:65535"}),
     .address = 0x7F000001,
     .port = 65535},
    {.name = "ValueAfterEqualsSign",
     .arguments = args({"--server=127.0.0.1:1"}),
     .address = 0x7F000001,
     .port = 1},
    // The port box's own rule: hexadecimal after 0x.
    {.name = "HexadecimalPortAsInTheForm",
     .arguments = args({"--server", "127.0.0.1:0x6868"}),
     .address = 0x7F000001,
     .port = 0x6868},
    {.name = "LastServerWins",
     .arguments = args({"--server", "1.1.1.1:7", "--server", "2.2.2.2"}),
     .address = 0x02020202},
    {.name = "StartAlone", .arguments = args({"--start"}), .start = true},
    {.name = "EveryDataSlot", .arguments = args({"--data", "1,2,3,4"}), .data = everySlot},
    {.name = "SlotNumbersCountFromOne",
     .arguments = args({"--data", "1,3"}),
     .data = SlotFlags{true, false, true, false}},
    {.name = "RepeatedOptionJoinsItsLists",
     .arguments = args({"--data", "2", "--data", "4"}),
     .data = SlotFlags{false, true, false, true}},
    {.name = "RepeatedSlotNumberIsHarmless",
     .arguments = args({"--data", "3,3"}),
     .data = SlotFlags{false, false, true, false}},
    {.name = "DataAllAndNoInfo",
     .arguments = args({"--data", "all", "--info", "none"}),
     .data = everySlot,
     .info = noSlot},
    {.name = "InfoForSomeSlotsOnly",
     .arguments = args({"--info", "4,2"}),
     .info = SlotFlags{false, true, false, true}},
    {.name = "EverythingTogether",
     .arguments = args({"--server", "127.0.0.1:26760", "--start", "--data", "1,2,3,4"}),
     .address = 0x7F000001,
     .port = 26760,
     .start = true,
     .data = everySlot},
    {.name = "RecordToAFile",
     .arguments = args({"--record", "session.pcap", "--start"}),
     .start = true,
     .record = "session.pcap"},
    // Opening the file is the program's job, after parsing: a path is taken as it is.
    {.name = "RecordPathIsNotCheckedByTheParser",
     .arguments = args({"--record=/no/such/folder/x.pcap"}),
     .record = "/no/such/folder/x.pcap"},
    {.name = "Help", .arguments = args({"--help"}), .help = true},
    {.name = "ShortHelp", .arguments = args({"-h"}), .help = true},
    {.name = "Version", .arguments = args({"--version"}), .version = true},
    {.name = "ShortVersion", .arguments = args({"-V"}), .version = true},
    // The address control holds IPv4: a host name is looked up as IPv4.
    {.name = "HostNameResolvedToIpv4",
     .arguments = args({"--server", "localhost:26761"}),
     .address = 0x7F000001,
     .port = 26761},
};

const ParseCase invalidCases[] = {
    {.name = "UnknownHostName",
     .arguments = args({"--server", "no-such-host.invalid"}),
     .errorPart = "invalid server 'no-such-host.invalid': cannot resolve host name"},
    {.name = "NotAHostName",
     .arguments = args({"--server", "server/1"}),
     .errorPart = "'server/1' is not a host name: expected letters, digits"},
    {.name = "UnspecifiedServer",
     .arguments = args({"--server", "0.0.0.0:26760"}),
     .errorPart = "invalid server '0.0.0.0:26760': 0.0.0.0 is the unspecified address"},
    {.name = "BroadcastServer",
     .arguments = args({"--server", "255.255.255.255"}),
     .errorPart = "255.255.255.255 is the broadcast address"},
    {.name = "NameOfAGroup",
     .arguments = args({"--server", "group.test"}),
     .errorPart = "239.1.2.3 is a multicast address"},
    {.name = "NameWithoutIpv4",
     .arguments = args({"--server", "v6.test"}),
     .errorPart = "cannot resolve host name 'v6.test'"},
    {.name = "EmptyServer",
     .arguments = args({"--server", ""}),
     .errorPart = "--server: expected HOST[:PORT], got an empty value"},
    {.name = "EmptyServerJoined",
     .arguments = args({"--server="}),
     .errorPart = "--server: expected HOST[:PORT], got an empty value"},
    {.name = "EmptyInfo",
     .arguments = args({"--info", ""}),
     .errorPart = "--info: expected SLOTS, got an empty value"},
    {.name = "LongValueCut",
     .arguments = args({"--server", std::string(100'000, 'a').c_str()}),
     .errorPart = "(100000 bytes)' is not a host name"},
    {.name = "OctetAbove255",
     .arguments = args({"--server", "256.1.1.1"}),
     .errorPart = "invalid server '256.1.1.1'"},
    {.name = "ShortenedAddress",
     .arguments = args({"--server", "127.1"}),
     .errorPart = "invalid server '127.1'"},
    {.name = "IPv6Address",
     .arguments = args({"--server", "[::1]:26760"}),
     .errorPart = "the address control holds IPv4 only"},
    {.name = "EmptyPortAfterColon",
     .arguments = args({"--server", "1.2.3.4:"}),
     .errorPart = "invalid port '' in server '1.2.3.4:'"},
    {.name = "PortZero",
     .arguments = args({"--server", "1.2.3.4:0"}),
     .errorPart = "invalid port '0'"},
    {.name = "PortAbove65535",
     .arguments = args({"--server", "1.2.3.4:65536"}),
     .errorPart = "invalid port '65536'"},
    {.name = "ServerWithoutValue",
     .arguments = args({"--server"}),
     .errorPart = "Missing value after '--server'"},
    {.name = "RecordWithoutValue",
     .arguments = args({"--record"}),
     .errorPart = "Missing value after '--record'"},
    {.name = "RecordToEmptyName",
     .arguments = args({"--record", ""}),
     .errorPart = "--record: expected FILE, got an empty value"},
    {.name = "SlotZero",
     .arguments = args({"--data", "0"}),
     .errorPart = "invalid slot list '0' for --data"},
    {.name = "SlotFive",
     .arguments = args({"--data", "1,5"}),
     .errorPart = "invalid slot list '1,5' for --data"},
    {.name = "EmptyItem", .arguments = args({"--data", "1,,2"}), .errorPart = "invalid slot list"},
    {.name = "TrailingComma",
     .arguments = args({"--data", "1,"}),
     .errorPart = "invalid slot list"},
    {.name = "EmptyList",
     .arguments = args({"--data", ""}),
     .errorPart = "--data: expected SLOTS, got an empty value"},
    {.name = "SpaceInList",
     .arguments = args({"--data", "1, 2"}),
     .errorPart = "invalid slot list"},
    {.name = "SignedNumber", .arguments = args({"--data", "+1"}), .errorPart = "invalid slot list"},
    {.name = "Range", .arguments = args({"--data", "1-3"}), .errorPart = "invalid slot list"},
    {.name = "BadValueInLaterRepeat",
     .arguments = args({"--data", "1", "--data", "x"}),
     .errorPart = "invalid slot list 'x' for --data"},
    {.name = "InfoErrorNamesInfo",
     .arguments = args({"--info", "slot1"}),
     .errorPart = "invalid slot list 'slot1' for --info"},
    {.name = "StartTakesNoValue",
     .arguments = args({"--start=yes"}),
     .errorPart = "Unexpected value after '--start'"},
    {.name = "StrayArgument",
     .arguments = args({"--start", "extra"}),
     .errorPart = "unexpected argument 'extra'"},
    {.name = "UnknownOptionMayBeQtsOwn",
     .arguments = args({"--bogus"}),
     .errorPart = "Unknown option 'bogus'",
     .unknownOptions = true},
    // Not -s (server) with the value "tyle".
    {.name = "QtStyleOptionIsNotTheServerAlias",
     .arguments = args({"-style", "fusion"}),
     .errorPart = "Unknown option 'style'",
     .unknownOptions = true},
    {.name = "QtOptionBeforeTheApplicationTakesIt",
     .arguments = args({"-platform", "offscreen", "--start"}),
     .errorPart = "Unknown option",
     .unknownOptions = true},
};

std::string rowName(const ::testing::TestParamInfo<ParseCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Valid, VarnelCommandLineParse, ::testing::ValuesIn(validCases), rowName);
INSTANTIATE_TEST_SUITE_P(Invalid, VarnelCommandLineParse, ::testing::ValuesIn(invalidCases),
                         rowName);

class VarnelHelpShape : public ::testing::TestWithParam<HelpShapeRow> {};

TEST_P(VarnelHelpShape, IsTheCommonOne) {
    EXPECT_EQ(GetParam().problem(VarnelCommandLine::helpText().toStdString(), "varnel"), "");
}

INSTANTIATE_TEST_SUITE_P(Varnel, VarnelHelpShape, ::testing::ValuesIn(helpShapeRows()),
                         HelpShapeRowName{});

// --server in the words nem-monitor's help uses too.
TEST(VarnelHelp, ServerInTheMonitorsWords) {
    const std::string help = VarnelCommandLine::helpText().toStdString();
    EXPECT_NE(help.find("\n  -s, --server=HOST[:PORT]    the server to fill in: an IPv4 address or "
                        "a host\n"),
              std::string::npos)
        << help;
}

} // namespace

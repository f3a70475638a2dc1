#include "SimCommandLine.h"
#include "HelpShape.h"
#include "TestHostLookup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace nem;

namespace {

SimCommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "nem-sim");
    return SimCommandLine::parse(static_cast<int>(arguments.size()), arguments.data(),
                                 lookUpTestHost);
}

} // namespace

TEST(SimCommandLineTest, NoArgumentsGiveTheDefaultServer) {
    const SimCommandLine line = parse({});
    EXPECT_TRUE(line.error.empty());
    EXPECT_FALSE(line.help);
    EXPECT_FALSE(line.verbose);
    EXPECT_EQ(line.options.bindAddress, "127.0.0.1");
    EXPECT_EQ(line.options.port, 26760);
    EXPECT_EQ(line.options.perSlot, defaultSlotConfigs());
}

TEST(SimCommandLineTest, DefaultSlotsAreTheAdvertisedControllers) {
    const SlotConfigs slots = defaultSlotConfigs();
    EXPECT_EQ(slots[0].model, DeviceModel::DS4);
    EXPECT_EQ(slots[0].connection, ConnectionType::Usb);
    EXPECT_EQ(slots[0].rateHz, 250.0);
    EXPECT_EQ(slots[1].model, DeviceModel::DS3);
    EXPECT_EQ(slots[1].connection, ConnectionType::Bluetooth);
    EXPECT_EQ(slots[1].rateHz, 50.0);
    EXPECT_EQ(slots[2].model, DeviceModel::DS4);
    EXPECT_EQ(slots[2].connection, ConnectionType::Bluetooth);
    EXPECT_EQ(slots[2].rateHz, 600.0);
    EXPECT_FALSE(slots[3].connected());
    for (std::size_t a = 0; a < slots.size(); ++a)
        for (std::size_t b = a + 1; b < slots.size(); ++b)
            EXPECT_NE(slots[a].mac, slots[b].mac) << a << " and " << b << " share a MAC";
}

TEST(SimCommandLineTest, EveryOptionInBothSpellings) {
    const SimCommandLine line = parse({"--address",
                                       "127.0.0.2",
                                       "-p",
                                       "0",
                                       "--slot=3=generic",
                                       "--slot",
                                       "0=off",
                                       "--connection",
                                       "3=bluetooth",
                                       "--connection=1=usb",
                                       "--mac",
                                       "3=aa-bb-cc-dd-ee-0f",
                                       "-b",
                                       "2=dying",
                                       "--battery=3=charged",
                                       "--rate",
                                       "3=120.5",
                                       "-r",
                                       "1=48",
                                       "--verbose"});
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.options.bindAddress, "127.0.0.2");
    EXPECT_EQ(line.options.port, 0);
    EXPECT_TRUE(line.verbose);
    const SlotConfig& s3 = line.options.perSlot[3];
    EXPECT_EQ(s3.model, DeviceModel::Generic);
    EXPECT_EQ(s3.connection, ConnectionType::Bluetooth);
    EXPECT_EQ(s3.mac, (MacAddress{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x0F}));
    EXPECT_EQ(s3.battery, BatteryStatus::Charged);
    EXPECT_EQ(s3.rateHz, 120.5);
    EXPECT_FALSE(line.options.perSlot[0].connected());
    EXPECT_EQ(line.options.perSlot[1].connection, ConnectionType::Usb);
    EXPECT_EQ(line.options.perSlot[1].rateHz, 48.0);
    EXPECT_EQ(line.options.perSlot[2].battery, BatteryStatus::Dying);
}

TEST(SimCommandLineTest, HelpIsRecognisedAndListsEveryOption) {
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-h"}).help);
    const std::string help = SimCommandLine::helpText();
    for (const char* option :
         {"--address", "--port", "--slot", "--connection", "--mac", "--battery", "--rate",
          "--verbose", "--help", "--version", "26760", "--motion", "--clean-sensors",
          "gyro-axes=SPEC", "accel-axes=SPEC", "gyro-scale", "timestamp-unit", "timestamp-rate"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // An 80-column terminal shows every line whole, the faults' texts included.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
}

class SimHelpShape : public ::testing::TestWithParam<HelpShapeRow> {};

TEST_P(SimHelpShape, IsTheCommonOne) {
    EXPECT_EQ(GetParam().problem(SimCommandLine::helpText(), "nem-sim"), "");
}

INSTANTIATE_TEST_SUITE_P(NemSim, SimHelpShape, ::testing::ValuesIn(helpShapeRows()),
                         HelpShapeRowName{});

TEST(SimCommandLineTest, VersionIsRecognisedAndNamesTheProgram) {
    const SimCommandLine line = parse({"--version"});
    EXPECT_TRUE(line.version);
    EXPECT_TRUE(parse({"-V"}).version);
    EXPECT_TRUE(line.error.empty());
    EXPECT_EQ(SimCommandLine::versionText().rfind("nem-sim ", 0), 0u)
        << SimCommandLine::versionText();
}

TEST(SimCommandLineTest, ALaterAddressOrPortOverridesAnEarlierOne) {
    const SimCommandLine line =
        parse({"-p", "1000", "--port=2000", "-a", "127.0.0.3", "-a", "0.0.0.0"});
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.options.port, 2000);
    EXPECT_EQ(line.options.bindAddress, "0.0.0.0");
}

TEST(SimCommandLineTest, AddressMayBeIpv6OrAHostName) {
    const std::pair<const char*, const char*> rows[] = {
        {"::1", "::1"}, {"[::1]", "::1"}, {"localhost", "127.0.0.1"}, {"0.0.0.0", "0.0.0.0"}};
    for (const auto& [text, bound] : rows) {
        const SimCommandLine line = parse({"--address", text});
        EXPECT_EQ(line.error, "") << text;
        EXPECT_EQ(line.options.bindAddress, bound) << text;
    }
}

TEST(SimCommandLineTest, FaultsAndSeedInBothSpellingsKeepTheirOrder) {
    const SimCommandLine line =
        parse({"--fault", "drop", "-f", "jitter=12@2", "--fault=answer-malformed", "--seed", "42"});
    ASSERT_EQ(line.error, "");
    const FaultSpecs expected{{FaultKind::Drop, 0.05, {}},
                              {FaultKind::Jitter, 12.0, 2},
                              {FaultKind::AnswerMalformed, 0.0, {}}};
    EXPECT_EQ(line.options.faults, expected);
    EXPECT_EQ(line.options.faultSeed, 42u);
    // Without faults nothing changes: no faults and no seed.
    EXPECT_TRUE(parse({}).options.faults.empty());
    EXPECT_FALSE(parse({}).options.faultSeed);
}

TEST(SimCommandLineTest, MotionForEverySlotOrOneAndCleanSensorsForEvery) {
    const SimCommandLine every = parse({"--motion", "guided"});
    ASSERT_EQ(every.error, "");
    for (const SlotConfig& slot : every.options.perSlot) {
        EXPECT_EQ(slot.motion, MotionKind::Guided);
        EXPECT_FALSE(slot.cleanSensors) << "real sensors unless asked";
    }
    const SimCommandLine one =
        parse({"--motion", "guided", "--motion", "2=wander", "--clean-sensors"});
    ASSERT_EQ(one.error, "");
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_EQ(one.options.perSlot[slot].motion,
                  slot == 2 ? MotionKind::Wander : MotionKind::Guided);
        EXPECT_TRUE(one.options.perSlot[slot].cleanSensors);
    }
}

struct BadArguments {
    const char* name;
    // Tests are listed by the row's name, not its bytes.
    friend void PrintTo(const BadArguments& row, std::ostream* out) { *out << row.name; }
    std::vector<const char*> arguments;
    const char* mentions; // the error names what is wrong
};

class SimCommandLineErrors : public ::testing::TestWithParam<BadArguments> {};

TEST_P(SimCommandLineErrors, AreReportedWithWhatIsWrong) {
    const SimCommandLine line = parse(GetParam().arguments);
    EXPECT_NE(line.error.find(GetParam().mentions), std::string::npos) << line.error;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SimCommandLineErrors,
    ::testing::Values(
        BadArguments{"UnknownOption", {"--colour"}, "--colour"},
        BadArguments{"Positional", {"26760"}, "26760"},
        BadArguments{"MissingValue", {"--port"}, "--port"},
        BadArguments{"ValueOnAFlag", {"--verbose=yes"}, "verbose"},
        BadArguments{"PortTooLarge", {"--port", "65536"}, "65536"},
        BadArguments{"PortNotANumber", {"-p", "80x"}, "80x"},
        BadArguments{"NegativePort", {"-p", "-1"}, "-1"},
        BadArguments{"AddressShort", {"--address", "127.0.1"}, "127.0.1"},
        BadArguments{"AddressUnknownHost",
                     {"-a", "no-such-host.invalid"},
                     "cannot resolve host name 'no-such-host.invalid'"},
        BadArguments{"AddressNotAHostName", {"-a", "local host"}, "'local host' is not a host"},
        BadArguments{"EmptyAddress", {"-a", ""}, "--address: expected ADDR, got an empty value"},
        BadArguments{"EmptyPort", {"--port="}, "--port: expected PORT, got an empty value"},
        BadArguments{"EmptyReplay", {"--replay", ""}, "--replay: expected FILE, got an empty"},
        BadArguments{"EmptyFault", {"--fault", ""}, "--fault: expected NAME[=VALUE][@SLOT], got"},
        BadArguments{"EmptySeed", {"--seed", ""}, "--seed: expected N, got an empty value"},
        BadArguments{"EmptyMac", {"--mac", ""}, "--mac: expected N=MAC, got an empty value"},
        BadArguments{"EmptyMacOfASlot", {"--mac", "0="}, "slot 0 has '=' but no value: give a MAC"},
        BadArguments{"EmptyRateOfASlot", {"-r", "1="}, "slot 1 has '=' but no value: give a rate"},
        BadArguments{"EmptyMotion", {"--motion", ""}, "--motion: expected [N=]KIND, got an empty"},
        BadArguments{"EmptySpeed",
                     {"--replay", "x.pcap", "--speed", ""},
                     "--speed: expected X, got an empty value"},
        BadArguments{"SpeedTooHigh",
                     {"--replay", "x.pcap", "--speed", "1e30"},
                     "--speed: expected 0.01 to 100 times the recorded pace, got '1e30'"},
        BadArguments{"FaultValueEmpty",
                     {"--fault", "gyro-scale="},
                     "fault gyro-scale has '=' but no value: give X, 0.001 to 1000, or leave out "
                     "'=' for the default 2"},
        BadArguments{"FaultScaleHuge", {"--fault", "gyro-scale=1e30"}, "0.001 to 1000, got '1e30'"},
        BadArguments{"FaultScaleNegative", {"--fault", "gyro-scale=-1"}, "0.001 to 1000, got '-1'"},
        BadArguments{"FaultScaleZero", {"--fault", "gyro-scale=0"}, "0.001 to 1000, got '0'"},
        BadArguments{"LongValueCut",
                     {"--fault", "drop=999999999999999999999999999999999999999999999999999999999"
                                 "99999999999999999999999999999999999999999999999999999999999"},
                     "\u2026(116 bytes)"},
        // -s and -c name the server and the check run in the other programs.
        BadArguments{"NoShortSlotOption", {"-s", "0=ds4"}, "-s"},
        BadArguments{"NoShortConnectionOption", {"-c", "0=usb"}, "-c"},
        BadArguments{"SlotFour", {"--slot", "4=ds4"}, "4=ds4"},
        BadArguments{"SlotWithoutValue", {"--slot", "1"}, "N=VALUE"},
        BadArguments{"UnknownModel", {"--slot", "1=ds5"}, "ds5"},
        BadArguments{"ConnectionNone", {"--connection", "0=none"}, "none"},
        BadArguments{"MacTooShort", {"--mac", "0=4C:B9:9B:2E:61"}, "4C:B9:9B:2E:61"},
        BadArguments{"MacNotHex", {"--mac", "0=4C:B9:9B:2E:61:0G"}, "0G"},
        BadArguments{"UnknownBattery", {"--battery", "0=half"}, "half"},
        BadArguments{"RateZero", {"--rate", "0=0"}, "1 to 2000 Hz"},
        BadArguments{"RateTooHigh", {"--rate", "0=2001"}, "2001"},
        BadArguments{"RateNotFinite", {"--rate", "0=nan"}, "nan"},
        BadArguments{"RateWithUnit", {"--rate", "0=250Hz"}, "250Hz"},
        BadArguments{"UnknownFault", {"--fault", "drip"}, "drip"},
        BadArguments{"FaultSlotFour", {"-f", "drop@4"}, "--fault"},
        BadArguments{"SeedNotANumber", {"--seed", "0x10"}, "0x10"},
        BadArguments{"UnknownMotion", {"--motion", "1=dance"}, "dance"},
        BadArguments{"MotionSlotFour", {"--motion", "4=guided"}, "4=guided"},
        BadArguments{"GyroAxesWithAccelNames", {"--fault", "gyro-axes=x,y,z"}, "pitch, yaw, roll"},
        BadArguments{"SeedTooLarge", {"--seed", "18446744073709551616"}, "18446744073709551616"}),
    [](const auto& row) { return std::string(row.param.name); });

/*
 * Turns the program's arguments into a CommandLine and builds the help text. parse() looks each
 * argument up in kOptions, takes its value from after '=' or from the next argument, and hands
 * both to apply(), which checks the value and stores it in the line. A non-empty error text is the
 * failure signal: parse() stops at the first one and returns the line with whatever was stored
 * before it, so callers must look at error before using the options. An option given twice for the
 * same setting keeps the later value.
 */
#include "CommandLine.h"

#include <boost/asio/ip/address_v4.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

enum class Option { Address, Port, Slot, Connection, Mac, Battery, Rate, Verbose, Help };

struct OptionName {
    Option option;
    std::string_view longName;
    std::string_view shortName;
    bool takesValue;
};

// A new option needs a row here, a case in apply() and a line in helpText(). takesValue decides
// whether parse() may consume the next argument.
constexpr OptionName kOptions[] = {
    {Option::Address, "--address", "-a", true}, {Option::Port, "--port", "-p", true},
    {Option::Slot, "--slot", "-s", true},       {Option::Connection, "--connection", "-c", true},
    {Option::Mac, "--mac", "-m", true},         {Option::Battery, "--battery", "-b", true},
    {Option::Rate, "--rate", "-r", true},       {Option::Verbose, "--verbose", "-v", false},
    {Option::Help, "--help", "-h", false},
};

// Accepts decimal digits only, and the whole text must be used up: "80x" stops at the x and is
// refused, as are a sign, a leading space, empty text and a number too large for unsigned long.
// The limit max itself is allowed.
std::optional<unsigned long> parseUnsigned(std::string_view text, unsigned long max) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

// from_chars also reads exponents and the words inf and nan, so "1e3" gives 1000. NaN compares
// false with both bounds and would slip between them, which is why isfinite is tested as well.
std::optional<double> parseRate(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value) || value < kMinRateHz || value > kMaxRateHz)
        return std::nullopt;
    return value;
}

// Applies one option with its value; returns an error message or an empty string.
std::string apply(CommandLine& line, const OptionName& name, std::string_view value) {
    const std::string what = std::string(name.longName);
    switch (name.option) {
    case Option::Verbose:
        line.verbose = true;
        return {};
    case Option::Help:
        line.help = true;
        return {};
    case Option::Address: {
        boost::system::error_code error;
        // The overload with an error code reports bad text through error instead of throwing.
        const auto address = boost::asio::ip::make_address_v4(std::string(value), error);
        if (error)
            return what + ": '" + std::string(value) + "' is not an IPv4 address";
        line.options.bindAddress = address.to_string();
        return {};
    }
    case Option::Port: {
        const auto port = parseUnsigned(value, 65535);
        if (!port)
            return what + ": '" + std::string(value) + "' is not a port number 0..65535";
        // The cast loses nothing, since parseUnsigned has already capped the number at 65535.
        line.options.port = static_cast<std::uint16_t>(*port);
        return {};
    }
    default:
        break;
    }

    // The per-slot options read N=VALUE.
    const std::size_t equals = value.find('=');
    // For "2=ds4" equals is 1, the slot is 2 and the setting is "ds4". Without '=', substr(0,
    // npos) is the whole value, so a bare "2" would still parse as a slot; the test for npos below
    // is what refuses it.
    const auto slot = parseUnsigned(value.substr(0, equals), kSlotCount - 1);
    if (equals == std::string_view::npos || !slot)
        return what + ": expected N=VALUE with a slot N of 0..3, got '" + std::string(value) + "'";
    const std::string_view setting = value.substr(equals + 1);
    // A reference into the line: a case below changes one field and leaves the slot's others
    // alone, and a setting that does not parse changes nothing.
    SlotConfig& config = line.options.slots[*slot];
    const auto bad = [&](std::string_view expected) {
        return what + ": '" + std::string(setting) + "' for slot " + std::to_string(*slot) +
               " is not " + std::string(expected);
    };
    switch (name.option) {
    case Option::Slot:
        if (const auto model = parseModelName(setting))
            config.model = *model;
        else
            return bad("ds3, ds4, generic or off");
        return {};
    case Option::Connection:
        // A name that parses to None is refused too, because a slot is emptied through its model
        // and not through its connection.
        if (const auto connection = parseConnectionName(setting);
            connection && *connection != ConnectionType::None)
            config.connection = *connection;
        else
            return bad("usb or bt");
        return {};
    case Option::Mac:
        if (const auto mac = parseMacAddress(setting))
            config.mac = *mac;
        else
            return bad("a MAC address like 4C:B9:9B:2E:61:0A");
        return {};
    case Option::Battery:
        if (const auto battery = parseBatteryName(setting))
            config.battery = *battery;
        else
            return bad("none, dying, low, medium, high, full, charging or charged");
        return {};
    case Option::Rate:
        if (const auto rate = parseRate(setting))
            config.rateHz = *rate;
        else
            return bad("a rate of 1 to 2000 Hz");
        return {};
    default:
        return {};
    }
}

} // namespace

CommandLine CommandLine::parse(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        std::optional<std::string_view> attached; // the value of --name=value
        // Only long names are split, at the first '='. "--slot=2=ds4" becomes "--slot" with the
        // value "2=ds4", whose own '=' is left for apply(); "-p=80" stays whole and matches no
        // option.
        if (argument.starts_with("--")) {
            if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
                attached = argument.substr(equals + 1);
                argument = argument.substr(0, equals);
            }
        }
        const OptionName* name = nullptr;
        for (const OptionName& candidate : kOptions)
            if (argument == candidate.longName || argument == candidate.shortName)
                name = &candidate;
        if (!name) {
            // Quotes argv[i] because argument may have lost its "=value" part by now.
            line.error = "unknown option '" + std::string(argv[i]) + "'";
            return line;
        }
        std::string_view value;
        if (name->takesValue) {
            // An attached value counts even when it is empty, so "--port=" passes empty text on to
            // be refused and does not take the next argument.
            if (attached) {
                value = *attached;
            } else if (i + 1 < argc) {
                // Moving i past the value keeps the loop from reading it as an option. It is taken
                // whatever it looks like: in "-p -v" the port gets "-v" and is refused.
                value = argv[++i];
            } else {
                line.error = std::string(name->longName) + " needs a value";
                return line;
            }
        } else if (attached) {
            line.error = std::string(name->longName) + " takes no value";
            return line;
        }
        line.error = apply(line, *name, value);
        if (!line.error.empty())
            return line;
    }
    return line;
}

std::string CommandLine::helpText() {
    std::string text =
        "Usage: nem-sim [OPTION]...\n"
        "Serves four simulated game-controller slots over the NEM protocol (UDP).\n"
        "\n"
        "  -a, --address ADDR      IPv4 address to listen on (default 127.0.0.1)\n"
        "  -p, --port PORT         UDP port to listen on, 0 for any free one (default 26760)\n"
        "  -s, --slot N=MODEL      controller in slot N (0-3): ds3, ds4, generic or off\n"
        "  -c, --connection N=TYPE how slot N's controller is connected: usb or bt\n"
        "  -m, --mac N=MAC         MAC address of slot N's controller, e.g. 4C:B9:9B:2E:61:0A\n"
        "  -b, --battery N=LEVEL   battery of slot N: none, dying, low, medium, high, full,\n"
        "                          charging or charged\n"
        "  -r, --rate N=HZ         reports per second of slot N, 1 to 2000\n"
        "  -v, --verbose           print one line for every datagram received or sent\n"
        "  -h, --help              print this help and exit\n"
        "\n"
        "Options may also be written --name=value, and repeated for different slots.\n"
        "\n"
        "Default slots:\n";
    const SlotConfigs defaults = defaultSlotConfigs();
    for (std::uint8_t slot = 0; slot < kSlotCount; ++slot)
        text += "  " + describeSlot(slot, defaults[slot]) + "\n";
    const SlotConfig& spare = defaults[3];
    // The cast to int drops a fraction, so a default of 62.5 would be shown as 62.
    text += "  (slot 3 given a model: " + std::string(connectionName(spare.connection)) + ' ' +
            formatMacAddress(spare.mac) + ' ' + std::string(batteryName(spare.battery)) + ' ' +
            std::to_string(static_cast<int>(spare.rateHz)) + " Hz)\n";
    text += "\n"
            "A port-information request is answered with one reply per listed slot. A pad-data\n"
            "request (all controllers, one slot or one MAC) subscribes its sender for 5 seconds\n"
            "from its latest request; each connected slot then streams its reports to every\n"
            "subscriber at the slot's rate. Invalid datagrams are dropped.\n"
            "\n"
            "Stops on SIGINT (Ctrl+C) or SIGTERM. Exit status: 0 after a clean stop, 1 if the\n"
            "address cannot be bound, 2 for invalid options.\n";
    return text;
}

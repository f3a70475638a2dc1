#include "SimCommandLine.h"

#include "HelpFormatter.h"
#include "HelpLayout.h"
#include "HostAddress.h"
#include "OptionChecks.h"
#include "PcapSupport.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>

namespace nem {

namespace {

std::optional<unsigned long long> parseUnsigned(std::string_view text, unsigned long long max) {
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

// A slot's report rate: what the simulator can pace (SlotConfig.h).
constexpr NumberRange kRateRange{kMinRateHz, kMaxRateHz, "Hz"};
// Replay speed: a hundredth to a hundred times the recorded pace, which keeps the fastest
// capture's spacing above the timer's resolution.
constexpr NumberRange kReplaySpeedRange{0.01, 100.0, "times the recorded pace"};

// Refuses an option's value; CLI11 puts the option's name in front of the reason.
[[noreturn]] void refuse(const std::string& reason) {
    throw CLI::ValidationError(reason);
}

std::string inQuotes(std::string_view text) {
    return '\'' + std::string(text) + '\'';
}

// Sets one field of a slot from the part after "N="; false if the text is not valid for it.
using SlotSetter = std::function<bool(SlotConfig& config, std::string_view setting)>;

// A repeatable option whose values read N=VALUE, each applied to slot N as it comes.
void addSlotOption(CLI::App& app, SimCommandLine& line, const std::string& names,
                   const std::string& typeName, const std::string& description,
                   const std::string& expected, SlotSetter set) {
    app.add_option(names, description)
        ->type_name(typeName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->each([&line, expected, set = std::move(set)](const std::string& value) {
            const std::size_t equals = value.find('=');
            const auto slot =
                parseUnsigned(std::string_view(value).substr(0, equals), kSlotCount - 1);
            if (equals == std::string::npos || !slot)
                refuse("expected N=VALUE with a slot N of 0..3, got " + inQuotes(value));
            const std::string_view setting = std::string_view(value).substr(equals + 1);
            if (setting.empty())
                refuse("slot " + std::to_string(*slot) + " has '=' but no value: give " + expected);
            if (!set(line.options.perSlot[*slot], setting))
                refuse(inQuotes(setting) + " for slot " + std::to_string(*slot) + " is not " +
                       expected);
        });
}

// One item per fault for help, laid out as the options: its name with the value it takes, and
// what it does.
std::string faultList() {
    std::string text;
    for (const FaultKind kind : allFaultKinds()) {
        std::string name = "  " + std::string(faultName(kind));
        switch (faultValueOf(kind)) {
        case FaultValue::None:
            break;
        case FaultValue::Probability:
            name += "[=P]";
            break;
        case FaultValue::Milliseconds:
            name += "[=MS]";
            break;
        case FaultValue::Factor:
            name += "[=X]";
            break;
        case FaultValue::GyroAxes:
        case FaultValue::AccelAxes:
            name += "=SPEC";
            break;
        case FaultValue::TimeUnit:
            name += "[=ms|ns]";
            break;
        case FaultValue::Seconds:
            name += "[=S]";
            break;
        }
        const std::string range = faultRangeHelp(kind);
        text += helpEntry(name, std::string(faultHelp(kind)) +
                                    (range.empty() ? std::string() : " (" + range + ")"));
    }
    return text;
}

std::string footerText() {
    std::string text = "A value may also be given as the next argument (--port 0), and the slot\n"
                       "options repeated for different slots.\n"
                       "\n"
                       "Default slots:\n";
    const SlotConfigs defaults = defaultSlotConfigs();
    // "  slot 0  ds4 usb ...": a name and its text two spaces apart, one item each in help2man.
    for (std::uint8_t slot = 0; slot < kSlotCount; ++slot) {
        const std::string line = describeSlot(slot, defaults[slot]);
        const std::size_t colon = line.find(": ");
        text += "  " + line.substr(0, colon) + "  " +
                (colon == std::string::npos ? std::string() : line.substr(colon + 2)) + "\n";
    }
    const SlotConfig& spare = defaults[3];
    text += "  (slot 3 given a model: " + std::string(cliName(spare.connection)) + ' ' +
            formatMacAddress(spare.mac) + ' ' + std::string(cliName(spare.battery)) + ' ' +
            std::to_string(static_cast<int>(spare.rateHz)) + " Hz)\n";
    text += "\n"
            "A port-information request is answered with one reply per listed slot. A\n"
            "pad-data request (all controllers, one slot or one MAC) subscribes its sender\n"
            "for 5 seconds from its latest request; each connected slot then streams its\n"
            "reports to every subscriber at the slot's rate. Invalid datagrams are dropped.\n"
            "\n"
            "Faults make the server misbehave on purpose, so that a client or a checker can\n"
            "be tried against it: --fault NAME[=VALUE][@SLOT], repeatable. @SLOT limits a\n"
            "fault to slot 0-3 (default: every slot); P is a probability per report (default\n"
            "0.05), MS milliseconds (default 5), X a factor (default 2, for timestamp-rate\n"
            "0.9), SPEC a signed permutation of the axes (see docs/motion-axes.md). A fault\n"
            "for one slot overrides one for every slot. Active faults are listed at start-up.\n";
    text += faultList();
    text += "\n"
            "Slots are numbered 0 to 3, as in the protocol.\n"
            "\n"
            "Stops on SIGINT (Ctrl+C) or SIGTERM. Exit status: 0 after a clean stop, 1 if the\n"
            "address cannot be bound, 2 for invalid options.\n"
            "\n"
            "The protocol, byte by byte: docs/protocol.md\n"
            "(installed as /usr/share/doc/nem-controller-test/protocol.md).";
    return text;
}

// Every option of the program, declared once: parsing, help and errors all come from here.
void declareOptions(CLI::App& app, SimCommandLine& line, const HostLookup& lookup) {
    app.description("Serve four simulated game-controller slots over the NEM protocol (UDP).");
    app.footer(footerText());
    useCommonHelp(app);

    app.add_option("-a,--address", "address to listen on: IPv4, IPv6 (::1) or a host name "
                                   "(default 127.0.0.1)")
        ->type_name("ADDR")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->each([&line, &lookup](const std::string& value) {
            // Brackets are allowed, as in "[::1]:26760" elsewhere; the port is --port's.
            std::string host = value;
            if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                host = host.substr(1, host.size() - 2);
            auto resolved = resolveHost(host, AddressFamily::Any, lookup);
            if (const auto* why = std::get_if<std::string>(&resolved))
                refuse(*why);
            const ResolvedHost& found = std::get<ResolvedHost>(resolved);
            line.options.bindAddress = found.address.to_string();
            line.addressNote = found.note;
        });
    app.add_option("-p,--port", "UDP port to listen on, 0 for any free one (default 26760)")
        ->type_name("PORT")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->each([&line](const std::string& value) {
            const auto port = parseUnsigned(value, 65535);
            if (!port)
                refuse(inQuotes(value) + " is not a port number 0..65535");
            line.options.port = static_cast<std::uint16_t>(*port);
        });

    // --slot and --connection have no short names: -s and -c name the server and the check run
    // in the other programs.
    addSlotOption(app, line, "--slot", "N=MODEL",
                  "controller in slot N (0-3): ds3, ds4, generic or off",
                  "ds3, ds4, generic or off", [](SlotConfig& config, std::string_view setting) {
                      const auto model = parseCliModel(setting);
                      if (model)
                          config.model = *model;
                      return model.has_value();
                  });
    addSlotOption(app, line, "--connection", "N=TYPE",
                  "how slot N's controller is connected: usb or bt", "usb or bt",
                  [](SlotConfig& config, std::string_view setting) {
                      const auto connection = parseCliConnection(setting);
                      if (!connection || *connection == ConnectionType::None)
                          return false;
                      config.connection = *connection;
                      return true;
                  });
    addSlotOption(app, line, "-m,--mac", "N=MAC",
                  "MAC address of slot N's controller, e.g. 4C:B9:9B:2E:61:0A",
                  "a MAC address like 4C:B9:9B:2E:61:0A",
                  [](SlotConfig& config, std::string_view setting) {
                      const auto mac = parseMacAddress(setting);
                      if (mac)
                          config.mac = *mac;
                      return mac.has_value();
                  });
    addSlotOption(app, line, "-b,--battery", "N=LEVEL",
                  "battery of slot N: none, dying, low, medium, high, full, charging or charged",
                  "none, dying, low, medium, high, full, charging or charged",
                  [](SlotConfig& config, std::string_view setting) {
                      const auto battery = parseCliBattery(setting);
                      if (battery)
                          config.battery = *battery;
                      return battery.has_value();
                  });
    addSlotOption(app, line, "-r,--rate", "N=HZ",
                  "reports per second of slot N, " + describeRange(kRateRange),
                  "a rate of " + describeRange(kRateRange),
                  [](SlotConfig& config, std::string_view setting) {
                      const auto rate = readNumberInRange(setting, kRateRange);
                      if (const double* hz = std::get_if<double>(&rate))
                          config.rateHz = *hz;
                      return std::holds_alternative<double>(rate);
                  });

    app.add_option("--motion", "how the controllers move: wander (default), or "
                               "guided to perform the motion-axes guide's steps "
                               "over and over, in real time (about half a minute "
                               "a pass); KIND for every slot, N=KIND for slot N")
        ->type_name("[N=]KIND")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->each([&line](const std::string& value) {
            const std::size_t equals = value.find('=');
            const std::string_view kindText = equals == std::string::npos
                                                  ? std::string_view(value)
                                                  : std::string_view(value).substr(equals + 1);
            const auto kind = parseMotionKind(kindText);
            if (!kind)
                refuse(inQuotes(kindText) + " is not wander or guided");
            if (equals == std::string::npos) {
                for (SlotConfig& config : line.options.perSlot)
                    config.motion = *kind;
                return;
            }
            const auto slot =
                parseUnsigned(std::string_view(value).substr(0, equals), kSlotCount - 1);
            if (!slot)
                refuse("expected KIND or N=KIND with a slot N of 0..3, got " + inQuotes(value));
            line.options.perSlot[*slot].motion = *kind;
        });
    app.add_flag("--clean-sensors", line.cleanSensors,
                 "exact sensor readings, without the noise, offsets and "
                 "bias of a real controller's sensors")
        ->disable_flag_override();

    app.add_option("-f,--fault", "make the server misbehave on purpose; see Faults below")
        ->type_name("NAME[=VALUE][@SLOT]")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->each([&line](const std::string& value) {
            auto spec = parseFaultSpec(value);
            if (const auto* why = std::get_if<std::string>(&spec))
                refuse(*why);
            line.options.faults.push_back(std::get<FaultSpec>(spec));
        });
    app.add_option("--seed", "seed of the faults' random choices, to repeat a run "
                             "(default: drawn at random, printed with the faults)")
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->each([&line](const std::string& value) {
            const auto seed = parseUnsigned(value, std::numeric_limits<std::uint64_t>::max());
            if (!seed)
                refuse(inQuotes(value) + " is not a seed 0.." +
                       std::to_string(std::numeric_limits<std::uint64_t>::max()));
            line.options.faultSeed = std::uint64_t{*seed};
        });
    auto* replayOption =
        app.add_option("--replay", line.options.replay.file,
                       "serve the reports of a pcap capture instead of simulating; the slots are "
                       "the recorded ones")
            ->type_name("FILE");
    auto* speedOption =
        app.add_option("--speed", "replay speed, e.g. 2 for twice as fast (default 1)")
            ->type_name("X")
            ->each([&line](const std::string& value) {
                const auto speed = readNumberInRange(value, kReplaySpeedRange);
                if (const auto* why = std::get_if<std::string>(&speed))
                    refuse(*why);
                line.options.replay.speed = std::get<double>(speed);
            });
    auto* loopOption = app.add_flag("--loop", line.options.replay.loop,
                                    "replay the capture again from the start after its end")
                           ->disable_flag_override();
    // A build without captures keeps the replay options, out of the help, to say why they fail.
    if (!kPcapCaptures)
        for (CLI::Option* option : {replayOption, speedOption, loopOption})
            option->group("");

    app.add_flag("-v,--verbose", line.verbose, "print one line for every datagram received or sent")
        ->disable_flag_override();
    refuseEmptyValues(app);
}

} // namespace

SimCommandLine SimCommandLine::parse(int argc, const char* const* argv, const HostLookup& lookup) {
    SimCommandLine line;
    CLI::App app("", "nem-sim");
    declareOptions(app, line, lookup);
    try {
        const EmptyValuesApart arguments(argc, argv);
        app.parse(arguments.argc(), arguments.argv());
    } catch (const CLI::CallForHelp&) {
        line.help = true;
    } catch (const CLI::CallForVersion&) {
        line.version = true;
    } catch (const CLI::ParseError& error) {
        line.error = error.what();
    }
    if (line.cleanSensors)
        for (SlotConfig& config : line.options.perSlot)
            config.cleanSensors = true;
    if (!kPcapCaptures && line.error.empty())
        for (const char* name : {"--replay", "--speed", "--loop"})
            if (app.count(name) > 0 && line.error.empty())
                line.error = std::string(name) + ": " + kNoPcapReason;
    if (line.error.empty() && line.options.replay.file.empty() &&
        (app.count("--speed") > 0 || line.options.replay.loop))
        line.error = "--speed and --loop only go with --replay";
    if (!line.error.empty())
        line.error = cutEchoedValues(line.error, argumentsOf(argc, argv));
    return line;
}

std::string SimCommandLine::helpText() {
    SimCommandLine line;
    CLI::App app("", "nem-sim");
    declareOptions(app, line, lookUpHostInSystem);
    return app.help();
}

std::string SimCommandLine::versionText() {
    return helpVersionLine("nem-sim");
}

} // namespace nem

#include "MonitorCommandLine.h"

#include "CheckCatalogue.h"
#include "HelpFormatter.h"
#include "HelpLayout.h"
#include "MacAddressText.h"
#include "OptionChecks.h"
#include "OutputFile.h"
#include "PcapSupport.h"
#include "ProtocolConstants.h"
#include "ProtocolNames.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <optional>
#include <sstream>

namespace nem {

namespace {

constexpr char kDescription[] =
    "Watch a NEM server's controller slots live, or check it against the protocol.";

constexpr char kFooter[] =
    R"(Live mode shows one row per slot, fitted to the terminal's width: whether it
reports (or has been silent for how long, or nothing answers), report rate from
arrival and from timestamps, loss, duplicates, reordering, restarts, timestamp
faults and jitter; a wider terminal adds model, connection, battery, reports not
asked for, |accel| in g and orientation. Slots are numbered 0 to 3, as in the
protocol.

Check mode (--check) runs conformance checks; --list names them. Exit status: 0
nothing failed, 1 a check failed, 2 invalid options or an output file that
cannot be written, 3 no server answered (in live mode too), 4 an output
(--junit, --record, --csv, standard output) not written in full (in every mode).

The protocol and every check, with how to fix a failure: docs/protocol.md
(installed as /usr/share/doc/nem-controller-test/protocol.md).

Guide mode (--guide axes --slot N) walks you through turning the controller in
slot N (0 to 3, as the protocol numbers them) and then says which motion axes,
signs, scales or units the server got wrong)";

constexpr char kFooterCaptures[] = R"(; --from FILE.pcap judges a recorded
session instead, --record FILE.pcap records one)";

constexpr char kFooterGuideEnd[] = R"(. Exit status: 0 every axis
right, 1 findings (or no verdict), 2 invalid options, 3 the slot sent nothing,
4 the capture or standard output not written in full.)";

// How long a run may last: long enough to see a reading change, and a month at most, which
// keeps every clock sum far from overflowing.
constexpr NumberRange kDurationRange{0.1, 30.0 * 24 * 3600, "seconds"};
// Rows at most 100 times a second: a faster table floods a terminal or a log without showing
// more, and a row an hour is the slowest that still says the server is watched.
constexpr NumberRange kIntervalRange{0.01, 3600.0, "seconds"};
// Arrival jitter worth failing a check for: beyond a second a report is late, not jittery.
constexpr NumberRange kMaxJitterRange{0.01, 1000.0, "milliseconds"};

} // namespace

MonitorCommandLine MonitorCommandLine::parse(int argc, const char* const* argv,
                                             const HostLookup& lookup) {
    MonitorCommandLine line = parseArguments(argc, argv, lookup);
    if (!line.error.empty())
        line.error = cutEchoedValues(line.error, argumentsOf(argc, argv));
    return line;
}

MonitorCommandLine MonitorCommandLine::parseArguments(int argc, const char* const* argv,
                                                      const HostLookup& lookup) {
    MonitorCommandLine line;
    MonitorOptions& o = line.options;

    CLI::App app(kDescription, "nem-monitor");
    app.footer(std::string(kFooter) + (kPcapCaptures ? kFooterCaptures : "") + kFooterGuideEnd);
    useCommonHelp(app);

    const std::string defaultPort = std::to_string(nem::kDefaultServerPort);
    std::string serverText = "127.0.0.1:" + defaultPort;
    std::string serverNote;
    app.add_option(
           "-s,--server", serverText,
           helpServerDescription("watch or check", "an IPv4 or IPv6 address or a host name"))
        ->type_name("HOST[:PORT]")
        ->check(CLI::Validator(
            [&o, &serverNote, &lookup](std::string& text) -> std::string {
                const auto read = readServerAddress(text, lookup, &serverNote);
                if (const auto* why = std::get_if<std::string>(&read))
                    return *why;
                o.server = std::get<ServerAddress>(read);
                return "";
            },
            ""));
    app.add_option("-d,--duration", o.duration,
                   "how long to watch, " + describeRange(kDurationRange) +
                       " (check: the report stream, default 5; live: until stopped)")
        ->type_name("S")
        ->check(withinRange(kDurationRange));
    app.add_flag("-j,--json", o.json, "one JSON object per line instead of text");

    // Check mode.
    auto* check = app.add_flag("-c,--check", o.check, "run the conformance checks and exit");
    auto* list = app.add_flag("-l,--list", o.list, "name every check and exit");
    app.add_option("--junit", o.junitPath, "with --check: also write a JUnit XML report")
        ->type_name("FILE")
        ->needs(check);
    app.add_option("--only", o.only, "with --check: only these checks (comma-separated)")
        ->delimiter(',')
        ->type_name("NAME,...")
        ->needs(check)
        ->check(CLI::Validator(
            [](std::string& name) -> std::string {
                return findCheck(name) ? "" : "unknown check '" + name + "'; --list names them";
            },
            ""));
    app.add_option("--max-jitter", o.maxJitterMs,
                   "with --check: fail reports.rate when arrival varies by more than MS, " +
                       describeRange(kMaxJitterRange) + " (default: only warn)")
        ->type_name("MS")
        ->needs(check)
        ->check(withinRange(kMaxJitterRange));

    // Live mode.
    auto* slots = app.add_option("--slots", o.slots,
                                 "slots to watch, or with --check to check, 0 to 3 (default all)")
                      ->delimiter(',')
                      ->type_name("0,1,2,3")
                      ->check(CLI::Validator(
                          [](std::string& text) -> std::string {
                              return text.size() == 1 && text[0] >= '0' && text[0] <= '3'
                                         ? ""
                                         : "slot '" + text + "' is not one of 0, 1, 2, 3";
                          },
                          ""));
    std::string macText;
    app.add_option("-m,--mac", macText, "live: watch the controller with this MAC instead")
        ->type_name("XX:XX:XX:XX:XX:XX")
        ->excludes(slots)
        ->excludes(check);
    app.add_option("-i,--interval", o.interval,
                   "live: " + describeRange(kIntervalRange) + " between updates (default 1)")
        ->type_name("S")
        ->check(withinRange(kIntervalRange))
        ->excludes(check);
    auto* record = app.add_option("--record", o.recordPath,
                                  "live: record every datagram sent or received to a pcap "
                                  "capture (IPv4 servers)")
                       ->type_name("FILE")
                       ->excludes(check);
    app.add_option("--csv", o.csvPath, "live: write every accepted report as CSV")
        ->type_name("FILE")
        ->excludes(check);
    list->excludes(check);

    // Guide mode.
    auto* guide =
        app.add_option(
               "--guide", o.guide,
               "the motion-axes guide for one slot: which axes, signs, scales and units are wrong")
            ->type_name("axes")
            ->check(CLI::IsMember({"axes"}).description(""))
            ->excludes(check)
            ->excludes(list)
            ->excludes(slots);
    app.add_option("--slot", o.guideSlot, "guide: the slot to check, 0 to 3")
        ->type_name("N")
        ->check(CLI::Range(0, 3).description(""))
        ->needs(guide);
    auto* from = app.add_option("--from", o.fromPath,
                                "guide: judge a recorded pcap capture instead of a server")
                     ->type_name("FILE")
                     ->needs(guide);

    // Browser view.
    std::string webText;
    app.add_option("--web", webText,
                   "serve a page that shows every slot at [HOST:]PORT (default host 127.0.0.1)")
        ->type_name("[HOST:]PORT")
        ->excludes(check)
        ->excludes(list)
        ->excludes(guide)
        ->excludes(slots)
        ->excludes(record)
        ->excludes("--mac")
        ->excludes("--interval")
        ->excludes("--csv")
        ->excludes("--json");
    refuseEmptyValues(app);

    // A build without captures keeps their options, out of the help, to say why they fail.
    if (!kPcapCaptures) {
        record->group("");
        from->group("");
    }

    try {
        const EmptyValuesApart arguments(argc, argv);
        app.parse(arguments.argc(), arguments.argv());
    } catch (const CLI::CallForHelp&) {
        line.output = app.help();
        line.exitCode = 0;
        return line;
    } catch (const CLI::CallForVersion& version) {
        line.output = std::string(version.what()) + "\n";
        line.exitCode = 0;
        return line;
    } catch (const CLI::ParseError& error) {
        line.error = error.what();
        line.exitCode = 2;
        return line;
    }
    if (!kPcapCaptures && (record->count() > 0 || from->count() > 0)) {
        line.error =
            std::string(record->count() > 0 ? "--record" : "--from") + ": " + kNoPcapReason;
        line.exitCode = 2;
        return line;
    }
    if (!o.guide.empty()) {
        if (!o.guideSlot)
            line.error = "--guide axes needs --slot N, the slot to check (0 to 3)";
        else if (!o.csvPath.empty())
            line.error = "--csv goes with the live table, not with --guide";
        else if (!o.fromPath.empty() && !o.recordPath.empty())
            line.error = "--from reads a recorded session; --record records a live one: not both";
        if (!line.error.empty()) {
            line.exitCode = 2;
            return line;
        }
    }
    if (!webText.empty()) {
        auto read = readWebAddress(webText);
        if (auto* why = std::get_if<std::string>(&read)) {
            line.error = "--web: " + *why;
            line.exitCode = 2;
            return line;
        }
        o.web = std::get<WebAddress>(read);
    }
    if (!serverNote.empty())
        line.notes.push_back(std::move(serverNote));
    if (o.server.ipv6 && !o.recordPath.empty()) {
        // The capture's frames carry IPv4 headers, as the window's recordings do.
        line.error = "--record writes IPv4 captures; " + formatServerAddress(o.server) +
                     " is an IPv6 server: watch it without --record, or reach it over IPv4";
        line.exitCode = 2;
        return line;
    }
    if (!macText.empty()) {
        // Checked after parsing, so that the message names the option.
        o.mac = nem::parseMacAddress(macText);
        if (!o.mac) {
            line.error = "--mac: '" + macText + "' is not a MAC address like 4C:B9:9B:2E:61:0A";
            line.exitCode = 2;
            return line;
        }
    }
    for (const std::string* path : {&o.junitPath, &o.recordPath, &o.csvPath}) {
        if (path->empty())
            continue;
        // Checked before any traffic, so that a run is not wasted on a path that fails at the end.
        if (auto problem = outputPathProblem(*path)) {
            line.error = std::move(*problem);
            line.exitCode = 2;
            return line;
        }
    }
    return line;
}

} // namespace nem

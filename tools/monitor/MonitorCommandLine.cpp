#include "MonitorCommandLine.h"

#include "CheckCatalogue.h"
#include "MacAddressText.h"
#include "NemVersion.h"
#include "ProtocolConstants.h"
#include "ProtocolNames.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace nem {

namespace {

constexpr char kDescription[] =
    "Watches a NEM server's controller slots live, or checks the server against the protocol.\n";

constexpr char kFooter[] = R"(
Live mode shows one row per slot: model, connection, battery, report rate from arrival and from
timestamps, loss, duplicates, reordering, jitter, discarded datagrams, |accel| in g and
orientation. Slots are numbered 1 to 4 here, as the window labels them (slot 0 of the protocol is
slot 1).

Check mode (--check) runs conformance checks; --list names them. Exit status: 0 nothing failed,
1 a check failed, 2 invalid options, 3 no server answered.

Guide mode (--guide axes --slot N) walks you through turning the controller in slot N (0 to 3,
as the protocol numbers them) and then says which motion axes, signs, scales or units the server
got wrong; --from FILE.pcap judges a recorded session instead, --record FILE.pcap records one.
Exit status: 0 every axis right, 1 findings (or no verdict), 2 invalid options, 3 the slot sent
nothing.
)";

} // namespace

MonitorCommandLine MonitorCommandLine::parse(int argc, const char* const* argv) {
    MonitorCommandLine line;
    MonitorOptions& o = line.options;

    CLI::App app(kDescription, "nem-monitor");
    app.footer(kFooter);
    app.set_version_flag("-V,--version", std::string("nem-monitor ") + kNemVersion);

    const std::string defaultPort = std::to_string(nem::kDefaultServerPort);
    std::string serverText = "127.0.0.1:" + defaultPort;
    app.add_option("-s,--server", serverText,
                   "the server (default 127.0.0.1:" + defaultPort + "; port " + defaultPort +
                       " if left out)")
        ->type_name("ADDR[:PORT]")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return parseServerAddress(text) ? "" : "'" + text + "' is not ADDR[:PORT]";
            },
            ""));
    app.add_option("-d,--duration", o.duration,
                   "seconds to watch (check: the report stream, default 5; live: until stopped)")
        ->type_name("S")
        ->check(CLI::PositiveNumber.description(""));
    app.add_flag("-j,--json", o.json, "one JSON object per line instead of text");

    // Check mode.
    auto* check = app.add_flag("-c,--check", o.check, "run the conformance checks and exit");
    auto* list = app.add_flag("-l,--list", o.list, "name every check and exit");
    app.add_option("--junit", o.junitPath, "with --check: also write a JUnit XML report to FILE")
        ->type_name("FILE")
        ->needs(check);
    app.add_option("--only", o.only, "with --check: run only these checks (comma-separated)")
        ->delimiter(',')
        ->type_name("NAME,...")
        ->needs(check)
        ->check(CLI::Validator(
            [](std::string& name) -> std::string {
                return findCheck(name) ? "" : "unknown check '" + name + "'; --list names them";
            },
            ""));

    // Live mode.
    auto* slots = app.add_option("--slots", o.slots, "live: slots to watch, 1 to 4 (default all)")
                      ->delimiter(',')
                      ->type_name("1,2,3,4")
                      ->check(CLI::Range(1, 4).description(""))
                      ->excludes(check);
    std::string macText;
    app.add_option("-m,--mac", macText, "live: watch the controller with this MAC instead")
        ->type_name("XX:XX:XX:XX:XX:XX")
        ->excludes(slots)
        ->excludes(check);
    app.add_option("-i,--interval", o.interval, "live: seconds between updates (default 1)")
        ->type_name("S")
        ->check(CLI::PositiveNumber.description(""))
        ->excludes(check);
    app.add_option("--record", o.recordPath,
                   "live: record every datagram sent or received to a pcap capture")
        ->type_name("FILE")
        ->excludes(check);
    app.add_option("--csv", o.csvPath, "live: write every accepted report to a CSV file")
        ->type_name("FILE")
        ->excludes(check);
    list->excludes(check);

    // Guide mode.
    auto* guide = app.add_option("--guide", o.guide,
                                 "the motion-axes guide for one slot: which axes, signs, scales "
                                 "and units are wrong")
                      ->type_name("axes")
                      ->check(CLI::IsMember({"axes"}).description(""))
                      ->excludes(check)
                      ->excludes(list)
                      ->excludes(slots);
    app.add_option("--slot", o.guideSlot, "guide: the slot, 0 to 3 as the protocol numbers them")
        ->type_name("N")
        ->check(CLI::Range(0, 3).description(""))
        ->needs(guide);
    app.add_option("--from", o.fromPath, "guide: judge a recorded pcap capture instead of a server")
        ->type_name("FILE")
        ->needs(guide);

    try {
        app.parse(argc, argv);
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
    o.server = *parseServerAddress(serverText);
    if (!macText.empty()) {
        // Checked after parsing, so that the message names the option.
        o.mac = nem::parseMacAddress(macText);
        if (!o.mac) {
            line.error = "--mac: '" + macText + "' is not a MAC address like 4C:B9:9B:2E:61:0A";
            line.exitCode = 2;
        }
    }
    return line;
}

} // namespace nem

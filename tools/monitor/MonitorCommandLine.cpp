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
Live mode shows one row per slot, fitted to the terminal's width: whether it reports (or has
been silent for how long, or nothing answers), report rate from arrival and from timestamps,
loss, duplicates, reordering, restarts, timestamp faults and jitter; a wider terminal adds model,
connection, battery, reports not asked for, |accel| in g and orientation. Slots are numbered 1 to 4 here, as the window labels them (slot 0 of the protocol is
slot 1).

Check mode (--check) runs conformance checks; --list names them. Exit status: 0 nothing failed,
1 a check failed, 2 invalid options, 3 no server answered (in live mode too).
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
    app.add_option("--max-jitter", o.maxJitterMs,
                   "with --check: fail reports.rate when arrival varies by more than MS "
                   "(default: only warn)")
        ->type_name("MS")
        ->needs(check)
        ->check(CLI::PositiveNumber.description(""));

    // Live mode.
    auto* slots = app.add_option("--slots", o.slots, "live: slots to watch, 1 to 4 (default all)")
                      ->delimiter(',')
                      ->type_name("1,2,3,4")
                      ->check(CLI::Range(1, 4).description(""));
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
    o.server = *parseServerAddress(serverText);
    // A check run names slots as the protocol does, 0 to 3.
    if (o.check)
        for (const int slot : o.slots)
            if (slot > 3) {
                line.error = "--slots: slot " + std::to_string(slot) + " is not 0 to 3";
                line.exitCode = 2;
                return line;
            }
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

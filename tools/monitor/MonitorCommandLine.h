#pragma once
// The nem-monitor command line. Every option is declared here, in one place, so that later
// options (recording, CSV export) join the same table and the same help text.

#include "Messages.h"
#include "ServerAddress.h"
#include "WebAddress.h"

#include <optional>
#include <string>
#include <vector>

namespace nem {

struct MonitorOptions {
    ServerAddress server;
    bool check = false;             // conformance run instead of the live table
    bool list = false;              // name every check and exit
    bool json = false;              // one JSON object per line instead of text
    std::optional<double> duration; // seconds; unset: 5 for a check run, until stopped when live
    std::string junitPath;          // check run: also write a JUnit XML report here
    std::vector<std::string> only;  // check run: these checks only (validated names)
    std::vector<int> slots;         // live: slots 1..4 as the window labels them
    std::optional<MacAddress> mac;  // live: one controller by MAC instead of slots
    double interval = 1.0;          // live: seconds between rows
    std::string recordPath;         // live: write every datagram to this pcap capture
    std::string csvPath;            // live: write every accepted report to this CSV file

    // Check run: arrival jitter beyond this many milliseconds fails reports.rate.
    std::optional<double> maxJitterMs;
    std::string guide;            // "axes": the motion-axes guide instead of the live table
    std::optional<int> guideSlot; // guide: the slot, 0..3 as the protocol numbers them
    std::string fromPath;         // guide: analyse this recorded capture instead of a server

    // Serve the browser view here instead of showing the live table.
    std::optional<WebAddress> web;
};

struct MonitorCommandLine {
    MonitorOptions options;
    // When set, the program prints `output` to standard output (help, version) and exits with 0,
    // or prints `error` to standard error and exits with 2.
    std::optional<int> exitCode;
    std::string output;
    std::string error;
    // Lines for standard error before the run, e.g. which of a host name's addresses is used.
    std::vector<std::string> notes;

    // Reads argv[1..argc-1]; argv[0] is the program name. Host names are looked up by `lookup`.
    static MonitorCommandLine parse(int argc, const char* const* argv,
                                    const HostLookup& lookup = lookUpHostInSystem);

private:
    static MonitorCommandLine parseArguments(int argc, const char* const* argv,
                                             const HostLookup& lookup);
};

} // namespace nem

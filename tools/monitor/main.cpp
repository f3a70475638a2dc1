// nem-monitor: watches a NEM server's slots live, or checks the server against the protocol.

#include "CheckCatalogue.h"
#include "CheckMode.h"
#include "Console.h"
#include "GuideMode.h"
#include "LiveMode.h"
#include "MonitorCommandLine.h"
#include "WebMode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>

using namespace nem;

namespace {

// --slots as flags; every slot when none was named.
SlotFlags slotFlagsOf(const std::vector<int>& slots) {
    if (slots.empty())
        return {true, true, true, true};
    SlotFlags flags{};
    for (const int slot : slots)
        flags[static_cast<std::size_t>(slot)] = true;
    return flags;
}

CheckModeSettings checkModeOf(const MonitorOptions& options) {
    CheckRunSettings run;
    run.server = options.server;
    run.slots = slotFlagsOf(options.slots);
    run.maxJitterMs = options.maxJitterMs;
    if (options.duration)
        run.duration = std::chrono::milliseconds(std::llround(*options.duration * 1000.0));
    for (const CheckDefinition& check : checkCatalogue())
        if (options.only.empty() ||
            std::find(options.only.begin(), options.only.end(), check.name) != options.only.end())
            run.checks.push_back(&check);
    return {.run = run, .json = options.json, .junitPath = options.junitPath};
}

LiveSettings liveModeOf(const MonitorOptions& options) {
    return {.server = options.server,
            .slots = slotFlagsOf(options.slots),
            .mac = options.mac,
            .interval = options.interval,
            .duration = options.duration,
            .json = options.json,
            .recordPath = options.recordPath,
            .csvPath = options.csvPath};
}

GuideSettings guideModeOf(const MonitorOptions& options) {
    return {.server = options.server,
            .slot = static_cast<std::uint8_t>(*options.guideSlot),
            .fromPath = options.fromPath,
            .recordPath = options.recordPath,
            .duration = options.duration,
            .json = options.json};
}

} // namespace

int main(int argc, char** argv) {
    const MonitorCommandLine line = MonitorCommandLine::parse(argc, argv);
    if (line.exitCode) {
        if (*line.exitCode == 0) {
            std::cout << line.output;
        } else {
            std::cerr << "nem-monitor: " << line.error << '\n'
                      << "Try 'nem-monitor --help' for more information.\n";
        }
        return *line.exitCode;
    }
    for (const std::string& note : line.notes)
        std::cerr << "nem-monitor: " << note << '\n';
    const MonitorOptions& options = line.options;
    try {
        if (options.list)
            return listChecks(options.json);
        if (options.check)
            return runCheckMode(checkModeOf(options));
        if (!options.guide.empty() && !options.fromPath.empty())
            return runGuideFromCapture(guideModeOf(options));
        // Before any thread starts.
        StopRequests stopRequests;
        if (options.web)
            return runWebMode({options.server, *options.web, options.duration}, stopRequests);
        if (!options.guide.empty())
            return runGuideLive(guideModeOf(options), stopRequests);
        return runLiveMode(liveModeOf(options), stopRequests);
    } catch (const std::exception& error) {
        std::cerr << "nem-monitor: " << error.what() << '\n';
        return 1;
    }
}

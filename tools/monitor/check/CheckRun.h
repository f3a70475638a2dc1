#pragma once
// One conformance run: find the server, start the probes the chosen checks need side by side,
// wait for them, and judge. A server that serves one client at a time has the probes run again
// one after another, so that its one limitation is not blamed on every other check.

#include "CheckCatalogue.h"
#include "CheckResult.h"
#include "ServerAddress.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nem {

struct CheckRunSettings {
    ServerAddress server;
    std::chrono::milliseconds duration{5000};   // how long the main stream is watched
    std::vector<const CheckDefinition*> checks; // in catalogue order
    SlotFlags slots{true, true, true, true};    // the slots to judge
    std::optional<double> maxJitterMs;          // arrival jitter beyond this fails reports.rate
};

struct CheckRunOutcome {
    bool serverAnswered = false; // false: nothing came back, no check was judged
    std::vector<CheckResult> results;
    double seconds = 0.0; // wall time of the whole run
};

// Called about four times a second on the calling thread while probes run.
using CheckProgress = std::function<void(const std::string& running, double secondsLeft)>;

CheckRunOutcome runChecks(const CheckRunSettings& settings, const CheckProgress& progress);

} // namespace nem

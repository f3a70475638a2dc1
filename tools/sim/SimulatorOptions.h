#pragma once
// How a NemSimulator is set up: where it listens, what its four slots hold, how long a
// subscription lives, where its datagram log goes, which faults it commits on purpose, and who
// watches it.

#include "FaultSpec.h"
#include "ReplayOptions.h"
#include "SimulatorObserver.h"
#include "SlotConfig.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace nem {

// Receives one finished log line (no line break) on the simulator's I/O thread.
using LogFunction = std::function<void(const std::string& line)>;

struct SimulatorOptions {
    std::string bindAddress = "127.0.0.1";                // IPv4 or IPv6 literal
    std::uint16_t port = kDefaultServerPort;              // 0: the system picks a free port
    SlotConfigs perSlot = defaultSlotConfigs();           // index = slot
    std::chrono::milliseconds subscriptionLifetime{5000}; // from the latest pad-data request
    LogFunction log;   // one line per datagram received or sent; empty: nothing is formatted
    FaultSpecs faults; // empty: a well-behaved server
    std::optional<std::uint64_t> faultSeed; // empty: drawn at random, see NemSimulator::faultSeed
    // A recorded session to serve instead of the simulated slots.
    ReplayOptions replay;
    // Called once on the I/O thread when a replay that does not loop has sent its last report,
    // with the number of reports it sent to at least one client.
    std::function<void(std::uint64_t reportsServed)> replayFinished;
    // Told of requests, subscriptions and reports sent; not owned, it must outlive the simulator.
    SimulatorObserver* observer = nullptr;
};

} // namespace nem

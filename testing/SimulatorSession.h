#pragma once
// A short live session with an in-process simulator on loopback, seen through a datagram
// observer: a real UDP socket asks for port information and every controller's reports, and every
// datagram it sends or receives is shown to the observer with its real addresses and ports. The
// simulator's own copy of each report it sent is kept for comparison.

#include "DatagramObserver.h"
#include "NemSimulator.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace nem {

using SessionBytes = std::vector<std::uint8_t>;

struct ObservedDatagram {
    DatagramDirection direction;
    std::uint32_t sourceAddress;
    std::uint16_t sourcePort;
    std::uint32_t destinationAddress;
    std::uint16_t destinationPort;
    std::int64_t time; // microseconds since the Unix epoch
    SessionBytes bytes;
};

struct SessionLog {
    std::vector<ObservedDatagram> datagrams; // in the order the observer saw them
    std::vector<PadReportData> reportsSent;  // by the simulator, in the order it built them
    std::vector<PadPortInfo> portInfoSent;   // what the simulator's slots said about themselves
    std::uint16_t serverPort = 0;
};

// Runs a session until `reports` pad-data replies have arrived or `deadline` passes.
// Requests go out as the client sends them: port information for all four slots, then data for
// all controllers. Every datagram is passed to `observer` on this thread, as a client's I/O thread
// would.
SessionLog runSimulatorSession(DatagramObserver& observer, std::size_t reports,
                               SimulatorOptions options = {},
                               std::chrono::milliseconds deadline = std::chrono::seconds(60));

} // namespace nem

#pragma once
// Every probe a check run can start, one row per ProbeKind: its name on the progress line,
// whether it is a client of the server's stream, about how long it takes, and the work that fills
// its member of CheckEvidence. The run walks this table; a new probe kind is one more row.

#include "CheckEvidence.h"
#include "ProbeSockets.h"
#include "ServerAddress.h"

#include <chrono>
#include <span>
#include <string_view>

namespace nem {

// What every probe of a run is given. Probes run side by side, each on a thread of its own.
struct ProbeRun {
    ProbeSockets& sockets;
    ServerAddress server;
    SlotFlags slots;                                        // the slots the run judges
    std::chrono::steady_clock::duration streamDuration;     // how long the main stream is watched
    std::chrono::steady_clock::duration subscriptionListen; // how long a subscription is watched
};

struct ProbeDefinition {
    ProbeKind kind;
    std::string_view name; // as the progress line shows it, e.g. "slot subscription"
    // A client of the server's stream, and so one the server must serve beside the others.
    bool subscribes;
    // Subscribes to a slot discovery found (CheckEvidence::bySlotSlot or byMacMac); left out
    // when there is none.
    bool needsSubscribableSlot;
    // About how long the probe takes.
    std::chrono::steady_clock::duration (*expected)(const ProbeRun& run);
    // Gathers the evidence into the probe's own member of `evidence`, touching no other.
    void (*gather)(const ProbeRun& run, CheckEvidence& evidence);
};

// In ProbeKind order.
std::span<const ProbeDefinition> probeTable();

} // namespace nem

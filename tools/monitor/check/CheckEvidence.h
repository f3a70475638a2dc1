#pragma once
// What the probes of one check run found, one member per probe kind, and what the judges read.

#include "ClientProbes.h"
#include "ForeignDatagrams.h"
#include "Probes.h"
#include "ServerAddress.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace nem {

// The probes, in the order a run starts them and, when the server serves one client at a time,
// runs them again: the two-client probe first. ProbeTable.h holds a row for each.
enum class ProbeKind : std::uint8_t {
    Concurrent,
    Stream,
    BySlot,
    ByMac,
    AllControllers,
    Expiry,
    Malformed,
    Combined, // clients holding several subscriptions each
    Renewal,  // clients renewing every second and every 3 s
};

// A subscription lifetime servers are expected to keep after a pad-data request, and how much
// later than that the monitor still accepts the data to stop.
inline constexpr std::chrono::milliseconds kSubscriptionLifetime{5000};
inline constexpr std::chrono::milliseconds kExpiryMargin{2000};

// The server stopped answering while the probes ran: no request was answered after `lastHeard`,
// though port-information requests went on (it may have streamed on to what it held).
struct ServerSilence {
    std::int64_t lastHeard = 0; // microseconds since the Unix epoch
    double secondsIntoRun = 0.0;
    // The first request that left about when the server fell silent, e.g. "a pad-data request
    // with a bad CRC", and the probe that sent it (none: the discovery).
    std::string request;
    std::optional<ProbeKind> probe;
    std::uint64_t unanswered = 0; // port-information requests after it that got nothing
};

// What the probes of one run found; a probe that did not run leaves its member empty.
struct CheckEvidence {
    ServerAddress server;
    SlotFlags slots{true, true, true, true}; // the slots the run judges
    std::optional<double> maxJitterMs;       // a bound on arrival jitter the user set
    ServerView view;                         // the slots as discovered before the probes ran
    std::optional<Capture> stream; // port information of every slot and all controllers' data
    std::optional<Capture> bySlot;
    std::uint8_t bySlotSlot = 0;
    std::optional<Capture> byMac;
    MacAddress byMacMac{};
    std::optional<Capture> allControllers;
    std::optional<ExpiryEvidence> expiry;
    std::optional<MalformedEvidence> malformed;
    std::optional<ConcurrencyEvidence> concurrency;
    // The server served one client at a time, so the other probes ran again one after another
    // and this evidence is theirs.
    bool probesRanOneAtATime = false;
    // What reached each probe's sockets from elsewhere than the server, and the discovery's.
    std::map<ProbeKind, ForeignTally> foreign{};
    ForeignTally discoveryForeign{};
    // Until when each probe's sockets listened, microseconds since the Unix epoch.
    std::map<ProbeKind, std::int64_t> listenedUntil{};
    std::optional<ServerSilence> silence{};
    std::optional<CombinedEvidence> combined;
    std::optional<RenewalEvidence> renewal;
    // Gathered beside the stream: port information asked for one slot at a time.
    std::optional<SlotBySlotPortInfo> portInfoSlotBySlot;
};

// The slots a subscription is expected to bring: judged in this run, and connected by their port
// information or seen reporting while the server was discovered.
SlotFlags subscribableSlots(const CheckEvidence& evidence);
// The MAC of the controller in a slot: its port information's where that says connected, else the
// one its reports carried while the server was discovered.
std::optional<MacAddress> controllerMac(const ServerView& view, std::uint8_t slot);

} // namespace nem

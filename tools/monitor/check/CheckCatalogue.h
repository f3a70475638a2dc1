#pragma once
// Every conformance check the monitor knows: its stable name, what it checks, which probe gathers
// its evidence, and the function that judges that evidence. The names are a contract with
// scripts and CI reports; add checks, never rename them.

#include "CheckResult.h"
#include "Probes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nem {

enum class ProbeKind : std::uint8_t {
    Stream,
    BySlot,
    ByMac,
    AllControllers,
    Expiry,
    Malformed,
    Concurrent,
};

// A subscription lifetime servers are expected to keep after a pad-data request, and how much
// later than that the monitor still accepts the data to stop.
inline constexpr std::chrono::milliseconds kSubscriptionLifetime{5000};
inline constexpr std::chrono::milliseconds kExpiryMargin{2000};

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
};

// The slots a subscription is expected to bring: judged in this run, and connected by their port
// information or seen reporting while the server was discovered.
SlotFlags subscribableSlots(const CheckEvidence& evidence);

struct CheckDefinition {
    std::string_view name;
    std::string_view description; // one line for --list
    ProbeKind probe;
    // Verdict and reason; the name is filled in by the caller.
    CheckResult (*judge)(const CheckEvidence& evidence);
};

std::span<const CheckDefinition> checkCatalogue();
const CheckDefinition* findCheck(std::string_view name);
// Where a check is explained, e.g. "docs/protocol.md#reportssequence".
std::string documentationOf(std::string_view checkName);
// Names the check in the result and, for a failure or a warning, appends where to read more.
void completeResult(const CheckDefinition& check, CheckResult& result);

// The judges, one per check; each reads only its own probe's evidence.
CheckResult judgeReplyWellFormed(const CheckEvidence& evidence);
CheckResult judgePortInfoAnswered(const CheckEvidence& evidence);
CheckResult judgeMalformedIgnored(const CheckEvidence& evidence);
CheckResult judgeSubscriptionBySlot(const CheckEvidence& evidence);
CheckResult judgeSubscriptionByMac(const CheckEvidence& evidence);
CheckResult judgeSubscriptionAll(const CheckEvidence& evidence);
CheckResult judgeSubscriptionExpiry(const CheckEvidence& evidence);
CheckResult judgeConcurrentClients(const CheckEvidence& evidence);
CheckResult judgeSequence(const CheckEvidence& evidence);
CheckResult judgeTimestamps(const CheckEvidence& evidence);
CheckResult judgeRate(const CheckEvidence& evidence);
CheckResult judgeSender(const CheckEvidence& evidence);
CheckResult judgePortInfoConsistency(const CheckEvidence& evidence);
CheckResult judgeGravity(const CheckEvidence& evidence);
CheckResult judgeGyro(const CheckEvidence& evidence);

} // namespace nem

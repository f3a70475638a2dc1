#include "ProbeTable.h"

#include <algorithm>
#include <array>
#include <functional>
#include <future>
#include <vector>

namespace nem {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMalformedWait = std::chrono::milliseconds(1000);
// Half the request period: a server that serves only the latest requester then hands the stream
// from one client to the other every half second, which no busy moment can hide.
constexpr auto kConcurrencyStagger = std::chrono::milliseconds(500);
// How long the renewing clients listen past one lifetime: past the moment a server that counts
// the lifetime from the first request stops, and no longer than the expiry probe takes anyway.
constexpr auto kRenewalOverrun = std::chrono::milliseconds(1200);

// The stream probe's requests: all slots' port information and all controllers, or only the
// chosen slots' port information and a subscription for each.
std::vector<RequestMessage> streamRequests(const SlotFlags& slots) {
    if (std::all_of(slots.begin(), slots.end(), [](bool chosen) { return chosen; }))
        return {sealedPortInfoRequest(slots),
                sealedPadDataRequest(RequestMode::AllControllers, 0, {})};
    std::vector<RequestMessage> requests{sealedPortInfoRequest(slots)};
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
        if (slots[slot])
            requests.push_back(sealedPadDataRequest(RequestMode::BySlot, slot, {}));
    return requests;
}

Clock::duration streamTime(const ProbeRun& run) {
    return run.streamDuration;
}

Clock::duration subscriptionTime(const ProbeRun& run) {
    return run.subscriptionListen;
}

Clock::duration concurrencyTime(const ProbeRun& run) {
    return kConcurrencyStagger + run.subscriptionListen;
}

Clock::duration expiryTime(const ProbeRun&) {
    return kSubscriptionLifetime + std::chrono::seconds(1);
}

Clock::duration malformedTime(const ProbeRun&) {
    return kMalformedWait;
}

void gatherConcurrency(const ProbeRun& run, CheckEvidence& evidence) {
    evidence.concurrency = probeConcurrentClients(run.sockets, run.server, run.subscriptionListen,
                                                  kConcurrencyStagger);
}

void gatherStream(const ProbeRun& run, CheckEvidence& evidence) {
    // Beside the stream, on sockets of their own: a client asking for one slot's ports at a time.
    auto slotBySlot = std::async(std::launch::async, probePortInfoSlotBySlot, std::ref(run.sockets),
                                 run.server, run.slots);
    evidence.stream =
        captureTraffic(run.sockets, run.server, streamRequests(run.slots), run.streamDuration);
    evidence.portInfoSlotBySlot = slotBySlot.get();
}

void gatherBySlot(const ProbeRun& run, CheckEvidence& evidence) {
    evidence.bySlot =
        captureTraffic(run.sockets, run.server,
                       {sealedPadDataRequest(RequestMode::BySlot, evidence.bySlotSlot, {})},
                       run.subscriptionListen);
}

void gatherByMac(const ProbeRun& run, CheckEvidence& evidence) {
    evidence.byMac = captureTraffic(
        run.sockets, run.server, {sealedPadDataRequest(RequestMode::ByMac, 0, evidence.byMacMac)},
        run.subscriptionListen);
}

void gatherAllControllers(const ProbeRun& run, CheckEvidence& evidence) {
    evidence.allControllers = captureTraffic(
        run.sockets, run.server, {sealedPadDataRequest(RequestMode::AllControllers, 0, {})},
        run.subscriptionListen);
}

void gatherExpiry(const ProbeRun& run, CheckEvidence& evidence) {
    evidence.expiry = probeExpiry(run.sockets, run.server, kSubscriptionLifetime, kExpiryMargin);
}

void gatherMalformed(const ProbeRun& run, CheckEvidence& evidence) {
    evidence.malformed = probeMalformed(run.sockets, run.server, kMalformedWait);
}

// Two slots by slot, a slot and its controller's MAC, all controllers and a slot: the first slot
// the slot probe takes, the second the last subscribable one. With one slot, the last two only.
std::vector<std::vector<Selector>> combinedClients(const CheckEvidence& evidence) {
    const SlotFlags subscribable = subscribableSlots(evidence);
    const std::uint8_t first = evidence.bySlotSlot;
    std::uint8_t second = first;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
        if (subscribable[slot])
            second = slot;
    const Selector firstBySlot{RequestMode::BySlot, first, {}};
    const Selector secondBySlot{RequestMode::BySlot, second, {}};
    std::vector<std::vector<Selector>> clients;
    if (second != first)
        clients.push_back({firstBySlot, secondBySlot});
    if (const auto mac = controllerMac(evidence.view, first))
        clients.push_back({firstBySlot, {RequestMode::ByMac, 0, *mac}});
    clients.push_back({{RequestMode::AllControllers, 0, {}}, secondBySlot});
    return clients;
}

void gatherCombined(const ProbeRun& run, CheckEvidence& evidence) {
    evidence.combined =
        probeCombinedSubscriptions(run.sockets, run.server, combinedClients(evidence),
                                   run.subscriptionListen, evidence.probesRanOneAtATime);
}

// Longer than a lifetime, so that a renewal that does not extend the subscription shows.
Clock::duration renewalTime(const ProbeRun&) {
    return kSubscriptionLifetime + kRenewalOverrun;
}

void gatherRenewal(const ProbeRun& run, CheckEvidence& evidence) {
    evidence.renewal = probeRenewingClients(run.sockets, run.server,
                                            {std::chrono::seconds(1), std::chrono::seconds(3)},
                                            renewalTime(run), evidence.probesRanOneAtATime);
}

// kind, name, subscribes, needs a subscribable slot, expected time, work.
constexpr std::array<ProbeDefinition, 9> kProbes{{
    {ProbeKind::Concurrent, "two clients at once", true, false, concurrencyTime, gatherConcurrency},
    {ProbeKind::Stream, "stream", true, false, streamTime, gatherStream},
    {ProbeKind::BySlot, "slot subscription", true, true, subscriptionTime, gatherBySlot},
    {ProbeKind::ByMac, "MAC subscription", true, true, subscriptionTime, gatherByMac},
    {ProbeKind::AllControllers, "all-controllers subscription", true, true, subscriptionTime,
     gatherAllControllers},
    {ProbeKind::Expiry, "subscription expiry", true, false, expiryTime, gatherExpiry},
    {ProbeKind::Malformed, "malformed requests", false, false, malformedTime, gatherMalformed},
    {ProbeKind::Combined, "several subscriptions per client", true, true, subscriptionTime,
     gatherCombined},
    {ProbeKind::Renewal, "renewing clients", true, false, renewalTime, gatherRenewal},
}};

constexpr bool inKindOrder() {
    for (std::size_t i = 0; i < kProbes.size(); ++i)
        if (static_cast<std::size_t>(kProbes[i].kind) != i)
            return false;
    return true;
}
static_assert(inKindOrder(), "one row per ProbeKind, in its order");

} // namespace

std::span<const ProbeDefinition> probeTable() {
    return kProbes;
}

} // namespace nem

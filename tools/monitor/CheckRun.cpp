#include "CheckRun.h"

#include <algorithm>
#include <future>
#include <set>

namespace nem {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kDiscoveryPatience = std::chrono::milliseconds(1500);
// The subscription probes need a few cycles of the slowest plausible stream, not the whole run.
constexpr auto kSubscriptionListen = std::chrono::milliseconds(2000);
constexpr auto kMalformedWait = std::chrono::milliseconds(1000);

std::string_view probeName(ProbeKind probe) {
    switch (probe) {
    case ProbeKind::Stream:
        return "stream";
    case ProbeKind::BySlot:
        return "slot subscription";
    case ProbeKind::ByMac:
        return "MAC subscription";
    case ProbeKind::AllControllers:
        return "all-controllers subscription";
    case ProbeKind::Expiry:
        return "subscription expiry";
    case ProbeKind::Malformed:
        return "malformed requests";
    }
    return "?";
}

struct RunningProbe {
    ProbeKind kind;
    Clock::time_point expectedEnd;
    std::future<void> done;
};

} // namespace

CheckRunOutcome runChecks(const CheckRunSettings& settings, const CheckProgress& progress) {
    const Clock::time_point start = Clock::now();
    CheckRunOutcome outcome;
    CheckEvidence evidence;
    evidence.server = settings.server;
    if (progress)
        progress("finding the server", std::chrono::duration<double>(kDiscoveryPatience).count());
    evidence.view = discoverServer(settings.server, kDiscoveryPatience);
    outcome.serverAnswered = evidence.view.answered;
    if (!outcome.serverAnswered) {
        outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return outcome;
    }

    std::set<ProbeKind> wanted;
    for (const CheckDefinition* check : settings.checks)
        wanted.insert(check->probe);
    std::vector<std::uint8_t> connected;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
        if (evidence.view.ports[slot] &&
            evidence.view.ports[slot]->slotState == SlotState::Connected)
            connected.push_back(slot);

    const ServerAddress server = settings.server;
    const auto subscriptionListen =
        std::min<Clock::duration>(settings.duration, kSubscriptionListen);
    std::vector<RunningProbe> probes;
    const auto launch = [&](ProbeKind kind, Clock::duration expected, auto work) {
        probes.push_back({kind, Clock::now() + expected, std::async(std::launch::async, work)});
    };
    for (const ProbeKind kind : wanted) {
        switch (kind) {
        case ProbeKind::Stream:
            launch(kind, settings.duration, [&evidence, server, &settings] {
                evidence.stream =
                    captureTraffic(server,
                                   {sealedPortInfoRequest({true, true, true, true}),
                                    sealedPadDataRequest(RequestMode::AllControllers, 0, {})},
                                   settings.duration);
            });
            break;
        case ProbeKind::BySlot:
            if (connected.empty())
                break;
            evidence.bySlotSlot = connected.front();
            launch(kind, subscriptionListen, [&evidence, server, subscriptionListen] {
                evidence.bySlot = captureTraffic(
                    server, {sealedPadDataRequest(RequestMode::BySlot, evidence.bySlotSlot, {})},
                    subscriptionListen);
            });
            break;
        case ProbeKind::ByMac:
            if (connected.empty())
                break;
            // Another slot than the slot probe's where there is one; both work either way.
            std::copy(std::begin(evidence.view.ports[connected.back()]->macAddress),
                      std::end(evidence.view.ports[connected.back()]->macAddress),
                      evidence.byMacMac.begin());
            launch(kind, subscriptionListen, [&evidence, server, subscriptionListen] {
                evidence.byMac = captureTraffic(
                    server, {sealedPadDataRequest(RequestMode::ByMac, 0, evidence.byMacMac)},
                    subscriptionListen);
            });
            break;
        case ProbeKind::AllControllers:
            if (connected.empty())
                break;
            launch(kind, subscriptionListen, [&evidence, server, subscriptionListen] {
                evidence.allControllers = captureTraffic(
                    server, {sealedPadDataRequest(RequestMode::AllControllers, 0, {})},
                    subscriptionListen);
            });
            break;
        case ProbeKind::Expiry:
            launch(kind, kSubscriptionLifetime + std::chrono::seconds(1), [&evidence, server] {
                evidence.expiry = probeExpiry(server, kSubscriptionLifetime, kExpiryMargin);
            });
            break;
        case ProbeKind::Malformed:
            launch(kind, kMalformedWait, [&evidence, server] {
                evidence.malformed = probeMalformed(server, kMalformedWait);
            });
            break;
        }
    }

    // Wait for every probe before judging, reporting what still runs.
    for (;;) {
        std::string running;
        Clock::time_point last = Clock::now();
        for (RunningProbe& probe : probes) {
            if (probe.done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
                continue;
            running += (running.empty() ? "" : ", ") + std::string(probeName(probe.kind));
            last = std::max(last, probe.expectedEnd);
        }
        if (running.empty())
            break;
        if (progress)
            progress(running, std::chrono::duration<double>(last - Clock::now()).count());
        for (RunningProbe& probe : probes)
            if (probe.done.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready)
                break;
    }
    // A probe that threw (the system refused a socket) rethrows here.
    for (RunningProbe& probe : probes)
        probe.done.get();

    // Every wanted probe ran; the subscription judges themselves skip when no slot was
    // connected to subscribe to.
    for (const CheckDefinition* check : settings.checks) {
        CheckResult result = check->judge(evidence);
        result.name = std::string(check->name);
        outcome.results.push_back(std::move(result));
    }
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}

} // namespace nem

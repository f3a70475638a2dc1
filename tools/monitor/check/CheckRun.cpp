#include "CheckRun.h"

#include "EvidenceRules.h"
#include "ProbeTable.h"
#include "ServerSilence.h"

#include <algorithm>
#include <future>
#include <map>
#include <set>

namespace nem {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kDiscoveryPatience = std::chrono::milliseconds(1500);
// The subscription probes need a few cycles of the slowest plausible stream, not the whole run.
constexpr auto kSubscriptionListen = std::chrono::milliseconds(2000);

// A probe ready to start with its own sockets, and about how long it takes.
struct ProbePlan {
    const ProbeDefinition* probe;
    Clock::duration expected;
    ProbeRun run;
};

double secondsOf(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Starts the plans side by side and waits for all of them, reporting what still runs. `after` is
// the time the probes still to come will take, `prefix` starts every progress line.
void runSideBySide(const std::vector<const ProbePlan*>& plans, CheckEvidence& evidence,
                   const CheckProgress& progress, const std::string& prefix,
                   Clock::duration after) {
    struct Running {
        const ProbePlan* plan;
        Clock::time_point expectedEnd;
        std::future<void> done;
    };
    std::vector<Running> running;
    for (const ProbePlan* plan : plans)
        running.push_back({plan, Clock::now() + plan->expected,
                           std::async(std::launch::async, plan->probe->gather, std::cref(plan->run),
                                      std::ref(evidence))});
    for (;;) {
        std::string names;
        Clock::time_point last = Clock::now();
        for (Running& probe : running) {
            if (probe.done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
                continue;
            names += (names.empty() ? "" : ", ") + std::string(probe.plan->probe->name);
            last = std::max(last, probe.expectedEnd);
        }
        if (names.empty())
            break;
        if (progress)
            progress(prefix + names, secondsOf(last - Clock::now() + after));
        for (Running& probe : running)
            if (probe.done.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready)
                break;
    }
    // A probe that threw (the system refused a socket) rethrows here.
    for (Running& probe : running)
        probe.done.get();
}

} // namespace

CheckRunOutcome runChecks(const CheckRunSettings& settings, const CheckProgress& progress) {
    const Clock::time_point start = Clock::now();
    const std::int64_t runStart = wallClockMicroseconds();
    CheckRunOutcome outcome;
    // Sockets of each probe apart, so that what reached them from elsewhere is told per probe.
    ProbeSockets discoverySockets(settings.server);
    std::map<ProbeKind, ProbeSockets> sockets;
    CheckEvidence evidence;
    evidence.server = settings.server;
    evidence.slots = settings.slots;
    evidence.maxJitterMs = settings.maxJitterMs;
    if (progress)
        progress("finding the server", secondsOf(kDiscoveryPatience));
    evidence.view = discoverServer(discoverySockets, settings.server, kDiscoveryPatience);
    for (const SocketTraffic& traffic : discoverySockets.traffic())
        evidence.discoveryForeign.add(traffic.foreign);
    // Anything at all that came back: replies from another port are judged by reports.sender.
    outcome.serverAnswered = evidence.view.answered || evidence.discoveryForeign.total() > 0;
    if (!outcome.serverAnswered) {
        outcome.seconds = secondsOf(Clock::now() - start);
        return outcome;
    }

    std::set<ProbeKind> wanted;
    for (const CheckDefinition* check : settings.checks)
        wanted.insert(check->probe);
    std::vector<std::uint8_t> subscribable;
    const SlotFlags subscribableFlags = subscribableSlots(evidence);
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
        if (subscribableFlags[slot])
            subscribable.push_back(slot);
    if (!subscribable.empty()) {
        evidence.bySlotSlot = subscribable.front();
        // Another slot than the slot probe's where there is one; both work either way. The MAC
        // the port information gives, or where its state is not told, the one reports carried.
        const std::uint8_t macSlot = subscribable.back();
        const auto& port = evidence.view.ports[macSlot];
        evidence.byMacMac = port && port->slotState == SlotState::Connected
                                ? std::to_array(port->macAddress)
                                : *evidence.view.reporting[macSlot];
    }

    const Clock::duration subscriptionListen =
        std::min<Clock::duration>(settings.duration, kSubscriptionListen);
    const auto runOf = [&](ProbeKind kind) {
        ProbeSockets& own = sockets.try_emplace(kind, settings.server).first->second;
        return ProbeRun{own, settings.server, settings.slots, settings.duration,
                        subscriptionListen};
    };
    const auto asked = [&](const ProbeDefinition& probe) {
        return wanted.contains(probe.kind) &&
               (!probe.needsSubscribableSlot || !subscribable.empty());
    };
    // Probes that subscribe side by side are clients at once. A server that serves one client at
    // a time then hands its stream from probe to probe, and each probe would see a stream with
    // holes: losses, missing subscriptions, early expiry. So whenever several subscribe, the
    // two-client probe runs beside them even if its check was not asked for; when it finds the
    // server serving one client at a time, every probe runs again, one after another, each
    // alone with the server, and the checks judge that evidence instead. A good server costs no
    // time; only a limited one pays for the second round.
    const auto subscribing =
        std::count_if(probeTable().begin(), probeTable().end(), [&](const ProbeDefinition& probe) {
            return asked(probe) && probe.subscribes;
        });
    std::vector<ProbePlan> plans;
    for (const ProbeDefinition& probe : probeTable())
        if (asked(probe) || (probe.kind == ProbeKind::Concurrent && subscribing >= 2))
            plans.push_back({&probe, probe.expected(runOf(probe.kind)), runOf(probe.kind)});

    std::vector<const ProbePlan*> all;
    for (const ProbePlan& plan : plans)
        all.push_back(&plan);
    runSideBySide(all, evidence, progress, "", Clock::duration::zero());

    // The run's traffic so far, per probe, for telling a server gone silent.
    const auto findRunSilence = [&] {
        std::map<ProbeKind, std::vector<SocketTraffic>> traffic;
        for (const auto& [kind, own] : sockets)
            traffic[kind] = own.traffic();
        return findSilence(traffic, discoverySockets.traffic(), runStart);
    };
    // A server gone silent serves no client; running the probes again would only wait on it.
    if (evidence.concurrency && plans.size() > 1 && !findRunSilence() &&
        judgeConcurrentClients(evidence).verdict == Verdict::Fail) {
        evidence.probesRanOneAtATime = true;
        Clock::duration left = Clock::duration::zero();
        for (const ProbePlan& plan : plans)
            left += plan.expected;
        for (const ProbePlan& plan : plans) {
            left -= plan.expected;
            runSideBySide({&plan}, evidence, progress, "one client at a time: ", left);
        }
    }

    for (const auto& [kind, own] : sockets) {
        for (const SocketTraffic& socket : own.traffic()) {
            evidence.foreign[kind].add(socket.foreign);
            evidence.listenedUntil[kind] =
                std::max(evidence.listenedUntil[kind], socket.listenedUntil);
        }
    }
    evidence.silence = findRunSilence();

    for (const CheckDefinition* check : settings.checks) {
        CheckResult result = judgeOnUsableEvidence(*check, evidence);
        completeResult(*check, result);
        outcome.results.push_back(std::move(result));
    }
    outcome.seconds = secondsOf(Clock::now() - start);
    return outcome;
}

} // namespace nem

#include "ClientProbes.h"

#include <future>

namespace nem {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kOncePerSecond = std::chrono::seconds(1);
// Port information slot by slot: asked twice, in case a datagram is lost, and listened for a while
// after the second request.
constexpr auto kPortInfoRepeat = std::chrono::milliseconds(500);
constexpr auto kPortInfoListen = std::chrono::milliseconds(1000);

struct ClientPlan {
    std::vector<RequestMessage> requests;
    Clock::duration period; // between renewals
    Clock::duration listen; // how long it records
};

// Every plan's capture, in plan order: side by side from now, each on a thread of its own so
// that none waits for another's datagrams, or one after another.
std::vector<Capture> captureClients(ProbeSockets& sockets, const ServerAddress& server,
                                    const std::vector<ClientPlan>& plans, bool oneAfterAnother) {
    std::vector<Capture> captures;
    if (oneAfterAnother) {
        for (const ClientPlan& plan : plans) {
            const Clock::time_point start = Clock::now();
            captures.push_back(captureTraffic(sockets, server, plan.requests, start,
                                              start + plan.listen, plan.period));
        }
        return captures;
    }
    const Clock::time_point start = Clock::now();
    std::vector<std::future<Capture>> running;
    for (const ClientPlan& plan : plans)
        running.push_back(std::async(std::launch::async, [&sockets, &server, &plan, start] {
            return captureTraffic(sockets, server, plan.requests, start, start + plan.listen,
                                  plan.period);
        }));
    for (std::future<Capture>& capture : running)
        captures.push_back(capture.get());
    return captures;
}

} // namespace

CombinedEvidence probeCombinedSubscriptions(ProbeSockets& sockets, const ServerAddress& server,
                                            const std::vector<std::vector<Selector>>& clients,
                                            Clock::duration listen, bool oneAfterAnother) {
    // One after another, the clients share the time one would have had alone.
    const Clock::duration each =
        oneAfterAnother && !clients.empty() ? listen / static_cast<int>(clients.size()) : listen;
    std::vector<ClientPlan> plans;
    for (const std::vector<Selector>& selectors : clients) {
        ClientPlan plan{{}, kOncePerSecond, each};
        for (const Selector& selector : selectors)
            plan.requests.push_back(
                sealedPadDataRequest(selector.mode, selector.slot, selector.mac));
        plans.push_back(std::move(plan));
    }
    std::vector<Capture> captures = captureClients(sockets, server, plans, oneAfterAnother);
    CombinedEvidence evidence;
    for (std::size_t i = 0; i < clients.size(); ++i)
        evidence.clients.push_back({clients[i], std::move(captures[i])});
    return evidence;
}

RenewalEvidence probeRenewingClients(ProbeSockets& sockets, const ServerAddress& server,
                                     const std::vector<Clock::duration>& periods,
                                     Clock::duration listen, bool oneAfterAnother) {
    std::vector<ClientPlan> plans;
    for (const Clock::duration period : periods)
        plans.push_back(
            {{sealedPadDataRequest(RequestMode::AllControllers, 0, {})}, period, listen});
    std::vector<Capture> captures = captureClients(sockets, server, plans, oneAfterAnother);
    RenewalEvidence evidence;
    for (std::size_t i = 0; i < periods.size(); ++i)
        evidence.clients.push_back({periods[i], std::move(captures[i])});
    return evidence;
}

SlotBySlotPortInfo probePortInfoSlotBySlot(ProbeSockets& sockets, const ServerAddress& server,
                                           const SlotFlags& slots) {
    std::vector<ClientPlan> plans;
    std::vector<std::uint8_t> asked;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (!slots[slot])
            continue;
        SlotFlags alone{};
        alone[slot] = true;
        plans.push_back({{sealedPortInfoRequest(alone)}, kPortInfoRepeat, kPortInfoListen});
        asked.push_back(slot);
    }
    std::vector<Capture> captures = captureClients(sockets, server, plans, false);
    SlotBySlotPortInfo evidence;
    for (std::size_t i = 0; i < asked.size(); ++i)
        evidence.bySlot[asked[i]] = std::move(captures[i]);
    return evidence;
}

} // namespace nem

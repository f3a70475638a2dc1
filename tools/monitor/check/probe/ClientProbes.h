#pragma once
// Requests as real clients make them: several subscriptions on one socket (two slots by slot, a
// slot and its controller's MAC, all controllers and a slot), subscriptions kept alive by renewing
// every second or every 3 s for longer than one lifetime, and port information asked for one slot
// at a time. Every client has a socket of its own and everything that comes back is recorded for
// the judges.

#include "Messages.h"
#include "Probes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace nem {

// What one pad-data request selects.
struct Selector {
    RequestMode mode = RequestMode::AllControllers;
    std::uint8_t slot = 0; // BySlot only
    MacAddress mac{};      // ByMac only
};

// One client: the subscriptions it held, in the order it asked for them, and what it received.
struct CombinedClient {
    std::vector<Selector> selectors;
    Capture capture;
};

struct CombinedEvidence {
    std::vector<CombinedClient> clients;
};

// One all-controllers client renewing every `period`.
struct RenewingClient {
    std::chrono::steady_clock::duration period;
    Capture capture;
};

struct RenewalEvidence {
    std::vector<RenewingClient> clients; // in the order of the periods asked for
};

// Port information asked for each slot alone, from a socket per slot; empty for slots not asked.
struct SlotBySlotPortInfo {
    std::array<std::optional<Capture>, nem::kSlotCount> bySlot{};
};

// Each client subscribes to its selectors and renews them once a second for `listen`. Side by
// side, or one after another (each for an equal share of `listen`) when the server serves one
// client at a time.
CombinedEvidence probeCombinedSubscriptions(ProbeSockets& sockets, const ServerAddress& server,
                                            const std::vector<std::vector<Selector>>& clients,
                                            std::chrono::steady_clock::duration listen,
                                            bool oneAfterAnother);

// One all-controllers client per period, each renewing at its period for `listen`; side by side,
// or one after another (each for the whole `listen`).
RenewalEvidence
probeRenewingClients(ProbeSockets& sockets, const ServerAddress& server,
                     const std::vector<std::chrono::steady_clock::duration>& periods,
                     std::chrono::steady_clock::duration listen, bool oneAfterAnother);

// Asks for each chosen slot's port information alone, twice half a second apart, every slot on a
// socket of its own side by side, and records for a second.
SlotBySlotPortInfo probePortInfoSlotBySlot(ProbeSockets& sockets, const ServerAddress& server,
                                           const SlotFlags& slots);

} // namespace nem

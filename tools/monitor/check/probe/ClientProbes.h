#pragma once
// Subscriptions held as real clients hold them: several on one socket (two slots by slot, a slot
// and its controller's MAC, all controllers and a slot), and kept alive by renewing every second
// or every 3 s for longer than one lifetime. Every client has a socket of its own and everything
// that comes back is recorded for the judges.

#include "Messages.h"
#include "Probes.h"

#include <chrono>
#include <cstdint>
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

} // namespace nem

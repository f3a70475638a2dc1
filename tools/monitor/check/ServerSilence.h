#pragma once
// Tells a server that stopped answering during a run from one that was never asked: after its
// last datagram, port-information requests (which a live server always answers) went on for a
// while and got nothing.

#include "CheckEvidence.h"
#include "SocketTraffic.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nem {

// The run's traffic, per probe, and the discovery's; runStart in microseconds since the epoch.
std::optional<ServerSilence>
findSilence(const std::map<ProbeKind, std::vector<SocketTraffic>>& probes,
            const std::vector<SocketTraffic>& discovery, std::int64_t runStart);

// A request as a server author would name it: "a port-information request for slots 0-3",
// "a pad-data request with a bad CRC", "a short request (20 bytes)".
std::string describeRequestBytes(std::span<const std::uint8_t> bytes);

// "the server went silent 1.2 s into the run, right after a pad-data request with a bad CRC from
// the malformed requests probe: 3 port-information requests after it got no answer".
std::string silenceFact(const ServerSilence& silence);
// The fact and what a server should have done instead.
std::string silenceText(const ServerSilence& silence);

} // namespace nem

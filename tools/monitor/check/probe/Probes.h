#pragma once
// The evidence-gathering half of a check run. Each probe opens its own sockets from the run's
// ProbeSockets, sends requests as a client would and records everything that comes back; the
// checks judge the records afterwards. Probes share nothing else, so a run starts them on threads
// of their own side by side.

#include "Messages.h"
#include "PadRecords.h"
#include "ProbeSocket.h"
#include "ProbeSockets.h"
#include "ServerAddress.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace nem {

// What one socket sent and received.
struct Capture {
    ServerAddress server;
    std::vector<ProbeDatagram> datagrams;   // in arrival order
    std::vector<std::int64_t> requestTimes; // microseconds since the Unix epoch, one per cycle
    std::chrono::steady_clock::duration listened{};
};

// The server's slots as its port information describes them, and which of them reported to an
// all-controllers subscription meanwhile.
struct ServerView {
    bool answered = false; // anything at all came back
    std::array<std::optional<PadPortInfo>, nem::kSlotCount> ports{};
    std::array<std::optional<MacAddress>, nem::kSlotCount> reporting{}; // the MAC reports carried
    std::vector<ProbeDatagram> datagrams{}; // everything the server sent, in arrival order
};

// A subscription's lifetime as seen from the client: data, silence after the last request, data
// again after a new one.
struct ExpiryEvidence {
    bool dataBeforeSilence = false;
    std::optional<double> stoppedAfter; // seconds from the last request to the last report
    bool stillStreaming = false;        // reports kept coming until the probe gave up
    double waited = 0.0;                // seconds the probe waited after the last request
    bool resumed = false;               // reports again after a fresh request
};

// One kind of bad request and whether anything answered it.
struct MalformedAnswer {
    std::string_view kind; // e.g. "bad CRC"
    std::vector<ProbeDatagram> answers;
};

struct MalformedEvidence {
    std::vector<MalformedAnswer> kinds;
    bool controlAnswered = false; // a valid request on a socket of its own was answered
};

// Two clients subscribed to all controllers, the second one a little later than the first, both
// refreshing once a second until the same end.
struct ConcurrencyEvidence {
    Capture first;
    Capture second;
};

inline constexpr std::uint32_t kProbeClientId = 0x4E454D4D; // "MMEN" read little-endian

// Sealed requests, ready to send.
RequestMessage sealedPortInfoRequest(const SlotFlags& slots);
RequestMessage sealedPadDataRequest(RequestMode mode, std::uint8_t slot, const MacAddress& mac);

// Asks for every slot's port information and all controllers' reports, a few times if need be,
// until all four slots answered and each connected one (or one whose state is not told) reported,
// or the time is up.
ServerView discoverServer(ProbeSockets& sockets, const ServerAddress& server,
                          std::chrono::milliseconds patience);

// Sends the requests once a second, starting at once, and records everything for `duration`.
Capture captureTraffic(ProbeSockets& sockets, const ServerAddress& server,
                       const std::vector<RequestMessage>& requests,
                       std::chrono::steady_clock::duration duration);
// The same from `start` (waiting for it first) to `end`.
Capture captureTraffic(ProbeSockets& sockets, const ServerAddress& server,
                       const std::vector<RequestMessage>& requests,
                       std::chrono::steady_clock::time_point start,
                       std::chrono::steady_clock::time_point end);
// The same, sending the requests every `period` instead of once a second.
Capture captureTraffic(ProbeSockets& sockets, const ServerAddress& server,
                       const std::vector<RequestMessage>& requests,
                       std::chrono::steady_clock::time_point start,
                       std::chrono::steady_clock::time_point end,
                       std::chrono::steady_clock::duration period);

// Subscribes two clients to all controllers, the second `stagger` after the first, and records
// both until `stagger` + `listen` from now.
ConcurrencyEvidence probeConcurrentClients(ProbeSockets& sockets, const ServerAddress& server,
                                           std::chrono::steady_clock::duration listen,
                                           std::chrono::steady_clock::duration stagger);

// Subscribes once, waits for data, stops asking and watches for the data to stop within
// `lifetime` + `margin`, then asks again.
ExpiryEvidence probeExpiry(ProbeSockets& sockets, const ServerAddress& server,
                           std::chrono::milliseconds lifetime, std::chrono::milliseconds margin);

// Sends each kind of malformed request from a socket of its own and listens for `wait`.
MalformedEvidence probeMalformed(ProbeSockets& sockets, const ServerAddress& server,
                                 std::chrono::milliseconds wait);

} // namespace nem

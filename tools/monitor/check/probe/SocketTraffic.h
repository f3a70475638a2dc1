#pragma once
// What one probe socket sent and heard over a run, beside the evidence its probe keeps: when each
// request left, when the server was last heard and until when the socket listened, so that a run
// can tell a server that stopped answering from one that was never asked; and what came from
// elsewhere.

#include "ForeignDatagrams.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace nem {

struct SentDatagram {
    std::int64_t time; // microseconds since the Unix epoch
    std::vector<std::uint8_t> bytes;
};

struct SocketTraffic {
    std::vector<SentDatagram> sent; // in the order they left
    std::optional<std::int64_t>
        lastHeard; // the server's latest datagram, as ProbeDatagram::arrival
    // The server's latest port-information reply, in the same clock: a server that stopped taking
    // requests may still stream to the subscriptions it held, but answers no more of these.
    std::optional<std::int64_t> lastAnswered;
    std::int64_t listenedUntil = 0; // when a receive last returned, in the same clock
    ForeignTally foreign;           // what came from elsewhere than the server
};

} // namespace nem

// The platform-free half of a probe socket: what it keeps and what it sets aside.

#include "ProbeSocket.h"

namespace nem {

void ProbeSocket::keepOnlyFrom(const ServerAddress& server) {
    onlyFrom = server;
}

void ProbeSocket::send(std::span<const std::uint8_t> bytes, const ServerAddress& to) {
    seen.sent.push_back({wallClockMicroseconds(), {bytes.begin(), bytes.end()}});
    sendDatagram(bytes, to);
}

std::optional<ProbeDatagram> ProbeSocket::receive(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        std::optional<ProbeDatagram> datagram = receiveAny(deadline);
        seen.listenedUntil = wallClockMicroseconds();
        if (!datagram)
            return datagram;
        if (!onlyFrom || datagram->sender == *onlyFrom) {
            seen.lastHeard = datagram->arrival;
            return datagram;
        }
        seen.foreign.add(*datagram);
        // A flood from elsewhere must not hold the probe past its deadline.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
    }
}

} // namespace nem

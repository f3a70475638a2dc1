// The platform-free half of a probe socket: what it keeps and what it sets aside.

#include "ProbeSocket.h"

#include "Messages.h"

namespace nem {

void ProbeSocket::keepOnlyFrom(const ServerAddress& server) {
    onlyFrom = server;
}

void ProbeSocket::send(std::span<const std::uint8_t> bytes, const ServerAddress& to) {
    seen.sent.push_back({wallClockMicroseconds(), {bytes.begin(), bytes.end()}});
    sendDatagram(bytes, to);
}

// Past its deadline, a receive still takes what is queued, but a flood from elsewhere this long
// must not hold it there.
constexpr int kForeignPastDeadline = 1000;

std::optional<ProbeDatagram> ProbeSocket::receive(std::chrono::steady_clock::time_point deadline) {
    int foreignPastDeadline = 0;
    for (;;) {
        std::optional<ProbeDatagram> datagram = receiveAny(deadline);
        seen.listenedUntil = wallClockMicroseconds();
        if (!datagram)
            return datagram;
        if (!onlyFrom || datagram->sender == *onlyFrom) {
            seen.lastHeard = datagram->arrival;
            if (datagram->bytes.size() >= kMessageTypeOffset + sizeof(std::uint32_t) &&
                readMessageType(datagram->bytes.data()) ==
                    static_cast<std::uint32_t>(MessageType::PortInfo))
                seen.lastAnswered = datagram->arrival;
            return datagram;
        }
        seen.foreign.add(*datagram);
        if (std::chrono::steady_clock::now() >= deadline &&
            ++foreignPastDeadline >= kForeignPastDeadline)
            return std::nullopt;
    }
}

} // namespace nem

#pragma once
// One UDP socket of the monitor's own, bound to a free local port, that sends requests to a server
// and receives what comes back with the kernel's arrival time. Each probe owns one, so the server
// sees each probe as a separate client. Told the server, it hands on only the server's datagrams
// and tallies the rest; it keeps a log of its traffic for the run (SocketTraffic.h).
//
// Threading: one thread uses a socket at a time.

#include "ServerAddress.h"
#include "SocketTraffic.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nem {

struct ProbeDatagram {
    std::vector<std::uint8_t> bytes; // as received, at most kMaxDatagramSize
    ServerAddress sender;
    // Microseconds since the Unix epoch: the kernel's stamp on Linux, elsewhere the clock read as
    // the datagram is taken.
    std::int64_t arrival;
};

class ProbeSocket {
public:
    static constexpr std::size_t kMaxDatagramSize = 2048;

    // Opens and binds the socket; throws std::system_error when the system refuses.
    ProbeSocket();
    ~ProbeSocket();
    ProbeSocket(const ProbeSocket&) = delete;
    ProbeSocket& operator=(const ProbeSocket&) = delete;

    // From now on, datagrams from anywhere else are tallied, not received.
    void keepOnlyFrom(const ServerAddress& server);
    // Sends one datagram; a failed send is ignored, as a lost datagram would be.
    void send(std::span<const std::uint8_t> bytes, const ServerAddress& to);
    // The next datagram (from the server, once told it), or nothing when none arrives before the
    // deadline.
    std::optional<ProbeDatagram> receive(std::chrono::steady_clock::time_point deadline);
    const SocketTraffic& traffic() const { return seen; }

private:
    // The platform's halves of send and receive.
    void sendDatagram(std::span<const std::uint8_t> bytes, const ServerAddress& to);
    std::optional<ProbeDatagram> receiveAny(std::chrono::steady_clock::time_point deadline);

#ifdef _WIN32
    using NativeSocket = std::uintptr_t; // a Winsock SOCKET
#else
    using NativeSocket = int;
#endif
    NativeSocket fd = static_cast<NativeSocket>(-1);
    bool dualStack = false; // an IPv6 socket that reaches IPv4 too, or plain IPv4
    std::optional<ServerAddress> onlyFrom;
    SocketTraffic seen;
};

// Now in the clock of ProbeDatagram::arrival: microseconds since the Unix epoch.
std::int64_t wallClockMicroseconds();

} // namespace nem

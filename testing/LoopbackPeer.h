#pragma once
// A UDP socket on 127.0.0.1 that plays the client in the simulator tests: it sends raw
// datagrams or sealed requests and collects whatever comes back.

#include "Messages.h"
#include "PadRecords.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nem {

using Datagram = std::vector<std::uint8_t>;

class LoopbackPeer {
public:
    LoopbackPeer(); // binds 127.0.0.1 on a free port
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::uint16_t port() const { return localPort; }

    void sendRaw(std::uint16_t serverPort, const std::uint8_t* data, std::size_t size);
    void sendRaw(std::uint16_t serverPort, const Datagram& datagram) {
        sendRaw(serverPort, datagram.data(), datagram.size());
    }
    // Seals the request, then sends it.
    void sendRequest(std::uint16_t serverPort, RequestMessage request);

    // The next datagram, or nothing if none arrives within the timeout. senderPort, if given,
    // receives the UDP port it came from.
    std::optional<Datagram> receive(std::chrono::milliseconds timeout,
                                    std::uint16_t* senderPort = nullptr);
    // Everything that arrives during the given time.
    std::vector<Datagram> collectFor(std::chrono::milliseconds duration);
    // Throws away what has arrived so far.
    void drain();

private:
    int fd = -1;
    std::uint16_t localPort = 0;
};

// The pad-data reports among the datagrams (each checked to be a valid reply).
std::vector<PadReportData> padReportsIn(const std::vector<Datagram>& datagrams);

} // namespace nem

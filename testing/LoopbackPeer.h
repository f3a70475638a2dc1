#pragma once
// A scripted NEM peer on 127.0.0.1, a real UDP socket for every room's tests: it plays the server
// for the client and the window, and the client for the simulator. It records each datagram that
// arrives, answers requests from the records and reports a test gives it, sends what a test
// scripts, and can flood the last sender with numbered pad-data replies.
//
// Threading: a thread of its own owns the socket and does all its receiving and sending. Every
// public operation may be called from any other thread; those that send return once the datagram
// has gone out.

#include "Messages.h"
#include "PadRecords.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace nem {

using Datagram = std::vector<std::uint8_t>;

struct PeerDatagram {
    std::chrono::steady_clock::time_point arrival;
    std::uint16_t senderPort = 0; // on 127.0.0.1
    Datagram bytes;
    std::optional<ParsedRequest> parsed; // nullopt for anything that is not a valid request
};

class LoopbackPeer {
public:
    // Binds 127.0.0.1 on that port (0: a free one) and starts its thread; throws when the port
    // is taken.
    explicit LoopbackPeer(std::uint16_t port = 0);
    ~LoopbackPeer(); // stops the thread and closes the socket
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    static std::uint32_t address() { return 0x7F000001; } // 127.0.0.1, as the client takes it
    std::uint16_t port() const;
    std::uint16_t lastSenderPort() const; // 0 until something arrives

    // --- what arrived, every datagram in order ---------------------------------------------
    std::vector<PeerDatagram> received() const;
    std::vector<ParsedRequest> requests() const; // the valid requests among them
    void clear();                                // forgets everything received so far
    // Waits until the predicate holds over what was received, or the timeout passes.
    bool waitFor(const std::function<bool(const std::vector<PeerDatagram>&)>& done,
                 std::chrono::milliseconds timeout) const;
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout) const;

    // --- taking what arrived one by one, as a client reads its socket ----------------------
    // The next datagram not taken yet, or nothing if none arrives within the timeout.
    // senderPort, if given, receives the UDP port it came from.
    std::optional<Datagram> receive(std::chrono::milliseconds timeout,
                                    std::uint16_t* senderPort = nullptr);
    std::vector<Datagram> collectFor(std::chrono::milliseconds duration); // all that arrives
    void drain(); // takes what has arrived so far and throws it away

    // --- answers, sent to each valid request as it arrives ---------------------------------
    // The record sent for that slot whenever a port-information request lists the slot.
    void setPortInfo(const PadPortInfo& info);
    // Reports sent, in this order, in answer to every other request.
    void setReports(const std::vector<PadReportData>& reports);

    // --- scripted sends; each throws when the socket refuses it ----------------------------
    void sendRaw(std::uint16_t toPort, const std::uint8_t* data, std::size_t size);
    void sendRaw(std::uint16_t toPort, const Datagram& datagram) {
        sendRaw(toPort, datagram.data(), datagram.size());
    }
    void sendRequest(std::uint16_t toPort, RequestMessage request); // sealed, then sent
    void reply(const std::uint8_t* data, std::size_t size);         // to the last sender

    // --- a flood of pad-data replies to the last sender ------------------------------------
    // As fast as the socket takes them, or `perSecond` replies a second when that is not 0,
    // packetNumber counting from 1, until stopFlood, maxCount replies or maxDuration, whichever
    // first.
    void startFlood(const PadReportData& report, std::uint64_t maxCount,
                    std::chrono::milliseconds maxDuration, std::uint64_t perSecond = 0);
    void stopFlood();
    bool flooding() const;
    std::uint64_t floodSent() const; // replies the socket accepted

private:
    struct Io; // the socket and everything its thread alone touches
    std::unique_ptr<Io> io;
};

// The pad-data reports among the datagrams (each checked to be a valid reply).
std::vector<PadReportData> padReportsIn(const std::vector<Datagram>& datagrams);

} // namespace nem

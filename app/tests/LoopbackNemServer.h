#pragma once
// A small NEM server on 127.0.0.1 for the window tests: it records every valid request, answers
// port-information requests with the records it was given, answers pad-data requests with its
// reports, and can flood the client with pad-data replies. One thread owns the socket.

#include "Messages.h"
#include "PadRecords.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nem {

class LoopbackNemServer {
public:
    // Binds 127.0.0.1 on that port (0: an ephemeral one) and starts serving; throws when the
    // port is taken.
    explicit LoopbackNemServer(std::uint16_t port = 0);
    ~LoopbackNemServer(); // stops the thread and closes the socket
    LoopbackNemServer(const LoopbackNemServer&) = delete;
    LoopbackNemServer& operator=(const LoopbackNemServer&) = delete;

    std::uint16_t port() const { return boundPort; }

    // The record sent for that slot whenever a port-information request lists the slot.
    void setPortInfo(const PadPortInfo& info);
    // Reports sent, in this order, in answer to every pad-data request.
    void setReports(const std::vector<PadReportData>& reports);

    std::vector<ParsedRequest> requests() const;
    void clearRequests();

    // Sends pad-data replies to the last client as fast as the socket takes them, or at
    // `perSecond` replies a second when that is not 0, numbering packetNumber from 1, until
    // stopFlood, maxCount replies or maxDuration, whichever first.
    void startFlood(const PadReportData& report, std::uint64_t maxCount,
                    std::chrono::milliseconds maxDuration, std::uint64_t perSecond = 0);
    void stopFlood();
    bool flooding() const { return floodActive.load(); }
    std::uint64_t floodSent() const { return floodCount.load(); } // replies the socket accepted

private:
    struct Socket;
    void run();
    void handleDatagram(const std::uint8_t* data, std::size_t size);
    void floodBurst();

    std::unique_ptr<Socket> socket;
    std::uint16_t boundPort = 0;
    std::atomic<bool> stopping{false};

    mutable std::mutex lock; // guards everything below that the test thread also touches
    std::map<std::uint8_t, PadPortInfo> portInfos;
    std::vector<PadReportData> reports;
    std::vector<ParsedRequest> received;
    PadReportData floodReport{};
    std::uint64_t floodLimit = 0;
    std::chrono::steady_clock::time_point floodStart;
    std::chrono::steady_clock::time_point floodDeadline;
    std::uint64_t floodRate = 0; // replies per second; 0: as fast as the socket takes them

    std::atomic<bool> floodActive{false};
    std::atomic<std::uint64_t> floodCount{0};
    std::thread thread;
};

} // namespace nem

#include "LoopbackNemServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <poll.h>

#include <array>

namespace nem {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {
constexpr std::uint32_t serverId = 0x5E4E5E4E;
constexpr std::size_t floodBurstSize = 64;
} // namespace

struct LoopbackNemServer::Socket {
    asio::io_context io;
    udp::socket socket{io};
    udp::endpoint client;
    bool haveClient = false;
};

LoopbackNemServer::LoopbackNemServer(std::uint16_t port) : socket(std::make_unique<Socket>()) {
    socket->socket.open(udp::v4());
    socket->socket.bind(udp::endpoint(asio::ip::address_v4::loopback(), port));
    socket->socket.non_blocking(true);
    boundPort = socket->socket.local_endpoint().port();
    thread = std::thread([this] { run(); });
}

LoopbackNemServer::~LoopbackNemServer() {
    stopping = true;
    thread.join();
}

void LoopbackNemServer::setPortInfo(const PadPortInfo& info) {
    std::lock_guard guard(lock);
    portInfos[info.slot] = info;
}

void LoopbackNemServer::setReports(const std::vector<PadReportData>& newReports) {
    std::lock_guard guard(lock);
    reports = newReports;
}

std::vector<ParsedRequest> LoopbackNemServer::requests() const {
    std::lock_guard guard(lock);
    return received;
}

void LoopbackNemServer::clearRequests() {
    std::lock_guard guard(lock);
    received.clear();
}

void LoopbackNemServer::startFlood(const PadReportData& report, std::uint64_t maxCount,
                                   std::chrono::milliseconds maxDuration, std::uint64_t perSecond) {
    std::lock_guard guard(lock);
    floodReport = report;
    floodLimit = maxCount;
    floodStart = std::chrono::steady_clock::now();
    floodDeadline = floodStart + maxDuration;
    floodRate = perSecond;
    floodCount = 0;
    floodActive = true;
}

void LoopbackNemServer::stopFlood() {
    floodActive = false;
}

void LoopbackNemServer::run() {
    std::array<std::uint8_t, 2048> buffer{};
    while (!stopping) {
        for (;;) {
            udp::endpoint sender;
            boost::system::error_code ec;
            const std::size_t size =
                socket->socket.receive_from(asio::buffer(buffer), sender, 0, ec);
            if (ec)
                break; // would_block: nothing more queued
            socket->client = sender;
            socket->haveClient = true;
            handleDatagram(buffer.data(), size);
        }
        if (floodActive && socket->haveClient) {
            floodBurst();
            continue;
        }
        pollfd waiter{socket->socket.native_handle(), POLLIN, 0};
        ::poll(&waiter, 1, 5);
    }
    boost::system::error_code ignored;
    socket->socket.close(ignored);
}

void LoopbackNemServer::handleDatagram(const std::uint8_t* data, std::size_t size) {
    const std::optional<ParsedRequest> request = parseRequest(data, size);
    if (!request)
        return;
    std::vector<std::vector<std::uint8_t>> replies;
    {
        std::lock_guard guard(lock);
        received.push_back(*request);
        if (request->type == MessageType::PortInfo) {
            for (std::uint32_t i = 0; i < request->portCount; ++i) {
                const auto found = portInfos.find(request->slotList[i]);
                if (found == portInfos.end())
                    continue;
                const PortInfoReplyMessage reply = buildPortInfoReply(serverId, found->second);
                replies.emplace_back(reply.begin(), reply.end());
            }
        } else {
            for (const PadReportData& report : reports) {
                const PadDataReplyMessage reply = buildPadDataReply(serverId, report);
                replies.emplace_back(reply.begin(), reply.end());
            }
        }
    }
    for (const auto& reply : replies) {
        boost::system::error_code ignored;
        socket->socket.send_to(asio::buffer(reply), socket->client, 0, ignored);
    }
}

void LoopbackNemServer::floodBurst() {
    PadReportData report;
    std::uint64_t limit;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point deadline;
    std::uint64_t rate;
    {
        std::lock_guard guard(lock);
        report = floodReport;
        limit = floodLimit;
        start = floodStart;
        deadline = floodDeadline;
        rate = floodRate;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
        floodActive = false;
        return;
    }
    std::uint64_t burst = floodBurstSize;
    if (rate != 0) {
        // Paced: only what the rate allows by now, in bursts of at most a millisecond's worth.
        const auto elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
        const std::uint64_t due = rate * static_cast<std::uint64_t>(elapsedUs) / 1'000'000;
        burst = due > floodCount ? due - floodCount : 0;
        if (burst == 0) {
            pollfd waiter{socket->socket.native_handle(), POLLIN, 0};
            ::poll(&waiter, 1, 1);
            return;
        }
    }
    for (std::uint64_t i = 0; i < burst; ++i) {
        const std::uint64_t next = floodCount + 1;
        if (next > limit) {
            floodActive = false;
            return;
        }
        report.packetNumber = static_cast<std::uint32_t>(next);
        const PadDataReplyMessage reply = buildPadDataReply(serverId, report);
        boost::system::error_code ec;
        socket->socket.send_to(asio::buffer(reply), socket->client, 0, ec);
        if (ec) {
            // The socket buffer is full; let the receiver catch up a little.
            pollfd waiter{socket->socket.native_handle(), POLLOUT, 0};
            ::poll(&waiter, 1, 1);
            return;
        }
        floodCount = next;
    }
}

} // namespace nem

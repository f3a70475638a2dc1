#include "LoopbackPeer.h"

#include "MessageCrc.h"
#include "ReplyClassifier.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace nem {

namespace asio = boost::asio;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

namespace {
constexpr std::uint32_t serverId = 0x5E4E5E4E;
constexpr std::uint64_t floodBurstSize = 64;       // replies sent before receiving again
constexpr int receiveBufferSize = 4 * 1024 * 1024; // bytes: seconds of every slot's reports
} // namespace

struct LoopbackPeer::Io {
    explicit Io(std::uint16_t port);
    ~Io();

    // Runs the job on the socket's thread and returns once it has, with what it threw.
    void run(const std::function<void()>& job);
    void armReceive();
    void arrived(std::size_t size);
    std::vector<Datagram> answersTo(const ParsedRequest& request) const; // under lock
    // Sends at once, waiting for room in the socket's buffer if need be.
    boost::system::error_code send(const std::uint8_t* data, std::size_t size, udp::endpoint to);
    void floodStep();
    void floodAfter(std::chrono::milliseconds pause);

    asio::io_context context;
    udp::socket socket{context};
    std::uint16_t boundPort = 0;

    // Touched only on the socket's thread.
    std::array<std::uint8_t, 65536> buffer{};
    udp::endpoint sender;
    udp::endpoint client; // the last sender
    asio::steady_timer floodTimer{context};
    bool floodChain = false; // a flood step is pending
    PadReportData floodReport{};
    std::uint64_t floodLimit = 0;
    Clock::time_point floodStart;
    Clock::time_point floodDeadline;
    std::uint64_t floodRate = 0; // replies per second; 0: as fast as the socket takes them

    std::atomic<std::uint16_t> lastSenderPort{0};
    std::atomic<bool> floodActive{false};
    std::atomic<std::uint64_t> floodCount{0};

    mutable std::mutex lock; // guards everything below
    mutable std::condition_variable grew;
    std::vector<PeerDatagram> record;
    std::size_t taken = 0; // how many of the record receive() has handed out
    std::map<std::uint8_t, PadPortInfo> portInfos;
    std::vector<PadReportData> reports;

    std::thread thread;
};

LoopbackPeer::Io::Io(std::uint16_t port) {
    socket.open(udp::v4());
    boost::system::error_code ignored;
    socket.set_option(asio::socket_base::receive_buffer_size(receiveBufferSize), ignored);
    socket.bind(udp::endpoint(asio::ip::address_v4::loopback(), port));
    // The sends are synchronous on the socket's thread; a full buffer must not stall receiving.
    socket.non_blocking(true);
    boundPort = socket.local_endpoint().port();
    armReceive();
    thread = std::thread([this] { context.run(); });
}

LoopbackPeer::Io::~Io() {
    context.stop();
    thread.join();
}

void LoopbackPeer::Io::run(const std::function<void()>& job) {
    std::promise<void> done;
    asio::post(context, [&] {
        try {
            job();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void LoopbackPeer::Io::armReceive() {
    socket.async_receive_from(asio::buffer(buffer), sender,
                              [this](const boost::system::error_code& ec, std::size_t size) {
                                  if (ec == asio::error::operation_aborted)
                                      return;
                                  // Other errors (Windows reports a refused earlier send here)
                                  // leave the socket usable.
                                  if (!ec)
                                      arrived(size);
                                  armReceive();
                              });
}

void LoopbackPeer::Io::arrived(std::size_t size) {
    PeerDatagram datagram{
        Clock::now(), sender.port(),
        Datagram(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)),
        parseRequest(buffer.data(), size)};
    client = sender;
    lastSenderPort = sender.port();
    std::vector<Datagram> answers;
    {
        std::lock_guard guard(lock);
        if (datagram.parsed)
            answers = answersTo(*datagram.parsed);
        record.push_back(std::move(datagram));
        grew.notify_all();
    }
    for (const Datagram& answer : answers)
        send(answer.data(), answer.size(), client);
}

std::vector<Datagram> LoopbackPeer::Io::answersTo(const ParsedRequest& request) const {
    std::vector<Datagram> answers;
    if (request.type == MessageType::PortInfo) {
        for (std::uint32_t i = 0; i < request.portCount; ++i) {
            const auto found = portInfos.find(request.slotList[i]);
            if (found == portInfos.end())
                continue;
            const PortInfoReplyMessage reply = buildPortInfoReply(serverId, found->second);
            answers.emplace_back(reply.begin(), reply.end());
        }
        return answers;
    }
    for (const PadReportData& report : reports) {
        const PadDataReplyMessage reply = buildPadDataReply(serverId, report);
        answers.emplace_back(reply.begin(), reply.end());
    }
    return answers;
}

boost::system::error_code LoopbackPeer::Io::send(const std::uint8_t* data, std::size_t size,
                                                 udp::endpoint to) {
    boost::system::error_code ec;
    for (;;) {
        socket.send_to(asio::buffer(data, size), to, 0, ec);
        if (ec != asio::error::would_block)
            return ec;
        socket.wait(udp::socket::wait_write, ec);
        if (ec)
            return ec;
    }
}

void LoopbackPeer::Io::floodStep() {
    if (!floodActive) {
        floodChain = false;
        return;
    }
    if (client.port() == 0) {
        floodAfter(std::chrono::milliseconds(1)); // nobody to flood yet
        return;
    }
    const auto now = Clock::now();
    if (now >= floodDeadline) {
        floodActive = false;
        floodChain = false;
        return;
    }
    std::uint64_t burst = floodBurstSize;
    if (floodRate != 0) {
        // Paced: only what the rate allows by now, in bursts of at most a millisecond's worth.
        const auto elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(now - floodStart).count();
        const std::uint64_t due = floodRate * static_cast<std::uint64_t>(elapsedUs) / 1'000'000;
        burst = due > floodCount ? due - floodCount : 0;
        if (burst == 0) {
            floodAfter(std::chrono::milliseconds(1));
            return;
        }
    }
    for (std::uint64_t i = 0; i < burst; ++i) {
        const std::uint64_t next = floodCount + 1;
        if (next > floodLimit) {
            floodActive = false;
            floodChain = false;
            return;
        }
        floodReport.packetNumber = static_cast<std::uint32_t>(next);
        const PadDataReplyMessage reply = buildPadDataReply(serverId, floodReport);
        boost::system::error_code ec;
        socket.send_to(asio::buffer(reply), client, 0, ec);
        if (ec == asio::error::would_block) {
            // The socket buffer is full: go on once the receiver has caught up a little.
            socket.async_wait(udp::socket::wait_write,
                              [this](const boost::system::error_code&) { floodStep(); });
            return;
        }
        if (ec) {
            floodAfter(std::chrono::milliseconds(1));
            return;
        }
        floodCount = next;
    }
    // Through the queue, so that requests arriving meanwhile are recorded and answered.
    asio::post(context, [this] { floodStep(); });
}

void LoopbackPeer::Io::floodAfter(std::chrono::milliseconds pause) {
    floodTimer.expires_after(pause);
    floodTimer.async_wait([this](const boost::system::error_code&) { floodStep(); });
}

LoopbackPeer::LoopbackPeer(std::uint16_t port) : io(std::make_unique<Io>(port)) {}

LoopbackPeer::~LoopbackPeer() = default;

std::uint16_t LoopbackPeer::port() const {
    return io->boundPort;
}

std::uint16_t LoopbackPeer::lastSenderPort() const {
    return io->lastSenderPort;
}

std::vector<PeerDatagram> LoopbackPeer::received() const {
    std::lock_guard guard(io->lock);
    return io->record;
}

std::vector<ParsedRequest> LoopbackPeer::requests() const {
    std::lock_guard guard(io->lock);
    std::vector<ParsedRequest> valid;
    for (const PeerDatagram& datagram : io->record) {
        if (datagram.parsed)
            valid.push_back(*datagram.parsed);
    }
    return valid;
}

void LoopbackPeer::clear() {
    std::lock_guard guard(io->lock);
    io->record.clear();
    io->taken = 0;
}

bool LoopbackPeer::waitFor(const std::function<bool(const std::vector<PeerDatagram>&)>& done,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock guard(io->lock);
    return io->grew.wait_for(guard, timeout, [&] { return done(io->record); });
}

bool LoopbackPeer::waitForCount(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitFor([count](const auto& all) { return all.size() >= count; }, timeout);
}

std::optional<Datagram> LoopbackPeer::receive(std::chrono::milliseconds timeout,
                                              std::uint16_t* senderPort) {
    std::unique_lock guard(io->lock);
    if (!io->grew.wait_for(guard, timeout, [this] { return io->taken < io->record.size(); }))
        return std::nullopt;
    const PeerDatagram& next = io->record[io->taken++];
    if (senderPort)
        *senderPort = next.senderPort;
    return next.bytes;
}

std::vector<Datagram> LoopbackPeer::collectFor(std::chrono::milliseconds duration) {
    std::vector<Datagram> datagrams;
    const auto end = Clock::now() + duration;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        if (auto datagram = receive(left + std::chrono::milliseconds(1)))
            datagrams.push_back(std::move(*datagram));
    }
    return datagrams;
}

void LoopbackPeer::drain() {
    std::lock_guard guard(io->lock);
    io->taken = io->record.size();
}

void LoopbackPeer::setPortInfo(const PadPortInfo& info) {
    std::lock_guard guard(io->lock);
    io->portInfos[info.slot] = info;
}

void LoopbackPeer::setReports(const std::vector<PadReportData>& reports) {
    std::lock_guard guard(io->lock);
    io->reports = reports;
}

void LoopbackPeer::sendRaw(std::uint16_t toPort, const std::uint8_t* data, std::size_t size) {
    io->run([&] {
        const boost::system::error_code ec =
            io->send(data, size, udp::endpoint(asio::ip::address_v4::loopback(), toPort));
        if (ec)
            throw boost::system::system_error(ec, "send");
    });
}

void LoopbackPeer::sendRequest(std::uint16_t toPort, RequestMessage request) {
    sealMessage(request.data());
    sendRaw(toPort, request.data(), request.size());
}

void LoopbackPeer::reply(const std::uint8_t* data, std::size_t size) {
    io->run([&] {
        if (io->client.port() == 0)
            throw std::logic_error("nothing has arrived yet to reply to");
        const boost::system::error_code ec = io->send(data, size, io->client);
        if (ec)
            throw boost::system::system_error(ec, "reply");
    });
}

void LoopbackPeer::startFlood(const PadReportData& report, std::uint64_t maxCount,
                              std::chrono::milliseconds maxDuration, std::uint64_t perSecond) {
    io->run([&] {
        io->floodReport = report;
        io->floodLimit = maxCount;
        io->floodStart = Clock::now();
        io->floodDeadline = io->floodStart + maxDuration;
        io->floodRate = perSecond;
        io->floodCount = 0;
        io->floodActive = true;
        if (!io->floodChain) {
            io->floodChain = true;
            asio::post(io->context, [this] { io->floodStep(); });
        }
    });
}

void LoopbackPeer::stopFlood() {
    io->floodActive = false;
}

bool LoopbackPeer::flooding() const {
    return io->floodActive;
}

std::uint64_t LoopbackPeer::floodSent() const {
    return io->floodCount;
}

// Keeps the order of arrival and throws at the first datagram of another kind, so callers must not
// pass port information replies.
std::vector<PadReportData> padReportsIn(const std::vector<Datagram>& datagrams) {
    std::vector<PadReportData> reports;
    for (const Datagram& datagram : datagrams) {
        const ClassifiedReply reply = classifyReply(datagram.data(), datagram.size());
        if (reply.kind != ReplyKind::PadData)
            throw std::runtime_error("the simulator sent something other than pad data");
        PadReportData report;
        // Copies the bytes, so the report does not depend on the datagram's lifetime or on the
        // record's alignment.
        std::memcpy(&report, reply.record, sizeof report);
        reports.push_back(report);
    }
    return reports;
}

} // namespace nem

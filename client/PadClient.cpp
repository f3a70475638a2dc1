#include "PadClient.h"

#include "ArrivalClock.h"
#include "MessageCrc.h"
#include "PacedReceiver.h"
#include "ReceiveBuffer.h"
#include "ReplyClassifier.h"
#include "ReportFilter.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#ifdef __linux__
#include <sys/socket.h>
#endif

namespace nem {

namespace asio = boost::asio;
using asio::ip::udp;
using boost::system::error_code;

namespace {
// The longest datagram judged; a longer one is dropped whole as a bad size.
constexpr std::size_t kDatagramBytes = PacedReceiver::kDatagramBytes;

std::int64_t microsecondsSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::uint32_t hostOrder(const udp::endpoint& endpoint) {
    return endpoint.address().is_v4() ? endpoint.address().to_v4().to_uint() : 0;
}
} // namespace

struct PadClient::Engine {
    asio::io_context ioService;
    // Set by the I/O thread itself, so a misplaced stop can be refused without touching ioThread.
    std::atomic<std::thread::id> ioThreadId{};
    // Written by the I/O thread, read from any thread; reset by start while no I/O thread runs.
    LinkStatistics statistics;

    // Everything below is touched only by handlers running on the I/O thread.
    // Measured on a monotonic clock, so a jump of the system time neither delays nor hurries a
    // cycle.
    const std::chrono::microseconds portInfoPeriod = std::chrono::seconds(1);
    const std::chrono::microseconds padDataPeriod = std::chrono::seconds(1);
    bool running = false;
    std::uint32_t clientId = 0;
    SlotFlags portInfoSlots{true, true, true, true};
    SlotFlags padDataSlots{};
    std::vector<MacAddress> macList;
    asio::steady_timer portInfoTimer{ioService};
    asio::steady_timer padDataTimer{ioService};
    udp::socket socket{ioService};
    udp::endpoint serverEndpoint{asio::ip::address_v4::any(), 0};
    // Room for the longest UDP datagram, so every receive gives a datagram's real length and
    // none is ever cut: Asio's Windows receive hands over a cut datagram as a success the length
    // of the buffer, and Wine, besides failing such a receive at once, also queues its
    // completion, so Asio completed the one receive twice (the second time on a freed operation).
    std::array<std::uint8_t, 65536> receiveBuffer{};
    std::uint32_t receiveBufferBytes = kReceiveBufferBytes; // what the socket asks the system for
    udp::endpoint senderEndpoint;
    void* userData = nullptr;
    PortInfoCallback portInfoCallback = nullptr;
    PadDataCallback padDataCallback = nullptr;
    DatagramObserver* observer = nullptr;
    // Our side as the server sees it: the bound port, and the address the route to the server
    // leaves from (the socket itself is bound to the wildcard address).
    udp::endpoint localEndpoint;
    // Where the platform can, the socket is handed to this receiver after set-up: it takes the
    // datagrams in batches with the kernel's stamps, and the socket object above stays closed
    // until the next start. Otherwise an outstanding Asio receive takes them one at a time, and
    // the clock is read when a report is handed on.
    PacedReceiver pacedReceiver{ioService};
    ArrivalClock arrivalClock;
    std::int64_t reportArrival = 0; // microseconds, steady clock: the report being delivered

    template <typename Handler> void post(Handler&& handler) {
        asio::post(ioService, std::forward<Handler>(handler));
    }

    void handleStart(const asio::ip::address& address, std::uint16_t port) {
        if (running)
            return;
        clientId = std::random_device{}();
        serverEndpoint = udp::endpoint(address, port);
        error_code ec;
        // A socket of the server's family, bound to its wildcard address.
        if (socket.is_open())
            socket.close(ec);
        socket.open(serverEndpoint.protocol(), ec);
        if (!ec)
            socket.bind(udp::endpoint(serverEndpoint.protocol(), 0), ec);
        if (ec)
            return; // Silent by design: the thread ends once nothing is left to wait for.
        const ReceiveBuffer buffer = askReceiveBuffer();
        statistics.recordReceiveBuffer(buffer.asked, buffer.granted);
        learnLocalEndpoint();
        arrivalClock.calibrate();
        running = true;
        // Where the paced receiver cannot take the socket, Asio's own receive serves instead.
        if (!pacedReceiver.start(socket, &Engine::pacedDatagramArrived, this))
            armReceive();
        sendPortInfoRequest(error_code{});
        sendPadDataRequest(error_code{});
    }

    // Asks for receiveBufferBytes and reads back what the system gave. On Linux, where that falls
    // short, tries once more past net.core.rmem_max, which CAP_NET_ADMIN (root) allows.
    ReceiveBuffer askReceiveBuffer() {
        ReceiveBuffer buffer{.asked = receiveBufferBytes};
        error_code ec;
        if (receiveBufferBytes > 0)
            socket.set_option(
                udp::socket::receive_buffer_size(static_cast<int>(receiveBufferBytes)), ec);
        buffer.granted = grantedReceiveBuffer();
#ifdef __linux__
        if (buffer.isShort()) {
            // Refused without the capability, which leaves the buffer as it was.
            const int bytes = static_cast<int>(receiveBufferBytes);
            if (::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUFFORCE, &bytes,
                             sizeof bytes) == 0)
                buffer.granted = grantedReceiveBuffer();
        }
#endif
        return buffer;
    }
    std::uint64_t grantedReceiveBuffer() {
        udp::socket::receive_buffer_size granted;
        error_code ec;
        socket.get_option(granted, ec);
        return ec || granted.value() < 0 ? 0 : static_cast<std::uint64_t>(granted.value());
    }

    // Connecting a throwaway socket picks the route without sending anything.
    void learnLocalEndpoint() {
        error_code ec;
        const std::uint16_t port = socket.local_endpoint(ec).port();
        udp::socket probe(ioService);
        probe.open(serverEndpoint.protocol(), ec);
        if (!ec)
            probe.connect(serverEndpoint, ec);
        const udp::endpoint routed = ec ? udp::endpoint{} : probe.local_endpoint(ec);
        localEndpoint = ec ? udp::endpoint(serverEndpoint.protocol(), port)
                           : udp::endpoint(routed.address(), port);
    }

    void observe(DatagramDirection direction, const udp::endpoint& source,
                 const udp::endpoint& destination, const std::uint8_t* data, std::size_t size) {
        const DatagramEvent event{.direction = direction,
                                  .sourceAddress = hostOrder(source),
                                  .sourcePort = source.port(),
                                  .destinationAddress = hostOrder(destination),
                                  .destinationPort = destination.port(),
                                  .time = microsecondsSinceEpoch(),
                                  .data = data,
                                  .size = size};
        observer->onDatagram(event);
    }

    void handleStop() {
        running = false;
        portInfoTimer.cancel();
        padDataTimer.cancel();
        pacedReceiver.stop();
        error_code ignored;
        socket.close(ignored);
    }

    // One datagram (or failed receive) from the paced receiver, which receives on by itself;
    // it is judged where the receiver read it.
    static void pacedDatagramArrived(void* self, const ReceivedDatagram& datagram) {
        static_cast<Engine*>(self)->handleReceive(datagram);
    }

    void armReceive() {
        if (pacedReceiver.running())
            return; // it receives on by itself
        socket.async_receive_from(asio::buffer(receiveBuffer), senderEndpoint,
                                  [this](const error_code& ec, std::size_t byteCount) {
                                      handleReceive({.data = receiveBuffer.data(),
                                                     .size = byteCount,
                                                     .sender = senderEndpoint,
                                                     .systemMicroseconds = std::nullopt,
                                                     .error = ec});
                                  });
    }

    void send(RequestMessage& message) {
        sealMessage(message.data());
        error_code failed; // a failed send is retried by the next cycle
        if (pacedReceiver.running())
            pacedReceiver.send(message, serverEndpoint, failed);
        else
            socket.send_to(asio::buffer(message), serverEndpoint, 0, failed);
        if (observer != nullptr && !failed)
            observe(DatagramDirection::Sent, localEndpoint, serverEndpoint, message.data(),
                    message.size());
    }

    void sendPortInfoRequest(const error_code& status) {
        if (status == asio::error::operation_aborted || !running)
            return;
        if (std::ranges::any_of(portInfoSlots, [](bool wanted) { return wanted; })) {
            RequestMessage request = buildPortInfoRequest(clientId, portInfoSlots);
            send(request);
        }
        portInfoTimer.expires_after(portInfoPeriod);
        portInfoTimer.async_wait([this](const error_code& ec) { sendPortInfoRequest(ec); });
    }

    void sendPadDataRequest(const error_code& status) {
        if (status == asio::error::operation_aborted || !running)
            return;
        arrivalClock.calibrate();
        if (std::ranges::all_of(padDataSlots, [](bool wanted) { return wanted; })) {
            RequestMessage request =
                buildPadDataRequest(clientId, RequestMode::AllControllers, 0, MacAddress{});
            send(request);
        } else {
            for (std::uint8_t slot = 0; slot < padDataSlots.size(); ++slot) {
                if (!padDataSlots[slot])
                    continue;
                RequestMessage request =
                    buildPadDataRequest(clientId, RequestMode::BySlot, slot, MacAddress{});
                send(request);
            }
            for (const MacAddress& mac : macList) {
                RequestMessage request = buildPadDataRequest(clientId, RequestMode::ByMac, 0, mac);
                send(request);
            }
        }
        padDataTimer.expires_after(padDataPeriod);
        padDataTimer.async_wait([this](const error_code& ec) { sendPadDataRequest(ec); });
    }

    // A cycle whose wait was outstanding sends at once with the new settings and counts its
    // period from now; a stopped client only has its expiry moved.
    void restartPortInfoCycle() {
        if (portInfoTimer.expires_after(portInfoPeriod) > 0)
            sendPortInfoRequest(error_code{});
    }

    void restartPadDataCycle() {
        if (padDataTimer.expires_after(padDataPeriod) > 0)
            sendPadDataRequest(error_code{});
    }

    void handleReceive(const ReceivedDatagram& datagram) {
        // A completion that ran after handleStop belongs to the finished run.
        if (!running)
            return;
        const std::uint8_t* const data = datagram.data;
        const std::size_t byteCount = datagram.size;
        // The tap sees no more of a datagram than is ever judged.
        if (observer != nullptr && byteCount > 0)
            observe(DatagramDirection::Received, datagram.sender, localEndpoint, data,
                    std::min(byteCount, kDatagramBytes));
        // A system that still reports a datagram as longer than the buffer.
        const bool cutShort = datagram.error == asio::error::message_size;
        if (datagram.error && !cutShort) {
            armReceive();
            return;
        }
        if (datagram.sender != serverEndpoint) {
            statistics.recordDiscard(DiscardReason::ForeignSender);
        } else if (cutShort || byteCount > kDatagramBytes) {
            // A datagram that did not fit the buffer is lost whole, never judged by its first part.
            statistics.recordDiscard(DiscardReason::BadSize);
        } else {
            const ClassifiedReply reply = classifyReply(data, byteCount);
            if (reply.kind == ReplyKind::PortInfo) {
                countVersion(data);
                // The callback sees the record before the buffer can be reused by a new receive.
                PadPortInfo info;
                std::memcpy(&info, reply.record, sizeof info);
                if (portInfoCallback != nullptr)
                    portInfoCallback(userData, &info);
            } else if (reply.kind == ReplyKind::PadData) {
                countVersion(data);
                PadReportData report;
                std::memcpy(&report, reply.record, sizeof report);
                // Re-arm before delivering, so the next datagram can land while the callback runs.
                armReceive();
                deliverReport(report, datagram.systemMicroseconds);
                return;
            } else if (const auto reason = discardReason(data, byteCount)) {
                statistics.recordDiscard(*reason);
            }
        }
        armReceive();
    }

    // The arrival is the kernel's stamp (system clock) where the datagram came with one.
    void deliverReport(const PadReportData& report,
                       const std::optional<std::int64_t>& systemArrival) {
        if (!reportWanted(report, padDataSlots, macList)) {
            statistics.recordDiscard(DiscardReason::SlotNotRequested, report.slot);
            return;
        }
        reportArrival = systemArrival ? arrivalClock.steadyFromSystem(*systemArrival)
                                      : ArrivalClock::steadyNow();
        statistics.recordReport(report.slot, report.packetNumber, report.motionTimestamp,
                                reportArrival);
        if (padDataCallback != nullptr)
            padDataCallback(userData, &report);
    }

    // Any version is accepted; one other than ours is worth telling the server's author.
    void countVersion(const std::uint8_t* datagram) {
        if (readProtocolVersion(datagram) != ProtocolVersion)
            statistics.recordUnexpectedVersion();
    }
};

PadClient::PadClient() : engine(std::make_unique<Engine>()) {}

PadClient::~PadClient() {
    stop();
    // Destroying the engine closes the socket and discards handlers that never ran.
    engine.reset();
}

void PadClient::setCallbacks(void* userData, PortInfoCallback portInfoCallback,
                             PadDataCallback padDataCallback) {
    engine->post([e = engine.get(), userData, portInfoCallback, padDataCallback] {
        e->userData = userData;
        e->portInfoCallback = portInfoCallback;
        e->padDataCallback = padDataCallback;
    });
}

void PadClient::setPortInfoSlots(bool slot0, bool slot1, bool slot2, bool slot3) {
    engine->post([e = engine.get(), slots = SlotFlags{slot0, slot1, slot2, slot3}] {
        e->portInfoSlots = slots;
        e->restartPortInfoCycle();
    });
}

void PadClient::setPadDataSlots(bool slot0, bool slot1, bool slot2, bool slot3) {
    engine->post([e = engine.get(), slots = SlotFlags{slot0, slot1, slot2, slot3}] {
        // A slot no longer asked for: what its count skips from now on is not loss, even when
        // no report of it comes to be set aside.
        for (std::uint8_t slot = 0; slot < slots.size(); ++slot)
            if (e->padDataSlots[slot] && !slots[slot])
                e->statistics.setAside(slot);
        e->padDataSlots = slots;
        e->restartPadDataCycle();
    });
}

void PadClient::addMacAddress(const std::uint8_t* mac) {
    MacAddress address;
    std::copy_n(mac, address.size(), address.begin());
    engine->post([e = engine.get(), address] {
        if (std::ranges::find(e->macList, address) != e->macList.end())
            return;
        e->macList.push_back(address);
        e->restartPadDataCycle();
    });
}

void PadClient::removeMacAddress(const std::uint8_t* mac) {
    MacAddress address;
    std::copy_n(mac, address.size(), address.begin());
    engine->post([e = engine.get(), address] {
        if (auto found = std::ranges::find(e->macList, address); found != e->macList.end())
            e->macList.erase(found);
    });
}

void PadClient::clearMacAddresses() {
    engine->post([e = engine.get()] { e->macList.clear(); });
}

void PadClient::setReceiveBufferBytes(std::uint32_t bytes) {
    engine->post([e = engine.get(), bytes] { e->receiveBufferBytes = bytes; });
}

void PadClient::setDatagramObserver(DatagramObserver* observer) {
    engine->post([e = engine.get(), observer] { e->observer = observer; });
}

LinkSnapshot PadClient::linkStatistics() const {
    return engine->statistics.snapshot();
}

std::int64_t PadClient::deliveredArrival() const {
    return engine->reportArrival;
}

void PadClient::start(std::uint32_t address, std::uint16_t port) {
    stopAndReset();
    engine->post(
        [e = engine.get(), address, port] { e->handleStart(asio::ip::address_v4(address), port); });
    launchIoThread();
}

void PadClient::startIpv6(const std::array<std::uint8_t, 16>& address, std::uint16_t port) {
    stopAndReset();
    engine->post(
        [e = engine.get(), address, port] { e->handleStart(asio::ip::address_v6(address), port); });
    launchIoThread();
}

void PadClient::stopAndReset() {
    stop();
    // No I/O thread runs here, so this thread may be the statistics' writer for a moment.
    engine->statistics.reset();
}

void PadClient::launchIoThread() {
    ioThread = std::thread([e = engine.get()] {
        e->ioThreadId = std::this_thread::get_id();
        e->ioService.restart();
        e->ioService.run();
    });
}

void PadClient::stop() {
    // Joining from inside a callback would wait for itself: refuse it the way join does.
    if (std::this_thread::get_id() == engine->ioThreadId.load())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    if (!ioThread.joinable())
        return;
    engine->post([e = engine.get()] { e->handleStop(); });
    ioThread.join();
    engine->ioThreadId = std::thread::id{};
}

} // namespace nem

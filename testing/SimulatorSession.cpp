/*
 * Runs a simulator and a client socket in one process and records both sides of their traffic.
 * Report modifiers copy each report as the simulator builds it, while the socket shows each
 * datagram to the observer and then logs it. The simulator is started before its port is read, and
 * stopped before its copies are handed over. A session that reaches its deadline returns a shorter
 * log instead of throwing.
 */
#include "SimulatorSession.h"

#include "MessageCrc.h"
#include "Messages.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <poll.h>

#include <stdexcept>

namespace nem {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

namespace {

// Wall-clock time, as events carry Unix time; the session's deadline uses the steady clock, which
// clock changes do not move.
std::int64_t nowMicroseconds() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

class ObservedSocket {
public:
    ObservedSocket(DatagramObserver& observer_, SessionLog& log_)
        : observer(observer_), log(log_),
          socket(io, udp::endpoint(asio::ip::address_v4::loopback(), 0)) {}

    void send(RequestMessage request, std::uint16_t serverPort) {
        sealMessage(request.data());
        const udp::endpoint server(asio::ip::address_v4::loopback(), serverPort);
        socket.send_to(asio::buffer(request), server);
        note(DatagramDirection::Sent, socket.local_endpoint(), server, request.data(),
             request.size());
    }

    // One datagram, or false if none comes within the timeout.
    bool receive(std::chrono::milliseconds timeout) {
        // The blocking receive_from has no timeout of its own, so it is called only once poll
        // reports something to read.
        pollfd waiting{socket.native_handle(), POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0)
            return false;
        udp::endpoint sender;
        const std::size_t size = socket.receive_from(asio::buffer(buffer), sender);
        note(DatagramDirection::Received, sender, socket.local_endpoint(), buffer.data(), size);
        return true;
    }

private:
    void note(DatagramDirection direction, const udp::endpoint& from, const udp::endpoint& to,
              const std::uint8_t* data, std::size_t size) {
        // The event only points at the bytes, and the receive buffer is reused, so the log entry
        // below takes its own copy.
        const DatagramEvent event{direction,   from.address().to_v4().to_uint(),
                                  from.port(), to.address().to_v4().to_uint(),
                                  to.port(),   nowMicroseconds(),
                                  data,        size};
        observer.onDatagram(event);
        log.datagrams.push_back(ObservedDatagram{direction, event.sourceAddress, event.sourcePort,
                                                 event.destinationAddress, event.destinationPort,
                                                 event.time, SessionBytes(data, data + size)});
    }

    DatagramObserver& observer;
    SessionLog& log;
    // Must stay above socket, which is built from it and has to be destroyed first.
    asio::io_context io;
    udp::socket socket;
    std::array<std::uint8_t, 1024> buffer{};
};

} // namespace

SessionLog runSimulatorSession(DatagramObserver& observer, std::size_t reports,
                               SimulatorOptions options, std::chrono::milliseconds deadline) {
    SessionLog log;
    options.port = 0;
    std::mutex sentMutex;
    std::vector<PadReportData> sent;
    // Declared after sent and its mutex, which the modifiers capture by reference, so the
    // simulator is destroyed before them.
    NemSimulator simulator(options);
    for (std::uint8_t slot = 0; slot < kSlotCount; ++slot) {
        log.portInfoSent.push_back(portInfoOf(slot, options.perSlot[slot]));
        simulator.setReportModifier(slot, [&](PadReportData& report) {
            std::lock_guard lock(sentMutex);
            sent.push_back(report);
        });
    }
    simulator.start();
    log.serverPort = simulator.localPort();

    ObservedSocket socket(observer, log);
    socket.send(buildPortInfoRequest(0x5E55, SlotFlags{true, true, true, true}), log.serverPort);
    socket.send(buildPadDataRequest(0x5E55, RequestMode::AllControllers, 0, {}), log.serverPort);
    std::size_t received = 0;
    const auto end = std::chrono::steady_clock::now() + deadline;
    // Port information replies are logged but not counted, as their size differs. The 100 ms steps
    // let the loop check the deadline during silence.
    while (received < reports && std::chrono::steady_clock::now() < end)
        if (socket.receive(100ms) && log.datagrams.back().bytes.size() == kPadDataReplySize)
            ++received;
    simulator.stop();
    // This list can be longer than the received one, since reports may still be on their way when
    // the loop ends.
    std::lock_guard lock(sentMutex);
    log.reportsSent = sent;
    return log;
}

} // namespace nem

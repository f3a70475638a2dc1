#include "Probes.h"

#include "MessageCrc.h"
#include "ProtocolConstants.h"
#include "ReplyClassifier.h"

#include "ProtocolNames.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

namespace nem {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRequestPeriod = std::chrono::seconds(1); // as a client refreshes its requests

bool isReport(const ProbeDatagram& datagram) {
    return classifyReply(datagram.bytes.data(), datagram.bytes.size()).kind == ReplyKind::PadData;
}

void sendAll(ProbeSocket& socket, const ServerAddress& server,
             const std::vector<RequestMessage>& requests) {
    for (const RequestMessage& request : requests)
        socket.send(request, server);
}

// Waits for the first report; true if one came before the deadline.
bool awaitReport(ProbeSocket& socket, Clock::time_point deadline) {
    while (auto datagram = socket.receive(deadline))
        if (isReport(*datagram))
            return true;
    return false;
}

} // namespace

RequestMessage sealedPortInfoRequest(const SlotFlags& slots) {
    RequestMessage message = buildPortInfoRequest(kProbeClientId, slots);
    sealMessage(message.data());
    return message;
}

RequestMessage sealedPadDataRequest(RequestMode mode, std::uint8_t slot, const MacAddress& mac) {
    RequestMessage message = buildPadDataRequest(kProbeClientId, mode, slot, mac);
    sealMessage(message.data());
    return message;
}

ServerView discoverServer(ProbeSockets& sockets, const ServerAddress& server,
                          std::chrono::milliseconds patience) {
    ProbeSocket& socket = sockets.open();
    ServerView view;
    const std::vector<RequestMessage> requests{
        sealedPortInfoRequest({true, true, true, true}),
        sealedPadDataRequest(RequestMode::AllControllers, 0, {})};
    // Done when every slot told its state, and each slot said to be connected, or whose state
    // has no name, has reported.
    const auto complete = [&view] {
        for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
            const auto& port = view.ports[slot];
            if (!port)
                return false;
            const bool mayReport =
                port->slotState == SlotState::Connected || !nem::hasName(port->slotState);
            if (mayReport && !view.reporting[slot])
                return false;
        }
        return true;
    };
    const Clock::time_point end = Clock::now() + patience;
    // A datagram can be lost; ask again a few times within the patience.
    const auto retry = patience / 4;
    while (Clock::now() < end && !complete()) {
        sendAll(socket, server, requests);
        const Clock::time_point next = std::min(end, Clock::now() + retry);
        while (!complete()) {
            const auto datagram = socket.receive(next);
            if (!datagram)
                break;
            view.answered = true;
            view.datagrams.push_back(*datagram);
            const ClassifiedReply reply =
                classifyReply(datagram->bytes.data(), datagram->bytes.size());
            if (reply.kind == ReplyKind::PortInfo) {
                PadPortInfo info;
                std::memcpy(&info, reply.record, sizeof info);
                if (info.slot < view.ports.size())
                    view.ports[info.slot] = info;
            } else if (reply.kind == ReplyKind::PadData) {
                PadReportData report;
                std::memcpy(&report, reply.record, sizeof report);
                if (report.slot < view.reporting.size())
                    view.reporting[report.slot] = std::to_array(report.macAddress);
            }
        }
    }
    return view;
}

Capture captureTraffic(ProbeSockets& sockets, const ServerAddress& server,
                       const std::vector<RequestMessage>& requests, Clock::duration duration) {
    const Clock::time_point start = Clock::now();
    return captureTraffic(sockets, server, requests, start, start + duration);
}

Capture captureTraffic(ProbeSockets& sockets, const ServerAddress& server,
                       const std::vector<RequestMessage>& requests, Clock::time_point start,
                       Clock::time_point end) {
    return captureTraffic(sockets, server, requests, start, end, kRequestPeriod);
}

Capture captureTraffic(ProbeSockets& sockets, const ServerAddress& server,
                       const std::vector<RequestMessage>& requests, Clock::time_point start,
                       Clock::time_point end, Clock::duration period) {
    ProbeSocket& socket = sockets.open();
    Capture capture;
    capture.server = server;
    std::this_thread::sleep_until(start);
    Clock::time_point nextRequest = start;
    while (Clock::now() < end) {
        if (Clock::now() >= nextRequest) {
            capture.requestTimes.push_back(wallClockMicroseconds());
            sendAll(socket, server, requests);
            nextRequest += period;
        }
        if (auto datagram = socket.receive(std::min(end, nextRequest)))
            capture.datagrams.push_back(std::move(*datagram));
    }
    capture.listened = Clock::now() - start;
    return capture;
}

ConcurrencyEvidence probeConcurrentClients(ProbeSockets& sockets, const ServerAddress& server,
                                           Clock::duration listen, Clock::duration stagger) {
    const std::vector<RequestMessage> subscribe{
        sealedPadDataRequest(RequestMode::AllControllers, 0, {})};
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + stagger + listen;
    // Each client on a thread of its own, so neither waits for the other's datagrams.
    auto first = std::async(std::launch::async,
                            [&] { return captureTraffic(sockets, server, subscribe, start, end); });
    ConcurrencyEvidence evidence;
    evidence.second = captureTraffic(sockets, server, subscribe, start + stagger, end);
    evidence.first = first.get();
    return evidence;
}

ExpiryEvidence probeExpiry(ProbeSockets& sockets, const ServerAddress& server,
                           std::chrono::milliseconds lifetime, std::chrono::milliseconds margin) {
    ProbeSocket& socket = sockets.open();
    ExpiryEvidence evidence;
    const RequestMessage subscribe = sealedPadDataRequest(RequestMode::AllControllers, 0, {});
    socket.send(subscribe, server);
    const std::int64_t lastRequest = wallClockMicroseconds();
    const Clock::time_point sent = Clock::now();
    evidence.dataBeforeSilence = awaitReport(socket, sent + std::chrono::seconds(2));
    if (!evidence.dataBeforeSilence)
        return evidence;

    // Reports may stop at any moment up to the lifetime and margin; a second without any tells
    // they have stopped.
    constexpr auto kQuiet = std::chrono::milliseconds(1000);
    const Clock::time_point giveUp = sent + lifetime + margin;
    Clock::time_point lastReportSeen = Clock::now();
    std::int64_t lastReport = lastRequest;
    for (;;) {
        std::optional<ProbeDatagram> datagram =
            socket.receive(std::min(lastReportSeen + kQuiet, giveUp));
        const Clock::time_point now = Clock::now();
        if (datagram && isReport(*datagram)) {
            lastReportSeen = now;
            lastReport = datagram->arrival;
        }
        if (!datagram && now >= lastReportSeen + kQuiet)
            break;
        if (now >= giveUp) {
            evidence.stillStreaming = now < lastReportSeen + kQuiet;
            break;
        }
    }
    evidence.waited = static_cast<double>(wallClockMicroseconds() - lastRequest) * 1e-6;
    if (evidence.stillStreaming)
        return evidence;
    evidence.stoppedAfter = static_cast<double>(lastReport - lastRequest) * 1e-6;

    socket.send(subscribe, server);
    evidence.resumed = awaitReport(socket, Clock::now() + std::chrono::seconds(2));
    return evidence;
}

namespace {

struct MalformedKind {
    std::string_view name;
    std::vector<std::uint8_t> (*make)(const RequestMessage& valid);
};

std::vector<std::uint8_t> bytesOf(const RequestMessage& message) {
    return {message.begin(), message.end()};
}

std::vector<std::uint8_t> withBadCrc(const RequestMessage& valid) {
    std::vector<std::uint8_t> bytes = bytesOf(valid);
    bytes[kCrcOffset] ^= 0x01;
    return bytes;
}

std::vector<std::uint8_t> withWrongMagic(const RequestMessage& valid) {
    RequestMessage message = valid;
    message[3] = 'X';
    sealMessage(message.data());
    return bytesOf(message);
}

std::vector<std::uint8_t> cutShort(const RequestMessage& valid) {
    // A header and message type only, with a length that claims exactly that.
    std::vector<std::uint8_t> bytes(valid.begin(), valid.begin() + kRecordOffset);
    bytes[kPayloadLengthOffset] = 4;
    bytes[kPayloadLengthOffset + 1] = 0;
    sealMessage(bytes.data());
    return bytes;
}

std::vector<std::uint8_t> withWrongVersion(const RequestMessage& valid) {
    RequestMessage message = valid;
    const std::uint16_t version = ProtocolVersion + 1;
    std::memcpy(message.data() + kProtocolVersionOffset, &version, sizeof version);
    sealMessage(message.data());
    return bytesOf(message);
}

} // namespace

MalformedEvidence probeMalformed(ProbeSockets& sockets, const ServerAddress& server,
                                 std::chrono::milliseconds wait) {
    const RequestMessage portInfo = sealedPortInfoRequest({true, true, true, true});
    const RequestMessage allData = sealedPadDataRequest(RequestMode::AllControllers, 0, {});
    static constexpr MalformedKind kKinds[] = {
        {"bad CRC", withBadCrc},
        {"wrong magic", withWrongMagic},
        {"short", cutShort},
        {"wrong version", withWrongVersion},
    };

    struct Pending {
        std::string_view kind;
        ProbeSocket* socket;
    };
    std::vector<Pending> pending;
    for (const MalformedKind& kind : kKinds) {
        ProbeSocket& socket = sockets.open();
        socket.send(kind.make(portInfo), server);
        socket.send(kind.make(allData), server);
        pending.push_back({kind.name, &socket});
    }
    // Well-formed requests that name a slot the protocol does not have.
    {
        ProbeSocket& socket = sockets.open();
        RequestMessage message = buildPortInfoRequest(kProbeClientId, {});
        const std::uint32_t count = 1;
        std::memcpy(message.data() + kPortCountOffset, &count, sizeof count);
        message[kSlotListOffset] = static_cast<std::uint8_t>(nem::kSlotCount); // one past the last
        sealMessage(message.data());
        socket.send(message, server);
        socket.send(sealedPadDataRequest(RequestMode::BySlot,
                                         static_cast<std::uint8_t>(nem::kSlotCount), {}),
                    server);
        pending.push_back({"slot 4", &socket});
    }
    ProbeSocket& control = sockets.open();
    control.send(portInfo, server);

    MalformedEvidence evidence;
    const Clock::time_point end = Clock::now() + wait;
    for (Pending& p : pending) {
        MalformedAnswer answer{p.kind, {}};
        // A stream started by a bad request would never end; a few hundred datagrams prove it.
        constexpr std::size_t kEnough = 200;
        while (answer.answers.size() < kEnough) {
            auto datagram = p.socket->receive(end);
            if (!datagram)
                break;
            answer.answers.push_back(std::move(*datagram));
        }
        evidence.kinds.push_back(std::move(answer));
    }
    evidence.controlAnswered = control.receive(end).has_value();
    return evidence;
}

} // namespace nem

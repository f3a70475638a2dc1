#include "ServerSilence.h"

#include "CheckText.h"
#include "MessageCrc.h"
#include "Messages.h"
#include "ProbeTable.h"

#include <algorithm>
#include <cstring>

namespace nem {

namespace {

// A request answered later than this after it left counts as unanswered only when the socket
// went on listening this long.
constexpr std::int64_t kAnswerPatience = 500'000; // microseconds
// How long before the server's last datagram the request that silenced it may have left: it waits
// in the server's queue while the server answers the requests before it, on a loaded machine for
// a good while.
constexpr std::int64_t kSilencingLead = 250'000; // microseconds

bool isPortInfoRequest(std::span<const std::uint8_t> bytes) {
    const std::optional<ParsedRequest> request = parseRequest(bytes.data(), bytes.size());
    if (!request || request->type != MessageType::PortInfo)
        return false;
    for (std::uint32_t i = 0; i < request->portCount && i < request->slotList.size(); ++i)
        if (request->slotList[i] < nem::kSlotCount)
            return true;
    return false;
}

std::string typeWord(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kRecordOffset)
        return "request";
    const std::uint32_t type = readMessageType(bytes.data());
    if (type == static_cast<std::uint32_t>(MessageType::PortInfo))
        return "port-information request";
    if (type == static_cast<std::uint32_t>(MessageType::PadData))
        return "pad-data request";
    return "request";
}

std::string slotsText(const ParsedRequest& request) {
    std::string text;
    for (std::uint32_t i = 0; i < request.portCount && i < request.slotList.size(); ++i) {
        // Appended piece by piece: GCC 12 misreads a literal prepended to a temporary string as
        // an overlapping copy (-Wrestrict) at -O3.
        if (!text.empty())
            text += ',';
        text += std::to_string(request.slotList[i]);
    }
    return text;
}

} // namespace

std::string describeRequestBytes(std::span<const std::uint8_t> bytes) {
    if (const auto request = parseRequest(bytes.data(), bytes.size())) {
        if (request->type == MessageType::PortInfo)
            return "a port-information request for slots " + slotsText(*request);
        switch (request->mode) {
        case RequestMode::AllControllers:
            return "a pad-data request for all controllers";
        case RequestMode::BySlot:
            return "a pad-data request for " + slotText(request->slotIndex);
        case RequestMode::ByMac:
            return "a pad-data request by MAC";
        }
        return "a pad-data request of mode " + std::to_string(static_cast<unsigned>(request->mode));
    }
    if (bytes.size() < kRequestSize)
        return "a short " + typeWord(bytes) + " (" + std::to_string(bytes.size()) + " bytes)";
    if (!std::equal(kClientMagic.begin(), kClientMagic.end(), bytes.begin()))
        return "a " + typeWord(bytes) + " with the wrong magic";
    if (readProtocolVersion(bytes.data()) != ProtocolVersion)
        return "a " + typeWord(bytes) + " of version " +
               std::to_string(readProtocolVersion(bytes.data()));
    std::uint32_t stored;
    std::memcpy(&stored, bytes.data() + kCrcOffset, sizeof stored);
    if (stored != computeMessageCrc(bytes.data(), bytes.size()))
        return "a " + typeWord(bytes) + " with a bad CRC";
    return "a malformed " + typeWord(bytes);
}

std::optional<ServerSilence>
findSilence(const std::map<ProbeKind, std::vector<SocketTraffic>>& probes,
            const std::vector<SocketTraffic>& discovery, std::int64_t runStart) {
    struct Socket {
        const SocketTraffic* traffic;
        std::optional<ProbeKind> probe;
    };
    std::vector<Socket> sockets;
    for (const SocketTraffic& traffic : discovery)
        sockets.push_back({&traffic, std::nullopt});
    for (const auto& [kind, traffics] : probes)
        for (const SocketTraffic& traffic : traffics)
            sockets.push_back({&traffic, kind});

    std::optional<std::int64_t> lastHeard;
    std::optional<std::int64_t> lastAnswered;
    for (const Socket& socket : sockets) {
        if (socket.traffic->lastHeard)
            lastHeard = std::max(lastHeard.value_or(*socket.traffic->lastHeard),
                                 *socket.traffic->lastHeard);
        if (socket.traffic->lastAnswered)
            lastAnswered = std::max(lastAnswered.value_or(*socket.traffic->lastAnswered),
                                    *socket.traffic->lastAnswered);
    }
    // A server never heard is no answer at all, which the run reports on its own.
    if (!lastHeard)
        return std::nullopt;
    // It went silent when it last answered a request: what it streamed after that went to
    // subscriptions it already held.
    const std::int64_t silentFrom = lastAnswered.value_or(*lastHeard);

    ServerSilence silence;
    silence.lastHeard = silentFrom;
    silence.secondsIntoRun = static_cast<double>(silentFrom - runStart) * 1e-6;
    struct Sent {
        const SentDatagram* datagram;
        std::optional<ProbeKind> probe;
    };
    std::optional<Sent> firstUnanswered;
    for (const Socket& socket : sockets)
        for (const SentDatagram& sent : socket.traffic->sent)
            if (sent.time > silentFrom && isPortInfoRequest(sent.bytes) &&
                socket.traffic->listenedUntil >= sent.time + kAnswerPatience) {
                ++silence.unanswered;
                if (!firstUnanswered || sent.time < firstUnanswered->datagram->time)
                    firstUnanswered = Sent{&sent, socket.probe};
            }
    if (!firstUnanswered)
        return std::nullopt;
    // The request that silenced it left between shortly before its last datagram and the first
    // request it left unanswered. A malformed one there is the likeliest; else the first after
    // its last datagram, as a server takes requests in turn.
    std::optional<Sent> malformed;
    std::optional<Sent> firstAfter;
    for (const Socket& socket : sockets)
        for (const SentDatagram& sent : socket.traffic->sent) {
            if (sent.time < silentFrom - kSilencingLead ||
                sent.time > firstUnanswered->datagram->time)
                continue;
            const auto earlier = [&](const std::optional<Sent>& than) {
                return !than || sent.time < than->datagram->time;
            };
            if (!parseRequest(sent.bytes.data(), sent.bytes.size()) && earlier(malformed))
                malformed = Sent{&sent, socket.probe};
            if (sent.time > silentFrom && earlier(firstAfter))
                firstAfter = Sent{&sent, socket.probe};
        }
    const Sent culprit = malformed ? *malformed : firstAfter ? *firstAfter : *firstUnanswered;
    silence.request = describeRequestBytes(culprit.datagram->bytes);
    silence.probe = culprit.probe;
    return silence;
}

std::string silenceFact(const ServerSilence& silence) {
    std::string probe = "the discovery";
    if (silence.probe)
        probe = "the " + std::string(probeTable()[static_cast<std::size_t>(*silence.probe)].name) +
                " probe";
    return "the server went silent " + fixed(silence.secondsIntoRun, 2) +
           " s into the run, right after " + silence.request + " from " + probe + ": " +
           std::to_string(silence.unanswered) + " port-information request" +
           (silence.unanswered == 1 ? "" : "s") + " after it got no answer";
}

std::string silenceText(const ServerSilence& silence) {
    return silenceFact(silence) +
           ", expected every request answered or ignored and the server still running";
}

} // namespace nem

// The judges of what single replies look like: well-formed, port information sane and answered,
// bad requests left unanswered, replies from the right sender.

#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "ClientChecks.h"
#include "ProtocolNames.h"
#include "ReplyInspection.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace nem {

namespace {

// The values a byte may take, e.g. "0-2" or "0-5, 238-239", read off the names the protocol gives.
template <typename Enum> std::string namedValues() {
    std::string text;
    for (unsigned value = 0; value < 256;) {
        if (!nem::hasName(static_cast<Enum>(value))) {
            ++value;
            continue;
        }
        unsigned last = value;
        while (last + 1 < 256 && nem::hasName(static_cast<Enum>(last + 1)))
            ++last;
        text += (text.empty() ? "" : ", ") + std::to_string(value) +
                (last > value ? '-' + std::to_string(last) : std::string());
        value = last + 1;
    }
    return text;
}

struct FieldDefect {
    std::string_view field;
    unsigned value;
    std::string expected;
};

// Every enumerated byte of a port-information record that is outside its enumeration.
std::vector<FieldDefect> insaneFields(const PadPortInfo& info) {
    const auto byte = [](auto value) {
        return static_cast<unsigned>(static_cast<std::uint8_t>(value));
    };
    std::vector<FieldDefect> defects;
    if (info.slot >= nem::kSlotCount)
        defects.push_back({"slot", byte(info.slot), "0-" + std::to_string(nem::kSlotCount - 1)});
    if (!nem::hasName(info.slotState))
        defects.push_back({"slotState", byte(info.slotState), namedValues<SlotState>()});
    if (!nem::hasName(info.deviceModel))
        defects.push_back({"deviceModel", byte(info.deviceModel), namedValues<DeviceModel>()});
    if (!nem::hasName(info.connectionType))
        defects.push_back(
            {"connectionType", byte(info.connectionType), namedValues<ConnectionType>()});
    if (!nem::hasName(info.batteryStatus))
        defects.push_back(
            {"batteryStatus", byte(info.batteryStatus), namedValues<BatteryStatus>()});
    return defects;
}

// A defect's description split into what the rule asks and what came: "version 1000, expected
// 1001" gives "version 1001" and "version 1000"; "CRC 0x1, computed 0x2" gives "CRC 0x2" and
// "CRC 0x1".
std::pair<std::string, std::string> expectedAndFound(const std::string& described) {
    for (const std::string_view marker : {", expected ", ", computed "}) {
        const std::size_t at = described.find(marker);
        if (at == std::string::npos)
            continue;
        const std::string found = described.substr(0, at);
        const std::string field = found.substr(0, found.find(' '));
        const bool named = !field.empty() && !std::isdigit(static_cast<unsigned char>(field[0]));
        return {(named ? field + ' ' : std::string()) + described.substr(at + marker.size()),
                found};
    }
    return {"a well-formed reply", described};
}

} // namespace

CheckResult judgeReplyWellFormed(const CheckEvidence& evidence) {
    const Capture& capture = *evidence.stream;
    if (capture.datagrams.empty())
        return verdict(Verdict::Skipped, "no replies arrived");
    struct Defects {
        std::uint64_t count = 0;
        const ProbeDatagram* first = nullptr;
    };
    std::map<nem::DiscardReason, Defects> defects;
    const ProbeDatagram* firstBad = nullptr;
    std::uint64_t bad = 0;
    for (const ProbeDatagram& datagram : capture.datagrams) {
        const std::optional<nem::DiscardReason> defect = inspectReply(datagram.bytes);
        if (!defect)
            continue;
        Defects& kind = defects[*defect];
        if (kind.count++ == 0)
            kind.first = &datagram;
        ++bad;
        if (firstBad == nullptr)
            firstBad = &datagram;
    }
    const std::string total = std::to_string(capture.datagrams.size());
    if (bad == 0)
        return verdict(Verdict::Pass, total + " replies, all well-formed");
    // Each kind of defect with what its first instance held and what it should have held.
    std::vector<std::string> kinds;
    for (const nem::DiscardReason defect : nem::kConformanceCheckOrder)
        if (const auto found = defects.find(defect); found != defects.end()) {
            const std::string mistake = likelyMistake(found->second.first->bytes, defect);
            kinds.push_back(std::to_string(found->second.count) + ' ' +
                            std::string(nem::discardReasonPhrase(defect)) +
                            " (first: " + describeDefect(found->second.first->bytes, defect) + ')' +
                            (mistake.empty() ? "" : ": " + mistake));
        }
    std::string counts;
    for (const std::string& kind : kinds)
        counts += (counts.empty() ? "" : ", ") + kind;
    // The first defect's values where the replies have one kind of defect, else the counts.
    auto [expected, actual] =
        defects.size() == 1
            ? expectedAndFound(
                  describeDefect(defects.begin()->second.first->bytes, defects.begin()->first))
            : std::pair<std::string, std::string>{
                  "every reply well-formed", std::to_string(bad) + " of " + total + " malformed"};
    return verdict(Verdict::Fail,
                   std::to_string(bad) + " of " + total + " replies malformed: " + counts +
                       "; first bad reply: " + hexOf(firstBad->bytes),
                   std::move(expected), std::move(actual));
}

CheckResult judgePortInfoAnswered(const CheckEvidence& evidence) {
    const Capture& capture = *evidence.stream;
    const std::vector<ArrivedPortInfo> infos = portInfosIn(capture);
    std::array<std::uint64_t, nem::kSlotCount> answers{};
    // Each bad field once, with the first bad value it held, and every slot that sent one.
    std::vector<FieldDefect> badFields;
    std::vector<std::string> badSlots;
    const ArrivedPortInfo* firstBad = nullptr;
    for (const ArrivedPortInfo& arrived : infos) {
        const std::vector<FieldDefect> defects = insaneFields(arrived.info);
        if (arrived.info.slot < nem::kSlotCount)
            ++answers[arrived.info.slot];
        if (defects.empty())
            continue;
        if (firstBad == nullptr)
            firstBad = &arrived;
        const std::string slot = std::to_string(static_cast<unsigned>(arrived.info.slot));
        if (std::find(badSlots.begin(), badSlots.end(), slot) == badSlots.end())
            badSlots.push_back(slot);
        for (const FieldDefect& defect : defects)
            if (std::none_of(badFields.begin(), badFields.end(),
                             [&](const FieldDefect& d) { return d.field == defect.field; }))
                badFields.push_back(defect);
    }
    if (firstBad != nullptr) {
        std::string fields;
        std::string expected;
        std::string actual;
        for (const FieldDefect& d : badFields) {
            const std::string separator = fields.empty() ? "" : ", ";
            fields += separator + std::string(d.field) + ' ' + std::to_string(d.value) +
                      " (expected " + d.expected + ')';
            expected += separator + std::string(d.field) + ' ' + d.expected;
            actual += separator + std::string(d.field) + ' ' + std::to_string(d.value);
        }
        std::string slots;
        for (const std::string& slot : badSlots)
            slots += (slots.empty() ? "" : ", ") + slot;
        const PortInfoReplyMessage shown = buildPortInfoReply(0, firstBad->info);
        return verdict(
            Verdict::Fail,
            "port information outside its enumerations for slot" +
                std::string(badSlots.size() > 1 ? "s " : " ") + slots + ": " + fields +
                "; first record: " + hexOf({shown.data() + kRecordOffset, sizeof(PadPortInfo)}),
            expected, actual);
    }
    const std::size_t requests = capture.requestTimes.size();
    std::vector<std::string> silent;
    std::string asked;
    std::uint64_t least = requests;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (!evidence.slots[slot])
            continue;
        asked += (asked.empty() ? "" : ",") + std::to_string(slot);
        least = std::min(least, answers[slot]);
        if (answers[slot] == 0)
            silent.push_back(slotText(slot));
    }
    const std::string requestsText =
        std::to_string(requests) + " requests for slot" + (asked.size() > 1 ? "s " : " ") + asked;
    const std::string perSlot = std::to_string(requests) + " replies per slot";
    if (!silent.empty())
        return verdict(Verdict::Fail,
                       "no port information for " + joined(silent) + " after " + requestsText +
                           ", expected one reply per request",
                       perSlot, "none for " + joined(silent));
    const std::string counts = std::to_string(infos.size()) + " replies to " + requestsText;
    if (auto failed = portInfoSlotBySlotFailure(evidence))
        return std::move(*failed);
    // One lost reply on a real network is no fault of the server's.
    if (least + 1 < requests)
        return verdict(Verdict::Warn,
                       counts + ", but a slot answered only " + std::to_string(least) + " of " +
                           std::to_string(requests),
                       perSlot, std::to_string(least) + " for a slot");
    return verdict(Verdict::Pass, counts + ", every value within its enumeration");
}

CheckResult judgeMalformedIgnored(const CheckEvidence& evidence) {
    const MalformedEvidence& malformed = *evidence.malformed;
    std::vector<std::string> answered;
    std::string firstAnswer;
    std::string firstAnswered; // "200 datagrams to a short request"
    std::string kinds;
    for (const MalformedAnswer& kind : malformed.kinds) {
        kinds += (kinds.empty() ? "" : ", ") + std::string(kind.kind);
        if (kind.answers.empty())
            continue;
        answered.push_back(std::string(kind.kind) + " request answered with " +
                           std::to_string(kind.answers.size()) + " datagrams, expected none");
        if (firstAnswer.empty()) {
            firstAnswer = hexOf(kind.answers.front().bytes);
            firstAnswered = std::to_string(kind.answers.size()) + " datagrams to a " +
                            std::string(kind.kind) + " request";
        }
    }
    if (!answered.empty())
        return verdict(Verdict::Fail, joined(answered) + "; first answer: " + firstAnswer,
                       "no answer", firstAnswered);
    if (!malformed.controlAnswered)
        return verdict(Verdict::Skipped, "the server did not answer a valid request either");
    return verdict(Verdict::Pass, "no answer to " + kinds + " requests; a valid one was answered");
}

// Its evidence is what every probe and the discovery set aside as coming from elsewhere.
CheckResult judgeSender(const CheckEvidence& evidence) {
    const Capture& capture = *evidence.stream;
    ForeignTally foreign = evidence.discoveryForeign;
    for (const auto& [probe, tally] : evidence.foreign)
        foreign.add(tally);
    const std::string server = formatServerAddress(capture.server);
    // A server that fell silent before the stream still answered the discovery: those replies
    // show where it sends from as well.
    const std::size_t replies =
        capture.datagrams.empty() ? evidence.view.datagrams.size() : capture.datagrams.size();
    const std::string total = std::to_string(replies);
    if (foreign.total() == 0) {
        if (replies == 0)
            return verdict(Verdict::Skipped, "no replies arrived");
        return verdict(Verdict::Pass, total + " replies, all from " + server);
    }
    // Each sender once, with the kinds it sent: "127.0.0.1:40001 (812 pad data, 3 port
    // information)".
    std::vector<ServerAddress> senders;
    for (const ForeignSource& source : foreign.sources)
        if (std::find(senders.begin(), senders.end(), source.sender) == senders.end())
            senders.push_back(source.sender);
    std::string from;
    for (const ServerAddress& sender : senders) {
        std::string kinds;
        for (const ForeignSource& source : foreign.sources)
            if (source.sender == sender)
                kinds += (kinds.empty() ? "" : ", ") + std::to_string(source.count) + ' ' +
                         std::string(foreignKindName(source.kind));
        from += (from.empty() ? "" : " and ") + formatServerAddress(sender) + " (" + kinds + ')';
    }
    const std::string count = std::to_string(foreign.total());
    const std::string own =
        replies == 0
            ? "none came from the server's own port: send each reply from the socket its "
              "request came to"
            : total + " replies came from the server meanwhile: if no other program sends to "
                      "this machine's ports, the server sends from a second socket";
    return verdict(Verdict::Fail,
                   count + " datagrams came from " + from + ", not " + server +
                       " where the requests went; " + own +
                       "; first: " + hexOf(foreign.sources.front().first),
                   "every reply from " + server,
                   count + " from " + formatServerAddress(senders.front()) +
                       (senders.size() > 1 ? " and others" : ""));
}

} // namespace nem

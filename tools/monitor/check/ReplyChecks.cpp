// The judges of what single replies look like: well-formed, port information sane and answered,
// bad requests left unanswered, replies from the right sender.

#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "ProtocolNames.h"
#include "ReplyInspection.h"

#include <algorithm>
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
    return verdict(Verdict::Fail, std::to_string(bad) + " of " + total + " replies malformed: " +
                                      counts + "; first bad reply: " + hexOf(firstBad->bytes));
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
        for (const FieldDefect& d : badFields)
            fields += (fields.empty() ? "" : ", ") + std::string(d.field) + ' ' +
                      std::to_string(d.value) + " (expected " + d.expected + ')';
        std::string slots;
        for (const std::string& slot : badSlots)
            slots += (slots.empty() ? "" : ", ") + slot;
        const PortInfoReplyMessage shown = buildPortInfoReply(0, firstBad->info);
        return verdict(
            Verdict::Fail,
            "port information outside its enumerations for slot" +
                std::string(badSlots.size() > 1 ? "s " : " ") + slots + ": " + fields +
                "; first record: " + hexOf({shown.data() + kRecordOffset, sizeof(PadPortInfo)}));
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
    if (!silent.empty())
        return verdict(Verdict::Fail, "no port information for " + joined(silent) + " after " +
                                          requestsText + ", expected one reply per request");
    const std::string counts = std::to_string(infos.size()) + " replies to " + requestsText;
    // One lost reply on a real network is no fault of the server's.
    if (least + 1 < requests)
        return verdict(Verdict::Warn, counts + ", but a slot answered only " +
                                          std::to_string(least) + " of " +
                                          std::to_string(requests));
    return verdict(Verdict::Pass, counts + ", every value within its enumeration");
}

CheckResult judgeMalformedIgnored(const CheckEvidence& evidence) {
    const MalformedEvidence& malformed = *evidence.malformed;
    std::vector<std::string> answered;
    std::string firstAnswer;
    std::string kinds;
    for (const MalformedAnswer& kind : malformed.kinds) {
        kinds += (kinds.empty() ? "" : ", ") + std::string(kind.kind);
        if (kind.answers.empty())
            continue;
        answered.push_back(std::string(kind.kind) + " request answered with " +
                           std::to_string(kind.answers.size()) + " datagrams, expected none");
        if (firstAnswer.empty())
            firstAnswer = hexOf(kind.answers.front().bytes);
    }
    if (!answered.empty())
        return verdict(Verdict::Fail, joined(answered) + "; first answer: " + firstAnswer);
    if (!malformed.controlAnswered)
        return verdict(Verdict::Skipped, "the server did not answer a valid request either");
    return verdict(Verdict::Pass, "no answer to " + kinds + " requests; a valid one was answered");
}

CheckResult judgeSender(const CheckEvidence& evidence) {
    const Capture& capture = *evidence.stream;
    if (capture.datagrams.empty())
        return verdict(Verdict::Skipped, "no replies arrived");
    std::uint64_t foreign = 0;
    const ProbeDatagram* first = nullptr;
    for (const ProbeDatagram& datagram : capture.datagrams) {
        if (datagram.sender == capture.server)
            continue;
        ++foreign;
        if (first == nullptr)
            first = &datagram;
    }
    const std::string total = std::to_string(capture.datagrams.size());
    if (foreign == 0)
        return verdict(Verdict::Pass,
                       total + " replies, all from " + formatServerAddress(capture.server));
    return verdict(Verdict::Fail, std::to_string(foreign) + " of " + total + " replies came from " +
                                      formatServerAddress(first->sender) + ", not " +
                                      formatServerAddress(capture.server) +
                                      " where the requests went; first: " + hexOf(first->bytes));
}

} // namespace nem

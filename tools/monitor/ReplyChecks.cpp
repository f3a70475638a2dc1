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

// What is wrong with a port-information record's enumerated bytes, or nothing.
std::string insaneField(const PadPortInfo& info) {
    const auto byte = [](auto value) {
        return std::to_string(static_cast<unsigned>(static_cast<std::uint8_t>(value)));
    };
    if (info.slot >= nem::kSlotCount)
        return "slot " + byte(info.slot);
    if (!nem::hasName(info.slotState))
        return "slotState " + byte(info.slotState);
    if (!nem::hasName(info.deviceModel))
        return "deviceModel " + byte(info.deviceModel);
    if (!nem::hasName(info.connectionType))
        return "connectionType " + byte(info.connectionType);
    if (!nem::hasName(info.batteryStatus))
        return "batteryStatus " + byte(info.batteryStatus);
    return {};
}

} // namespace

CheckResult judgeReplyWellFormed(const CheckEvidence& evidence) {
    const Capture& capture = *evidence.stream;
    if (capture.datagrams.empty())
        return verdict(Verdict::Skipped, "no replies arrived");
    std::map<nem::DiscardReason, std::uint64_t> defects;
    const ReceivedDatagram* firstBad = nullptr;
    std::uint64_t bad = 0;
    for (const ReceivedDatagram& datagram : capture.datagrams) {
        const std::optional<nem::DiscardReason> defect = inspectReply(datagram.bytes);
        if (!defect)
            continue;
        ++defects[*defect];
        ++bad;
        if (firstBad == nullptr)
            firstBad = &datagram;
    }
    const std::string total = std::to_string(capture.datagrams.size());
    if (bad == 0)
        return verdict(Verdict::Pass, total + " replies, all well-formed");
    std::string counts;
    // Counted defects in the order of the checks.
    for (const nem::DiscardReason defect : nem::kConformanceCheckOrder)
        if (const auto found = defects.find(defect); found != defects.end())
            counts += (counts.empty() ? "" : ", ") + std::to_string(found->second) + ' ' +
                      std::string(nem::discardReasonPhrase(defect));
    return verdict(Verdict::Fail, std::to_string(bad) + " of " + total + " replies malformed (" +
                                      counts + "); first: " + hexOf(firstBad->bytes));
}

CheckResult judgePortInfoAnswered(const CheckEvidence& evidence) {
    const Capture& capture = *evidence.stream;
    const std::vector<ArrivedPortInfo> infos = portInfosIn(capture);
    std::array<std::uint64_t, nem::kSlotCount> answers{};
    for (const ArrivedPortInfo& arrived : infos) {
        if (const std::string field = insaneField(arrived.info); !field.empty()) {
            PortInfoReplyMessage shown = buildPortInfoReply(0, arrived.info);
            return verdict(Verdict::Fail,
                           "port information with " + field +
                               ", outside its enumeration; record: " +
                               hexOf({shown.data() + kRecordOffset, sizeof(PadPortInfo)}));
        }
        ++answers[arrived.info.slot];
    }
    const std::size_t requests = capture.requestTimes.size();
    std::vector<std::string> silent;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
        if (answers[slot] == 0)
            silent.push_back(slotText(slot));
    if (!silent.empty())
        return verdict(Verdict::Fail, "no port information for " + joined(silent) + " after " +
                                          std::to_string(requests) + " requests for slots 0-3");
    const std::uint64_t least = *std::min_element(answers.begin(), answers.end());
    const std::string counts = std::to_string(infos.size()) + " replies to " +
                               std::to_string(requests) + " requests for slots 0-3";
    // One lost reply on a real network is no fault of the server's.
    if (least + 1 < requests)
        return verdict(Verdict::Warn,
                       counts + ", but a slot answered only " + std::to_string(least) + " times");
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
                           std::to_string(kind.answers.size()) + " datagrams");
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
    const ReceivedDatagram* first = nullptr;
    for (const ReceivedDatagram& datagram : capture.datagrams) {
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

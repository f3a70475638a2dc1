#include "EvidenceRules.h"

#include "CheckText.h"
#include "Messages.h"
#include "ReplyClassifier.h"
#include "ServerSilence.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace nem {

namespace {

// The server's records a check reads.
enum class Records : std::uint8_t {
    None,     // none: its evidence is no record of the server's
    PortInfo, // port-information replies
    Reports,  // pad-data replies
    Both,     // both kinds
    Any,      // any datagram at all
};

// Where a check reads them; null: the stream's, or the discovery's without a stream.
using CaptureOf = const Capture* (*)(const CheckEvidence&);

const Capture* ofStream(const CheckEvidence& e) {
    return e.stream ? &*e.stream : nullptr;
}
const Capture* ofBySlot(const CheckEvidence& e) {
    return e.bySlot ? &*e.bySlot : nullptr;
}
const Capture* ofByMac(const CheckEvidence& e) {
    return e.byMac ? &*e.byMac : nullptr;
}
const Capture* ofAllControllers(const CheckEvidence& e) {
    return e.allControllers ? &*e.allControllers : nullptr;
}
const Capture* ofConcurrency(const CheckEvidence& e) {
    return e.concurrency ? &e.concurrency->first : nullptr;
}

struct EvidenceUse {
    std::string_view check;
    Records records;
    CaptureOf capture; // null: no capture of its own (see CaptureOf)
};

constexpr EvidenceUse kUses[] = {
    {"reply.well-formed", Records::Any, ofStream},
    {"port-info.answered", Records::PortInfo, ofStream},
    // A valid request's answer is its control: port information.
    {"request.malformed-ignored", Records::PortInfo, nullptr},
    {"subscription.by-slot", Records::Reports, ofBySlot},
    {"subscription.by-mac", Records::Reports, ofByMac},
    {"subscription.all-controllers", Records::Reports, ofAllControllers},
    {"subscription.expiry", Records::Reports, nullptr},
    {"subscription.concurrent-clients", Records::Reports, ofConcurrency},
    {"reports.sequence", Records::Reports, ofStream},
    {"reports.timestamps", Records::Reports, ofStream},
    {"reports.rate", Records::Reports, ofStream},
    // What came from elsewhere is its evidence, whatever the server did.
    {"reports.sender", Records::None, ofStream},
    {"consistency.port-info", Records::Both, ofStream},
    {"motion.gravity", Records::Reports, ofStream},
    {"motion.gyro", Records::Reports, ofStream},
    // Their clients' reports are tallied as they came, not kept as a capture.
    {"subscription.several-per-client", Records::Reports, nullptr},
    {"subscription.renewal", Records::Reports, nullptr},
};

// A probe that listened this long after the server's last datagram lost evidence to its silence.
constexpr std::int64_t kSilenceCost = 1'000'000; // microseconds

// The server's datagrams of one kind: how many claim it in their type field, how many a client
// accepts, and why the others were refused when they all were for one reason.
struct RecordCount {
    std::uint64_t claimed = 0;
    std::uint64_t accepted = 0;
    std::optional<DiscardReason> sharedReason;
    bool mixedReasons = false;
};

// The datagrams of one type of reply, or with no type, all of them.
RecordCount countRecords(std::span<const ProbeDatagram> datagrams,
                         std::optional<MessageType> type) {
    RecordCount count;
    for (const ProbeDatagram& datagram : datagrams) {
        const std::vector<std::uint8_t>& bytes = datagram.bytes;
        if (type && (bytes.size() < kRecordOffset ||
                     readMessageType(bytes.data()) != static_cast<std::uint32_t>(*type)))
            continue;
        ++count.claimed;
        const ReplyKind kind = classifyReply(bytes.data(), bytes.size()).kind;
        if (type ? kind ==
                       (*type == MessageType::PortInfo ? ReplyKind::PortInfo : ReplyKind::PadData)
                 : kind != ReplyKind::Rejected) {
            ++count.accepted;
            continue;
        }
        const std::optional<DiscardReason> reason = discardReason(bytes.data(), bytes.size());
        if (count.claimed - count.accepted == 1)
            count.sharedReason = reason;
        else if (reason != count.sharedReason)
            count.mixedReasons = true;
    }
    return count;
}

std::string_view recordNoun(std::optional<MessageType> type) {
    if (!type)
        return "reply";
    return type == MessageType::PortInfo ? "port-information reply" : "report";
}

std::string_view defectWords(const RecordCount& count) {
    if (count.mixedReasons || !count.sharedReason)
        return "was malformed";
    switch (*count.sharedReason) {
    case DiscardReason::BadCrc:
        return "failed its CRC";
    case DiscardReason::WrongMagic:
        return "had the wrong magic";
    case DiscardReason::WrongLength:
        return "had a payloadLength that disagrees with its size";
    case DiscardReason::BadSize:
        return "was too short";
    default:
        return "was malformed";
    }
}

// The reply types a check reads; nullopt stands for any datagram.
std::vector<std::optional<MessageType>> typesOf(Records records) {
    switch (records) {
    case Records::PortInfo:
        return {MessageType::PortInfo};
    case Records::Reports:
        return {MessageType::PadData};
    case Records::Both:
        return {MessageType::PortInfo, MessageType::PadData};
    case Records::Any:
        return {std::nullopt};
    case Records::None:
        break;
    }
    return {};
}

// Why a check's evidence is unusable, and the check that owns the fault.
struct Spoiled {
    std::string why;
    std::string_view owner;
};

// From another port: the check found none of its records from the server, but the probe's
// sockets (or the discovery's, for a probe that could not run) got them from elsewhere.
std::optional<Spoiled> foreignRule(std::optional<MessageType> type, const RecordCount& count,
                                   const ForeignTally& foreign, const ServerAddress& server) {
    // Any datagram at all from the server is a reply to judge.
    if (count.accepted > 0 || (!type && count.claimed > 0))
        return std::nullopt;
    const auto kind = [&]() -> std::optional<ForeignKind> {
        if (!type)
            return std::nullopt;
        return type == MessageType::PortInfo ? ForeignKind::PortInfo : ForeignKind::PadData;
    }();
    for (const ForeignSource& source : foreign.sources)
        if (!kind || source.kind == *kind)
            return Spoiled{"no " + std::string(recordNoun(type)) + " came from " +
                               formatServerAddress(server) + ", but " +
                               std::to_string(source.count) + " came from " +
                               formatServerAddress(source.sender),
                           "reports.sender"};
    return std::nullopt;
}

std::optional<Spoiled> malformedRule(std::optional<MessageType> type, const RecordCount& count) {
    if (count.accepted > 0 || count.claimed == 0)
        return std::nullopt;
    return Spoiled{"every " + std::string(recordNoun(type)) + ' ' +
                       std::string(defectWords(count)) + " (" + std::to_string(count.claimed) +
                       " of " + std::to_string(count.claimed) + ")",
                   "reply.well-formed"};
}

CheckResult notJudged(const Spoiled& spoiled) {
    return verdict(Verdict::Skipped,
                   "not judged: " + spoiled.why + ", see " + std::string(spoiled.owner));
}

const EvidenceUse* useOf(const CheckDefinition& check) {
    const auto use = std::find_if(std::begin(kUses), std::end(kUses),
                                  [&](const EvidenceUse& u) { return u.check == check.name; });
    return use == std::end(kUses) ? nullptr : &*use;
}

// The slots a check judges on its own capture: those whose records of a kind it reads came from
// the server, or from nowhere; a slot whose records came only from elsewhere is left out.
SlotFlags slotsOf(const CheckDefinition& check, const CheckEvidence& evidence) {
    SlotFlags kept = evidence.slots;
    const EvidenceUse* use = useOf(check);
    const Capture* capture = use && use->capture ? use->capture(evidence) : nullptr;
    const auto foreign = evidence.foreign.find(check.probe);
    if (capture == nullptr || foreign == evidence.foreign.end())
        return kept;
    for (const std::optional<MessageType> type : typesOf(use->records)) {
        if (!type)
            continue;
        const ReplyKind kind =
            *type == MessageType::PortInfo ? ReplyKind::PortInfo : ReplyKind::PadData;
        SlotFlags fromServer{};
        for (const ProbeDatagram& datagram : capture->datagrams) {
            const ClassifiedReply reply =
                classifyReply(datagram.bytes.data(), datagram.bytes.size());
            if (reply.kind == kind && reply.record[0] < nem::kSlotCount)
                fromServer[reply.record[0]] = true;
        }
        const ForeignKind foreignKind =
            *type == MessageType::PortInfo ? ForeignKind::PortInfo : ForeignKind::PadData;
        for (const ForeignSource& source : foreign->second.sources)
            for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
                if (source.kind == foreignKind && source.slots[slot] && !fromServer[slot])
                    kept[slot] = false;
    }
    return kept;
}

// "slot 0 not judged: its replies came from 127.0.0.1:40001", one for each slot left out.
std::vector<std::string> slotsFromElsewhere(const CheckDefinition& check,
                                            const CheckEvidence& evidence) {
    const SlotFlags kept = slotsOf(check, evidence);
    std::vector<std::string> told;
    const auto foreign = evidence.foreign.find(check.probe);
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (!evidence.slots[slot] || kept[slot])
            continue;
        std::string from;
        for (const ForeignSource& source : foreign->second.sources)
            if (source.slots[slot] &&
                from.find(formatServerAddress(source.sender)) == std::string::npos)
                from += (from.empty() ? "" : " and ") + formatServerAddress(source.sender);
        told.push_back(slotText(slot) + " not judged: its replies came from " + from);
    }
    return told;
}

} // namespace

std::string_view silenceOwner(std::optional<ProbeKind> probe) {
    // The stream's first request, and the discovery's, asks for port information.
    if (!probe || *probe == ProbeKind::Stream)
        return "port-info.answered";
    for (const CheckDefinition& check : checkCatalogue())
        if (check.probe == *probe)
            return check.name;
    return "port-info.answered";
}

std::optional<CheckResult> unusableEvidence(const CheckDefinition& check,
                                            const CheckEvidence& evidence) {
    const EvidenceUse* use = useOf(check);
    if (use == nullptr || use->records == Records::None)
        return std::nullopt;

    if (const auto& silence = evidence.silence) {
        const std::string_view owner = silenceOwner(silence->probe);
        if (owner == check.name)
            return verdict(Verdict::Fail, silenceText(*silence), "an answer to every valid request",
                           "none after " + fixed(silence->secondsIntoRun, 2) + " s");
        const auto listened = evidence.listenedUntil.find(check.probe);
        if (listened != evidence.listenedUntil.end() &&
            listened->second > silence->lastHeard + kSilenceCost)
            return notJudged({silenceFact(*silence), owner});
    }

    // The check's own capture, or for a probe without one the stream's or the discovery's.
    const Capture* capture = use->capture ? use->capture(evidence) : ofStream(evidence);
    std::span<const ProbeDatagram> datagrams = evidence.view.datagrams;
    ForeignTally foreign;
    if (const auto own = evidence.foreign.find(check.probe); own != evidence.foreign.end())
        foreign.add(own->second);
    if (capture != nullptr)
        datagrams = capture->datagrams;
    else
        foreign.add(evidence.discoveryForeign);

    for (const std::optional<MessageType> type : typesOf(use->records)) {
        const RecordCount count = countRecords(datagrams, type);
        // A check is never skipped for the fault it owns: it judges it.
        for (const std::optional<Spoiled>& spoiled :
             {foreignRule(type, count, foreign, evidence.server), malformedRule(type, count)})
            if (spoiled && spoiled->owner != check.name)
                return notJudged(*spoiled);
    }
    return std::nullopt;
}

CheckResult judgeOnUsableEvidence(const CheckDefinition& check, const CheckEvidence& evidence) {
    if (std::optional<CheckResult> result = unusableEvidence(check, evidence))
        return *std::move(result);
    const std::vector<std::string> elsewhere = slotsFromElsewhere(check, evidence);
    if (elsewhere.empty())
        return check.judge(evidence);
    // The other slots are judged; these are left to the check that owns where they came from.
    CheckEvidence usable = evidence;
    usable.slots = slotsOf(check, evidence);
    CheckResult result = check.judge(usable);
    if (result.verdict != Verdict::Skipped)
        result.reason += "; " + joined(elsewhere) + ", see reports.sender";
    return result;
}

} // namespace nem

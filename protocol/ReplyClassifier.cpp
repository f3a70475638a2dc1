#include "ReplyClassifier.h"

#include "MessageCrc.h"
#include "Messages.h"

#include <algorithm>
#include <cstring>

namespace nem {

namespace {


// The checks once, for both strictnesses; the strictness is a template argument so that the
// client's receive path carries no trace of the conformance checks.
template <Strictness strictness>
inline ReplyVerdict judge(const std::uint8_t* datagram, std::size_t byteCount) {
    constexpr bool conformance = strictness == Strictness::Conformance;
    const auto refused = [](DiscardReason reason) {
        return ReplyVerdict{ReplyKind::Rejected, nullptr, reason};
    };
    if (datagram == nullptr || byteCount < kRecordOffset)
        return refused(DiscardReason::BadSize);
    if (!std::equal(kServerMagic.begin(), kServerMagic.end(), datagram))
        return refused(DiscardReason::WrongMagic);
    if constexpr (conformance)
        if (readProtocolVersion(datagram) != ProtocolVersion)
            return refused(DiscardReason::WrongVersion);
    const std::size_t payloadLength = readPayloadLength(datagram);
    const std::size_t total = kHeaderSize + payloadLength;
    // Checked before any CRC work, so a lying length never makes us read past the datagram.
    if (conformance ? total != byteCount : total > byteCount)
        return refused(DiscardReason::WrongLength);
    std::uint32_t storedCrc;
    std::memcpy(&storedCrc, datagram + kCrcOffset, sizeof storedCrc);
    if (computeMessageCrc(datagram, total) != storedCrc)
        return refused(DiscardReason::BadCrc);

    // The client takes a payload at least as long as its type; a conforming one is exactly that.
    const auto fits = [total](std::size_t typeSize) {
        return conformance ? total == typeSize : total >= typeSize;
    };
    constexpr DiscardReason misfit =
        conformance ? DiscardReason::WrongPayload : DiscardReason::WrongLength;
    const std::uint32_t type = readMessageType(datagram);
    if (type == static_cast<std::uint32_t>(MessageType::PortInfo)) {
        if (!fits(kPortInfoReplySize))
            return refused(misfit);
        return {ReplyKind::PortInfo, datagram + kRecordOffset, std::nullopt};
    }
    if (type == static_cast<std::uint32_t>(MessageType::PadData)) {
        if (!fits(kPadDataReplySize))
            return refused(misfit);
        return {ReplyKind::PadData, datagram + kRecordOffset, std::nullopt};
    }
    return {ReplyKind::Ignored, nullptr, DiscardReason::UnknownType};
}

} // namespace

ClassifiedReply classifyReply(const std::uint8_t* datagram, std::size_t byteCount) {
    const ReplyVerdict verdict = judge<Strictness::Client>(datagram, byteCount);
    return {verdict.kind, verdict.record};
}

std::optional<DiscardReason> discardReason(const std::uint8_t* datagram, std::size_t byteCount) {
    return judge<Strictness::Client>(datagram, byteCount).reason;
}

ReplyVerdict validateReply(const std::uint8_t* datagram, std::size_t byteCount,
                           Strictness strictness) {
    return strictness == Strictness::Conformance
               ? judge<Strictness::Conformance>(datagram, byteCount)
               : judge<Strictness::Client>(datagram, byteCount);
}

} // namespace nem

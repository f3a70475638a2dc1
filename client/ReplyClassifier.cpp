/*
 * Runs a datagram through size, magic, declared length, CRC and type in that order, so each step
 * reads only bytes an earlier one has shown to be present. An accepted reply carries a pointer
 * into the caller's buffer, not a copy, so the record is valid only while that buffer is
 * unchanged. discardReason repeats the same sequence to name the first failure; change both
 * together, or the reason will no longer match the verdict.
 */
#include "ReplyClassifier.h"

#include "MessageCrc.h"
#include "Messages.h"

#include <algorithm>
#include <cstring>

ClassifiedReply classifyReply(const std::uint8_t* datagram, std::size_t byteCount) {
    constexpr ClassifiedReply rejected{ReplyKind::Rejected, nullptr};
    if (datagram == nullptr || byteCount < kRecordOffset)
        return rejected;
    if (!std::equal(kServerMagic.begin(), kServerMagic.end(), datagram))
        return rejected;
    const std::size_t payloadLength = readPayloadLength(datagram);
    // Bytes beyond this total are tolerated: they are left out of the CRC and don't cause a
    // rejection.
    const std::size_t total = kHeaderSize + payloadLength;
    // Checked before any CRC work, so a lying length never makes us read past the datagram.
    if (total > byteCount)
        return rejected;
    std::uint32_t storedCrc;
    // Copied bytewise because the field may be unaligned in the buffer.
    std::memcpy(&storedCrc, datagram + kCrcOffset, sizeof storedCrc);
    if (computeMessageCrc(datagram, total) != storedCrc)
        return rejected;

    const std::uint32_t type = readMessageType(datagram);
    if (type == static_cast<std::uint32_t>(MessageType::PortInfo)) {
        // A minimum, not an exact size. A matching CRC doesn't prove that the payload holds a
        // whole record.
        if (payloadLength < kPortInfoReplySize - kHeaderSize)
            return rejected;
        return {ReplyKind::PortInfo, datagram + kRecordOffset};
    }
    if (type == static_cast<std::uint32_t>(MessageType::PadData)) {
        if (payloadLength < kPadDataReplySize - kHeaderSize)
            return rejected;
        return {ReplyKind::PadData, datagram + kRecordOffset};
    }
    return {ReplyKind::Ignored, nullptr};
}

std::optional<DiscardReason> discardReason(const std::uint8_t* datagram, std::size_t byteCount) {
    if (datagram == nullptr || byteCount < kRecordOffset)
        return DiscardReason::BadSize;
    if (!std::equal(kServerMagic.begin(), kServerMagic.end(), datagram))
        return DiscardReason::WrongMagic;
    const std::size_t payloadLength = readPayloadLength(datagram);
    const std::size_t total = kHeaderSize + payloadLength;
    if (total > byteCount)
        return DiscardReason::WrongLength;
    std::uint32_t storedCrc;
    std::memcpy(&storedCrc, datagram + kCrcOffset, sizeof storedCrc);
    if (computeMessageCrc(datagram, total) != storedCrc)
        return DiscardReason::BadCrc;
    const std::uint32_t type = readMessageType(datagram);
    // From here nullopt means accepted; WrongLength now means a payload too short for its type.
    if (type == static_cast<std::uint32_t>(MessageType::PortInfo))
        return payloadLength < kPortInfoReplySize - kHeaderSize
                   ? std::optional{DiscardReason::WrongLength}
                   : std::nullopt;
    if (type == static_cast<std::uint32_t>(MessageType::PadData))
        return payloadLength < kPadDataReplySize - kHeaderSize
                   ? std::optional{DiscardReason::WrongLength}
                   : std::nullopt;
    return DiscardReason::UnknownType;
}

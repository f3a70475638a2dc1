/*
 * Builds and reads NEM messages as byte images. Every builder starts from a zeroed buffer, lets
 * writeHeader fill the first 20 bytes and then adds its payload. Replies are sealed here as the
 * last step, while requests leave with a zero CRC and need sealMessage before parseRequest will
 * accept them. parseRequest checks a datagram from the outside in and copies fields out only once
 * the CRC matches.
 */
#include "Messages.h"

#include "MessageCrc.h"

#include <algorithm>
#include <cstring>

namespace nem {

// The three readers do no bounds check; the caller makes sure the field lies inside the buffer.
// memcpy also copes with a message at an unaligned address.
std::uint16_t readProtocolVersion(const std::uint8_t* message) {
    std::uint16_t version;
    std::memcpy(&version, message + kProtocolVersionOffset, sizeof version);
    return version;
}

std::uint16_t readPayloadLength(const std::uint8_t* message) {
    std::uint16_t length;
    std::memcpy(&length, message + kPayloadLengthOffset, sizeof length);
    return length;
}

std::uint32_t readMessageType(const std::uint8_t* message) {
    std::uint32_t type;
    std::memcpy(&type, message + kMessageTypeOffset, sizeof type);
    return type;
}

void writeHeader(std::uint8_t* message, const std::array<std::uint8_t, 4>& magic,
                 std::uint16_t payloadLength, std::uint32_t senderId, MessageType type) {
    const std::uint16_t version = ProtocolVersion;
    const std::uint32_t zeroCrc = 0;
    const auto typeValue = static_cast<std::uint32_t>(type);
    std::memcpy(message, magic.data(), magic.size());
    std::memcpy(message + kProtocolVersionOffset, &version, sizeof version);
    std::memcpy(message + kPayloadLengthOffset, &payloadLength, sizeof payloadLength);
    std::memcpy(message + kCrcOffset, &zeroCrc, sizeof zeroCrc);
    std::memcpy(message + kSenderIdOffset, &senderId, sizeof senderId);
    std::memcpy(message + kMessageTypeOffset, &typeValue, sizeof typeValue);
}

namespace {
// The message type counts as payload because it lies after the 16-byte header, so this is 28 - 16
// = 12.
constexpr std::uint16_t kRequestPayloadLength = kRequestSize - kHeaderSize;
}

RequestMessage buildPortInfoRequest(std::uint32_t clientId, const SlotFlags& slots) {
    RequestMessage message{};
    writeHeader(message.data(), kClientMagic, kRequestPayloadLength, clientId,
                MessageType::PortInfo);
    std::uint32_t portCount = 0;
    // Flagged slots are packed without gaps: slots 0 and 2 give a list starting 0, 2 and a
    // portCount of 2. Unused list bytes stay zero, so only portCount tells them from slot 0.
    for (std::uint8_t slot = 0; slot < slots.size(); ++slot)
        if (slots[slot])
            message[kSlotListOffset + portCount++] = slot;
    std::memcpy(message.data() + kPortCountOffset, &portCount, sizeof portCount);
    return message;
}

RequestMessage buildPadDataRequest(std::uint32_t clientId, RequestMode mode, std::uint8_t slotIndex,
                                   const MacAddress& mac) {
    RequestMessage message{};
    writeHeader(message.data(), kClientMagic, kRequestPayloadLength, clientId,
                MessageType::PadData);
    // Slot and MAC are written whatever the mode, so the receiver has to look at the mode to know
    // which one counts.
    message[kRequestModeOffset] = static_cast<std::uint8_t>(mode);
    message[kSlotIndexOffset] = slotIndex;
    std::copy(mac.begin(), mac.end(), message.begin() + kRequestMacOffset);
    return message;
}

PortInfoReplyMessage buildPortInfoReply(std::uint32_t serverId, const PadPortInfo& info) {
    PortInfoReplyMessage message{};
    writeHeader(message.data(), kServerMagic, kPortInfoReplySize - kHeaderSize, serverId,
                MessageType::PortInfo);
    std::memcpy(message.data() + kRecordOffset, &info, sizeof info);
    // Sealing comes last because the CRC covers the record, and it takes the length to cover from
    // the header written above.
    sealMessage(message.data());
    return message;
}

PadDataReplyMessage buildPadDataReply(std::uint32_t serverId, const PadReportData& report) {
    PadDataReplyMessage message{};
    writeHeader(message.data(), kServerMagic, kPadDataReplySize - kHeaderSize, serverId,
                MessageType::PadData);
    std::memcpy(message.data() + kRecordOffset, &report, sizeof report);
    sealMessage(message.data());
    return message;
}

std::optional<ParsedRequest> parseRequest(const std::uint8_t* datagram, std::size_t byteCount) {
    // The size test comes first so that the magic comparison and all fixed-offset reads below stay
    // inside the datagram.
    if (byteCount < kRequestSize || !std::equal(kClientMagic.begin(), kClientMagic.end(), datagram))
        return std::nullopt;
    // A request of another protocol version may mean something else; a server answers only its own.
    if (readProtocolVersion(datagram) != ProtocolVersion)
        return std::nullopt;
    // The declared length decides what is checked, and surplus bytes are ignored: 30 bytes with a
    // payload length of 12 give a total of 28 and pass. A payload length of 11 gives 27 and is
    // refused.
    const std::size_t total = kHeaderSize + readPayloadLength(datagram);
    if (total > byteCount || total < kRequestSize)
        return std::nullopt;
    std::uint32_t storedCrc;
    std::memcpy(&storedCrc, datagram + kCrcOffset, sizeof storedCrc);
    // computeMessageCrc treats the CRC field as zero, so the stored value can stay in place.
    if (computeMessageCrc(datagram, total) != storedCrc)
        return std::nullopt;

    ParsedRequest request{};
    std::memcpy(&request.clientId, datagram + kSenderIdOffset, sizeof request.clientId);
    switch (static_cast<MessageType>(readMessageType(datagram))) {
    case MessageType::PortInfo:
        request.type = MessageType::PortInfo;
        std::memcpy(&request.portCount, datagram + kPortCountOffset, sizeof request.portCount);
        // A count of 5 would run past the four-entry list, so it is refused. The slot numbers
        // themselves are not range-checked.
        if (request.portCount > request.slotList.size())
            return std::nullopt;
        // All four bytes are copied; only the first portCount of them are meaningful.
        std::copy_n(datagram + kSlotListOffset, request.slotList.size(), request.slotList.begin());
        return request;
    case MessageType::PadData:
        request.type = MessageType::PadData;
        // Checked before the cast, so mode always holds one of the three named values; 3 is
        // already refused.
        if (datagram[kRequestModeOffset] > static_cast<std::uint8_t>(RequestMode::ByMac))
            return std::nullopt;
        request.mode = static_cast<RequestMode>(datagram[kRequestModeOffset]);
        request.slotIndex = datagram[kSlotIndexOffset];
        std::copy_n(datagram + kRequestMacOffset, request.mac.size(), request.mac.begin());
        return request;
    }
    // Any other message type ends here, even with a valid CRC.
    return std::nullopt;
}

} // namespace nem

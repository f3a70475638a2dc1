#pragma once
// NEM message layouts: the 16-byte header, the two 28-byte requests the client sends and the two
// replies a server sends. Messages are byte images in fixed buffers; multi-byte fields are
// little-endian and read or written with memcpy, never through casts.

#include "PadRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace nem {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kProtocolVersionOffset = 4;
inline constexpr std::size_t kPayloadLengthOffset = 6;
inline constexpr std::size_t kCrcOffset = 8;
inline constexpr std::size_t kSenderIdOffset = 12;
inline constexpr std::size_t kMessageTypeOffset = 16;
inline constexpr std::size_t kRecordOffset = 20;
inline constexpr std::size_t kRequestSize = 28;
// Request payload fields after the message type.
inline constexpr std::size_t kPortCountOffset = 20;   // uint32, PortInfo requests
inline constexpr std::size_t kSlotListOffset = 24;    // 4 bytes, PortInfo requests
inline constexpr std::size_t kRequestModeOffset = 20; // uint8, PadData requests
inline constexpr std::size_t kSlotIndexOffset = 21;   // uint8, PadData requests
inline constexpr std::size_t kRequestMacOffset = 22;  // 6 bytes, PadData requests
inline constexpr std::size_t kPortInfoReplySize = kRecordOffset + sizeof(PadPortInfo);  // 32
inline constexpr std::size_t kPadDataReplySize = kRecordOffset + sizeof(PadReportData); // 100
inline constexpr std::uint16_t ProtocolVersion = 1001;
inline constexpr std::array<std::uint8_t, 4> kClientMagic{'N', 'E', 'M', 'C'};
inline constexpr std::array<std::uint8_t, 4> kServerMagic{'N', 'E', 'M', 'S'};

enum class MessageType : std::uint32_t { PortInfo = 0x100001, PadData = 0x100002 };
enum class RequestMode : std::uint8_t { AllControllers = 0, BySlot = 1, ByMac = 2 };

using MacAddress = std::array<std::uint8_t, 6>;      // first octet first
using SlotFlags = std::array<bool, nem::kSlotCount>; // index = slot
using RequestMessage = std::array<std::uint8_t, kRequestSize>;
using PortInfoReplyMessage = std::array<std::uint8_t, kPortInfoReplySize>;
using PadDataReplyMessage = std::array<std::uint8_t, kPadDataReplySize>;

std::uint16_t readProtocolVersion(const std::uint8_t* message);
std::uint16_t readPayloadLength(const std::uint8_t* message);
std::uint32_t readMessageType(const std::uint8_t* message);

// Writes magic, version, payload length, a zero crc32 and the sender id, and the message type.
void writeHeader(std::uint8_t* message, const std::array<std::uint8_t, 4>& magic,
                 std::uint16_t payloadLength, std::uint32_t senderId, MessageType type);

// Port-information request listing the flagged slots in ascending order. Not sealed yet.
RequestMessage buildPortInfoRequest(std::uint32_t clientId, const SlotFlags& slots);

// Pad-data request of one of the three shapes. Not sealed yet.
RequestMessage buildPadDataRequest(std::uint32_t clientId, RequestMode mode, std::uint8_t slotIndex,
                                   const MacAddress& mac);

// Server side, shared by the simulator and the tests: sealed replies carrying one record.
PortInfoReplyMessage buildPortInfoReply(std::uint32_t serverId, const PadPortInfo& info);
PadDataReplyMessage buildPadDataReply(std::uint32_t serverId, const PadReportData& report);

// A request as a server reads it.
struct ParsedRequest {
    MessageType type;
    std::uint32_t clientId;
    // PortInfo: the listed slots (portCount entries, at most 4).
    std::uint32_t portCount = 0;
    std::array<std::uint8_t, 4> slotList{};
    // PadData: the requested controllers.
    RequestMode mode = RequestMode::AllControllers;
    std::uint8_t slotIndex = 0;
    MacAddress mac{};
};

// Validates a client request (magic "NEMC", version, length, CRC, type, payload size); nullopt if
// invalid.
std::optional<ParsedRequest> parseRequest(const std::uint8_t* datagram, std::size_t byteCount);

} // namespace nem

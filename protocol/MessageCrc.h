#pragma once
// CRC-32 (IEEE 802.3 / zlib: reflected 0x04C11DB7, init and final XOR 0xFFFFFFFF) of NEM messages.

#include <cstddef>
#include <cstdint>
#include <span>

namespace nem {

// Plain CRC-32 of a byte range; the check value over "123456789" is 0xCBF43926.
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes);

// CRC-32 of the first byteCount bytes of a message, with the crc32 field (bytes 8..11) taken as
// zero. The message is not touched.
std::uint32_t computeMessageCrc(const std::uint8_t* message, std::size_t byteCount);

// Stores the CRC-32 over 16 + payloadLength bytes into the crc32 field. The caller guarantees that
// many bytes and has set every other header field.
void sealMessage(std::uint8_t* message);

} // namespace nem

#include "MessageCrc.h"

#include "Messages.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace nem {

namespace {

// Table 0 is the classic byte-at-a-time table of the reflected polynomial; tables 1..7 extend it
// so that eight bytes are folded per step (slicing-by-8). The result is bit-identical to the
// byte-wise procedure, only faster. Built at compile time, so there is nothing to initialise.
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeTables() {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1U) ? (0xEDB88320U ^ (c >> 1)) : (c >> 1);
        tables[0][n] = c;
    }
    for (std::size_t n = 0; n < 256; ++n)
        for (std::size_t t = 1; t < 8; ++t)
            tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFFU];
    return tables;
}

constexpr auto kTables = makeTables();

// Folds bytes into a running (already inverted) register.
std::uint32_t update(std::uint32_t reg, const std::uint8_t* bytes, std::size_t count) {
    while (count >= 8) {
        std::uint32_t low;
        std::uint32_t high;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + 4, 4);
        low ^= reg;
        reg = kTables[7][low & 0xFFU] ^ kTables[6][(low >> 8) & 0xFFU] ^
              kTables[5][(low >> 16) & 0xFFU] ^ kTables[4][low >> 24] ^ kTables[3][high & 0xFFU] ^
              kTables[2][(high >> 8) & 0xFFU] ^ kTables[1][(high >> 16) & 0xFFU] ^
              kTables[0][high >> 24];
        bytes += 8;
        count -= 8;
    }
    while (count-- > 0)
        reg = kTables[0][(reg ^ *bytes++) & 0xFFU] ^ (reg >> 8);
    return reg;
}

std::uint32_t updateWithZeros(std::uint32_t reg, std::size_t count) {
    while (count-- > 0)
        reg = kTables[0][reg & 0xFFU] ^ (reg >> 8);
    return reg;
}

} // namespace

static_assert(kTables[0][1] == 0x77073096U, "reflected IEEE polynomial table");

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
    return ~update(0xFFFFFFFFU, bytes.data(), bytes.size());
}

std::uint32_t computeMessageCrc(const std::uint8_t* message, std::size_t byteCount) {
    const std::size_t before = std::min(byteCount, kCrcOffset);
    std::uint32_t reg = update(0xFFFFFFFFU, message, before);
    if (byteCount > kCrcOffset) {
        const std::size_t zeros = std::min(byteCount - kCrcOffset, std::size_t{4});
        reg = updateWithZeros(reg, zeros);
    }
    if (byteCount > kCrcOffset + 4)
        reg = update(reg, message + kCrcOffset + 4, byteCount - kCrcOffset - 4);
    return ~reg;
}

void sealMessage(std::uint8_t* message) {
    const std::uint32_t zero = 0;
    std::memcpy(message + kCrcOffset, &zero, 4);
    const std::uint32_t crc = computeMessageCrc(message, kHeaderSize + readPayloadLength(message));
    std::memcpy(message + kCrcOffset, &crc, 4);
}

} // namespace nem

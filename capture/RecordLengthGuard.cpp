#include "RecordLengthGuard.h"

#include <array>

namespace nem {

namespace {

constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A; // reads the same in either byte order
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint32_t kInterfaceBlock = 1;
constexpr std::uint32_t kObsoletePacketBlock = 2;
constexpr std::uint32_t kSimplePacketBlock = 3;
constexpr std::uint32_t kEnhancedPacketBlock = 6;
constexpr std::size_t kBlockHeadSize = 8;          // type and total length
constexpr std::size_t kSectionHeadSize = 12;       // and the section's byte-order magic
constexpr std::size_t kSmallestBlock = 12;         // type, total length and its repetition
constexpr std::size_t kRecordLengthOffset = 8;     // pcap: after the time's two words
constexpr std::size_t kRecordHeadSize = 12;        // up to and with the captured length
constexpr std::array<std::uint32_t, 4> kPcapMagics{// micro- and nanosecond, and two old variants
                                                   0xA1B2C3D4, 0xA1B23C4D, 0xA1B2CD34, 0xA1B234CD};

std::uint32_t bigEndian32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

std::uint32_t littleEndian32(const std::uint8_t* at) {
    return (std::uint32_t{at[3]} << 24) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[1]} << 8) | std::uint32_t{at[0]};
}

bool isPcapMagic(std::uint32_t value) {
    for (const std::uint32_t magic : kPcapMagics)
        if (value == magic)
            return true;
    return false;
}

std::string tooLong(const char* what, std::uint32_t length) {
    return what + std::to_string(length) + " bytes, more than the " +
           std::to_string(kMaxRecordSize) + " a capture record may hold";
}

// Puts the stream back where it was when this goes out of scope, so libpcap reads what the
// guard read. Holds nothing on a stream that cannot tell its position.
class PositionKeeper {
public:
    explicit PositionKeeper(std::FILE* stream_) : stream(stream_) {
        kept = std::fgetpos(stream, &position) == 0;
    }
    ~PositionKeeper() {
        if (kept)
            std::fsetpos(stream, &position); // also forgets an end of file met on the way
    }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;
    bool kept = false;

private:
    std::FILE* stream;
    std::fpos_t position{};
};

} // namespace

RecordLengthGuard::RecordLengthGuard(std::FILE* stream) {
    const PositionKeeper keeper(stream);
    if (!keeper.kept)
        return;
    std::array<std::uint8_t, kSectionHeadSize> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), stream);
    if (got < 4)
        return;
    if (bigEndian32(head.data()) == kSectionHeaderBlock) {
        if (got < kSectionHeadSize)
            return;
        const std::uint32_t order = bigEndian32(head.data() + kBlockHeadSize);
        if (order != kByteOrderMagic &&
            littleEndian32(head.data() + kBlockHeadSize) != kByteOrderMagic)
            return;
        format = Format::Pcapng;
        bigEndian = order == kByteOrderMagic;
    } else if (isPcapMagic(bigEndian32(head.data()))) {
        format = Format::Pcap;
        bigEndian = true;
    } else if (isPcapMagic(littleEndian32(head.data()))) {
        format = Format::Pcap;
        bigEndian = false;
    }
}

std::optional<std::string> RecordLengthGuard::checkOpening(std::FILE* stream) {
    // A pcap file header is of fixed size; only pcapng makes libpcap read blocks to open it.
    if (format != Format::Pcapng)
        return std::nullopt;
    return walkPcapngBlocks(stream, true);
}

std::optional<std::string> RecordLengthGuard::checkNext(std::FILE* stream) {
    if (format == Format::Pcapng)
        return walkPcapngBlocks(stream, false);
    if (format != Format::Pcap)
        return std::nullopt;
    const PositionKeeper keeper(stream);
    if (!keeper.kept)
        return std::nullopt;
    std::array<std::uint8_t, kRecordHeadSize> head{};
    if (std::fread(head.data(), 1, head.size(), stream) < head.size())
        return std::nullopt; // the end, or a cut record libpcap reports itself
    const std::uint32_t captured = read32(head.data() + kRecordLengthOffset);
    if (captured > kMaxRecordSize)
        return tooLong("a record states ", captured);
    return std::nullopt;
}

// libpcap reads blocks until it has what it looks for (the first interface when opening, a
// packet afterwards), sizing its buffer by each; so each is checked, in the order it reads them.
std::optional<std::string> RecordLengthGuard::walkPcapngBlocks(std::FILE* stream,
                                                               bool toFirstInterface) {
    const PositionKeeper keeper(stream);
    if (!keeper.kept)
        return std::nullopt;
    for (std::uint32_t walked = 0;; ++walked) {
        if (walked > kMaxBlocksWithoutPacket)
            return std::to_string(walked) +
                   " blocks in a row carry no packet: the file is padded or damaged";
        std::array<std::uint8_t, kSectionHeadSize> head{};
        const std::size_t got = std::fread(head.data(), 1, head.size(), stream);
        if (got < kBlockHeadSize)
            return std::nullopt; // the end, or a cut block libpcap reports itself
        const std::uint32_t type = read32(head.data());
        if (type == kSectionHeaderBlock) {
            // A new section may say its byte order anew.
            if (got < kSectionHeadSize)
                return std::nullopt;
            const std::uint32_t order = bigEndian32(head.data() + kBlockHeadSize);
            if (order == kByteOrderMagic)
                bigEndian = true;
            else if (littleEndian32(head.data() + kBlockHeadSize) == kByteOrderMagic)
                bigEndian = false;
            else
                return std::nullopt; // not a section libpcap accepts
        }
        const std::uint32_t length = read32(head.data() + 4);
        if (length > kMaxRecordSize)
            return tooLong("a block states ", length);
        if (length < kSmallestBlock)
            return std::nullopt; // libpcap stops at it as damage
        const bool packet = type == kEnhancedPacketBlock || type == kSimplePacketBlock ||
                            type == kObsoletePacketBlock;
        if (packet || (toFirstInterface && type == kInterfaceBlock))
            return std::nullopt;
        if (std::fseek(stream, static_cast<long>(length - got), SEEK_CUR) != 0)
            return std::nullopt;
    }
}

std::uint32_t RecordLengthGuard::read32(const std::uint8_t* at) const {
    return bigEndian ? bigEndian32(at) : littleEndian32(at);
}

} // namespace nem

#pragma once
// Looks at the lengths a capture file states before libpcap reads them. libpcap sizes its buffer
// by a record's stated length before it knows whether that many bytes follow, up to 16 MiB for a
// pcapng block and 128 MiB for some link types, so a few crafted bytes can make it allocate that
// much. The guard reads ahead on the very stream libpcap reads and puts the position back; on a
// stream that cannot seek (a pipe) it checks nothing and libpcap's own limits apply. It also
// stops a pcapng file's run of blocks without a packet, which libpcap would walk in one read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace nem {

// The most a capture record (a pcap record's captured bytes, or a whole pcapng block) may state.
// A NEM datagram with its headers is under 200 bytes and the largest frame that can carry one
// IPv4 packet about 64 KiB; 256 KiB is libpcap's and Wireshark's own largest snapshot length.
inline constexpr std::uint32_t kMaxRecordSize = 256 * 1024; // bytes

// The most pcapng blocks other than packets in a row: a real file has a few (names, statistics)
// between packets, so a longer run is padding that reading would walk through at length.
inline constexpr std::uint32_t kMaxBlocksWithoutPacket = 10'000;

class RecordLengthGuard {
public:
    // Reads the file's format and byte order at the stream's position (the file's start) and
    // puts the position back. A file that is neither pcap nor pcapng is left to libpcap to refuse.
    explicit RecordLengthGuard(std::FILE* stream);

    // Before libpcap opens the file: pcapng blocks libpcap reads to learn the link type.
    std::optional<std::string> checkOpening(std::FILE* stream);
    // Before each packet: what libpcap reads for it (a pcap record header, or the pcapng blocks
    // up to and including the next packet block). Says what is too long, or too many blocks
    // without a packet; nothing if all is within bounds or the stream cannot seek.
    std::optional<std::string> checkNext(std::FILE* stream);

private:
    enum class Format : std::uint8_t { Unknown, Pcap, Pcapng };

    std::optional<std::string> walkPcapngBlocks(std::FILE* stream, bool toFirstInterface);
    std::uint32_t read32(const std::uint8_t* at) const;

    Format format = Format::Unknown;
    bool bigEndian = false; // of the file, or of the current pcapng section
};

} // namespace nem

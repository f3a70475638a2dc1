#pragma once
// Reads the NEM datagrams out of a capture file, one packet at a time, never the whole file:
// pcap in either byte order with micro- or nanosecond times (and pcapng), on raw IPv4, Ethernet
// (VLAN tags allowed), Linux cooked or BSD loopback links. A capture on any other link is refused
// before a record is read. Packets that are malformed or not NEM are skipped and counted, never
// trusted; a record longer than kMaxRecordSize ends the reading as damage, before libpcap
// allocates for it, and so do more than kMaxShortRecords records too short to hold any packet.

#include "CaptureSource.h"
#include "Ipv4Udp.h"
#include "RecordLengthGuard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nem {

// Why a packet of a capture was skipped.
enum class CaptureSkip : std::uint8_t {
    NotIpv4,   // the link carries something else, or the IP version is not 4
    NotUdp,    // IPv4 but not UDP
    Fragment,  // an IPv4 fragment; NEM messages always fit one datagram
    BadLength, // lengths that disagree with each other or with the bytes captured
    NotNem,    // a UDP payload without a NEM header
};
inline constexpr std::size_t kCaptureSkipCount = 5;

// The most records too short to hold an IPv4 header behind their link header that a capture may
// have. No capturing program writes them, so a file with more is padding (or was taken with a
// snapshot length that keeps no packet), and the reading stops instead of walking through it.
inline constexpr std::uint64_t kMaxShortRecords = 10'000;
// How many ports the UDP datagrams that are not NEM are told apart by; the rest go uncounted.
inline constexpr std::size_t kNotNemPortsKept = 16;

// Stable short name of a reason, e.g. "not-udp", for reports.
std::string_view captureSkipName(CaptureSkip reason);

// A file that is not a capture at all, cannot be opened, or is on a link that carries no IPv4.
class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CapturedDatagram {
    std::int64_t time; // microseconds since the Unix epoch
    UdpEndpoints endpoints;
    const std::uint8_t* data; // the UDP payload; valid until the next call of next()
    std::size_t size;         // bytes
};

class PcapReader {
public:
    // Reads the file at path in one pass, a pipe or a FIFO too (see CaptureSource).
    explicit PcapReader(const std::string& path); // throws CaptureError
    // Reads from an open stream, takes it over and closes it when done (a pass of a
    // CaptureSource, or a capture in memory); throws CaptureError. errorPrefix starts the error
    // texts ("session.pcap: ", or empty).
    explicit PcapReader(std::FILE* stream, const std::string& errorPrefix = "");
    ~PcapReader();
    PcapReader(const PcapReader&) = delete;
    PcapReader& operator=(const PcapReader&) = delete;

    // The next NEM datagram, or nothing at the end of the capture.
    std::optional<CapturedDatagram> next();

    std::uint64_t skipped(CaptureSkip reason) const;
    std::uint64_t skippedTotal() const;
    // Per port, the UDP datagrams skipped as not NEM: the lower of each one's two ports (mostly
    // the service's), for the first kNotNemPortsKept ports met.
    const std::map<std::uint16_t, std::uint64_t>& notNemPorts() const { return notNemByPort; }
    // True once the file ended inside a packet, or its records stopped making sense.
    bool cutShort() const { return damaged; }
    // Why the records stopped making sense; empty otherwise.
    const std::string& damage() const { return damageText; }

private:
    struct Handle;
    // Hands an open file to libpcap once its opening blocks are checked, and refuses a link that
    // carries no IPv4. `name` starts the error texts ("session.pcap: ", or empty).
    void open(std::FILE* stream, const std::string& name);
    void count(CaptureSkip reason) { ++skipCounts[static_cast<std::size_t>(reason)]; }
    // Counts a record too short for any packet; false once there are too many to go on.
    bool acceptShort(std::size_t capturedSize);
    // The IPv4 packet inside one link-layer frame, or nothing if the frame carries none.
    std::optional<std::pair<const std::uint8_t*, std::size_t>> ipv4Packet(const std::uint8_t* frame,
                                                                          std::size_t size) const;

    std::unique_ptr<Handle> handle;
    std::optional<RecordLengthGuard> guard;
    int linkType = 0;
    std::array<std::uint64_t, kCaptureSkipCount> skipCounts{};
    std::map<std::uint16_t, std::uint64_t> notNemByPort;
    std::uint64_t records = 0;      // read so far
    std::uint64_t shortRecords = 0; // of them, too short to hold an IPv4 header
    bool damaged = false;
    bool finished = false;
    std::string damageText;
};

} // namespace nem

#pragma once
// The IPv4 and UDP headers around a recorded datagram: built for the capture file and taken apart
// again when a capture is read. Multi-byte header fields are big-endian on the wire.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace nem {

inline constexpr std::size_t kIpv4HeaderSize = 20; // without options
inline constexpr std::size_t kUdpHeaderSize = 8;
inline constexpr std::size_t kIpv4UdpHeaderSize = kIpv4HeaderSize + kUdpHeaderSize;
// The largest UDP payload one IPv4 datagram can carry.
inline constexpr std::size_t kMaxUdpPayload = 65535 - kIpv4UdpHeaderSize;

struct UdpEndpoints {
    std::uint32_t sourceAddress; // IPv4, host order (first octet most significant)
    std::uint16_t sourcePort;
    std::uint32_t destinationAddress; // IPv4, host order
    std::uint16_t destinationPort;
};

// Writes the 28 header bytes in front of a payload of payloadSize bytes (at most kMaxUdpPayload).
// The UDP checksum covers `payload`, the first payloadPresent bytes of it; when the payload is
// not all there (a truncated datagram) it is zero, which UDP over IPv4 reads as "not computed".
void writeIpv4UdpHeaders(std::uint8_t* headers, const UdpEndpoints& endpoints,
                         std::uint16_t identification, const std::uint8_t* payload,
                         std::size_t payloadPresent, std::size_t payloadSize);

// The ones' complement sum used by both checksums, folded to 16 bits but not inverted.
std::uint32_t onesComplementSum(const std::uint8_t* bytes, std::size_t size, std::uint32_t sum);

// Why an IPv4 packet is not one whole UDP datagram.
enum class Ipv4UdpProblem : std::uint8_t {
    NotIpv4,   // version is not 4
    NotUdp,    // protocol is not 17
    Fragment,  // more fragments follow, or this is not the first one
    BadLength, // header or total length inconsistent with each other or with the bytes present
};

struct Ipv4UdpView {
    UdpEndpoints endpoints;
    const std::uint8_t* payload;
    std::size_t payloadSize; // bytes, as the UDP length says
};

struct Ipv4UdpParse {
    std::optional<Ipv4UdpView> datagram;
    Ipv4UdpProblem problem = Ipv4UdpProblem::BadLength; // meaningful when datagram is empty
};

// Reads an IPv4 packet of `size` captured bytes (link-layer padding after it is allowed).
// Checksums are not checked: captures of outgoing traffic often hold them unfilled.
Ipv4UdpParse parseIpv4Udp(const std::uint8_t* packet, std::size_t size);

} // namespace nem

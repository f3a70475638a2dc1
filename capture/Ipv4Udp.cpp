/*
 * Writes and reads the IPv4 and UDP headers around a datagram, byte by byte in network order, so
 * the host's byte order and alignment do not matter. Writing fills in the lengths and both
 * checksums. Reading checks each length before it relies on it and returns either a view into the
 * packet or the reason for refusing it; it does not verify checksums.
 */
#include "Ipv4Udp.h"

namespace nem {

namespace {

constexpr std::uint8_t kUdpProtocol = 17;
constexpr std::uint8_t kTimeToLive = 64;
constexpr std::uint16_t kDontFragment = 0x4000;
constexpr std::uint16_t kMoreFragments = 0x2000;
constexpr std::uint16_t kFragmentOffsetMask = 0x1FFF;

// Only the low 16 bits are kept, so 0x1234 is stored as 0x12, 0x34 and anything above 0xFFFF loses
// its upper part.
void put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, value >> 16);
    put16(at + 2, value & 0xFFFFu);
}

std::uint16_t get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

std::uint32_t get32(const std::uint8_t* at) {
    return (std::uint32_t{get16(at)} << 16) | get16(at + 2);
}

std::uint16_t finishChecksum(std::uint32_t sum) {
    return static_cast<std::uint16_t>(~sum & 0xFFFFu);
}

} // namespace

// The sum argument lets a checksum be built over several pieces. Only the last piece may have an
// odd size, because the padding would shift the bytes of whatever follows.
std::uint32_t onesComplementSum(const std::uint8_t* bytes, std::size_t size, std::uint32_t sum) {
    std::uint64_t wide = sum;
    std::size_t i = 0;
    for (; i + 1 < size; i += 2)
        wide += get16(bytes + i);
    if (i < size)
        wide += std::uint32_t{bytes[i]} << 8; // an odd last byte is padded with a zero
    // One fold can carry again: 0x1FFFF becomes 0x10000, and a second pass makes it 1.
    while (wide > 0xFFFF)
        wide = (wide & 0xFFFF) + (wide >> 16);
    return static_cast<std::uint32_t>(wide);
}

// The caller provides room for both headers. The lengths come from payloadSize even if fewer bytes
// are present, and payloadSize must stay within 65507 for the total to fit in 16 bits.
void writeIpv4UdpHeaders(std::uint8_t* headers, const UdpEndpoints& endpoints,
                         std::uint16_t identification, const std::uint8_t* payload,
                         std::size_t payloadPresent, std::size_t payloadSize) {
    const auto udpLength = static_cast<std::uint32_t>(kUdpHeaderSize + payloadSize);
    std::uint8_t* ip = headers;
    ip[0] = 0x45; // version 4, five 32-bit words of header
    ip[1] = 0;
    put16(ip + 2, static_cast<std::uint32_t>(kIpv4HeaderSize) + udpLength);
    put16(ip + 4, identification);
    put16(ip + 6, kDontFragment);
    ip[8] = kTimeToLive;
    ip[9] = kUdpProtocol;
    // The checksum field is part of the bytes summed below, so it has to be zero first.
    put16(ip + 10, 0);
    put32(ip + 12, endpoints.sourceAddress);
    put32(ip + 16, endpoints.destinationAddress);
    put16(ip + 10, finishChecksum(onesComplementSum(ip, kIpv4HeaderSize, 0)));

    std::uint8_t* udp = headers + kIpv4HeaderSize;
    put16(udp, endpoints.sourcePort);
    put16(udp + 2, endpoints.destinationPort);
    put16(udp + 4, udpLength);
    put16(udp + 6, 0);
    // A shortened payload cannot be summed, so the UDP checksum stays at zero, which means none
    // was computed.
    if (payloadPresent < payloadSize)
        return;
    // Pseudo-header: both addresses, a zero byte and the protocol, and the UDP length.
    std::uint32_t sum = onesComplementSum(ip + 12, 8, 0);
    sum = onesComplementSum(udp, kUdpHeaderSize, sum + kUdpProtocol + udpLength);
    sum = onesComplementSum(payload, payloadSize, sum);
    const std::uint16_t checksum = finishChecksum(sum);
    // A computed zero goes out as all ones; zero itself means "no checksum".
    put16(udp + 6, checksum == 0 ? 0xFFFF : checksum);
}

// The returned view points into packet, so the packet must outlive it.
Ipv4UdpParse parseIpv4Udp(const std::uint8_t* packet, std::size_t size) {
    Ipv4UdpParse result;
    if (size < 1 || (packet[0] >> 4) != 4) {
        result.problem = Ipv4UdpProblem::NotIpv4;
        return result;
    }
    // The low four bits count 32-bit words: 0x45 gives 5 words, or 20 bytes, and options can raise
    // that to 60.
    const std::size_t headerSize = std::size_t{packet[0] & 0x0Fu} * 4;
    if (headerSize < kIpv4HeaderSize || size < headerSize)
        return result; // BadLength
    if (packet[9] != kUdpProtocol) {
        result.problem = Ipv4UdpProblem::NotUdp;
        return result;
    }
    const std::uint16_t fragment = get16(packet + 6);
    // A first fragment has the flag set and offset zero, while a last one has a nonzero offset and
    // no flag, so both are tested.
    if ((fragment & kMoreFragments) != 0 || (fragment & kFragmentOffsetMask) != 0) {
        result.problem = Ipv4UdpProblem::Fragment;
        return result;
    }
    const std::size_t totalLength = get16(packet + 2);
    // Bytes beyond the total length, such as link padding, are ignored, but a packet cut short is
    // refused.
    if (totalLength < headerSize + kUdpHeaderSize || totalLength > size)
        return result;
    const std::uint8_t* udp = packet + headerSize;
    const std::size_t udpLength = get16(udp + 4);
    // With a total length of 48 and a 20-byte header, the UDP length must lie between 8 and 28.
    if (udpLength < kUdpHeaderSize || udpLength > totalLength - headerSize)
        return result;
    result.datagram = Ipv4UdpView{
        UdpEndpoints{get32(packet + 12), get16(udp), get32(packet + 16), get16(udp + 2)},
        udp + kUdpHeaderSize, udpLength - kUdpHeaderSize};
    return result;
}

} // namespace nem

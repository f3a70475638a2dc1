#include "PcapReader.h"

#include "Messages.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

namespace nem {

namespace {

constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
constexpr std::uint16_t kEtherTypeVlan = 0x8100;
constexpr std::uint16_t kEtherTypeQinQ = 0x88A8;
constexpr std::size_t kEthernetHeaderSize = 14;
constexpr std::size_t kVlanTagSize = 4;
constexpr std::size_t kCookedHeaderSize = 16;  // Linux "any" interface captures
constexpr std::size_t kLoopbackHeaderSize = 4; // BSD loopback: the address family
constexpr std::uint32_t kAddressFamilyInet = 2;
// LINKTYPE_IPV4 in files; libpcap has no DLT_ name for it on every platform.
constexpr int kLinkTypeIpv4 = 228;

// Works byte by byte, so neither alignment nor the host's byte order matters: 08 00 gives 0x0800.
// The caller makes sure that two bytes are there.
std::uint16_t get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

// Keep this list in step with the cases of ipv4Packet: a type accepted here but not handled there
// would open, and then have every packet counted as NotIpv4.
bool carriesIpv4(int linkType) {
    switch (linkType) {
    case DLT_RAW:
    case kLinkTypeIpv4:
    case DLT_EN10MB:
    case DLT_LINUX_SLL:
    case DLT_NULL:
    case DLT_LOOP:
        return true;
    default:
        return false;
    }
}

// What a frame of the link carries in front of its IPv4 packet, VLAN tags aside (bytes).
std::size_t linkHeaderSize(int linkType) {
    switch (linkType) {
    case DLT_EN10MB:
        return kEthernetHeaderSize;
    case DLT_LINUX_SLL:
        return kCookedHeaderSize;
    case DLT_NULL:
    case DLT_LOOP:
        return kLoopbackHeaderSize;
    default:
        return 0;
    }
}

bool isNem(const std::uint8_t* data, std::size_t size) {
    // A header and message type at least, with either side's magic.
    return size >= kRecordOffset && (std::equal(kServerMagic.begin(), kServerMagic.end(), data) ||
                                     std::equal(kClientMagic.begin(), kClientMagic.end(), data));
}

} // namespace

std::string_view captureSkipName(CaptureSkip reason) {
    switch (reason) {
    case CaptureSkip::NotIpv4:
        return "not-ipv4";
    case CaptureSkip::NotUdp:
        return "not-udp";
    case CaptureSkip::Fragment:
        return "fragment";
    case CaptureSkip::BadLength:
        return "bad-length";
    case CaptureSkip::NotNem:
        return "not-nem";
    }
    return "unknown";
}

// Owning the pcap_t in a member means that a constructor which throws after libpcap took the
// stream still closes both.
struct PcapReader::Handle {
    pcap_t* pcap = nullptr;
    ~Handle() {
        if (pcap)
            pcap_close(pcap);
    }
};

PcapReader::PcapReader(const std::string& path) : handle(std::make_unique<Handle>()) {
    CaptureSource source(path, CapturePasses::One);
    open(source.startPass(), source.errorPrefix());
}

PcapReader::PcapReader(std::FILE* stream, const std::string& errorPrefix)
    : handle(std::make_unique<Handle>()) {
    open(stream, errorPrefix);
}

void PcapReader::open(std::FILE* stream, const std::string& name) {
    // The guard has to see the stream at its very start, since it tells the format from the first
    // bytes and then puts the position back for libpcap.
    guard.emplace(stream);
    if (const auto tooLong = guard->checkOpening(stream)) {
        std::fclose(stream);
        throw CaptureError(name + *tooLong);
    }
    char error[PCAP_ERRBUF_SIZE] = {};
    // Microsecond precision makes libpcap scale nanosecond captures down, so next() can take
    // tv_usec as microseconds for either kind.
    handle->pcap =
        pcap_fopen_offline_with_tstamp_precision(stream, PCAP_TSTAMP_PRECISION_MICRO, error);
    if (!handle->pcap) {
        std::fclose(stream);
        throw CaptureError(name + error);
    }
    // From here on the handle owns the stream. libpcap has read the file header (pcapng: up to
    // the first interface), no record yet.
    linkType = pcap_datalink(handle->pcap);
    // No fclose on this path: the throw destroys the handle member, and pcap_close closes the
    // stream with it.
    if (!carriesIpv4(linkType)) {
        const char* description = pcap_datalink_val_to_description(linkType);
        throw CaptureError(name + "link type " + (description ? description : "unknown") + " (" +
                           std::to_string(linkType) +
                           ") carries no IPv4; captures on raw IPv4, Ethernet, Linux cooked and "
                           "loopback links can be read");
    }
}

// Defined here because unique_ptr needs the complete Handle to delete it.
PcapReader::~PcapReader() = default;

std::optional<std::pair<const std::uint8_t*, std::size_t>>
PcapReader::ipv4Packet(const std::uint8_t* frame, std::size_t size) const {
    using Packet = std::pair<const std::uint8_t*, std::size_t>;
    switch (linkType) {
    case DLT_RAW:
    case kLinkTypeIpv4:
        return Packet{frame, size};
    case DLT_EN10MB: {
        if (size < kEthernetHeaderSize)
            return std::nullopt;
        // Offset of the EtherType, the last two header bytes. With one VLAN tag it goes from 12 to
        // 16, and the packet starts at 18. The loop's bound keeps the next get16 inside the frame;
        // a frame cut within its tags leaves a VLAN type behind and is rejected below.
        std::size_t offset = kEthernetHeaderSize - 2;
        std::uint16_t type = get16(frame + offset);
        while ((type == kEtherTypeVlan || type == kEtherTypeQinQ) &&
               offset + kVlanTagSize + 2 <= size) {
            offset += kVlanTagSize;
            type = get16(frame + offset);
        }
        if (type != kEtherTypeIpv4)
            return std::nullopt;
        offset += 2;
        return Packet{frame + offset, size - offset};
    }
    case DLT_LINUX_SLL:
        if (size < kCookedHeaderSize || get16(frame + 14) != kEtherTypeIpv4)
            return std::nullopt;
        return Packet{frame + kCookedHeaderSize, size - kCookedHeaderSize};
    case DLT_NULL:
    case DLT_LOOP: {
        if (size < kLoopbackHeaderSize)
            return std::nullopt;
        // DLT_NULL is in the capturing machine's byte order, DLT_LOOP in network order.
        std::uint32_t family = 0;
        std::memcpy(&family, frame, sizeof family);
        // Trying both byte orders avoids having to know which machine made the capture: 2 stored
        // the other way round reads as 0x02000000.
        const std::uint32_t swapped = __builtin_bswap32(family);
        if (family != kAddressFamilyInet && swapped != kAddressFamilyInet)
            return std::nullopt;
        return Packet{frame + kLoopbackHeaderSize, size - kLoopbackHeaderSize};
    }
    default:
        return std::nullopt;
    }
}

bool PcapReader::acceptShort(std::size_t capturedSize) {
    if (capturedSize >= linkHeaderSize(linkType) + kIpv4HeaderSize)
        return true;
    if (++shortRecords <= kMaxShortRecords)
        return true;
    damageText = std::to_string(shortRecords) + " of the first " + std::to_string(records) +
                 " records hold fewer than " +
                 std::to_string(linkHeaderSize(linkType) + kIpv4HeaderSize) +
                 " bytes, too few for any IPv4 packet: the file is padded or damaged, or was "
                 "captured with too short a snapshot length (capture with tcpdump -s 0)";
    return false;
}

std::optional<CapturedDatagram> PcapReader::next() {
    while (!finished) {
        if (auto tooLong = guard->checkNext(pcap_file(handle->pcap))) {
            damaged = true;
            damageText = std::move(*tooLong);
            finished = true;
            break;
        }
        pcap_pkthdr* header = nullptr;
        const u_char* frame = nullptr;
        const int result = pcap_next_ex(handle->pcap, &header, &frame);
        if (result == PCAP_ERROR_BREAK) {
            finished = true;
            break;
        }
        if (result != 1) {
            // A record cut short or one whose lengths make no sense: nothing after it can be
            // trusted to start where a record starts.
            damaged = true;
            damageText = pcap_geterr(handle->pcap);
            finished = true;
            break;
        }
        ++records;
        if (!acceptShort(header->caplen)) {
            damaged = true;
            finished = true;
            break;
        }
        const auto packet = ipv4Packet(frame, header->caplen);
        if (!packet) {
            count(CaptureSkip::NotIpv4);
            continue;
        }
        const Ipv4UdpParse parsed = parseIpv4Udp(packet->first, packet->second);
        if (!parsed.datagram) {
            switch (parsed.problem) {
            case Ipv4UdpProblem::NotIpv4:
                count(CaptureSkip::NotIpv4);
                break;
            case Ipv4UdpProblem::NotUdp:
                count(CaptureSkip::NotUdp);
                break;
            case Ipv4UdpProblem::Fragment:
                count(CaptureSkip::Fragment);
                break;
            case Ipv4UdpProblem::BadLength:
                count(CaptureSkip::BadLength);
                break;
            }
            continue;
        }
        const Ipv4UdpView& udp = *parsed.datagram;
        if (!isNem(udp.payload, udp.payloadSize)) {
            count(CaptureSkip::NotNem);
            const std::uint16_t port =
                std::min(udp.endpoints.sourcePort, udp.endpoints.destinationPort);
            if (notNemByPort.size() < kNotNemPortsKept || notNemByPort.count(port) > 0)
                ++notNemByPort[port];
            continue;
        }
        const std::int64_t time =
            std::int64_t{header->ts.tv_sec} * 1'000'000 + std::int64_t{header->ts.tv_usec};
        return CapturedDatagram{time, udp.endpoints, udp.payload, udp.payloadSize};
    }
    return std::nullopt;
}

// The enum value is the index, so a new reason also needs kCaptureSkipCount raised.
std::uint64_t PcapReader::skipped(CaptureSkip reason) const {
    return skipCounts[static_cast<std::size_t>(reason)];
}

std::uint64_t PcapReader::skippedTotal() const {
    // The 64-bit zero sets the type of the running sum; a plain 0 would add up in int.
    return std::accumulate(skipCounts.begin(), skipCounts.end(), std::uint64_t{0});
}

} // namespace nem

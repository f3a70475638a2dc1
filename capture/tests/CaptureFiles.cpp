#include "CaptureFiles.h"

#include "Messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace nem {

PcapBytes::PcapBytes(std::uint32_t linkType, bool bigEndian, bool nanoseconds,
                     std::uint32_t snapLength)
    : big(bigEndian), nano(nanoseconds) {
    // This first number tells a reader the time unit and, by the order of its bytes, the byte
    // order: with microseconds a little-endian file starts D4 C3 B2 A1, a big-endian one A1 B2 C3
    // D4.
    put32(nanoseconds ? 0xA1B23C4D : 0xA1B2C3D4);
    put16(2);
    put16(4);
    put32(0); // time zone
    put32(0); // accuracy
    put32(snapLength);
    put32(linkType);
}

PcapBytes& PcapBytes::add(const Bytes& frame, std::int64_t timeUs, std::uint32_t originalLength) {
    put32(static_cast<std::uint32_t>(timeUs / 1'000'000));
    const auto fraction = static_cast<std::uint32_t>(timeUs % 1'000'000);
    // 1'700'000'123'456'789 gives second 1'700'000'123 and fraction 456'789, or 456'789'000 in a
    // nanosecond file.
    put32(nano ? fraction * 1000 : fraction);
    put32(static_cast<std::uint32_t>(frame.size()));
    put32(originalLength != 0 ? originalLength : static_cast<std::uint32_t>(frame.size()));
    data.insert(data.end(), frame.begin(), frame.end());
    return *this;
}

PcapBytes& PcapBytes::addRaw(std::uint32_t capturedLength, const Bytes& frame) {
    put32(1'700'000'000);
    put32(0);
    // Both lengths repeat the claim and are not compared with the frame, so a record can state
    // more than follows it.
    put32(capturedLength);
    put32(capturedLength);
    data.insert(data.end(), frame.begin(), frame.end());
    return *this;
}

void PcapBytes::put32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // The first byte written is the top one (shift 24) in a big-endian file and the lowest
        // (shift 0) in a little-endian one.
        const int shift = big ? 24 - 8 * i : 8 * i;
        data.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void PcapBytes::put16(std::uint16_t value) {
    for (int i = 0; i < 2; ++i) {
        const int shift = big ? 8 - 8 * i : 8 * i;
        data.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

PcapngBytes::PcapngBytes(bool bigEndian) : big(bigEndian) {
    Bytes body;
    put32(body, 0x1A2B3C4D);                    // byte-order magic
    put32(body, big ? 0x00010000 : 0x00000001); // version 1.0: two 16-bit fields
    put32(body, 0xFFFFFFFF);                    // section length unknown (64 bits)
    put32(body, 0xFFFFFFFF);
    // This type reads the same in both byte orders, so a reader can recognise the block before it
    // knows the order.
    block(0x0A0D0D0A, body);
}

PcapngBytes& PcapngBytes::interface(std::uint16_t linkType) {
    Bytes body;
    // put32 orders all four bytes at once, so a 16-bit field that comes first must sit in the high
    // half when big-endian: link type 1 becomes 0x00010000, bytes 00 01 00 00.
    put32(body, big ? std::uint32_t{linkType} << 16 : linkType); // link type, then reserved
    put32(body, 0);                                              // snapshot length: none
    block(1, body);
    return *this;
}

PcapngBytes& PcapngBytes::packet(const Bytes& frame, std::int64_t timeUs) {
    Bytes body;
    // Refers to the first interface block, so interface() has to be called before packet().
    put32(body, 0); // interface
    // The time is split into high and low halves: 1'700'000'000'000'000 becomes 395'812 and
    // 404'635'648.
    put32(body, static_cast<std::uint32_t>(static_cast<std::uint64_t>(timeUs) >> 32));
    put32(body, static_cast<std::uint32_t>(timeUs));
    // The frame's own size, without the padding that block adds, so a reader can tell the two
    // apart.
    put32(body, static_cast<std::uint32_t>(frame.size()));
    put32(body, static_cast<std::uint32_t>(frame.size()));
    body.insert(body.end(), frame.begin(), frame.end());
    block(6, body);
    return *this;
}

PcapngBytes& PcapngBytes::block(std::uint32_t type, const Bytes& body) {
    Bytes padded = body;
    // Rounds up to a multiple of four: 5 bytes become 8. The 12 added below are the type and the
    // two copies of the length.
    padded.resize((body.size() + 3) / 4 * 4, 0);
    const auto length = static_cast<std::uint32_t>(padded.size() + 12);
    put32(data, type);
    put32(data, length);
    data.insert(data.end(), padded.begin(), padded.end());
    put32(data, length);
    return *this;
}

void PcapngBytes::put32(Bytes& into, std::uint32_t value) const {
    for (int i = 0; i < 4; ++i) {
        const int shift = big ? 24 - 8 * i : 8 * i;
        into.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

Bytes nemReport(std::uint8_t slot, std::uint32_t packetNumber) {
    PadReportData report{};
    report.slot = slot;
    report.slotState = SlotState::Connected;
    report.packetNumber = packetNumber;
    report.accelY = -1.0f;
    // The reader tests call this again to get the expected payload, so equal arguments must give
    // equal bytes.
    const PadDataReplyMessage reply = buildPadDataReply(0xC0FFEE, report);
    return Bytes(reply.begin(), reply.end());
}

Bytes ipv4Udp(const Bytes& payload, const UdpEndpoints& endpoints) {
    Bytes packet(kIpv4UdpHeaderSize + payload.size());
    writeIpv4UdpHeaders(packet.data(), endpoints, 7, payload.data(), payload.size(),
                        payload.size());
    std::memcpy(packet.data() + kIpv4UdpHeaderSize, payload.data(), payload.size());
    return packet;
}

Bytes ethernet(const Bytes& ipPacket, bool vlanTag) {
    // Destination and source MAC, an optional 802.1Q tag (VLAN 5), EtherType IPv4.
    const Bytes header = vlanTag ? Bytes{0x02, 0, 0, 0,    0,    1,    0x02, 0,    0,
                                         0,    0, 2, 0x81, 0x00, 0x00, 0x05, 0x08, 0x00}
                                 : Bytes{0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2, 0x08, 0x00};
    Bytes frame(header.size() + ipPacket.size());
    std::copy(header.begin(), header.end(), frame.begin());
    std::copy(ipPacket.begin(), ipPacket.end(),
              frame.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return frame;
}

TemporaryFile::TemporaryFile(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / "nem-capture-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so pattern holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    folder = pattern;
    filePath = folder / name;
}

TemporaryFile::~TemporaryFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void TemporaryFile::makeFifo() const {
    if (::mkfifo(filePath.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
}

FifoWriter::FifoWriter(const std::filesystem::path& fifo, Bytes bytes,
                       std::chrono::milliseconds pauseAfterOpening) {
    // A reader that stops early must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    thread = std::thread([fifo, bytes = std::move(bytes), pauseAfterOpening] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        int fd = -1;
        // Non-blocking, so that the writer notices a reader that never comes.
        while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::this_thread::sleep_for(pauseAfterOpening);
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t step = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (step <= 0)
                break;
            written += static_cast<std::size_t>(step);
        }
        ::close(fd);
    });
}

FifoWriter::~FifoWriter() {
    thread.join();
}

void TemporaryFile::write(const Bytes& bytes) const {
    // Opening truncates, so a second write replaces the contents; leaving the function closes the
    // file before a reader opens it.
    std::ofstream out(filePath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace nem

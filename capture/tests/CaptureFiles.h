#pragma once
// Small helpers for the capture tests: crafted pcap files byte by byte, temporary files, and NEM
// datagrams to put in them.

#include "Ipv4Udp.h"
#include "PadRecords.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace nem {

using Bytes = std::vector<std::uint8_t>;

// A pcap file built in memory, in either byte order, with micro- or nanosecond times.
class PcapBytes {
public:
    PcapBytes(std::uint32_t linkType, bool bigEndian = false, bool nanoseconds = false,
              std::uint32_t snapLength = 65535);
    // One record; `originalLength` 0 means the frame's own size.
    PcapBytes& add(const Bytes& frame, std::int64_t timeUs = 1'700'000'000'000'000,
                   std::uint32_t originalLength = 0);
    // A record header claiming capturedLength bytes, followed by whatever `frame` holds.
    PcapBytes& addRaw(std::uint32_t capturedLength, const Bytes& frame);
    const Bytes& bytes() const { return data; }

private:
    void put32(std::uint32_t value);
    void put16(std::uint16_t value);

    Bytes data;
    bool big;
    bool nano;
};

// A pcapng file built in memory: one section in either byte order, then interfaces and blocks.
class PcapngBytes {
public:
    explicit PcapngBytes(bool bigEndian = false);
    PcapngBytes& interface(std::uint16_t linkType); // snapshot length unlimited
    // An enhanced packet block on interface 0, time in microseconds (the default resolution).
    PcapngBytes& packet(const Bytes& frame, std::int64_t timeUs = 1'700'000'000'000'000);
    // A whole block of any type; the body is padded to 32 bits.
    PcapngBytes& block(std::uint32_t type, const Bytes& body);
    const Bytes& bytes() const { return data; }

private:
    void put32(Bytes& into, std::uint32_t value) const;

    Bytes data;
    bool big;
};

// A sealed pad-data reply carrying a report of the given slot and packet number.
Bytes nemReport(std::uint8_t slot, std::uint32_t packetNumber);
// IPv4/UDP around a payload, headers as the recorder writes them.
Bytes ipv4Udp(const Bytes& payload, const UdpEndpoints& endpoints);
// An Ethernet frame around an IPv4 packet (EtherType 0x0800), optionally with one VLAN tag.
Bytes ethernet(const Bytes& ipPacket, bool vlanTag = false);

// A file in a fresh temporary folder, removed with it.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& name);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::filesystem::path& path() const { return filePath; }
    std::string string() const { return filePath.string(); }
    void write(const Bytes& bytes) const;
    // Makes the file a FIFO (named pipe).
    void makeFifo() const;

private:
    std::filesystem::path folder;
    std::filesystem::path filePath;
};

// Writes bytes into a FIFO from a thread of its own once a program opens it for reading (after a
// pause, if given), then closes it. Gives up after a minute without a reader, so that a test
// fails instead of hanging.
class FifoWriter {
public:
    FifoWriter(const std::filesystem::path& fifo, Bytes bytes,
               std::chrono::milliseconds pauseAfterOpening = {});
    ~FifoWriter(); // joins the thread
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    std::thread thread;
};

} // namespace nem

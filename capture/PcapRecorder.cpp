#include "PcapRecorder.h"

#include "Ipv4Udp.h"
#include "OutputFile.h"
#include "PublishedOutput.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

namespace nem {

namespace {

// How long the writer sleeps when the queue is empty. At 40,000 datagrams a second this lets
// about 200 gather, far below the queue's capacity.
constexpr std::chrono::milliseconds kIdleSleep{5};
// How stale the file may get behind what was written: a killed recording loses at most this.
constexpr std::chrono::milliseconds kFlushInterval{50};

// The pcap file format as libpcap writes it, in this machine's byte order: microsecond
// timestamps, version 2.4, link type raw IPv4 (LINKTYPE_RAW).
constexpr std::uint32_t kPcapMagic = 0xA1B2C3D4;
constexpr std::uint16_t kPcapVersionMajor = 2;
constexpr std::uint16_t kPcapVersionMinor = 4;
constexpr std::uint32_t kLinkTypeRaw = 101;
constexpr std::size_t kPcapFileHeaderSize = 24;   // bytes
constexpr std::size_t kPcapRecordHeaderSize = 16; // bytes

struct QueuedDatagram {
    UdpEndpoints endpoints;
    std::int64_t time;        // microseconds since the Unix epoch
    std::uint32_t size;       // bytes of the datagram as observed
    std::uint32_t storedSize; // bytes of it in `bytes`
    std::array<std::uint8_t, PcapRecorder::kMaxStoredBytes> bytes;
};

template <typename T> std::uint8_t* put(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace

struct PcapRecorder::Writer {
    Writer(const std::string& path, std::size_t capacity) : file(path), queue(capacity) {
        std::array<std::uint8_t, kPcapFileHeaderSize> header{};
        std::uint8_t* at = put(header.data(), kPcapMagic);
        at = put(at, kPcapVersionMajor);
        at = put(at, kPcapVersionMinor);
        at = put(at, std::int32_t{0});  // time zone: UTC
        at = put(at, std::uint32_t{0}); // timestamp accuracy, unused
        at = put(at, static_cast<std::uint32_t>(kIpv4UdpHeaderSize + kMaxUdpPayload));
        put(at, kLinkTypeRaw);
        // The file header goes out at once, so even a capture killed at once is a valid file.
        file.write(bytesOf(header.data(), header.size()));
        file.flush();
        publish();
    }

    // Writer thread: drain, flush what was written at least every kFlushInterval, sleep when
    // idle, until told to stop; then close the file.
    void run() {
        auto lastFlush = std::chrono::steady_clock::now();
        bool unflushed = false;
        for (;;) {
            const bool stopping = stopRequested.load(std::memory_order_acquire);
            const std::size_t written =
                queue.consume_all([this](const QueuedDatagram& datagram) { write(datagram); });
            unflushed = unflushed || written > 0;
            const auto now = std::chrono::steady_clock::now();
            if (unflushed && (stopping || now - lastFlush >= kFlushInterval)) {
                file.flush();
                publish();
                lastFlush = now;
                unflushed = false;
            }
            // The queue was drained after the stop request was seen, so nothing is left behind.
            if (stopping) {
                file.close();
                publish();
                return;
            }
            if (written == 0)
                std::this_thread::sleep_for(kIdleSleep);
        }
    }

    void write(const QueuedDatagram& datagram) {
        std::array<std::uint8_t, kPcapRecordHeaderSize + kIpv4UdpHeaderSize + kMaxStoredBytes>
            record;
        std::uint8_t* at =
            put(record.data(), static_cast<std::uint32_t>(datagram.time / 1'000'000));
        at = put(at, static_cast<std::uint32_t>(datagram.time % 1'000'000));
        at = put(at, static_cast<std::uint32_t>(kIpv4UdpHeaderSize + datagram.storedSize));
        at = put(at, static_cast<std::uint32_t>(kIpv4UdpHeaderSize + datagram.size));
        writeIpv4UdpHeaders(at, datagram.endpoints, nextIdentification++, datagram.bytes.data(),
                            datagram.storedSize, datagram.size);
        std::memcpy(at + kIpv4UdpHeaderSize, datagram.bytes.data(), datagram.storedSize);
        const std::size_t size = kPcapRecordHeaderSize + kIpv4UdpHeaderSize + datagram.storedSize;
        // After a failed write nothing more reaches the file; the record is counted all the same.
        file.write(bytesOf(record.data(), size));
        file.endRecord();
    }

    void publish() { published.publish(file); }

    OutputFile file; // writer thread only, once started
    // One producer (the client's I/O thread), one consumer (the writer thread).
    boost::lockfree::spsc_queue<QueuedDatagram> queue;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> closed{false};
    PublishedOutput published;                 // what the file holds, for other threads
    std::atomic<std::uint64_t> notRecorded{0}; // beyond a full queue, or after close
    std::uint16_t nextIdentification = 0;      // writer thread only
};

PcapRecorder::PcapRecorder(const std::string& path, std::size_t queueCapacity)
    : writer(std::make_unique<Writer>(path, std::max<std::size_t>(queueCapacity, 1))),
      writerThread([w = writer.get()] { w->run(); }) {}

PcapRecorder::~PcapRecorder() {
    close();
}

void PcapRecorder::onDatagram(const DatagramEvent& event) noexcept {
    if (writer->closed.load(std::memory_order_relaxed) || event.size > kMaxUdpPayload) {
        writer->notRecorded.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Built in place on the stack and copied in whole: the queue has no in-place push.
    QueuedDatagram datagram;
    datagram.endpoints = UdpEndpoints{event.sourceAddress, event.sourcePort,
                                      event.destinationAddress, event.destinationPort};
    datagram.time = event.time;
    datagram.size = static_cast<std::uint32_t>(event.size);
    datagram.storedSize = static_cast<std::uint32_t>(std::min(event.size, kMaxStoredBytes));
    std::memcpy(datagram.bytes.data(), event.data, datagram.storedSize);
    if (!writer->queue.push(datagram))
        writer->notRecorded.fetch_add(1, std::memory_order_relaxed);
}

void PcapRecorder::close() {
    if (!writerThread.joinable())
        return;
    writer->closed.store(true, std::memory_order_relaxed);
    writer->stopRequested.store(true, std::memory_order_release);
    writerThread.join();
}

std::uint64_t PcapRecorder::recordedCount() const {
    return writer->published.recordsInFile();
}

std::uint64_t PcapRecorder::notRecordedCount() const {
    return writer->notRecorded.load(std::memory_order_relaxed) + writer->published.recordsLost();
}

int PcapRecorder::writeError() const {
    return writer->published.errorNumber();
}

OutputTally PcapRecorder::tally(const std::string& path) const {
    return writer->published.tally(path, {"datagrams", "recorded", "not recorded"},
                                   writer->notRecorded.load(std::memory_order_relaxed));
}

} // namespace nem

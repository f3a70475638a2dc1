#include "PcapRecorder.h"

#include "Ipv4Udp.h"

#include <boost/lockfree/spsc_queue.hpp>
#include <pcap/pcap.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace nem {

namespace {

// How long the writer sleeps when the queue is empty. At 40,000 datagrams a second this lets
// about 200 gather, far below the queue's capacity.
constexpr std::chrono::milliseconds kIdleSleep{5};
// How stale the file may get behind what was written: a killed recording loses at most this.
constexpr std::chrono::milliseconds kFlushInterval{50};
// The file's own buffer: a few hundred packets per write at high rates.
constexpr std::size_t kFileBufferSize = 64 * 1024;

struct QueuedDatagram {
    UdpEndpoints endpoints;
    std::int64_t time;        // microseconds since the Unix epoch
    std::uint32_t size;       // bytes of the datagram as observed
    std::uint32_t storedSize; // bytes of it in `bytes`
    std::array<std::uint8_t, PcapRecorder::kMaxStoredBytes> bytes;
};

struct PcapCloser {
    void operator()(pcap_t* handle) const { pcap_close(handle); }
};
struct DumperCloser {
    void operator()(pcap_dumper_t* dumper) const { pcap_dump_close(dumper); }
};

} // namespace

struct PcapRecorder::Writer {
    Writer(const std::string& path, std::size_t capacity)
        : handle(pcap_open_dead(DLT_RAW, static_cast<int>(kIpv4UdpHeaderSize + kMaxUdpPayload))),
          queue(capacity) {
        if (!handle)
            throw std::runtime_error("cannot set up a pcap writer");
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        std::setvbuf(file, nullptr, _IOFBF, kFileBufferSize);
        // From here on the dumper owns the file and closes it.
        dumper.reset(pcap_dump_fopen(handle.get(), file));
        if (!dumper) {
            std::fclose(file);
            throw std::runtime_error("cannot write " + path + ": " + pcap_geterr(handle.get()));
        }
        // The file header goes out at once, so even a capture killed at once is a valid file.
        pcap_dump_flush(dumper.get());
    }

    // Writer thread: drain, flush what was written at least every kFlushInterval, sleep when
    // idle, until told to stop.
    void run() {
        auto lastFlush = std::chrono::steady_clock::now();
        bool unflushed = false;
        for (;;) {
            const bool stopping = stopRequested.load(std::memory_order_acquire);
            const std::size_t written =
                queue.consume_all([this](const QueuedDatagram& datagram) { write(datagram); });
            if (written > 0) {
                recorded.fetch_add(written, std::memory_order_relaxed);
                unflushed = true;
            }
            const auto now = std::chrono::steady_clock::now();
            if (unflushed && (stopping || now - lastFlush >= kFlushInterval)) {
                pcap_dump_flush(dumper.get());
                lastFlush = now;
                unflushed = false;
            }
            // The queue was drained after the stop request was seen, so nothing is left behind.
            if (stopping)
                return;
            if (written == 0)
                std::this_thread::sleep_for(kIdleSleep);
        }
    }

    void write(const QueuedDatagram& datagram) {
        std::array<std::uint8_t, kIpv4UdpHeaderSize + kMaxStoredBytes> packet;
        writeIpv4UdpHeaders(packet.data(), datagram.endpoints, nextIdentification++,
                            datagram.bytes.data(), datagram.storedSize, datagram.size);
        std::memcpy(packet.data() + kIpv4UdpHeaderSize, datagram.bytes.data(), datagram.storedSize);
        pcap_pkthdr header{};
        header.ts.tv_sec = static_cast<time_t>(datagram.time / 1'000'000);
        header.ts.tv_usec = static_cast<suseconds_t>(datagram.time % 1'000'000);
        header.caplen = static_cast<bpf_u_int32>(kIpv4UdpHeaderSize + datagram.storedSize);
        header.len = static_cast<bpf_u_int32>(kIpv4UdpHeaderSize + datagram.size);
        pcap_dump(reinterpret_cast<u_char*>(dumper.get()), &header, packet.data());
    }

    std::unique_ptr<pcap_t, PcapCloser> handle;
    std::unique_ptr<pcap_dumper_t, DumperCloser> dumper;
    // One producer (the client's I/O thread), one consumer (the writer thread).
    boost::lockfree::spsc_queue<QueuedDatagram> queue;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> closed{false};
    std::atomic<std::uint64_t> recorded{0};
    std::atomic<std::uint64_t> notRecorded{0};
    std::uint16_t nextIdentification = 0; // writer thread only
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
    writer->dumper.reset();
}

std::uint64_t PcapRecorder::recordedCount() const {
    return writer->recorded.load(std::memory_order_relaxed);
}

std::uint64_t PcapRecorder::notRecordedCount() const {
    return writer->notRecorded.load(std::memory_order_relaxed);
}

} // namespace nem

#pragma once
// Records every datagram a client sends or receives into a pcap capture: each one becomes an
// IPv4/UDP packet with its real addresses and ports (link type raw IPv4), so any packet analyser
// opens the file and sees ordinary UDP traffic.
//
// Threading: onDatagram runs on the client's I/O thread and never blocks or allocates: it copies
// the datagram into a bounded lock-free queue, or counts it as not recorded when the queue is
// full. A writer thread of the recorder's own drains the queue into the file and flushes it at
// least every 50 ms, so a capture cut short by a kill is readable up to its last whole packet.
// A write that fails (a full disk) ends the file there; every datagram after it is counted as
// not recorded, and the counts and the cause may be read from any thread.

#include "DatagramObserver.h"
#include "OutputTally.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace nem {

class PcapRecorder final : public DatagramObserver {
public:
    static constexpr std::size_t kDefaultQueueCapacity = 4096; // datagrams
    // Bytes of one datagram kept in the queue: the client's whole receive buffer. Longer ones
    // are recorded cut to this length, with their real length in the packet headers.
    static constexpr std::size_t kMaxStoredBytes = 1024;

    // Creates (or truncates) the file and starts the writer. Throws std::runtime_error with the
    // reason if the path cannot take a capture (outputPathProblem).
    explicit PcapRecorder(const std::string& path,
                          std::size_t queueCapacity = kDefaultQueueCapacity);
    ~PcapRecorder() override; // close()
    PcapRecorder(const PcapRecorder&) = delete;
    PcapRecorder& operator=(const PcapRecorder&) = delete;

    void onDatagram(const DatagramEvent& event) noexcept override;

    // Writes what is queued, stops the writer and closes the file. Datagrams observed afterwards
    // are counted as not recorded. Call it once the client no longer calls onDatagram.
    void close();

    std::uint64_t recordedCount() const;    // packets wholly in the file, as far as flushed
    std::uint64_t notRecordedCount() const; // beyond a full queue, after close or a failed write
    int writeError() const; // errno of the write that failed; 0 while the file takes everything
    // The counts and the cause for the line a program prints, the file named `path`.
    OutputTally tally(const std::string& path) const;

private:
    struct Writer;
    std::unique_ptr<Writer> writer; // the file, the queue and the counters
    std::thread writerThread;
};

} // namespace nem

#pragma once
// Writes controller reports as CSV (the rows of ReportCsvWriter) on a writer thread of its own, so
// that whoever hands a report over never waits for the file.
//
// Threading: record runs on one producer thread (the client's I/O thread) and never blocks or
// allocates: it copies the report into a bounded lock-free queue, or counts it as not written
// when the queue is full. The writer thread drains the queue into the file and flushes it at
// least every 50 ms, so a run cut short by a kill keeps all but its last moments. A write to its
// own file that fails (a full disk) ends the file there; every row after it is counted as not
// written, and the counts and the cause may be read from any thread.

#include "OutputTally.h"
#include "PadRecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace nem {

class ReportCsvRecorder {
public:
    static constexpr std::size_t kDefaultQueueCapacity = 4096; // reports

    // Creates (or truncates) the file, writes the header row and starts the writer. Throws
    // std::runtime_error with the reason if the path cannot take the file (outputPathProblem).
    explicit ReportCsvRecorder(const std::string& path,
                               std::size_t queueCapacity = kDefaultQueueCapacity);
    // The same into a stream that outlives the recorder.
    explicit ReportCsvRecorder(std::ostream& out,
                               std::size_t queueCapacity = kDefaultQueueCapacity);
    ~ReportCsvRecorder(); // close()
    ReportCsvRecorder(const ReportCsvRecorder&) = delete;
    ReportCsvRecorder& operator=(const ReportCsvRecorder&) = delete;

    // One row. arrivalTime: microseconds since the Unix epoch.
    void record(std::int64_t arrivalTime, const PadReportData& report) noexcept;

    // Writes what is queued, flushes and stops the writer. Reports recorded afterwards are
    // counted as not written. Call it once the producer no longer calls record.
    void close();

    std::uint64_t writtenCount() const;    // rows the stream took; of a file: wholly in it, flushed
    std::uint64_t notWrittenCount() const; // beyond a full queue, or the stream refused
    int writeError() const; // errno of a failed write to its own file; 0 while it takes everything
    // The counts and the cause for the line a program prints, the file named `path`.
    OutputTally tally(const std::string& path) const;

private:
    struct Writer;
    std::unique_ptr<Writer> writer; // the stream, the queue and the counters
    std::thread writerThread;
};

} // namespace nem

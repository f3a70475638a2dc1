#include "ReportCsvRecorder.h"

#include "OutputFile.h"
#include "OutputFileStream.h"
#include "PublishedOutput.h"
#include "ReportCsvWriter.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace nem {

namespace {

// As the pcap recorder: at 40,000 reports a second about 200 gather while the writer sleeps,
// far below the queue's capacity, and a killed run loses at most the last flush interval.
constexpr std::chrono::milliseconds kIdleSleep{5};
constexpr std::chrono::milliseconds kFlushInterval{50};

struct QueuedReport {
    std::int64_t time; // microseconds since the Unix epoch
    PadReportData report;
};

// A file of the recorder's own, with the stream the CSV writer writes into.
struct CsvFile {
    explicit CsvFile(const std::string& path) : file(path), stream(file) {}
    OutputFile file;
    OutputFileStream stream;
};

} // namespace

struct ReportCsvRecorder::Writer {
    Writer(std::unique_ptr<CsvFile> owned, std::ostream& out_, std::size_t capacity)
        : file(std::move(owned)), out(out_), csv(out), queue(capacity) {
        // The header row goes out at once, as the capture's file header does.
        out.flush();
        publish();
    }

    // Writer thread: drain, flush what was written at least every kFlushInterval, sleep when
    // idle, until told to stop.
    void run() {
        auto lastFlush = std::chrono::steady_clock::now();
        bool unflushed = false;
        for (;;) {
            const bool stopping = stopRequested.load(std::memory_order_acquire);
            const std::size_t taken =
                queue.consume_all([this](const QueuedReport& queued) { write(queued); });
            unflushed = unflushed || taken > 0;
            const auto now = std::chrono::steady_clock::now();
            if (unflushed && (stopping || now - lastFlush >= kFlushInterval)) {
                out.flush();
                publish();
                lastFlush = now;
                unflushed = false;
            }
            // The queue was drained after the stop request was seen, so nothing is left behind.
            if (stopping) {
                if (file)
                    file->file.close();
                publish();
                return;
            }
            if (taken == 0)
                std::this_thread::sleep_for(kIdleSleep);
        }
    }

    void write(const QueuedReport& queued) {
        csv.write(queued.time, queued.report);
        if (file) {
            // Counted once the row is wholly in the file, which a flush tells.
            file->file.endRecord();
            return;
        }
        // A full disk shows here; the row is lost, and said so.
        (out ? written : notWritten).fetch_add(1, std::memory_order_relaxed);
    }

    void publish() {
        if (file)
            published.publish(file->file);
    }

    std::unique_ptr<CsvFile> file; // null when writing into a stream of the caller's
    std::ostream& out;
    ReportCsvWriter csv; // writer thread only, once started
    // One producer (the client's I/O thread), one consumer (the writer thread).
    boost::lockfree::spsc_queue<QueuedReport> queue;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> closed{false};
    PublishedOutput published;                // what its own file holds, for other threads
    std::atomic<std::uint64_t> written{0};    // into a stream of the caller's
    std::atomic<std::uint64_t> notWritten{0}; // beyond a full queue, after close, or refused
};

ReportCsvRecorder::ReportCsvRecorder(const std::string& path, std::size_t queueCapacity) {
    auto file = std::make_unique<CsvFile>(path);
    std::ostream& out = file->stream;
    writer =
        std::make_unique<Writer>(std::move(file), out, std::max<std::size_t>(queueCapacity, 1));
    writerThread = std::thread([w = writer.get()] { w->run(); });
}

ReportCsvRecorder::ReportCsvRecorder(std::ostream& out, std::size_t queueCapacity)
    : writer(std::make_unique<Writer>(nullptr, out, std::max<std::size_t>(queueCapacity, 1))),
      writerThread([w = writer.get()] { w->run(); }) {}

ReportCsvRecorder::~ReportCsvRecorder() {
    close();
}

void ReportCsvRecorder::record(std::int64_t arrivalTime, const PadReportData& report) noexcept {
    if (writer->closed.load(std::memory_order_relaxed) ||
        !writer->queue.push(QueuedReport{arrivalTime, report}))
        writer->notWritten.fetch_add(1, std::memory_order_relaxed);
}

void ReportCsvRecorder::close() {
    if (!writerThread.joinable())
        return;
    writer->closed.store(true, std::memory_order_relaxed);
    writer->stopRequested.store(true, std::memory_order_release);
    writerThread.join();
}

std::uint64_t ReportCsvRecorder::writtenCount() const {
    return writer->file ? writer->published.recordsInFile()
                        : writer->written.load(std::memory_order_relaxed);
}

std::uint64_t ReportCsvRecorder::notWrittenCount() const {
    return writer->notWritten.load(std::memory_order_relaxed) + writer->published.recordsLost();
}

int ReportCsvRecorder::writeError() const {
    return writer->published.errorNumber();
}

OutputTally ReportCsvRecorder::tally(const std::string& path) const {
    return writer->published.tally(path, {"reports", "wrote", "not written"},
                                   writer->notWritten.load(std::memory_order_relaxed));
}

} // namespace nem

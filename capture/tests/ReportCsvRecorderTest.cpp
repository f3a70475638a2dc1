// The CSV recorder's hand-over: every report handed over arrives as the row the writer makes of
// it, in order; a writer held up by its stream costs the producer nothing but counted reports;
// rows reach the file without waiting for the end.

#include "ReportCsvRecorder.h"
#include "CaptureFiles.h"
#include "ReportCsvWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

using namespace nem;

using namespace std::chrono_literals;

namespace {

PadReportData report(std::uint32_t packetNumber) {
    PadReportData r{};
    r.slot = static_cast<std::uint8_t>(packetNumber % 4);
    r.packetNumber = packetNumber;
    r.motionTimestamp = 4000ull * packetNumber;
    r.accelY = -1.0f;
    return r;
}

constexpr std::int64_t kStart = 1'734'400'000'000'000; // microseconds

// A stream that takes characters only while its gate is open, like a disk that stalls.
class GatedBuffer : public std::streambuf {
public:
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void openGate() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    std::string text() {
        std::lock_guard lock(mutex);
        return taken;
    }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
        taken.append(text, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char one = traits_type::to_char_type(c);
        return xsputn(&one, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    std::string taken;
};

TEST(ReportCsvRecorder, EveryReportArrivesAsTheWritersRowInOrder) {
    constexpr std::uint32_t kReports = 3000;
    std::ostringstream expected;
    ReportCsvWriter direct(expected);
    std::ostringstream out;
    ReportCsvRecorder recorder(out, kReports); // room for all: none may be lost
    for (std::uint32_t n = 0; n < kReports; ++n) {
        direct.write(kStart + 4000 * n, report(n));
        recorder.record(kStart + 4000 * n, report(n));
    }
    recorder.close();
    EXPECT_EQ(recorder.writtenCount(), kReports);
    EXPECT_EQ(recorder.notWrittenCount(), 0u);
    EXPECT_EQ(out.str(), expected.str());

    // After close nothing more is written, and each late report is counted.
    recorder.record(kStart, report(0));
    EXPECT_EQ(recorder.notWrittenCount(), 1u);
    EXPECT_EQ(out.str(), expected.str());
}

TEST(ReportCsvRecorder, HeldUpWriterCostsTheProducerOnlyCountedReports) {
    constexpr std::size_t kCapacity = 4;
    constexpr std::uint32_t kReports = 100;
    GatedBuffer buffer;
    std::ostream out(&buffer);
    ReportCsvRecorder recorder(out, kCapacity);
    buffer.close();
    // The writer holds at most one report in a write that waits; the queue the rest it has room
    // for. Every other report is counted at once, while the writer still waits.
    for (std::uint32_t n = 0; n < kReports; ++n)
        recorder.record(kStart + n, report(n));
    EXPECT_GE(recorder.notWrittenCount(), kReports - kCapacity - 1);

    buffer.openGate();
    recorder.close();
    EXPECT_EQ(recorder.writtenCount() + recorder.notWrittenCount(), kReports);
    const std::string text = buffer.text();
    std::size_t rows = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++rows;
    EXPECT_EQ(rows, 1 + recorder.writtenCount()) << "the header and one row per written report";
}

// Rows reach the file while the recorder still runs, as for a run that is killed.
TEST(ReportCsvRecorder, RowsReachTheFileBeforeTheEnd) {
    TemporaryFile file("live.csv");
    ReportCsvRecorder recorder(file.string());
    recorder.record(kStart, report(7));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::size_t lines = 0;
    while (lines < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        std::ifstream in(file.path());
        std::string line;
        lines = 0;
        while (std::getline(in, line))
            ++lines;
    }
    EXPECT_EQ(lines, 2u) << "the header and the row, unflushed";
}

TEST(ReportCsvRecorder, UnwritablePathIsRefusedWithItsReason) {
    TemporaryFile file("x.csv");
    const std::string path = (file.path().parent_path() / "no-such-folder" / "x.csv").string();
    try {
        ReportCsvRecorder recorder(path);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-folder"), std::string::npos)
            << error.what();
    }
}

} // namespace

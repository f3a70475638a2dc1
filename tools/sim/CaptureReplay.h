#pragma once
// A recorded session as a source of reports for the simulator: the slot table from the recorded
// port information, then every recorded pad-data report in capture order, each with its offset
// from the first one, scaled by the replay speed. A capture file is streamed, never held whole; a
// pipe or a FIFO, which can be read only once, is held in memory (see CaptureSource).
// Looped, each pass sends the recorded packet numbers and timestamps again from the start, as a
// restarted server counts again: a client counts one restart per pass after the first.
// Not thread-safe: the simulator uses one on its I/O thread.

#include "CaptureSource.h"
#include "PadRecords.h"
#include "PcapReader.h"
#include "ReplayOptions.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace nem {

struct ReplayedReport {
    std::chrono::nanoseconds offset; // from the first report of the first pass, after scaling
    PadReportData report;
};

// Per slot: the recorded port information (or, failing that, the identity bytes of the slot's
// first report); empty for a slot the capture never mentions.
using ReplaySlotTable = std::array<std::optional<PadPortInfo>, nem::kSlotCount>;

class CaptureReplay {
public:
    // Reads the capture once for the slot table, from the options' file opened as source (which
    // must outlive this and be opened for several passes). Throws CaptureError if the file is
    // not a capture or holds no pad-data report, std::invalid_argument for a speed that is not
    // positive and finite.
    CaptureReplay(const ReplayOptions& options, CaptureSource& source);

    const ReplaySlotTable& slotTable() const { return slots; }
    std::uint64_t reportCount() const { return reports; } // in one pass over the capture
    // Packets of one pass that were skipped as malformed or foreign, and whether it ended early.
    std::uint64_t skippedCount() const { return skipped; }
    bool cutShort() const { return damaged; }

    // The next report, or nothing once the capture is over (never, with loop, unless it holds
    // no report at all).
    std::optional<ReplayedReport> next();

private:
    // A new reader at the capture's start.
    void startPass();
    // The next recorded pad-data reply of the current pass, with its capture time.
    std::optional<std::pair<std::int64_t, PadReportData>> nextRecorded();

    ReplayOptions options;
    CaptureSource* source; // not owned; hands out the passes
    std::unique_ptr<PcapReader> reader;
    ReplaySlotTable slots;
    std::uint64_t reports = 0;
    std::uint64_t skipped = 0;
    bool damaged = false;

    std::int64_t firstTime = 0;            // microseconds, capture time of the first report
    std::int64_t lastTime = 0;             // microseconds, of the latest report of this pass
    std::chrono::nanoseconds passStart{0}; // offset at which the current pass began
    bool started = false;                  // the first report of this pass has been read
};

} // namespace nem

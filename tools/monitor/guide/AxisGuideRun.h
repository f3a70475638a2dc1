#pragma once
// The motion-axes guide in nem-monitor: one slot's reports, live from a server or read from a
// capture, fed through the guide. Both take the reports the same way, from the datagrams as they
// arrived with their arrival times, so a session recorded with --record gives the same verdict
// from its capture as it gave live.
//
// Threading: LiveAxisGuide feeds its guide on the client's I/O thread under its own lock;
// snapshot() and verdict() may be called from any thread.

#include "AxisGuide.h"
#include "CaptureContents.h"
#include "DatagramObserver.h"
#include "PadClient.h"
#include "PcapRecorder.h"
#include "ServerAddress.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nem {

// Feeds a guide with the pad-data replies of one slot among any datagrams.
class SlotGuideFeed {
public:
    explicit SlotGuideFeed(std::uint8_t slotToFeed) : slot(slotToFeed) {}
    void add(const std::uint8_t* datagram, std::size_t size, std::int64_t arrivalUs);
    void repeatStep() { axisGuide.repeatStep(); }
    const AxisGuide& guide() const { return axisGuide; }
    std::uint64_t reports() const { return reportCount; } // of the slot, fed or not
    std::optional<std::int64_t> lastArrivalUs() const { return lastArrival; }

private:
    std::uint8_t slot;
    AxisGuide axisGuide;
    std::uint64_t reportCount = 0;
    std::optional<std::int64_t> lastArrival;
};

struct CaptureGuideResult {
    AxisVerdict verdict;
    std::uint64_t reports = 0; // of the slot in the capture
    CaptureContents contents;  // what else it held, and whether its records stop early
};
// Throws CaptureError when the file cannot be read as a capture.
CaptureGuideResult guideFromCapture(const std::string& path, std::uint8_t slot);

struct GuideSnapshot {
    std::size_t step = 0; // kGuideStepCount once finished
    std::string stepName;
    std::string instruction;
    std::string status;
    double progress = 0.0; // 0 to 1
    bool done = false;
    std::uint64_t reports = 0;
    std::optional<double> secondsSinceReport; // none before the first report
};

// What `guide` shows now, after `reports` of its slot, the latest secondsSinceReport ago.
GuideSnapshot snapshotOf(const AxisGuide& guide, std::uint64_t reports,
                         std::optional<double> secondsSinceReport);

class LiveAxisGuide : private DatagramObserver {
public:
    // recordPath: also write every datagram to this capture (empty: none). Throws like
    // PcapRecorder when it cannot be written.
    LiveAxisGuide(const ServerAddress& server, std::uint8_t slot, const std::string& recordPath);
    ~LiveAxisGuide() override;
    LiveAxisGuide(const LiveAxisGuide&) = delete;
    LiveAxisGuide& operator=(const LiveAxisGuide&) = delete;

    void start();
    void stop();
    GuideSnapshot snapshot() const;
    AxisVerdict verdict() const;
    // Goes back one step, as the window's "Repeat step" does.
    void repeatStep();
    // After stop, with --record: what was written, one line, and after a failed write its cause
    // and what to change.
    std::vector<std::string> recordSummary() const;
    // Whether a write to the --record file failed. Safe from any thread.
    bool recordFailed() const;

private:
    void onDatagram(const DatagramEvent& event) noexcept override;

    ServerAddress server;
    std::string recordPath;
    std::unique_ptr<PcapRecorder> recorder;
    mutable std::mutex lock;
    SlotGuideFeed feed; // under lock
    PadClient client;   // last member: stopped before the feed it calls into
};

// The verdict for programs: rows, findings, the measured mappings, scales and units.
nlohmann::ordered_json verdictJson(const AxisVerdict& verdict);
// 0 when every axis is right, 1 otherwise.
int guideExitCode(const AxisVerdict& verdict);

} // namespace nem

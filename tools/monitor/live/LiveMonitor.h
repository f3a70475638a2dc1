#pragma once
// The live mode: a PadClient asks the server for the chosen slots (or one MAC), and every
// interval the monitor shows each slot's link statistics, latest identity, |accel| and
// orientation.
//
// Threading: the client's callbacks run on its I/O thread and update each slot's watch under the
// slot's own lock; frame() reads them from the owner's thread under the same locks. Each slot's
// MotionState belongs to the I/O thread alone: the orientation frame() shows is copied out there.

#include "D3DMatrix.h"
#include "LatencyHistogram.h"
#include "LiveView.h"
#include "MotionState.h"
#include "PadClient.h"
#include "PcapRecorder.h"
#include "ReportCsvRecorder.h"
#include "ServerAddress.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nem {

// What live mode is asked to watch and how, as the command line gives it.
struct LiveSettings {
    ServerAddress server;
    SlotFlags slots{true, true, true, true}; // the slots shown, index = protocol slot
    std::optional<MacAddress> mac;           // one controller by MAC instead of slots
    double interval = 1.0;                   // seconds between frames
    std::optional<double> duration;          // seconds; unset: until stopped
    bool json = false;                       // one JSON object per frame instead of the table
    std::string recordPath;                  // write every datagram to this pcap capture
    std::string csvPath;                     // write every accepted report to this CSV file
};

class LiveMonitor {
public:
    explicit LiveMonitor(const LiveSettings& settings);
    ~LiveMonitor(); // stops the client before the watches go
    LiveMonitor(const LiveMonitor&) = delete;
    LiveMonitor& operator=(const LiveMonitor&) = delete;

    void start();
    void stop();
    // The current state of the watched slots; elapsed is passed through.
    LiveFrame frame(double elapsed) const;
    // After stop: what --record and --csv wrote, one line each (none without them), and after a
    // failed write its cause and what to change.
    std::vector<std::string> outputSummary() const;
    // Whether a write to the --record or --csv file failed. Safe from any thread.
    bool outputFailed() const;
    // The first failed output's "cannot write PATH: CAUSE"; empty while none failed.
    std::string outputFailure() const;

private:
    struct SlotWatch {
        mutable std::mutex lock;
        std::optional<PadPortInfo> portInfo;
        bool reporting = false;
        double accelMagnitude = 0.0; // g
        D3DMATRIX orientation{};     // motion's orientationMatrix after the latest report
        LatencyHistogram handOver;   // arrival to the callback, each report
        MotionState motion;          // I/O thread only
    };

    static void onPortInfo(void* self, const PadPortInfo* info);
    static void onPadData(void* self, const PadReportData* report);

    ServerAddress server;
    // --record and --csv: the client's I/O thread only hands over to their writer threads.
    std::string recordPath;
    std::unique_ptr<PcapRecorder> recorder;
    std::string csvPath;
    std::unique_ptr<ReportCsvRecorder> csv;
    std::array<bool, nem::kSlotCount> watched{}; // slots shown, index = protocol slot
    std::array<std::unique_ptr<SlotWatch>, nem::kSlotCount> watches;
    // A valid reply of either kind came from the server (malformed ones show in the discards).
    std::atomic<bool> replied{false};
    PadClient client; // last member: destroyed (and stopped) before the watches it calls into
};

} // namespace nem

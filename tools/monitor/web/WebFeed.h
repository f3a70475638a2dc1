#pragma once
// The browser view's engine: a PadClient follows the server as live mode does, and once a frame
// the web I/O thread takes what arrived and builds each slot's message.
//
// Threading: the client's I/O thread only copies a report into a bounded ring (a full ring drops
// and counts it) or a port answer into its slot under a short lock; it never waits for the web
// side. frameMessages() is called from one other thread, the web I/O thread, which alone owns the
// slots' pictures.

#include "PadClient.h"
#include "ReportRing.h"
#include "ServerAddress.h"
#include "SlotPicture.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nem {

class WebFeed {
public:
    explicit WebFeed(const ServerAddress& server);
    ~WebFeed(); // stops the client before the ring and the slots go
    WebFeed(const WebFeed&) = delete;
    WebFeed& operator=(const WebFeed&) = delete;

    // Before start: every datagram the client sends or receives also goes to `observer` (not
    // owned), on the client's I/O thread, as --record takes them in live mode.
    void setDatagramObserver(DatagramObserver* observer) { client.setDatagramObserver(observer); }
    // Each report takeReports takes also goes here, on its thread (the guides' feed).
    using ReportTap = std::function<void(const PadReportData& report, std::int64_t arrivalUs)>;
    void setReportTap(ReportTap tap) { reportTap = std::move(tap); }
    void start();
    void stop();
    // Takes every report waiting into its slot's picture.
    void takeReports();
    // takeReports, then one message per slot, slot 0 first (SlotPicture::message).
    std::vector<std::string> frameMessages();
    // Anything came from the server.
    bool serverAnswered() const { return replied.load(std::memory_order_relaxed); }
    ReportRing::Counts ringCounts() const { return ring.counts(); }

private:
    // Four slots of reports at a few hundred Hz each fill this in about two seconds: a web thread
    // held up that long loses the oldest reports, never the client's time.
    static constexpr std::size_t kRingCapacity = 4096; // reports

    static void onPortInfo(void* self, const PadPortInfo* info);
    static void onPadData(void* self, const PadReportData* report);

    ServerAddress server;
    ReportRing ring{kRingCapacity};
    mutable std::mutex portLock; // guards ports
    std::array<std::optional<PadPortInfo>, kSlotCount> ports;
    std::atomic<bool> replied{false};
    std::array<std::unique_ptr<SlotPicture>, kSlotCount> pictures; // web I/O thread only
    ReportTap reportTap;                                           // web I/O thread only
    PadClient client; // last member: destroyed (and stopped) before what it calls into
};

} // namespace nem

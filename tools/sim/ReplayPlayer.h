#pragma once
// A capture's reports served on the simulator's I/O thread at their recorded spacing. The
// timeline runs while anybody is subscribed, pauses when the last subscription ends and resumes at
// the report it stopped at; one that falls too far behind goes on from now instead of sending the
// missed reports in one burst. Whom a report reaches and how is the server's business: each due
// report is handed to the delivery function.
//
// Threading: not thread-safe; built before the I/O thread runs its io_context, used on it only.

#include "CaptureReplay.h"
#include "SimulatorOptions.h"
#include "SubscriptionTable.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace nem {

class ReplayPlayer {
public:
    using Clock = std::chrono::steady_clock;
    // Sends a due report to whoever wants it, `spacing` ahead of the next one (0 after the last);
    // false when nobody does, and the report is passed over.
    using Delivery = std::function<bool(PadReportData& report, std::chrono::nanoseconds spacing,
                                        Clock::time_point now)>;

    // Reads the options' capture, opened as source; throws as CaptureReplay does. The source and
    // the subscriptions must outlive the player.
    ReplayPlayer(boost::asio::io_context& io, const SimulatorOptions& options,
                 CaptureSource& source, const SubscriptionTable& subscriptions,
                 Clock::duration maxLateness, Delivery deliver);

    // What a replayed slot says about itself; a slot the capture never mentions is empty.
    PadPortInfo portInfo(std::uint8_t slot) const;
    // Starts the timeline, or resumes it where it paused, if anybody is subscribed and the
    // capture is not over; for a new subscription.
    void resume(Clock::time_point now);

private:
    Clock::time_point deadline() const; // of the pending report
    void arm();
    void onTick();

    CaptureReplay capture;
    const SubscriptionTable& subscriptions;
    const Clock::duration maxLateness;
    Delivery deliver;
    LogFunction log;
    std::function<void(std::uint64_t reportsServed)> finished;
    boost::asio::steady_timer timer;
    bool playing = false;
    std::optional<ReplayedReport> pending; // the next report due
    std::uint64_t served = 0;              // reports sent to at least one client
    Clock::time_point origin;              // when offset zero of the timeline is due
};

} // namespace nem

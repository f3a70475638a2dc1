#include "ReplayPlayer.h"

#include <utility>

namespace nem {

ReplayPlayer::ReplayPlayer(boost::asio::io_context& io, const SimulatorOptions& options,
                           CaptureSource& source, const SubscriptionTable& subscriptions_,
                           Clock::duration maxLateness_, Delivery deliver_)
    : capture(options.replay, source), subscriptions(subscriptions_), maxLateness(maxLateness_),
      deliver(std::move(deliver_)), log(options.log), finished(options.replayFinished), timer(io) {}

PadPortInfo ReplayPlayer::portInfo(std::uint8_t slot) const {
    if (const auto& recorded = capture.slotTable()[slot])
        return *recorded;
    PadPortInfo empty{};
    empty.slot = slot;
    return empty;
}

void ReplayPlayer::resume(Clock::time_point now) {
    if (playing || subscriptions.size() == 0)
        return;
    if (!pending)
        pending = capture.next();
    if (!pending)
        return; // the capture is over
    playing = true;
    origin = now - pending->offset;
    arm();
}

ReplayPlayer::Clock::time_point ReplayPlayer::deadline() const {
    return origin + std::chrono::duration_cast<Clock::duration>(pending->offset);
}

void ReplayPlayer::arm() {
    timer.expires_at(deadline());
    timer.async_wait([this](const boost::system::error_code& error) {
        if (error != boost::asio::error::operation_aborted)
            onTick();
    });
}

void ReplayPlayer::onTick() {
    const Clock::time_point now = Clock::now();
    if (subscriptions.size() == 0) {
        playing = false;
        return;
    }
    if (now - deadline() > maxLateness)
        origin = now - pending->offset;
    PadReportData report = pending->report;
    const auto offset = pending->offset;
    pending = capture.next();
    // A report of a slot nobody asked for is passed over; the timeline goes on.
    if (deliver(report, pending ? pending->offset - offset : std::chrono::nanoseconds{0}, now))
        ++served;
    if (!pending) {
        playing = false;
        if (log)
            log("replay finished");
        if (finished)
            finished(served);
        return;
    }
    arm();
}

} // namespace nem

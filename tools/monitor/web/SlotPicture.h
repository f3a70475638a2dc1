#pragma once
// One slot as the page draws it, kept on the web I/O thread: the latest report, the motion state
// and touch contacts the window keeps for it, and the message that carries all of it to a page.

#include "LinkStatistics.h"
#include "MotionState.h"
#include "PadRecords.h"
#include "PlotFeed.h"
#include "TouchTracker.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nem {

class SlotPicture {
public:
    explicit SlotPicture(std::uint8_t slot);

    // One report of the slot, in arrival order; arrival on the link statistics' clock
    // (linkClockNow, microseconds).
    void take(const PadReportData& report, std::int64_t arrival);
    bool reported() const { return hasReport; }

    // The report text exactly as the window prints it for the latest report ("" before one).
    std::string reportText();

    // The slot's whole state as one JSON object, one line: identity from `port` (else from the
    // latest report), the report text and values, and the link figures (aged to `now`, on the
    // arrival clock) with their findings, and the plot's samples since the message before
    // (PlotMessage.h). `serverAnswered`: anything came from the server.
    std::string message(const std::optional<PadPortInfo>& port, const SlotLinkSnapshot& link,
                        bool serverAnswered, std::int64_t now);

private:
    std::uint8_t slot;
    bool hasReport = false;
    PadReportData last{};
    std::int64_t lastArrival = 0; // microseconds, linkClockNow's clock
    MotionState motion;
    TouchTracker touches;
    PlotFeed plot; // every report since the message before, for the page's plots
};

} // namespace nem

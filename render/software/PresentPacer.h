#pragma once
// Paces presents like a display-synchronised swap: at most one present per display refresh.

#include <chrono>
#include <optional>

namespace nem {

class PresentPacer {
public:
    using Clock = std::chrono::steady_clock;

    // Refresh rates that are unknown (0, negative, not finite) count as 60 Hz.
    explicit PresentPacer(double refreshRate = 60.0); // hertz

    void setRefreshRate(double refreshRate); // hertz
    Clock::duration interval() const { return refreshInterval; }

    // True, and counted as the latest present, when one interval has passed since the previous
    // counted present (or there was none).
    bool tryPresent(Clock::time_point now);
    // When the next present may happen.
    Clock::time_point nextDue() const;

    // The start of the display refresh the moment falls in. Refreshes follow one another every
    // interval on one grid for the whole program, as one display's do, so that presents counted
    // at refresh starts fall due together for every swap chain.
    static Clock::time_point refreshStart(Clock::time_point moment, Clock::duration interval);

private:
    Clock::duration refreshInterval;
    std::optional<Clock::time_point> lastPresent;
};

} // namespace nem

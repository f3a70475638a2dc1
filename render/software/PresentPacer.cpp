/*
 * Limits presents to one per refresh interval by remembering the time of the last one allowed. A
 * refused attempt leaves that time alone, so retrying early never postpones the next present.
 */
#include "software/PresentPacer.h"

#include <cmath>

namespace nem {

PresentPacer::PresentPacer(double refreshRate) {
    setRefreshRate(refreshRate);
}

void PresentPacer::setRefreshRate(double refreshRate) {
    // A display never refreshes slower than once a second; anything below is "unknown".
    if (!std::isfinite(refreshRate) || refreshRate < 1.0 || refreshRate > 1000.0) {
        // The accepted range also keeps the interval above zero, so it can serve as a divisor in
        // refreshStart.
        refreshRate = 60.0;
    }
    refreshInterval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / refreshRate));
}

bool PresentPacer::tryPresent(Clock::time_point now) {
    if (lastPresent && now - *lastPresent < refreshInterval) {
        return false;
    }
    lastPresent = now;
    return true;
}

PresentPacer::Clock::time_point PresentPacer::refreshStart(Clock::time_point moment,
                                                           Clock::duration interval) {
    const Clock::duration sinceEpoch = moment.time_since_epoch();
    // Rounds down to a multiple of the interval: with an interval of 16, moment 50 gives 48.
    return Clock::time_point(sinceEpoch - sinceEpoch % interval);
}

PresentPacer::Clock::time_point PresentPacer::nextDue() const {
    return lastPresent ? *lastPresent + refreshInterval : Clock::time_point::min();
}

} // namespace nem

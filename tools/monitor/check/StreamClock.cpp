#include "StreamClock.h"

#include "GuideEvidence.h"

#include <algorithm>

namespace nem {

namespace {

constexpr double kShortestArrivalSpan = 500'000.0; // microseconds

} // namespace

// The edge of the lower convex hull of the lateness above the mean timestamp. Lateness has a floor,
// the quickest way from the server's clock to the receiver's; a server held back or paused by a
// busy machine, a sender catching up in a burst and a network that queues only ever add to it.
// So the line rests on the reports sent on time between the stalls, however long the stalls were,
// and a clock that runs at the wrong pace tilts it in a run of any length.
std::optional<double> arrivalPerTimestamp(const std::vector<ArrivedReport>& ordered) {
    if (ordered.size() < kClockReports)
        return std::nullopt;
    struct Point {
        double stamp;    // timestamp units from the first report's timestamp
        double lateness; // microseconds, arrival minus timestamp, from the first report's
    };
    const double stamp0 = static_cast<double>(ordered.front().report.motionTimestamp);
    const double arrival0 = static_cast<double>(ordered.front().arrival);
    std::vector<Point> points;
    points.reserve(ordered.size());
    double stampSum = 0.0;
    for (const ArrivedReport& arrived : ordered) {
        const double stamp = static_cast<double>(arrived.report.motionTimestamp) - stamp0;
        points.push_back({stamp, static_cast<double>(arrived.arrival) - arrival0 - stamp});
        stampSum += stamp;
    }
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return a.stamp < b.stamp || (a.stamp == b.stamp && a.lateness < b.lateness);
    });
    // The lower hull, left to right (Andrew's monotone chain).
    std::vector<Point> hull;
    for (const Point& p : points) {
        while (hull.size() >= 2) {
            const Point& o = hull[hull.size() - 2];
            const Point& a = hull.back();
            const double turn = (a.stamp - o.stamp) * (p.lateness - o.lateness) -
                                (a.lateness - o.lateness) * (p.stamp - o.stamp);
            if (turn > 0.0)
                break;
            hull.pop_back();
        }
        hull.push_back(p);
    }
    const double meanStamp = stampSum / static_cast<double>(points.size());
    for (std::size_t i = 1; i < hull.size(); ++i) {
        if (hull[i].stamp < meanStamp && i + 1 < hull.size())
            continue;
        const double span = hull[i].stamp - hull[i - 1].stamp;
        if (span <= 0.0)
            return std::nullopt;
        return 1.0 + (hull[i].lateness - hull[i - 1].lateness) / span;
    }
    return std::nullopt; // every timestamp the same
}

std::optional<double> timestampTicksPerSecond(const std::vector<ArrivedReport>& ahead) {
    if (ahead.size() < kClockReports ||
        static_cast<double>(ahead.back().arrival - ahead.front().arrival) < kShortestArrivalSpan)
        return std::nullopt;
    const std::optional<double> arrival = arrivalPerTimestamp(ahead);
    if (!arrival || *arrival <= 0.0)
        return std::nullopt;
    return snappedTicksPerSecond(1e6 / *arrival);
}

double timestampUnitOf(const std::vector<ArrivedReport>& ahead) {
    const std::optional<double> ticks = timestampTicksPerSecond(ahead);
    return ticks && (*ticks == 1e3 || *ticks == 1e9) ? *ticks : 1e6;
}

} // namespace nem

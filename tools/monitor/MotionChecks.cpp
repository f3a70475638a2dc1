// The judges of motion plausibility: gravity reads about 1 g, and the gyroscope explains how the
// direction of gravity turns from one report to the next.

#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "GravityTurn.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nem {

namespace {

// Both bounds are inclusive: a median of exactly 0.85 or 1.15 still passes.
constexpr double kGravityLow = 0.85;  // g
constexpr double kGravityHigh = 1.15; // g

bool anyReports(const std::array<std::vector<ArrivedReport>, nem::kSlotCount>& bySlot) {
    return std::any_of(bySlot.begin(), bySlot.end(), [](const auto& r) { return !r.empty(); });
}

} // namespace

CheckResult judgeGravity(const CheckEvidence& evidence) {
    const auto bySlot = reportsBySlot(*evidence.stream, evidence.slots);
    if (!anyReports(bySlot))
        return verdict(Verdict::Skipped, "no reports arrived");
    bool bad = false;
    std::vector<std::string> figures;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (bySlot[slot].empty())
            continue;
        std::vector<double> magnitudes;
        magnitudes.reserve(bySlot[slot].size());
        for (const ArrivedReport& arrived : bySlot[slot]) {
            const PadReportData& r = arrived.report;
            magnitudes.push_back(std::sqrt(double{r.accelX} * r.accelX +
                                           double{r.accelY} * r.accelY +
                                           double{r.accelZ} * r.accelZ));
        }
        // The median, so that a few moments of real acceleration do not count.
        const auto middle = magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() / 2);
        std::nth_element(magnitudes.begin(), middle, magnitudes.end());
        const double median = *middle;
        const bool off = median < kGravityLow || median > kGravityHigh;
        bad = bad || off;
        figures.push_back(slotText(slot) + " median |accel| " + fixed(median, 3) + " g over " +
                          std::to_string(magnitudes.size()) + " reports" +
                          (off ? " (expected " + fixed(kGravityLow, 2) + "-" +
                                     fixed(kGravityHigh, 2) + " g, about 1 g at rest)"
                               : ""));
    }
    return verdict(bad ? Verdict::Fail : Verdict::Pass, joined(figures));
}

CheckResult judgeGyro(const CheckEvidence& evidence) {
    const auto bySlot = reportsBySlot(*evidence.stream, evidence.slots);
    if (!anyReports(bySlot))
        return verdict(Verdict::Skipped, "no reports arrived");
    bool bad = false;
    std::vector<std::string> figures;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (bySlot[slot].empty())
            continue;
        if (bySlot[slot].front().report.deviceModel == DeviceModel::DS3) {
            figures.push_back(slotText(slot) + " not judged (a DS3 has a yaw gyroscope only)");
            continue;
        }
        GravityTurn turn;
        for (const ArrivedReport& arrived : inPacketOrder(bySlot[slot]))
            turn.add(arrived.report);
        if (turn.pairs() == 0 || turn.measuredTurn() < GravityTurn::kNoticeableTurn) {
            figures.push_back(slotText(slot) + " not judged (gravity barely turned)");
            continue;
        }
        const double share = turn.unexplainedShare();
        const bool off = share > GravityTurn::kTolerableShare;
        bad = bad || off;
        figures.push_back(
            slotText(slot) + ": gyroscope leaves " + fixed(100.0 * share, 1) + "% of gravity's " +
            fixed(turn.measuredTurn() * 180.0 / std::numbers::pi, 0) + " degree turn over " +
            std::to_string(turn.pairs()) + " report pairs unexplained" +
            (off ? " (gyroscope disagrees with the accelerometer: expected at most " +
                       fixed(100.0 * GravityTurn::kTolerableShare, 0) + "%)"
                 : ""));
    }
    return verdict(bad ? Verdict::Fail : Verdict::Pass, joined(figures));
}

} // namespace nem

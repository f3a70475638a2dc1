// The judges of motion plausibility: gravity reads about 1 g, and the gyroscope explains how the
// direction of gravity turns from one report to the next. Reports with NaN or infinite motion
// values fail both checks by name and feed neither verdict.

#include "AxisWording.h"
#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "GravityTurn.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nem {

namespace {

constexpr double kGravityLow = 0.85;  // g
constexpr double kGravityHigh = 1.15; // g

bool anyReports(const std::array<std::vector<ArrivedReport>, nem::kSlotCount>& bySlot) {
    return std::any_of(bySlot.begin(), bySlot.end(), [](const auto& r) { return !r.empty(); });
}

// "slot 0: 3 of 1250 reports carried NaN or infinite motion values (accelX 3), left out", or
// empty.
std::string nonFiniteText(std::uint8_t slot, const std::vector<ArrivedReport>& reports) {
    NonFiniteCount count;
    for (const ArrivedReport& arrived : reports)
        count.add(arrived.report);
    if (count.reports == 0)
        return {};
    return slotText(slot) + ": " + std::to_string(count.reports) + " of " +
           std::to_string(reports.size()) + " reports carried NaN or infinite motion values (" +
           count.fieldsText() + "), left out";
}

// Where the identity mapping leaves the turn unexplained, the gyro mappings that explain it:
// what every one of the best agrees on is named, e.g. "gyro yaw and roll are swapped". Turns
// about gravity alone cannot tell some axes apart; those stay unnamed. Empty when no mapping
// explains the turn clearly better.
std::string mappingThatExplains(const std::vector<ArrivedReport>& ordered, double identityShare) {
    std::vector<std::pair<double, SignedPermutation>> shares;
    for (int index = 1; index < SignedPermutation::kCount; ++index) {
        const SignedPermutation mapping = SignedPermutation::fromIndex(index);
        GravityTurn turn(mapping);
        for (const ArrivedReport& arrived : ordered)
            turn.add(arrived.report);
        shares.emplace_back(turn.unexplainedShare(), mapping);
    }
    const double best =
        std::min_element(shares.begin(), shares.end(), [](const auto& a, const auto& b) {
            return a.first < b.first;
        })->first;
    if (best > GravityTurn::kTolerableShare || best > identityShare / 3.0)
        return {};
    std::array<std::optional<SignedAxis>, 3> agreed;
    bool first = true;
    for (const auto& [share, mapping] : shares) {
        if (share > std::max(1.5 * best, 0.05))
            continue;
        for (int r = 0; r < 3; ++r) {
            auto& entry = agreed[static_cast<std::size_t>(r)];
            if (first)
                entry = mapping.carried(r);
            else if (entry && !(*entry == mapping.carried(r)))
                entry.reset();
        }
        first = false;
    }
    std::string text;
    for (const std::string& finding : describeMapping(AxisKind::Gyro, agreed))
        text += (text.empty() ? "" : ", ") + finding;
    return text;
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
        const std::string nonFinite = nonFiniteText(slot, bySlot[slot]);
        if (!nonFinite.empty()) {
            bad = true;
            figures.push_back(nonFinite);
        }
        std::vector<double> magnitudes;
        magnitudes.reserve(bySlot[slot].size());
        for (const ArrivedReport& arrived : bySlot[slot]) {
            const PadReportData& r = arrived.report;
            if (!motionFinite(r))
                continue;
            magnitudes.push_back(std::sqrt(double{r.accelX} * r.accelX +
                                           double{r.accelY} * r.accelY +
                                           double{r.accelZ} * r.accelZ));
        }
        if (magnitudes.empty())
            continue;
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
        const std::string nonFinite = nonFiniteText(slot, bySlot[slot]);
        if (!nonFinite.empty()) {
            bad = true;
            figures.push_back(nonFinite);
        }
        const std::vector<ArrivedReport> ordered = inPacketOrder(bySlot[slot]);
        GravityTurn turn;
        for (const ArrivedReport& arrived : ordered)
            turn.add(arrived.report);
        if (turn.pairs() == 0 || turn.measuredTurn() < GravityTurn::kNoticeableTurn) {
            figures.push_back(slotText(slot) + " not judged (gravity barely turned)");
            continue;
        }
        const double share = turn.unexplainedShare();
        const bool off = share > GravityTurn::kTolerableShare;
        bad = bad || off;
        std::string why;
        if (off) {
            const std::string mapping = mappingThatExplains(ordered, share);
            why = " (gyroscope disagrees with the accelerometer" +
                  (mapping.empty() ? std::string(")")
                                   : ": " + mapping + ", as the accelerometer sees the turns)");
        }
        figures.push_back(
            slotText(slot) + ": gyroscope leaves " + fixed(100.0 * share, 1) + "% of gravity's " +
            fixed(turn.measuredTurn() * 180.0 / std::numbers::pi, 0) + " degree turn over " +
            std::to_string(turn.pairs()) + " report pairs unexplained" + why);
    }
    return verdict(bad ? Verdict::Fail : Verdict::Pass, joined(figures));
}

} // namespace nem

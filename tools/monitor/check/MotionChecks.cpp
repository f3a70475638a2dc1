// The judges of motion plausibility: gravity reads about 1 g, and the gyroscope explains how the
// direction of gravity turns from one report to the next. Reports with NaN or infinite motion
// values fail both checks by name and feed neither verdict.

#include "AxisWording.h"
#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "GravityTurn.h"
#include "StreamClock.h"
#include "StreamRuns.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace nem {

namespace {

constexpr double kGravityLow = 0.85;  // g
constexpr double kGravityHigh = 1.15; // g
// The gyroscope is judged while at most one step in this many has a timestamp that did not rise;
// a stray repeat leaves the turn measurable, timestamps stamped per batch do not.
constexpr std::uint64_t kStandingTimestampsTolerated = 100;

bool anyReports(const std::array<std::vector<ArrivedReport>, nem::kSlotCount>& bySlot) {
    return std::any_of(bySlot.begin(), bySlot.end(), [](const auto& r) { return !r.empty(); });
}

// Reports whose motion values are NaN or infinite: they are left out of the judging.
struct NonFiniteMotion {
    std::string text;   // "slot 0: 3 of 1250 reports carried NaN or infinite motion values
                        // (accelX 3), left out"
    std::string actual; // "slot 0: 3 of 1250 reports"
};

std::optional<NonFiniteMotion> nonFiniteMotionOf(std::uint8_t slot,
                                                 const std::vector<ArrivedReport>& reports) {
    NonFiniteCount count;
    for (const ArrivedReport& arrived : reports)
        count.add(arrived.report);
    if (count.reports == 0)
        return std::nullopt;
    const std::string share = slotText(slot) + ": " + std::to_string(count.reports) + " of " +
                              std::to_string(reports.size()) + " reports";
    return NonFiniteMotion{share + " carried NaN or infinite motion values (" + count.fieldsText() +
                               "), left out",
                           share + " NaN or infinite"};
}

// Tells a slot's NaN or infinite motion values among the figures, the first such slot as the
// comparison when none was made yet; whether there were any.
bool noteNonFiniteMotion(std::uint8_t slot, const std::vector<ArrivedReport>& reports,
                         std::vector<std::string>& figures, std::string& expected,
                         std::string& actual) {
    const auto nonFinite = nonFiniteMotionOf(slot, reports);
    if (!nonFinite)
        return false;
    figures.push_back(nonFinite->text);
    if (expected.empty()) {
        expected = "finite motion values";
        actual = nonFinite->actual;
    }
    return true;
}

// The runs of one slot as the gyroscope judge reads them: each run's reports that moved its count
// on, in arrival order, and how many timestamp units pass per second, as the arrival measures it
// (reports.timestamps judges the clock; the gyroscope is judged against the time that passed).
struct MotionRuns {
    std::vector<std::vector<ArrivedReport>> runs;
    double ticksPerSecond = 1e6;
};

MotionRuns motionRunsOf(const SlotStream& stream) {
    MotionRuns motion;
    for (const std::vector<ArrivedReport>& run : stream.runs)
        motion.runs.push_back(aheadInArrivalOrder(run));
    motion.ticksPerSecond =
        timestampTicksPerSecond(aheadInArrivalOrder(longestRun(stream))).value_or(1e6);
    return motion;
}

// The turn of gravity over every run, none spanning a restart.
GravityTurn turnOf(const MotionRuns& motion, const SignedPermutation& mapping = {},
                   double gyroScale = 1.0) {
    GravityTurn turn(mapping, gyroScale, motion.ticksPerSecond);
    for (const std::vector<ArrivedReport>& run : motion.runs) {
        for (const ArrivedReport& arrived : run)
            turn.add(arrived.report);
        turn.endRun();
    }
    return turn;
}

// An alternative explains the turn when it leaves at most the tolerable share and a third of what
// the server's own reading leaves.
bool explainsBetter(double share, double identityShare) {
    return share <= GravityTurn::kTolerableShare && share <= identityShare / 3.0;
}

// Below this share nothing else is looked for: a correct server leaves a few percent.
constexpr double kWorthExplaining = 0.1;

using Carried = std::array<std::optional<SignedAxis>, 3>;

// Where the identity mapping leaves the turn unexplained, the gyro mappings that explain it: what
// every one of the best agrees on. Turns about gravity alone cannot tell some axes apart; those
// stay unknown. Empty entries when no mapping explains the turn clearly better.
Carried mappingThatExplains(const MotionRuns& motion, double identityShare) {
    std::vector<std::pair<double, SignedPermutation>> shares;
    for (int index = 1; index < SignedPermutation::kCount; ++index) {
        const SignedPermutation mapping = SignedPermutation::fromIndex(index);
        shares.emplace_back(turnOf(motion, mapping).unexplainedShare(), mapping);
    }
    const double best =
        std::min_element(shares.begin(), shares.end(), [](const auto& a, const auto& b) {
            return a.first < b.first;
        })->first;
    Carried agreed;
    if (!explainsBetter(best, identityShare))
        return agreed;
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
    return agreed;
}

// An accelerometer with mapping A turns gravity as a gyroscope with mapping det(A) A would: a gyro
// mapping that keeps handedness (determinant +1) is, to this check, as well the accelerometer's
// A = G or A = -G, in the body axes gravity is read in, (accelX, -accelY, -accelZ). The one with
// fewer mistakes, in the accelerometer's own axes; empty when the gyro mapping cannot be one.
std::string accelAlternative(const Carried& gyro) {
    int determinant = 1;
    std::array<int, 3> axes{};
    for (std::size_t r = 0; r < 3; ++r) {
        if (!gyro[r])
            return {};
        determinant *= gyro[r]->sign;
        axes[r] = gyro[r]->axis;
    }
    // A permutation's sign: one swap, or none or two (a rotation of the axes).
    const int fixedAxes = (axes[0] == 0) + (axes[1] == 1) + (axes[2] == 2);
    determinant *= fixedAxes == 1 ? -1 : 1;
    if (determinant < 0)
        return {};
    constexpr std::array<int, 3> kBodySign = {1, -1, -1};
    std::array<Carried, 2> candidates;
    std::array<int, 2> mistakes{};
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t r = 0; r < 3; ++r) {
            // The gyro mapping turns the readings back; the accelerometer's is its inverse.
            const auto axis = static_cast<std::size_t>(gyro[r]->axis);
            const int sign = (c == 0 ? 1 : -1) * gyro[r]->sign * kBodySign[r] * kBodySign[axis];
            candidates[c][axis] = SignedAxis{static_cast<int>(r), sign};
            mistakes[c] += axis != r || sign < 0;
        }
    }
    // On a tie the one that keeps handedness, as a rotation of the axes does.
    std::string text;
    for (const std::string& finding :
         describeMapping(AxisKind::Accel, candidates[mistakes[1] < mistakes[0] ? 1 : 0]))
        text += (text.empty() ? "" : ", ") + finding;
    return text;
}

// The scale the reported rates must be taken times for the gyroscope to explain the turn, by a
// search over its logarithm; nullopt when no scale explains it clearly better.
std::optional<double> scaleThatExplains(const MotionRuns& motion, double identityShare) {
    const auto shareAt = [&](double logScale) {
        return turnOf(motion, {}, std::pow(10.0, logScale)).unexplainedShare();
    };
    // A gyroscope that reads far too much turns its prediction round and round: the share is not
    // one valley over the whole range, so a coarse look first finds the valley to search.
    constexpr double kCoarseStep = 0.1;
    double coarse = 0.0, coarseShare = identityShare;
    for (double logScale = -2.5; logScale <= 2.5; logScale += kCoarseStep) // about 300 either way
        if (const double share = shareAt(logScale); share < coarseShare) {
            coarse = logScale;
            coarseShare = share;
        }
    constexpr double kGolden = 0.6180339887498949;
    double low = coarse - kCoarseStep, high = coarse + kCoarseStep;
    double a = high - kGolden * (high - low), b = low + kGolden * (high - low);
    double shareA = shareAt(a), shareB = shareAt(b);
    for (int step = 0; step < 16; ++step) {
        if (shareA < shareB) {
            high = b;
            b = a;
            shareB = shareA;
            a = high - kGolden * (high - low);
            shareA = shareAt(a);
        } else {
            low = a;
            a = b;
            shareA = shareB;
            b = low + kGolden * (high - low);
            shareB = shareAt(b);
        }
    }
    const double logScale = (low + high) / 2.0;
    if (!explainsBetter(shareAt(logScale), identityShare))
        return std::nullopt;
    return std::pow(10.0, logScale);
}

std::string joinedFindings(const std::vector<std::string>& findings) {
    std::string text;
    for (const std::string& finding : findings)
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
    std::string expected, actual;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (bySlot[slot].empty())
            continue;
        bad = noteNonFiniteMotion(slot, bySlot[slot], figures, expected, actual) || bad;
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
        std::string text = slotText(slot) + " median |accel| " + fixed(median, 3) + " g over " +
                           std::to_string(magnitudes.size()) + " reports";
        if (off) {
            text += " (expected " + fixed(kGravityLow, 2) + "-" + fixed(kGravityHigh, 2) +
                    " g, about 1 g at rest)";
            // The guide's reading of the same magnitude: the unit the server likely sent.
            if (const std::string hint = accelUnitHint(median); !hint.empty())
                text += ": " + hint;
            expected = fixed(kGravityLow, 2) + "-" + fixed(kGravityHigh, 2) + " g";
            actual = fixed(median, 3) + " g";
        }
        figures.push_back(text);
    }
    return verdict(bad ? Verdict::Fail : Verdict::Pass, joined(figures), expected, actual);
}

CheckResult judgeGyro(const CheckEvidence& evidence) {
    const auto bySlot = reportsBySlot(*evidence.stream, evidence.slots);
    if (!anyReports(bySlot))
        return verdict(Verdict::Skipped, "no reports arrived");
    bool bad = false;
    std::vector<std::string> figures;
    std::string expected, actual;
    // Slots left to the timestamps' check; when every slot is, nothing was judged here.
    std::size_t leftToTimestamps = 0;
    std::size_t slotsReporting = 0;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (bySlot[slot].empty())
            continue;
        ++slotsReporting;
        if (bySlot[slot].front().report.deviceModel == DeviceModel::DS3) {
            figures.push_back(slotText(slot) + " not judged (a DS3 has a yaw gyroscope only)");
            continue;
        }
        bad = noteNonFiniteMotion(slot, bySlot[slot], figures, expected, actual) || bad;
        // The turn is measured over the time the timestamps say passed: where they stand still
        // or run back, reports.timestamps fails, and the gyroscope is not judged over them.
        const SlotStream stream = slotStream(bySlot[slot]);
        const StandingTimestamps standing = standingTimestamps(stream);
        if (standing.count * kStandingTimestampsTolerated > standing.reports) {
            figures.push_back(slotText(slot) + " not judged: " + std::to_string(standing.count) +
                              " of " + std::to_string(standing.reports) +
                              " timestamps not above the one before, see reports.timestamps");
            ++leftToTimestamps;
            continue;
        }
        // Within each run of the counter, in arrival order, never across a restart.
        const MotionRuns motion = motionRunsOf(stream);
        const GravityTurn turn = turnOf(motion);
        if (turn.pairs() == 0 || turn.measuredTurn() < GravityTurn::kNoticeableTurn) {
            figures.push_back(slotText(slot) + " not judged (gravity barely turned)");
            continue;
        }
        const double share = turn.unexplainedShare();
        bool off = share > GravityTurn::kTolerableShare;
        std::string why;
        if (share > kWorthExplaining) {
            // What the guide would name, where the turns tell it: the axes, or the scale.
            const Carried mapping = mappingThatExplains(motion, share);
            const std::vector<std::string> wrong = describeMapping(AxisKind::Gyro, mapping);
            if (!wrong.empty()) {
                off = true;
                why = ": " + joinedFindings(wrong) + ", as the accelerometer sees the turns";
                if (const std::string accel = accelAlternative(mapping); !accel.empty())
                    why += "; or, the same to this check, " + accel +
                           ": --guide axes tells the two apart";
                expected = "gyro axes as in docs/motion-axes.md";
                actual = joinedFindings(wrong);
            } else if (const std::optional<double> scale = scaleThatExplains(motion, share)) {
                off = true;
                why = ": " + describeGyroScale(1.0 / *scale, 0.0);
                expected = "degrees per second";
                actual = fixed(1.0 / *scale, 3) + " times the rate";
            }
        }
        if (off)
            why = " (gyroscope disagrees with the accelerometer" + why + ")";
        bad = bad || off;
        if (off && expected.empty()) {
            expected =
                "at most " + fixed(100.0 * GravityTurn::kTolerableShare, 0) + "% unexplained";
            actual = fixed(100.0 * share, 1) + "%";
        }
        figures.push_back(
            slotText(slot) + ": gyroscope leaves " + fixed(100.0 * share, 1) + "% of gravity's " +
            fixed(turn.measuredTurn() * 180.0 / std::numbers::pi, 0) + " degree turn over " +
            std::to_string(turn.pairs()) + " report pairs unexplained" + why);
    }
    if (!bad && leftToTimestamps == slotsReporting)
        return verdict(Verdict::Skipped, joined(figures));
    return verdict(bad ? Verdict::Fail : Verdict::Pass, joined(figures), expected, actual);
}

} // namespace nem

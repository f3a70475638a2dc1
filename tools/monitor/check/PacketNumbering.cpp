#include "PacketNumbering.h"

#include "CheckText.h"

#include <algorithm>
#include <cstdio>

namespace nem {

namespace {

// A step of the numbers by more than one is a skip the timestamps explain (reports lost on the
// way) when its timestamp step is more than this many report periods.
constexpr double kOnePeriod = 1.5;
// Of a run's steps that skip numbers with no report missing by the timestamps: at least this
// share, and the counter is not the slot's own (a slot four times as fast as the others that
// shares their counter skips at every fourth step or so).
constexpr double kSkippingShare = 0.2;
// Of the numbers between the first and the last, what several slots together must cover to be
// taken for one counter.
constexpr double kSharedCoverage = 0.9;

std::string hexText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

struct Skipping {
    std::size_t skips = 0; // steps by more than one number over one report period
    std::size_t steps = 0;
    std::uint32_t typicalStep = 0; // numbers per report, the most common
    std::uint32_t firstBefore = 0, firstAfter = 0;
};

Skipping skippingOf(const std::vector<ArrivedReport>& ahead) {
    Skipping skipping;
    std::uint64_t period = 0; // timestamp units: the shortest step
    for (std::size_t i = 1; i < ahead.size(); ++i) {
        const std::uint64_t step =
            ahead[i].report.motionTimestamp - ahead[i - 1].report.motionTimestamp;
        if (ahead[i].report.motionTimestamp > ahead[i - 1].report.motionTimestamp &&
            (period == 0 || step < period))
            period = step;
    }
    if (period == 0)
        return skipping;
    std::vector<std::uint32_t> numberSteps;
    for (std::size_t i = 1; i < ahead.size(); ++i) {
        const std::uint32_t numbers =
            ahead[i].report.packetNumber - ahead[i - 1].report.packetNumber;
        const auto stamped = static_cast<double>(ahead[i].report.motionTimestamp -
                                                 ahead[i - 1].report.motionTimestamp);
        ++skipping.steps;
        if (numbers <= 1 || stamped > kOnePeriod * static_cast<double>(period))
            continue;
        if (skipping.skips++ == 0) {
            skipping.firstBefore = ahead[i - 1].report.packetNumber;
            skipping.firstAfter = ahead[i].report.packetNumber;
        }
        numberSteps.push_back(numbers);
    }
    if (!numberSteps.empty()) {
        std::sort(numberSteps.begin(), numberSteps.end());
        skipping.typicalStep = numberSteps[numberSteps.size() / 2];
    }
    return skipping;
}

bool countsOthers(const Skipping& skipping) {
    return skipping.steps > 0 && static_cast<double>(skipping.skips) >=
                                     kSkippingShare * static_cast<double>(skipping.steps);
}

// Whether the slots' numbers together cover nearly every number over the time they overlap,
// none of them used twice: one counter for them all.
bool shareOneCounter(const std::vector<std::vector<ArrivedReport>>& runs) {
    if (runs.size() < 2)
        return false;
    std::uint32_t from = 0, to = 0;
    bool first = true;
    for (const std::vector<ArrivedReport>& run : runs) {
        const std::uint32_t low = run.front().report.packetNumber;
        const std::uint32_t high = run.back().report.packetNumber;
        from = first ? low : std::max(from, low);
        to = first ? high : std::min(to, high);
        first = false;
    }
    if (to <= from)
        return false;
    std::vector<std::uint32_t> numbers;
    for (const std::vector<ArrivedReport>& run : runs)
        for (const ArrivedReport& report : run)
            if (report.report.packetNumber >= from && report.report.packetNumber <= to)
                numbers.push_back(report.report.packetNumber);
    std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end())
        return false;
    return static_cast<double>(numbers.size()) >=
           kSharedCoverage * static_cast<double>(to - from + 1);
}

} // namespace

std::array<std::optional<NumberingMistake>, nem::kSlotCount>
numberingMistakes(const std::array<SlotStream, nem::kSlotCount>& streams) {
    std::array<std::optional<NumberingMistake>, nem::kSlotCount> mistakes;
    std::array<Skipping, nem::kSlotCount> skipping;
    std::vector<std::uint8_t> skippingSlots;
    std::vector<std::vector<ArrivedReport>> skippingRuns;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        const SlotStream& stream = streams[slot];
        if (stream.runs.empty())
            continue;
        if (stream.bigEndianNumbers) {
            mistakes[slot] = NumberingMistake{
                slotText(slot) + ": packet numbers sent big-endian: " +
                    std::to_string(stream.bigEndianSteps) + " of " + std::to_string(stream.steps) +
                    " steps count by one only with the bytes reversed (e.g. " +
                    hexText(byteReversed(longestRun(stream).front().report.packetNumber)) +
                    " as sent), expected little-endian like every field",
                "packetNumber little-endian", "packetNumber big-endian"};
            continue;
        }
        std::vector<ArrivedReport> ahead = aheadInArrivalOrder(longestRun(stream));
        skipping[slot] = skippingOf(ahead);
        if (countsOthers(skipping[slot])) {
            skippingSlots.push_back(slot);
            skippingRuns.push_back(std::move(ahead));
        }
    }
    const bool shared = shareOneCounter(skippingRuns);
    std::string slotsText;
    for (std::size_t i = 0; i < skippingSlots.size(); ++i)
        slotsText += (i == 0                          ? ""
                      : i + 1 == skippingSlots.size() ? " and "
                                                      : ", ") +
                     std::to_string(skippingSlots[i]);
    for (const std::uint8_t slot : skippingSlots) {
        const Skipping& s = skipping[slot];
        const std::string evidence = std::to_string(s.skips) + " of " + std::to_string(s.steps) +
                                     " steps skip numbers where the timestamps show no report "
                                     "missing (first: packet " +
                                     std::to_string(s.firstAfter) + " one report after packet " +
                                     std::to_string(s.firstBefore) + ")";
        if (shared)
            mistakes[slot] = NumberingMistake{
                slotText(slot) + ": slots " + slotsText + " share one counter: " + evidence +
                    ", and their numbers together count by one; expected a counter per slot",
                "a counter per slot", "one counter for slots " + slotsText};
        else
            mistakes[slot] = NumberingMistake{
                slotText(slot) + ": the counter advances about " + std::to_string(s.typicalStep) +
                    " per report: " + evidence +
                    "; expected +1 per report of the slot, not per datagram sent or per "
                    "subscriber",
                "+1 per report",
                // Appended to the sign, not the sign prepended to a temporary: GCC 12 misreads
                // the latter as an overlapping copy (-Wrestrict) at -O3.
                std::string(1, '+') += std::to_string(s.typicalStep) + " per report"};
    }
    return mistakes;
}

} // namespace nem

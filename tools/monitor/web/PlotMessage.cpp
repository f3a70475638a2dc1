#include "PlotMessage.h"

#include "MotionPlot.h"
#include "MotionPlotCsv.h"

#include <charconv>
#include <cmath>

namespace nem {

namespace {

using Json = nlohmann::ordered_json;

// The double nearest the float's shortest decimal, which the JSON then writes as that decimal:
// 0.1f goes out as 0.1, as the window's CSV writes it, not as 0.10000000149011612.
Json floatValue(float value) {
    if (!std::isfinite(value))
        return Json();
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    double widened = value;
    std::from_chars(digits, written.ptr, widened);
    return widened;
}

} // namespace

Json plotBatchJson(const PlotBatch& batch) {
    Json samples = Json::array();
    for (const PlotSample& sample : batch.samples) {
        Json row = {sample.arrival, sample.packetNumber, sample.motionTimestamp};
        for (const float value : sample.values)
            row.push_back(floatValue(value));
        samples.push_back(std::move(row));
    }
    Json marks = Json::array();
    for (const PlotMark& mark : batch.marks)
        marks.push_back({{"timeUs", mark.time},
                         {"kind", mark.kind == PlotMarkKind::Loss ? "loss" : "restart"},
                         {"count", mark.count}});
    return {
        {"samples", std::move(samples)}, {"marks", std::move(marks)}, {"skipped", batch.skipped}};
}

Json plotGreetingJson() {
    Json series = Json::array();
    for (const PlotSeriesName& name : kPlotSeriesNames)
        series.push_back({{"title", name.title}, {"unit", name.unit}});
    return {{"series", std::move(series)},
            {"csvHeader", plotCsvHeader()},
            {"shortestSpanS", kPlotShortestSpan / 1'000'000},
            {"longestSpanS", kPlotLongestSpan / 1'000'000},
            {"samplesKept", MotionPlotRing::kDefaultCapacity}};
}

} // namespace nem

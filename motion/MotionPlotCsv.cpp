#include "MotionPlotCsv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace nem {

namespace {

template <typename Number> void appendNumber(std::string& out, Number value) {
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

// Seconds to the microsecond, from whole microseconds, without a rounding of its own.
void appendSeconds(std::string& out, std::int64_t microseconds) {
    if (microseconds < 0) {
        out += '-';
        microseconds = -microseconds;
    }
    appendNumber(out, microseconds / 1'000'000);
    out += '.';
    const std::string fraction = std::to_string(microseconds % 1'000'000);
    out.append(6 - fraction.size(), '0');
    out += fraction;
}

} // namespace

std::string plotCsvHeader() {
    std::string out = "slot,time (s),packet_number,motion_timestamp (us)";
    for (const PlotSeriesName& name : kPlotSeriesNames) {
        out += ',';
        out += name.csvColumn;
    }
    out += '\n';
    return out;
}

std::string plotCsv(const PlotView& view) {
    std::string out = plotCsvHeader();
    for (const PlotView::SlotSamples& slot : view.slots) {
        for (const std::span<const PlotSample> piece : slot.samples) {
            for (const PlotSample& sample : piece) {
                appendNumber(out, unsigned{slot.slot});
                out += ',';
                appendSeconds(out, sample.arrival - view.from);
                out += ',';
                appendNumber(out, sample.packetNumber);
                out += ',';
                appendNumber(out, sample.motionTimestamp);
                for (const float value : sample.values) {
                    out += ',';
                    if (std::isfinite(value))
                        appendNumber(out, value);
                }
                out += '\n';
            }
        }
    }
    return out;
}

} // namespace nem

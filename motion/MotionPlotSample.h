#pragma once
// What the motion plot keeps of one report: the series it draws (accelerometer, gyroscope, the
// time since the slot's report before), where the report sits in time, and the marks left where
// the client saw reports lost or the server's counter start again.

#include "PadRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nem {

// The plotted series, top to bottom.
enum class PlotSeries : std::uint8_t {
    AccelX,         // g
    AccelY,         // g
    AccelZ,         // g
    AccelMagnitude, // g: |a| of the three
    GyroPitch,      // degrees per second
    GyroYaw,        // degrees per second
    GyroRoll,       // degrees per second
    ReportInterval, // milliseconds since the slot's report before, by the arrival clock
};
inline constexpr std::size_t kPlotSeriesCount = 8;

struct PlotSeriesName {
    std::string_view title;     // as the plot labels it
    std::string_view unit;      // as the plot and the CSV header write it
    std::string_view csvColumn; // the CSV header's name, its unit included
};
// Index = PlotSeries.
extern const std::array<PlotSeriesName, kPlotSeriesCount> kPlotSeriesNames;

struct PlotSample {
    std::int64_t arrival;          // microseconds, the client's arrival clock
    std::uint64_t motionTimestamp; // microseconds, the server's
    std::uint32_t packetNumber;
    std::uint64_t sequence; // reports its ring took before it: the order they came in
    // Index = PlotSeries; the interval is NaN for a slot's first report.
    std::array<float, kPlotSeriesCount> values;
};

// The sample of `report`, which arrived at `arrival`; `previousArrival` is the slot's report
// before (microseconds), or negative when there was none.
PlotSample plotSample(const PadReportData& report, std::int64_t arrival,
                      std::int64_t previousArrival);

enum class PlotMarkKind : std::uint8_t {
    Loss,    // packet numbers skipped: reports that never arrived
    Restart, // the server's packet count started again
};

struct PlotMark {
    std::int64_t time; // microseconds, the arrival clock: the report the client judged by
    PlotMarkKind kind;
    std::uint8_t slot;
    std::uint64_t count; // lost packet numbers, or restarts, since the mark before

    bool operator==(const PlotMark&) const = default;
};

} // namespace nem

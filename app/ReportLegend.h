#pragma once
// The legend of a slot's text report: what every line and label the report prints means, with
// its unit, and what clicking a slot's preview does to the report. Plain C++, no widgets; the
// legend window shows these words and the tests check them against real reports.

#include <span>
#include <string>
#include <string_view>

namespace nem {

struct ReportLegendEntry {
    std::string_view line;  // the report line it is on, as the line begins: "TS: … UPD: …"
    std::string_view field; // for a label inside a field ("B" of "LS:"), that field; else empty
    std::string_view label; // as the report prints it, its count as n: "UPD:", "Acc(n):", "B"
    std::string_view meaning;
    std::string_view unit; // empty where the value has none
};

// Every entry, grouped by line in the order the report prints its lines.
std::span<const ReportLegendEntry> reportLegend();

// The entry that explains `word` of a report line, where `field` is the label (its colon and
// count left off, "Acc(n)") of the field the word stands in, or empty before the first. A word
// ending in a colon is a field's own label; a name such as "DS4" or "CHARGING" is explained by
// its field's entry; a number's count in parentheses reads as n. Null for a word it does not
// explain (numbers, addresses and identifiers among them).
const ReportLegendEntry* reportLegendEntry(std::string_view field, std::string_view word);

// A word as reportLegendEntry takes a field: without an opening parenthesis before it or a colon
// after it, its count read as n ("Acc(12):" gives "Acc(n)", "(val:" gives "val").
std::string legendLabel(std::string_view word);

// What clicking a slot's preview does, which nothing on screen says.
inline constexpr std::string_view kPreviewClickMeaning =
    "Clicking a slot's 3D preview switches its box between the raw view (Accel, Gyro, "
    "Orientation or Quaternion, touches) and the statistics view (Acc, Gyr and the rotation "
    "matrix); click it again to switch back. Each box is rebuilt about 60 times a second from the "
    "slot's latest report.";

} // namespace nem

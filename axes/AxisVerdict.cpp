/*
 * Turns a finished verdict into text: fixed names for the two enums, and a padded table whose
 * column widths come from a first pass over the rows before a second pass prints them.
 */
#include "AxisVerdict.h"

#include <algorithm>

namespace nem {

std::string_view outcomeName(AxisOutcome outcome) {
    switch (outcome) {
    case AxisOutcome::AllRight:
        return "all axes right";
    case AxisOutcome::Findings:
        return "findings";
    case AxisOutcome::NoVerdict:
        return "no verdict";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new enumerator is left out above.
    return {};
}

std::string_view timestampUnitName(TimestampUnit unit) {
    switch (unit) {
    case TimestampUnit::Unknown:
        return "unknown";
    case TimestampUnit::Microseconds:
        return "microseconds";
    case TimestampUnit::Milliseconds:
        return "milliseconds";
    case TimestampUnit::Nanoseconds:
        return "nanoseconds";
    case TimestampUnit::Other:
        return "other";
    }
    return {};
}

std::string renderVerdictText(const AxisVerdict& verdict) {
    // The starting widths are the lengths of the headings; the 10 below is the length of "not
    // judged", which is printed in place of row.actual.
    std::size_t fieldWidth = 5, expectedWidth = 8, actualWidth = 6;
    for (const AxisRow& row : verdict.rows) {
        fieldWidth = std::max(fieldWidth, row.field.size());
        expectedWidth = std::max(expectedWidth, row.expected.size());
        actualWidth = std::max(actualWidth, row.judged ? row.actual.size() : 10);
    }
    // Pads to the width plus two spaces: "accel X" in a column of 10 gets five. The min keeps the
    // unsigned subtraction from wrapping.
    const auto cell = [](const std::string& text, std::size_t width) {
        return text + std::string(width - std::min(width, text.size()) + 2, ' ');
    };
    std::string text = "Motion axes: " + std::string(outcomeName(verdict.outcome)) + "\n";
    if (!verdict.rows.empty()) {
        text += cell("field", fieldWidth) + cell("expected", expectedWidth) +
                cell("actual", actualWidth) + "result\n";
        for (const AxisRow& row : verdict.rows) {
            const std::string actual = row.judged ? row.actual : "not judged";
            // An unjudged row shows a dash whatever its ok flag holds.
            const char* result = !row.judged ? "-" : row.ok ? "ok" : "WRONG";
            text += cell(row.field, fieldWidth) + cell(row.expected, expectedWidth) +
                    cell(actual, actualWidth) + result + "\n";
        }
    }
    for (const std::string& finding : verdict.findings)
        text += finding + "\n";
    return text;
}

} // namespace nem

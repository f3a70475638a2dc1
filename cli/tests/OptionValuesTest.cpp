// The rules every program's option values follow: numbers within their range, long values
// echoed cut, empty values refused in the same words.

#include "OptionValues.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

using namespace nem;

namespace {

struct RangeRow {
    const char* name;
    const char* text;
    NumberRange range;
    const char* expected; // the number as %g, or the reason
    friend void PrintTo(const RangeRow& row, std::ostream* out) { *out << row.name; }
};

class NumbersInRange : public ::testing::TestWithParam<RangeRow> {};

TEST_P(NumbersInRange, AreTakenOrRefusedWithTheRange) {
    const RangeRow& row = GetParam();
    const auto read = readNumberInRange(row.text, row.range);
    if (const double* value = std::get_if<double>(&read))
        EXPECT_EQ(std::to_string(*value), row.expected);
    else
        EXPECT_EQ(std::get<std::string>(read), row.expected);
}

constexpr NumberRange kSeconds{0.01, 3600.0, "seconds"};
constexpr NumberRange kAboveZero{0.0, 60.0, "s", true};

INSTANTIATE_TEST_SUITE_P(
    Values, NumbersInRange,
    ::testing::Values(
        RangeRow{"Inside", "0.5", kSeconds, "0.500000"},
        RangeRow{"LowestIncluded", "0.01", kSeconds, "0.010000"},
        RangeRow{"HighestIncluded", "3600", kSeconds, "3600.000000"},
        RangeRow{"BelowTheFloor", "1e-300", kSeconds,
                 "expected 0.01 to 3600 seconds, got '1e-300'"},
        RangeRow{"Underflow", "1e-400", kSeconds, "expected 0.01 to 3600 seconds, got '1e-400'"},
        RangeRow{"NotFinite", "inf", kSeconds, "expected 0.01 to 3600 seconds, got 'inf'"},
        RangeRow{"NotANumber", "nan", kSeconds, "expected 0.01 to 3600 seconds, got 'nan'"},
        RangeRow{"TrailingText", "5s", kSeconds, "expected 0.01 to 3600 seconds, got '5s'"},
        RangeRow{"Empty", "", kSeconds, "expected 0.01 to 3600 seconds, got ''"},
        RangeRow{"MinimumExcluded", "0", kAboveZero, "expected above 0 and at most 60 s, got '0'"},
        RangeRow{"JustAboveTheMinimum", "0.001", kAboveZero, "0.001000"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EchoedValue, ShortValuesWholeLongOnesCutWithTheirLength) {
    EXPECT_EQ(echoedValue("short"), "short");
    const std::string limit(kEchoedValueMaxBytes, 'x');
    EXPECT_EQ(echoedValue(limit), limit);
    EXPECT_EQ(echoedValue(std::string(100'000, 'x')), limit + "\u2026(100000 bytes)");
    // A two-byte character across the cut is left out whole, not halved.
    const std::string accented = std::string(kEchoedValueMaxBytes - 1, 'x') + "\u00e9tage";
    EXPECT_EQ(echoedValue(accented), std::string(kEchoedValueMaxBytes - 1, 'x') + "\u2026(" +
                                         std::to_string(accented.size()) + " bytes)");
}

TEST(EchoedValue, MessagesCutWhereTheyEchoALongArgument) {
    const std::string huge(100'000, 'a');
    const std::string spaced = "a " + huge;
    const std::string cut = std::string(kEchoedValueMaxBytes, 'a') + "\u2026(100000 bytes)";
    // Whole, after "=", and as a word of its own; short words stay.
    EXPECT_EQ(cutEchoedValues("--x: got '" + huge + "'", {"--x=" + huge}),
              "--x: got '" + cut + "'");
    EXPECT_EQ(cutEchoedValues("host " + huge + ": unknown", {"--server", huge + ":1"}),
              "host " + cut + ": unknown");
    // An argument with spaces is cut as one value, not word by word.
    EXPECT_EQ(cutEchoedValues("file " + spaced, {spaced}),
              "file " + spaced.substr(0, kEchoedValueMaxBytes) + "\u2026(100002 bytes)");
    // A value cut where the message was made is not cut again.
    EXPECT_EQ(cutEchoedValues("got '" + cut + "'", {huge}), "got '" + cut + "'");
}

TEST(EmptyValue, ReasonSaysWhatWasExpectedAndWhatToChange) {
    EXPECT_EQ(emptyValueReason("FILE"), "expected FILE, got an empty value (an unset variable?); "
                                        "give one, or leave the option out");
}

} // namespace

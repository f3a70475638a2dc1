#pragma once
// The rules every program's option values follow, whichever parser reads them: a value is never
// empty, a number stays within the range named beside its option, and a value echoed back in an
// error is cut to a readable length. Plain C++, for the window's Qt parser as for CLI11.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nem {

// Bytes of a value an error echoes whole; a longer one is cut to this and "…(N bytes)".
inline constexpr std::size_t kEchoedValueMaxBytes = 100;

// The value as an error shows it: whole, or its first kEchoedValueMaxBytes (never half a UTF-8
// character) followed by "…(N bytes)" with the value's full length.
std::string echoedValue(std::string_view value);

// The message with every stretch that echoes a long argument (whole, or the part after "=") and
// every other word longer than kEchoedValueMaxBytes cut as echoedValue() cuts them.
std::string cutEchoedValues(std::string_view message, const std::vector<std::string>& arguments);

// argv[1..argc-1] as strings, for cutEchoedValues().
std::vector<std::string> argumentsOf(int argc, const char* const* argv);

// Why an option's empty value is refused, without the option's name (callers put "--NAME: "
// before it): "expected FILE, got an empty value; ...". An empty value is an error, never taken
// as the option not given: a script whose variable is unset would otherwise lose its output.
std::string emptyValueReason(std::string_view valueName);

// The numbers an option takes, with the unit they are in.
struct NumberRange {
    double minimum;
    double maximum;
    std::string_view unit;     // plural, e.g. "seconds"; empty for a plain number
    bool aboveMinimum = false; // the minimum itself is refused
};

// "0.01 to 3600 seconds", or "above 0 and at most 60 seconds".
std::string describeRange(const NumberRange& range);

// The finite number the whole text holds, when it lies in the range; otherwise the reason,
// "expected 0.01 to 3600 seconds, got '1e-300'".
std::variant<double, std::string> readNumberInRange(std::string_view text,
                                                    const NumberRange& range);

} // namespace nem

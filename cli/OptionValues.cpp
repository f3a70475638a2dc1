#include "OptionValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace nem {

namespace {

bool isUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A number as a person writes it: whole numbers in full, others as %g.
std::string formatBound(double value) {
    char text[32];
    if (std::fabs(value) < 1e15 && value == std::floor(value))
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// What follows the part of a value that echoedValue() keeps.
constexpr std::string_view kCutMark = "\u2026(";

constexpr std::string_view kAroundWords = "'\"()[],;:.";

using Span = std::pair<std::size_t, std::size_t>; // [first, last) of the message

// Where the long arguments, or their parts after "=", stand in the message, in order and not
// overlapping.
std::vector<Span> echoedArguments(std::string_view message,
                                  const std::vector<std::string>& arguments) {
    std::vector<Span> spans;
    for (const std::string& argument : arguments) {
        const std::string_view whole = argument;
        const std::size_t equals = whole.find('=');
        for (const std::string_view echoed :
             {whole,
              equals == std::string_view::npos ? std::string_view() : whole.substr(equals + 1)}) {
            if (echoed.size() <= kEchoedValueMaxBytes)
                continue;
            for (std::size_t at = message.find(echoed); at != std::string_view::npos;
                 at = message.find(echoed, at + echoed.size()))
                spans.emplace_back(at, at + echoed.size());
        }
    }
    std::sort(spans.begin(), spans.end());
    std::vector<Span> kept;
    for (const Span& span : spans)
        if (kept.empty() || span.first >= kept.back().second)
            kept.push_back(span);
    return kept;
}

// The words of the text, the long ones cut; a word echoedValue() has cut already stays as it is.
std::string cutLongWords(std::string_view text) {
    std::string cut;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            cut += ' ';
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        if (word.find(kCutMark) != std::string_view::npos) {
            cut += word;
        } else {
            // Quotes and punctuation around a word are the message's, not the value's.
            const std::size_t first = std::min(word.find_first_not_of(kAroundWords), word.size());
            const std::size_t last = word.find_last_not_of(kAroundWords) + 1;
            cut += word.substr(0, first);
            if (last > first)
                cut += echoedValue(word.substr(first, last - first));
            cut += word.substr(std::max(first, last));
        }
        at = end;
    }
    return cut;
}

} // namespace

std::string echoedValue(std::string_view value) {
    if (value.size() <= kEchoedValueMaxBytes)
        return std::string(value);
    std::size_t kept = kEchoedValueMaxBytes;
    while (kept > 0 && isUtf8Continuation(value[kept]))
        --kept;
    return std::string(value.substr(0, kept)) + std::string(kCutMark) +
           std::to_string(value.size()) + " bytes)";
}

std::string cutEchoedValues(std::string_view message, const std::vector<std::string>& arguments) {
    std::string cut;
    std::size_t done = 0;
    for (const auto& [first, last] : echoedArguments(message, arguments)) {
        cut += cutLongWords(message.substr(done, first - done));
        cut += echoedValue(message.substr(first, last - first));
        done = last;
    }
    cut += cutLongWords(message.substr(done));
    return cut;
}

std::vector<std::string> argumentsOf(int argc, const char* const* argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::string emptyValueReason(std::string_view valueName) {
    return "expected " + std::string(valueName) +
           ", got an empty value (an unset variable?); give one, or leave the option out";
}

std::string describeRange(const NumberRange& range) {
    std::string text = range.aboveMinimum ? "above " + formatBound(range.minimum) + " and at most "
                                          : formatBound(range.minimum) + " to ";
    text += formatBound(range.maximum);
    if (!range.unit.empty())
        text += ' ' + std::string(range.unit);
    return text;
}

std::variant<double, std::string> readNumberInRange(std::string_view text,
                                                    const NumberRange& range) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool inRange = !text.empty() && error == std::errc{} &&
                         end == text.data() + text.size() && std::isfinite(value) &&
                         (range.aboveMinimum ? value > range.minimum : value >= range.minimum) &&
                         value <= range.maximum;
    if (inRange)
        return value;
    return "expected " + describeRange(range) + ", got '" + echoedValue(text) + "'";
}

} // namespace nem

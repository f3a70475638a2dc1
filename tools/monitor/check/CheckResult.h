#pragma once
// The outcome of one conformance check: its stable dotted name, a verdict, a one-line reason that
// carries the evidence and, where the check compared one value with another, both as data.

#include <string>
#include <string_view>

namespace nem {

enum class Verdict { Pass, Warn, Fail, Skipped };

struct CheckResult {
    std::string name; // e.g. "reports.sequence"
    Verdict verdict = Verdict::Skipped;
    std::string reason; // one line: counts, figures, the first bad datagram in hex
    // What the rule asks for and what the server did, as short texts ("250 Hz", "120.4 Hz"); both
    // empty where the verdict does not rest on one such comparison.
    std::string expected{};
    std::string actual{};
};

// "pass", "warn", "fail", "skipped".
std::string_view verdictName(Verdict verdict);

} // namespace nem

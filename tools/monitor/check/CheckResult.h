#pragma once
// The outcome of one conformance check: its stable dotted name, a verdict and a one-line reason
// that carries the evidence.

#include <string>
#include <string_view>

namespace nem {

enum class Verdict { Pass, Warn, Fail, Skipped };

struct CheckResult {
    std::string name; // e.g. "reports.sequence"
    Verdict verdict = Verdict::Skipped;
    std::string reason; // one line: counts, figures, the first bad datagram in hex
};

// "pass", "warn", "fail", "skipped".
std::string_view verdictName(Verdict verdict);

} // namespace nem

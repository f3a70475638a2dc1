#pragma once
// How a check run is told: a plain table for people, JSON lines for scripts, JUnit XML for CI.

#include "CheckRun.h"
#include "ServerAddress.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

namespace nem {

struct CheckSummary {
    int passed = 0;
    int warned = 0;
    int failed = 0;
    int skipped = 0;
    int exitCode = 0; // 0 nothing failed, 1 a check failed, 3 no server answered
};

CheckSummary summarize(const CheckRunOutcome& outcome);

// One line per check ("PASS  name  reason") and a summary line. With a width (a terminal's
// columns), a longer line is broken between words, its reason going on below the check's name.
void writeCheckText(std::ostream& out, const CheckRunOutcome& outcome, const ServerAddress& server,
                    std::size_t width = 0);
// One JSON object per check and a summary object, one per line. exitCode: the program's, when an
// output it could not write overrides the checks' own.
void writeCheckJson(std::ostream& out, const CheckRunOutcome& outcome, const ServerAddress& server,
                    std::optional<int> exitCode = std::nullopt);
// A JUnit XML report: one testsuite, one testcase per check.
void writeCheckJunit(std::ostream& out, const CheckRunOutcome& outcome,
                     const ServerAddress& server);
// Text with &, <, >, " and ' escaped, and characters XML does not allow replaced by '?'.
std::string xmlEscaped(std::string_view text);

} // namespace nem

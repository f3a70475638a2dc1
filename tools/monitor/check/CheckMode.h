#pragma once
// Check mode: one conformance run with its progress on a terminal, its results as text, JSON
// lines and, if asked, a JUnit report; and --list, every check the run knows.

#include "CheckRun.h"

#include <string>

namespace nem {

struct CheckModeSettings {
    CheckRunSettings run;
    bool json = false;     // one JSON object per line instead of text
    std::string junitPath; // also write a JUnit XML report here (empty: none)
};

// Runs the checks and writes their results to standard output, problems to standard error; the
// exit code: 0 nothing failed, 1 a check failed, 3 no server answered, 4 the JUnit report or
// standard output could not be written in full (before 1 and 3).
int runCheckMode(const CheckModeSettings& settings);

// Names every check with its description on standard output, one a line (or one JSON object a
// line); the exit code: 0, or 4 when standard output could not be written.
int listChecks(bool json);

} // namespace nem

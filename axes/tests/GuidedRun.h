#pragma once
// A whole guided session run through the guide, for the tests that judge what it concludes.

#include "AxisGuide.h"
#include "GuidedSessionGenerator.h"

#include <algorithm>
#include <string>

namespace nem {

// Longer than one pass of the guide at any seed.
inline constexpr double kGuidedSessionSeconds = 60.0;

// The reports go to the guide as they are made, until it has seen every step.
inline AxisVerdict analyseGuidedSession(const GuidedSessionOptions& options) {
    GuidedSessionGenerator generator(options);
    AxisGuide guide;
    while (!guide.done()) {
        const AxisSample sample = generator.next();
        if (sample.arrivalSeconds > kGuidedSessionSeconds)
            break;
        guide.add(sample);
    }
    return guide.verdict();
}

inline bool anyFindingContains(const AxisVerdict& verdict, const std::string& words) {
    return std::any_of(verdict.findings.begin(), verdict.findings.end(),
                       [&](const std::string& f) { return f.find(words) != std::string::npos; });
}

} // namespace nem

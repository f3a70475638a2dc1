#pragma once
// The motion-axes guide for one controller: fed its reports one by one, it walks the person
// through the fixed steps of guideSteps(), recognising each from what the data shows (a turn, then
// a second held still in the new pose), and ends with a verdict on every axis.
//
// Not thread-safe; feed and query it from one thread.

#include "AxisSample.h"
#include "AxisVerdict.h"
#include "GuideEvidence.h"
#include "GuideSteps.h"
#include "RestDetector.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace nem {

class AxisGuide {
public:
    // Feeds the next report of the controller. Reports with non-finite motion values are counted
    // and left out; a report from another controller (MAC or model) stops the guide.
    void add(const AxisSample& sample);

    std::size_t stepIndex() const { return step; } // kGuideStepCount once finished
    std::size_t stepCount() const { return kGuideStepCount; }
    std::string_view stepName() const;                       // "front-up"; "done" at the end
    std::string_view instruction() const;                    // one line for the person
    double progress() const;                                 // 0 to 1 over the whole guide
    const std::string& status() const { return statusText; } // what the guide sees now
    bool done() const;                                       // every step seen, or stopped

    // Goes back one step, forgetting what it showed; the person returns the controller to the
    // pose before it and does it again.
    void repeatStep();

    // The verdict on the evidence so far: complete once done(), otherwise what is missing.
    AxisVerdict verdict() const;

    const GuideEvidence& evidence() const { return gathered; }

private:
    void onRestConfirmed(std::size_t restIndex);
    // doubt: why the step is taken as done although it read the other way; empty when it did not.
    void completeStep(std::size_t restIndex, const std::string& doubt = {});
    double ticksPerSecond() const; // of the timestamps, microseconds until known
    void setGyroReference(const RestStatistics& rest);
    double turnDegrees(std::size_t fromRest, std::size_t toRest) const; // in true degrees

    GuideEvidence gathered;
    RestDetector detector;
    std::size_t step = 0;
    std::string statusText = "waiting for reports";
    std::string lastJudgement;       // what the last rest showed, kept while settling
    std::optional<double> gyroScale; // from the tilting turns: reported over turned
    std::optional<std::array<std::uint8_t, 6>> identity;
    // The step a turn the other way was last refused at: the same again there is taken as done,
    // so that a server whose signs make every turn read the other way still gets through.
    std::optional<std::size_t> refusedStep;
    bool stopped = false;
};

// The same analysis on a recorded sequence of one slot's reports (for example read from a
// capture): the reports are fed through a guide, and its verdict returned.
AxisVerdict analyseRecording(std::span<const AxisSample> samples);

} // namespace nem

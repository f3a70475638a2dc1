#pragma once
// Builds the stream of controller reports of one slot: the slot's identity from its
// configuration, a rising packet number, the motion timestamp, and the animated controls, touch
// contacts and motion.

#include "ControlAnimator.h"
#include "GuidedSessionGenerator.h"
#include "MotionGenerator.h"
#include "PadRecords.h"
#include "SensorNoise.h"
#include "SlotConfig.h"
#include "TouchAnimator.h"

#include <cstdint>
#include <optional>

namespace nem {

class ReportGenerator {
public:
    // sensorSeed draws the sensors' noise, offsets and biases (and a guided controller's hand).
    ReportGenerator(std::uint8_t slot, const SlotConfig& config, std::uint64_t sensorSeed = 0);

    // Takes a new configuration. Another model or MAC is another controller: its animation and
    // packet numbers start afresh.
    void setConfig(const SlotConfig& config);
    const SlotConfig& config() const { return slotConfig; }

    // The next report, stamped timestampUs (microseconds). nextTimestampUs is when the report
    // after it is due; the gyroscope of this one describes the turn until then.
    PadReportData next(std::uint64_t timestampUs, std::uint64_t nextTimestampUs);

    // packetNumber of the last report built; the first one carries 1.
    std::uint32_t lastPacketNumber() const { return packetNumber; }

    // A guided controller starts its pass from the beginning with the next report, so that a
    // client that has just subscribed sees the guide's steps in order. Other motion goes on.
    void restartGuide();

private:
    void restartController();
    void restartMotion();
    MotionSample motionAt(double t, double nextT);

    std::uint8_t slot;
    SlotConfig slotConfig;
    double phase; // seconds
    std::uint64_t sensorSeed;
    MotionGenerator motion;
    std::optional<SensorNoise> noise;             // absent with clean sensors
    std::optional<GuidedSessionGenerator> guided; // present for guided motion
    double guideOrigin = 0.0;                     // seconds; animation time the pass began
    bool guideRestartDue = false;
    ControlAnimator controls;
    TouchAnimator touch;
    std::uint32_t packetNumber = 0;
    std::uint64_t originUs = 0; // timestamp of the first report; animation time counts from it
    bool haveOrigin = false;
};

} // namespace nem

#pragma once
// Builds the stream of controller reports of one slot: the slot's identity from its
// configuration, a rising packet number, the motion timestamp, and the animated controls, touch
// contacts and motion.

#include "ControlAnimator.h"
#include "MotionGenerator.h"
#include "PadRecords.h"
#include "SlotConfig.h"
#include "TouchAnimator.h"

#include <cstdint>

namespace nem {

class ReportGenerator {
public:
    ReportGenerator(std::uint8_t slot, const SlotConfig& config);

    // Takes a new configuration. Another model or MAC is another controller: its animation and
    // packet numbers start afresh.
    void setConfig(const SlotConfig& config);
    const SlotConfig& config() const { return slotConfig; }

    // The next report, stamped timestampUs (microseconds). nextTimestampUs is when the report
    // after it is due; the gyroscope of this one describes the turn until then.
    PadReportData next(std::uint64_t timestampUs, std::uint64_t nextTimestampUs);

    // packetNumber of the last report built; the first one carries 1.
    std::uint32_t lastPacketNumber() const { return packetNumber; }

private:
    void restartController();

    std::uint8_t slot;
    SlotConfig slotConfig;
    double phase; // seconds
    MotionGenerator motion;
    ControlAnimator controls;
    TouchAnimator touch;
    std::uint32_t packetNumber = 0;
    std::uint64_t originUs = 0; // timestamp of the first report; animation time counts from it
    bool haveOrigin = false;
};

} // namespace nem

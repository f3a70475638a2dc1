/*
 * Builds a slot's reports one at a time, with the timestamps supplied by the caller. Each call to
 * next copies the identity from portInfoOf, counts the packet, turns the timestamp into animation
 * time, and lets the control, touch and motion generators fill in the rest at that time. Motion
 * comes either from the wandering generator plus optional sensor noise or from the guided session.
 * Configuration changes rebuild only the state they affect, so packet numbers and animation time
 * survive unless the controller itself changes.
 */
#include "ReportGenerator.h"

#include <algorithm>

namespace nem {

ReportGenerator::ReportGenerator(std::uint8_t slot_, const SlotConfig& config,
                                 std::uint64_t sensorSeed_)
    : slot(slot_), slotConfig(config), phase(1.7 * slot_), sensorSeed(sensorSeed_),
      motion(config.model, phase), controls(config.model, phase), touch(phase) {
    restartMotion();
}

void ReportGenerator::restartMotion() {
    // The noise and guided generators below are recreated from the same seed, so every restart
    // begins the same sequences again. The animation origin is left alone, so wandering motion
    // resumes at the current time.
    motion = MotionGenerator(slotConfig.model, phase);
    // Each slot's sensors differ from the other slots' under the same seed.
    const std::uint64_t seed = sensorSeed * 4 + slot + 1;
    noise.reset();
    if (!slotConfig.cleanSensors)
        noise.emplace(seed, slotConfig.model == DeviceModel::DS3);
    guided.reset();
    if (slotConfig.motion == MotionKind::Guided) {
        GuidedSessionOptions options;
        options.seed = seed;
        options.reportRate = slotConfig.rateHz;
        options.model = slotConfig.model == DeviceModel::DS3 ? 1 : 2;
        options.realisticSensors = !slotConfig.cleanSensors;
        options.lossProbability = 0.0; // the drop fault loses reports on purpose
        guided.emplace(options);
    }
    // The restart does not know the time of the next report, so motionAt fixes the guide's origin
    // when that report is built.
    guideRestartDue = true;
}

void ReportGenerator::restartController() {
    restartMotion();
    controls = ControlAnimator(slotConfig.model, phase);
    packetNumber = 0;
    // The next report sets a new origin, and its animation time is 0.
    haveOrigin = false;
}

void ReportGenerator::setConfig(const SlotConfig& config) {
    // Both comparisons need the old configuration, so they must come before the assignment. A
    // change of battery or connection alone restarts nothing and shows in the next report.
    const bool otherController = config.model != slotConfig.model || config.mac != slotConfig.mac;
    const bool otherMotion = config.motion != slotConfig.motion ||
                             config.cleanSensors != slotConfig.cleanSensors ||
                             config.rateHz != slotConfig.rateHz;
    slotConfig = config;
    if (otherController)
        restartController();
    else if (otherMotion)
        restartMotion();
}

void ReportGenerator::restartGuide() {
    if (guided)
        restartMotion();
}

MotionSample ReportGenerator::motionAt(double t, double nextT) {
    if (!guided) {
        MotionSample m = motion.sample(t, nextT);
        if (noise)
            noise->apply(m);
        return m;
    }
    // If the first report after a restart falls at t = 12.5 with the next due at 12.504, the
    // session is asked for 0 to 0.004.
    if (guideRestartDue) {
        guideOrigin = t;
        guideRestartDue = false;
    }
    // The guided controller carries its own sensors' noise and a person's hand.
    const GuidedReading r = guided->reading(t - guideOrigin, nextT - guideOrigin);
    return {r.accel[0], r.accel[1], r.accel[2], r.gyro[0], r.gyro[1], r.gyro[2]};
}

PadReportData ReportGenerator::next(std::uint64_t timestampUs, std::uint64_t nextTimestampUs) {
    if (!haveOrigin) {
        originUs = timestampUs;
        haveOrigin = true;
    }
    // Value-initialised, so whatever is not filled in below stays zero, such as the touches of a
    // model other than DS4.
    PadReportData r{};
    const PadPortInfo info = portInfoOf(slot, slotConfig);
    static_assert(sizeof info <= sizeof r);
    // The report begins with exactly the port-information record.
    r.slot = info.slot;
    r.slotState = info.slotState;
    r.deviceModel = info.deviceModel;
    r.connectionType = info.connectionType;
    std::copy(std::begin(info.macAddress), std::end(info.macAddress), r.macAddress);
    r.batteryStatus = info.batteryStatus;
    r.reserved = info.reserved;

    r.packetNumber = ++packetNumber;
    r.motionTimestamp = timestampUs;

    // Animation time in seconds since this controller's first report. Timestamps that go
    // backwards (they should not) are held at the origin rather than wrapped.
    const auto secondsOf = [this](std::uint64_t us) {
        // The integers are subtracted before conversion, which keeps microsecond precision for
        // large timestamps. With an origin of 5000000, a timestamp of 5004000 gives 0.004 s.
        return us > originUs ? static_cast<double>(us - originUs) * 1e-6 : 0.0;
    };
    const double t = secondsOf(timestampUs);
    controls.fill(r, t);
    if (slotConfig.model == DeviceModel::DS4) {
        const auto contacts = touch.contactsAt(t);
        r.touches[0] = contacts[0];
        r.touches[1] = contacts[1];
    }
    const MotionSample m = motionAt(t, secondsOf(nextTimestampUs));
    r.accelX = m.accelX;
    r.accelY = m.accelY;
    r.accelZ = m.accelZ;
    r.gyroPitch = m.gyroPitch;
    r.gyroYaw = m.gyroYaw;
    r.gyroRoll = m.gyroRoll;
    return r;
}

} // namespace nem

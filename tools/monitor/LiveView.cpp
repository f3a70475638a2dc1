#include "LiveView.h"

#include "CheckText.h"
#include "MacAddressText.h"
#include "ProtocolNames.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace nem {

namespace {

// Both kinds of timestamp fault in one number, shared by the table and the JSON so that the two
// agree.
std::uint64_t timestampFaults(const SlotLinkSnapshot& link) {
    return link.timestampNotIncreasing + link.timestampClockDisagreement;
}

constexpr char kRowFormat[] = "%-4s %-7s %-4s %-8s %8s %8s %6s %5s %5s %7s %5s %5s  %s";

} // namespace

std::array<double, 3> anglesOfRowMatrix(const float (&m)[4][4]) {
    // The column-vector rotation R is the transpose: R[i][j] = m[j][i]. For R = Ry Rx Rz,
    // R[1][2] = -sin(pitch), R[1][0] / R[1][1] = tan(roll), R[0][2] / R[2][2] = tan(yaw).
    const auto r = [&m](int i, int j) { return static_cast<double>(m[j][i]); };
    constexpr double kDegree = 180.0 / std::numbers::pi;
    // Rounding can push the element slightly past 1, where asin would return NaN, hence the clamp.
    // With m[2][1] = -0.5, r(1, 2) is -0.5 and the pitch is 30 degrees.
    const double pitch = std::asin(std::clamp(-r(1, 2), -1.0, 1.0));
    // Both arguments carry the factor cos(pitch), which is not negative here, so it cancels and
    // roll keeps its full range of -180 to 180 degrees; the same holds for yaw. At a pitch of 90
    // degrees both arguments vanish, and roll and yaw can no longer be told apart.
    const double roll = std::atan2(r(1, 0), r(1, 1));
    const double yaw = std::atan2(r(0, 2), r(2, 2));
    // Pitch, yaw, roll: not the order of computation, but the one the table and the JSON index by.
    return {pitch * kDegree, yaw * kDegree, roll * kDegree};
}

std::string liveTableHeader() {
    char line[200];
    std::snprintf(line, sizeof line, kRowFormat, "slot", "model", "conn", "battery", "rate Hz",
                  "stamp Hz", "lost", "dup", "reord", "jitter", "disc", "|a| g",
                  "pitch/yaw/roll deg");
    return line;
}

std::vector<std::string> liveTableLines(const LiveFrame& frame) {
    std::vector<std::string> lines;
    for (const LiveSlot& s : frame.slots) {
        const std::string slot = std::to_string(s.slot + 1);
        const PadPortInfo info = s.portInfo.value_or(PadPortInfo{});
        const bool known = s.portInfo.has_value();
        const std::string model = known ? std::string(nem::modelName(info.deviceModel)) : "-";
        const std::string connection =
            known ? std::string(nem::connectionName(info.connectionType)) : "-";
        const std::string battery = known ? std::string(nem::batteryName(info.batteryStatus)) : "-";
        const SlotLinkSnapshot& link = s.link;
        std::string orientation = "-";
        if (s.orientation) {
            char text[48];
            std::snprintf(text, sizeof text, "%+5.0f %+5.0f %+5.0f", (*s.orientation)[0],
                          (*s.orientation)[1], (*s.orientation)[2]);
            orientation = text;
        }
        char line[240];
        std::snprintf(line, sizeof line, kRowFormat, slot.c_str(), model.c_str(),
                      connection.c_str(), battery.c_str(), fixed(link.arrivalRate, 1).c_str(),
                      fixed(link.timestampRate, 1).c_str(), std::to_string(link.lost).c_str(),
                      std::to_string(link.duplicated).c_str(),
                      std::to_string(link.reordered).c_str(),
                      (fixed(link.jitterMeanDeviation * 1e-3, 2) + "ms").c_str(),
                      std::to_string(link.notRequested).c_str(),
                      s.reporting ? fixed(s.accelMagnitude, 2).c_str() : "-", orientation.c_str());
        lines.emplace_back(line);
    }
    std::string discarded;
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason) {
        if (frame.discarded[reason] == 0)
            continue;
        discarded += (discarded.empty() ? "" : ", ") +
                     std::string(discardReasonName(static_cast<DiscardReason>(reason))) + ' ' +
                     std::to_string(frame.discarded[reason]);
    }
    if (frame.unexpectedVersion > 0)
        discarded += (discarded.empty() ? "" : "; ") + std::string("accepted with version ") +
                     "other than 1001: " + std::to_string(frame.unexpectedVersion);
    lines.push_back("discarded: " + (discarded.empty() ? std::string("none") : discarded));
    return lines;
}

std::string liveJsonLine(const LiveFrame& frame, const ServerAddress& server) {
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    for (const LiveSlot& s : frame.slots) {
        const SlotLinkSnapshot& link = s.link;
        nlohmann::ordered_json row = {
            {"slot", s.slot + 1},
            {"received", link.received},
            {"lost", link.lost},
            {"duplicated", link.duplicated},
            {"reordered", link.reordered},
            {"restarts", link.restarts},
            {"timestampFaults", timestampFaults(link)},
            {"notRequested", link.notRequested},
            {"lastPacketNumber", link.lastPacketNumber},
            {"arrivalRateHz", link.arrivalRate},
            {"timestampRateHz", link.timestampRate},
            {"jitterMeanDeviationUs", link.jitterMeanDeviation},
            {"jitterP99Us", link.jitterHighPercentile},
            {"accelG",
             s.reporting ? nlohmann::ordered_json(s.accelMagnitude) : nlohmann::ordered_json()},
        };
        if (s.portInfo) {
            row["state"] = nem::stateName(s.portInfo->slotState);
            row["model"] = nem::modelName(s.portInfo->deviceModel);
            row["connection"] = nem::connectionName(s.portInfo->connectionType);
            row["battery"] = nem::batteryName(s.portInfo->batteryStatus);
            row["mac"] = nem::formatMacAddress(s.portInfo->macAddress);
        } else {
            row["state"] = nullptr;
        }
        row["orientationDeg"] = s.orientation
                                    ? nlohmann::ordered_json{{"pitch", (*s.orientation)[0]},
                                                             {"yaw", (*s.orientation)[1]},
                                                             {"roll", (*s.orientation)[2]}}
                                    : nlohmann::ordered_json();
        slots.push_back(std::move(row));
    }
    nlohmann::ordered_json discarded = nlohmann::ordered_json::object();
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason)
        discarded[std::string(discardReasonName(static_cast<DiscardReason>(reason)))] =
            frame.discarded[reason];
    const nlohmann::ordered_json line = {{"type", "live"},
                                         {"server", formatServerAddress(server)},
                                         {"elapsed", frame.elapsed},
                                         {"slots", std::move(slots)},
                                         {"discarded", std::move(discarded)},
                                         {"unexpectedVersion", frame.unexpectedVersion}};
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace nem

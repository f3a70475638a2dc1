#include "LiveView.h"

#include "CheckText.h"
#include "LinkFindings.h"
#include "MacAddressText.h"
#include "ProtocolNames.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace nem {

namespace {

std::uint64_t timestampFaults(const SlotLinkSnapshot& link) {
    return link.timestampNotIncreasing + link.timestampClockDisagreement;
}

struct Column {
    const char* head;
    std::size_t width; // characters
    bool leftAligned;
    int dropRank; // 0: always shown; otherwise dropped for a narrow terminal, highest first
};

// Left to right. The essential ones (rank 0) fill 79 characters.
enum ColumnIndex : std::size_t {
    SlotCol,
    LinkCol,
    ModelCol,
    ConnectionCol,
    BatteryCol,
    RateCol,
    StampRateCol,
    LostCol,
    DupCol,
    ReorderCol,
    RestartCol,
    OutlierCol,
    StampFaultCol,
    JitterCol,
    NotRequestedCol,
    AccelCol,
    OrientationCol,
    ColumnTotal
};
constexpr std::array<Column, ColumnTotal> kColumns{{
    {"slot", 4, true, 0},
    {"link", 15, true, 0},
    {"model", 7, true, 1},
    {"conn", 4, true, 2},
    {"battery", 8, true, 5},
    {"rate Hz", 7, false, 0},
    {"ts Hz", 7, false, 0},
    {"lost", 6, false, 0},
    {"dup", 5, false, 0},
    {"reord", 5, false, 0},
    {"restart", 7, false, 0},
    {"outl", 4, false, 4},
    {"tsfault", 7, false, 0},
    {"jitter", 7, false, 0},
    {"unreq", 5, false, 3},
    {"|a| g", 5, false, 6},
    {"pitch/yaw/roll deg", 18, true, 7},
}};

// The columns shown at `width`: the least needed go first until the rest fit.
std::array<bool, ColumnTotal> columnsFor(std::size_t width) {
    std::array<bool, ColumnTotal> shown{};
    shown.fill(true);
    const auto used = [&shown] {
        std::size_t total = 0;
        for (std::size_t i = 0; i < ColumnTotal; ++i)
            if (shown[i])
                total += kColumns[i].width + (total == 0 ? 0 : 1);
        return total;
    };
    for (int rank = 7; rank > 0 && used() > width; --rank)
        for (std::size_t i = 0; i < ColumnTotal; ++i)
            if (kColumns[i].dropRank == rank)
                shown[i] = false;
    return shown;
}

std::string layOut(const std::array<std::string, ColumnTotal>& cells, std::size_t width) {
    const std::array<bool, ColumnTotal> shown = columnsFor(width);
    std::string line;
    for (std::size_t i = 0; i < ColumnTotal; ++i) {
        if (!shown[i])
            continue;
        if (!line.empty())
            line += ' ';
        const std::string& text = cells[i];
        const std::size_t pad =
            kColumns[i].width > text.size() ? kColumns[i].width - text.size() : 0;
        if (kColumns[i].leftAligned)
            line += text + std::string(pad, ' ');
        else
            line += std::string(pad, ' ') + text;
    }
    // The last column may be left-aligned: no trailing blanks. Nothing reaches past the width.
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.size() > width)
        line.resize(width);
    return line;
}

} // namespace

std::string linkActivity(const LiveSlot& slot, bool serverAnswered) {
    if (slot.link.received == 0)
        return serverAnswered ? "no reports" : "no answer";
    return slot.link.silent ? silenceLabel(slot.link.sinceLastReport) : "reporting";
}

std::array<double, 3> anglesOfRowMatrix(const float (&m)[4][4]) {
    // The column-vector rotation R is the transpose: R[i][j] = m[j][i]. For R = Ry Rx Rz,
    // R[1][2] = -sin(pitch), R[1][0] / R[1][1] = tan(roll), R[0][2] / R[2][2] = tan(yaw).
    const auto r = [&m](int i, int j) { return static_cast<double>(m[j][i]); };
    constexpr double kDegree = 180.0 / std::numbers::pi;
    const double pitch = std::asin(std::clamp(-r(1, 2), -1.0, 1.0));
    const double roll = std::atan2(r(1, 0), r(1, 1));
    const double yaw = std::atan2(r(0, 2), r(2, 2));
    return {pitch * kDegree, yaw * kDegree, roll * kDegree};
}

std::string liveTableHeader(std::size_t width) {
    std::array<std::string, ColumnTotal> heads;
    for (std::size_t i = 0; i < ColumnTotal; ++i)
        heads[i] = kColumns[i].head;
    return layOut(heads, width);
}

std::vector<std::string> liveTableLines(const LiveFrame& frame, std::size_t width) {
    std::vector<std::string> lines;
    for (const LiveSlot& s : frame.slots) {
        const PadPortInfo info = s.portInfo.value_or(PadPortInfo{});
        const bool known = s.portInfo.has_value();
        const SlotLinkSnapshot& link = s.link;
        std::array<std::string, ColumnTotal> cells;
        cells[SlotCol] = std::to_string(s.slot);
        cells[LinkCol] = linkActivity(s, frame.serverAnswered);
        cells[ModelCol] = known ? std::string(nem::cliName(info.deviceModel)) : "-";
        cells[ConnectionCol] = known ? std::string(nem::cliName(info.connectionType)) : "-";
        cells[BatteryCol] = known ? std::string(nem::cliName(info.batteryStatus)) : "-";
        cells[RateCol] = fixed(link.arrivalRate, 1);
        cells[StampRateCol] = fixed(link.timestampRate, 1);
        cells[LostCol] = std::to_string(link.lost);
        cells[DupCol] = std::to_string(link.duplicated);
        cells[ReorderCol] = std::to_string(link.reordered);
        cells[RestartCol] = std::to_string(link.restarts);
        cells[OutlierCol] = std::to_string(link.outliers);
        cells[StampFaultCol] = std::to_string(timestampFaults(link));
        // The figure jitter is judged by, as the checker and the Link health window show it.
        cells[JitterCol] = fixed(link.jitterAgainstTimestamps * 1e-3, 2) + "ms";
        cells[NotRequestedCol] = std::to_string(link.notRequested);
        cells[AccelCol] = s.reporting ? fixed(s.accelMagnitude, 2) : "-";
        cells[OrientationCol] = "-";
        if (s.orientation) {
            char text[48];
            std::snprintf(text, sizeof text, "%+5.0f %+5.0f %+5.0f", (*s.orientation)[0],
                          (*s.orientation)[1], (*s.orientation)[2]);
            cells[OrientationCol] = text;
        }
        lines.push_back(layOut(cells, width));
    }
    // A datagram that failed validation has no slot the client can trust (its slot byte is as
    // suspect as the rest), so discards are counted for the whole link only; a report among them
    // is missing from its slot's packet numbers, so it shows there as lost.
    std::vector<std::string> items;
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason) {
        if (frame.discarded[reason] == 0)
            continue;
        items.push_back(std::string(discardReasonName(static_cast<DiscardReason>(reason))) + ' ' +
                        std::to_string(frame.discarded[reason]));
    }
    if (frame.unexpectedVersion > 0)
        items.push_back("accepted with version other than 1001 " +
                        std::to_string(frame.unexpectedVersion));
    if (items.empty())
        items.push_back("none");
    std::string line = "discarded, slot unknown (a discarded report counts as lost):";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
        if (line.size() + 1 + item.size() > width && line != "  ") {
            lines.push_back(line);
            line = "  ";
        } else {
            line += ' ';
        }
        line += item;
    }
    if (line.size() > width)
        line.resize(width);
    lines.push_back(line);
    // Outliers are a fault count like the others: told on a line of their own where their
    // column does not fit.
    if (!columnsFor(width)[OutlierCol]) {
        std::string outliers;
        for (const LiveSlot& s : frame.slots)
            if (s.link.outliers > 0)
                outliers += std::string(outliers.empty() ? " slot " : ", slot ") +
                            std::to_string(s.slot) + ' ' + std::to_string(s.link.outliers);
        if (!outliers.empty()) {
            std::string told = "outliers, left out of the other counts:" + outliers;
            if (told.size() > width)
                told.resize(width);
            lines.push_back(told);
        }
    }
    return lines;
}

std::string liveJsonLine(const LiveFrame& frame, const ServerAddress& server) {
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    for (const LiveSlot& s : frame.slots) {
        const SlotLinkSnapshot& link = s.link;
        nlohmann::ordered_json row = {
            {"slot", s.slot},
            {"link", s.link.received == 0 ? linkActivity(s, frame.serverAnswered)
                     : s.link.silent      ? std::string("silent")
                                          : std::string("reporting")},
            {"silentForS", s.link.silent ? nlohmann::ordered_json(
                                               static_cast<double>(s.link.sinceLastReport) * 1e-6)
                                         : nlohmann::ordered_json()},
            {"received", link.received},
            {"lost", link.lost},
            {"duplicated", link.duplicated},
            {"reordered", link.reordered},
            {"restarts", link.restarts},
            {"outliers", link.outliers},
            {"timestampFaults", timestampFaults(link)},
            {"notRequested", link.notRequested},
            {"lastPacketNumber", link.lastPacketNumber},
            {"arrivalRateHz", link.arrivalRate},
            {"timestampRateHz", link.timestampRate},
            {"jitterMeanDeviationUs", link.jitterMeanDeviation},
            {"jitterP99Us", link.jitterHighPercentile},
            {"jitterAgainstTimestampsUs", link.jitterAgainstTimestamps},
            {"handOverMedianUs", s.handOver.count == 0 ? nlohmann::ordered_json()
                                                       : nlohmann::ordered_json(s.handOver.median)},
            {"handOverP99Us", s.handOver.count == 0
                                  ? nlohmann::ordered_json()
                                  : nlohmann::ordered_json(s.handOver.highPercentile)},
            {"accelG",
             s.reporting ? nlohmann::ordered_json(s.accelMagnitude) : nlohmann::ordered_json()},
        };
        if (s.portInfo) {
            row["state"] = nem::cliName(s.portInfo->slotState);
            row["model"] = nem::cliName(s.portInfo->deviceModel);
            row["connection"] = nem::cliName(s.portInfo->connectionType);
            row["battery"] = nem::cliName(s.portInfo->batteryStatus);
            row["mac"] = nem::formatMacAddress(s.portInfo->macAddress);
        } else {
            row["state"] = nullptr;
        }
        row["orientationDeg"] = s.orientation
                                    ? nlohmann::ordered_json{{"pitch", (*s.orientation)[0]},
                                                             {"yaw", (*s.orientation)[1]},
                                                             {"roll", (*s.orientation)[2]}}
                                    : nlohmann::ordered_json();
        // The names of what the figures say is wrong, as the Link health window highlights it.
        nlohmann::ordered_json findings = nlohmann::ordered_json::array();
        for (const LinkFinding& finding : slotLinkFindings(link, s.portInfo))
            findings.push_back(linkFindingRow(finding.kind).name);
        row["findings"] = std::move(findings);
        slots.push_back(std::move(row));
    }
    nlohmann::ordered_json discarded = nlohmann::ordered_json::object();
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason)
        discarded[std::string(discardReasonName(static_cast<DiscardReason>(reason)))] =
            frame.discarded[reason];
    const nlohmann::ordered_json line = {{"type", "live"},
                                         {"server", formatServerAddress(server)},
                                         {"elapsed", frame.elapsed},
                                         {"serverAnswered", frame.serverAnswered},
                                         {"slots", std::move(slots)},
                                         {"discarded", std::move(discarded)},
                                         {"unexpectedVersion", frame.unexpectedVersion},
                                         {"receiveBuffer",
                                          {{"askedBytes", frame.receiveBuffer.asked},
                                           {"grantedBytes", frame.receiveBuffer.granted}}}};
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace nem

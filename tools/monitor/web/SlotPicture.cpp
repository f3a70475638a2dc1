#include "SlotPicture.h"

#include "LinkFindings.h"
#include "LiveView.h"
#include "MacAddressText.h"
#include "PadReportText.h"
#include "PlotMessage.h"
#include "PreviewFeed.h"
#include "ProtocolNames.h"

#include <nlohmann/json.hpp>

namespace nem {

namespace {

using Json = nlohmann::ordered_json;

double pressure(std::uint8_t value) {
    return value / 255.0;
}

int bit(std::uint8_t value, int index) {
    return (value >> index) & 1;
}

// A port answer or a report's header: both begin with the same fields.
template <typename Header> Json identity(const Header& header) {
    return {{"state", cliName(header.slotState)},
            {"model", cliName(header.deviceModel)},
            {"connection", cliName(header.connectionType)},
            {"battery", cliName(header.batteryStatus)},
            {"mac", formatMacAddress(header.macAddress)}};
}

Json values(const PadReportData& r) {
    Json touches = Json::array();
    for (const TouchContact& touch : r.touches)
        touches.push_back(
            {{"active", touch.active != 0}, {"id", touch.id}, {"x", touch.x}, {"y", touch.y}});
    return {
        {"packet", r.packetNumber},
        {"timestampUs", r.motionTimestamp},
        {"sticks",
         {{"leftX", stickDeflection(r.leftStickX)},
          {"leftY", stickDeflection(r.leftStickY)},
          {"rightX", stickDeflection(r.rightStickX)},
          {"rightY", stickDeflection(r.rightStickY)}}},
        {"buttons",
         {{"select", bit(r.buttons1, 0)},
          {"l3", bit(r.buttons1, 1)},
          {"r3", bit(r.buttons1, 2)},
          {"start", bit(r.buttons1, 3)},
          {"home", bit(r.homeButton, 0)},
          {"touch", bit(r.touchButton, 0)}}},
        {"pressures",
         {{"up", pressure(r.analogDpadUp)},
          {"down", pressure(r.analogDpadDown)},
          {"left", pressure(r.analogDpadLeft)},
          {"right", pressure(r.analogDpadRight)},
          {"cross", pressure(r.analogCross)},
          {"circle", pressure(r.analogCircle)},
          {"square", pressure(r.analogSquare)},
          {"triangle", pressure(r.analogTriangle)},
          {"l1", pressure(r.analogL1)},
          {"l2", pressure(r.analogL2)},
          {"r1", pressure(r.analogR1)},
          {"r2", pressure(r.analogR2)}}},
        {"touches", std::move(touches)},
        {"touchpad",
         {{"width", TouchTracker::kTouchpadWidth}, {"height", TouchTracker::kTouchpadHeight}}},
        {"accelG", {r.accelX, r.accelY, r.accelZ}},
        {"gyroDps", {r.gyroPitch, r.gyroYaw, r.gyroRoll}},
    };
}

Json linkHealth(const LiveSlot& row, bool serverAnswered) {
    Json findings = Json::array();
    for (const LinkFinding& finding : slotLinkFindings(row.link, row.portInfo)) {
        const LinkFindingRow& kind = linkFindingRow(finding.kind);
        findings.push_back({{"name", kind.name},
                            {"fault", kind.severity == LinkSeverity::Fault},
                            {"words", finding.words},
                            {"told", finding.told}});
    }
    const SlotLinkSnapshot& link = row.link;
    return {{"activity", linkActivity(row, serverAnswered)},
            {"received", link.received},
            {"lost", link.lost},
            {"arrivalRateHz", link.arrivalRate},
            {"timestampRateHz", link.timestampRate},
            {"findings", std::move(findings)}};
}

} // namespace

SlotPicture::SlotPicture(std::uint8_t slot_) : slot(slot_), plot(slot_) {}

void SlotPicture::take(const PadReportData& report, std::int64_t arrival) {
    hasReport = true;
    last = report;
    lastArrival = arrival;
    motion.update(report);
    plot.take(report, arrival);
    // Only a DS4 has a touchpad, as the window follows it.
    if (report.deviceModel == DeviceModel::DS4)
        touches.follow(report);
}

std::string SlotPicture::reportText() {
    if (!hasReport)
        return {};
    return padReportText(slot, last, motion, false, touches.tracked());
}

std::string SlotPicture::message(const std::optional<PadPortInfo>& port,
                                 const SlotLinkSnapshot& link, bool serverAnswered,
                                 std::int64_t now) {
    LiveSlot row;
    row.slot = slot;
    row.portInfo = port;
    row.reporting = hasReport;
    row.link = link;
    Json message = {{"type", "slot"}, {"slot", slot}, {"reporting", hasReport}};
    // The page subtracts arrival from its own draw time (both on this clock once it has learnt
    // the offset from sentUs), so the latency from arrival to the screen can be measured.
    message["arrivalUs"] = hasReport ? Json(lastArrival) : Json();
    message["sentUs"] = now;
    if (port)
        message.update(identity(*port));
    else if (hasReport)
        message.update(identity(last));
    message["text"] = reportText();
    // As the window's timer does after the text, the frame tick holds the start orientation
    // while Cross is held: the reports between two ticks turn it, the tick turns it back.
    if (hasReport && crossHoldsStartOrientation(last)) {
        motion.resetOrientation();
        motion.setDisplayedAngles(0.0f, 0.0f, 0.0f);
    }
    message["preview"] = previewFrameJson(motion.previewMatrix());
    message["values"] = hasReport ? values(last) : Json();
    message["link"] = linkHealth(row, serverAnswered);
    plot.noteLinkCounts(link.lost, link.restarts, link.lastArrival);
    message["plot"] = plotBatchJson(plot.batch());
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace nem

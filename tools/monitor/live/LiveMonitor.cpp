#include "LiveMonitor.h"

#include "OutputTally.h"

#include <chrono>
#include <cmath>

namespace nem {

LiveMonitor::LiveMonitor(const LiveSettings& settings)
    : server(settings.server), recordPath(settings.recordPath), csvPath(settings.csvPath) {
    for (auto& watch : watches)
        watch = std::make_unique<SlotWatch>();
    if (!recordPath.empty()) {
        recorder = std::make_unique<PcapRecorder>(recordPath);
        client.setDatagramObserver(recorder.get());
    }
    if (!csvPath.empty())
        csv = std::make_unique<ReportCsvRecorder>(csvPath);
    SlotFlags dataSlots{};
    if (settings.mac) {
        // The controller may sit in any slot; show every slot it turns up in.
        watched = {true, true, true, true};
        client.addMacAddress(settings.mac->data());
    } else {
        watched = settings.slots;
        dataSlots = watched;
    }
    client.setCallbacks(this, &LiveMonitor::onPortInfo, &LiveMonitor::onPadData);
    client.setPortInfoSlots(watched[0], watched[1], watched[2], watched[3]);
    client.setPadDataSlots(dataSlots[0], dataSlots[1], dataSlots[2], dataSlots[3]);
}

LiveMonitor::~LiveMonitor() {
    client.stop();
}

void LiveMonitor::start() {
    startClientAt(client, server);
}

void LiveMonitor::stop() {
    client.stop();
    if (recorder)
        recorder->close();
    if (csv)
        csv->close();
}

std::vector<std::string> LiveMonitor::outputSummary() const {
    std::vector<std::string> lines;
    if (recorder)
        for (std::string& line : outputTallyLines(recorder->tally(recordPath)))
            lines.push_back(std::move(line));
    if (csv)
        for (std::string& line : outputTallyLines(csv->tally(csvPath)))
            lines.push_back(std::move(line));
    return lines;
}

std::string LiveMonitor::outputFailure() const {
    if (recorder && recorder->writeError() != 0)
        return outputTallyLines(recorder->tally(recordPath)).front();
    if (csv && csv->writeError() != 0)
        return outputTallyLines(csv->tally(csvPath)).front();
    return {};
}

bool LiveMonitor::outputFailed() const {
    return (recorder && recorder->writeError() != 0) || (csv && csv->writeError() != 0);
}

void LiveMonitor::onPortInfo(void* self, const PadPortInfo* info) {
    auto& monitor = *static_cast<LiveMonitor*>(self);
    monitor.replied.store(true, std::memory_order_relaxed);
    if (info->slot >= monitor.watches.size())
        return;
    SlotWatch& watch = *monitor.watches[info->slot];
    std::lock_guard guard(watch.lock);
    watch.portInfo = *info;
}

void LiveMonitor::onPadData(void* self, const PadReportData* report) {
    auto& monitor = *static_cast<LiveMonitor*>(self);
    const std::int64_t handedOver = linkClockNow(); // microseconds
    monitor.replied.store(true, std::memory_order_relaxed);
    if (monitor.csv) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        monitor.csv->record(std::chrono::duration_cast<std::chrono::microseconds>(now).count(),
                            *report);
    }
    if (report->slot >= monitor.watches.size())
        return;
    SlotWatch& watch = *monitor.watches[report->slot];
    std::lock_guard guard(watch.lock);
    watch.handOver.record(handedOver - monitor.client.deliveredArrival());
    watch.reporting = true;
    watch.accelMagnitude = std::sqrt(double{report->accelX} * report->accelX +
                                     double{report->accelY} * report->accelY +
                                     double{report->accelZ} * report->accelZ);
    watch.motion.update(*report);
    watch.orientation = watch.motion.orientationMatrix();
}

LiveFrame LiveMonitor::frame(double elapsed) const {
    const LinkSnapshot link = ageLinkSnapshot(client.linkStatistics(), linkClockNow());
    LiveFrame frame;
    frame.elapsed = elapsed;
    frame.discarded = link.discarded;
    frame.unexpectedVersion = link.unexpectedVersion;
    frame.receiveBuffer = {link.receiveBufferAsked, link.receiveBufferGranted};
    // A malformed datagram from the server is still an answer; one from elsewhere is not.
    frame.serverAnswered = replied.load(std::memory_order_relaxed);
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason)
        if (reason != static_cast<std::size_t>(DiscardReason::ForeignSender) &&
            link.discarded[reason] > 0)
            frame.serverAnswered = true;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (!watched[slot])
            continue;
        const SlotWatch& watch = *watches[slot];
        LiveSlot row;
        row.slot = slot;
        row.link = link.perSlot[slot];
        std::lock_guard guard(watch.lock);
        row.portInfo = watch.portInfo;
        row.reporting = watch.reporting;
        row.accelMagnitude = watch.accelMagnitude;
        row.handOver = watch.handOver.summary();
        const bool estimated = watch.reporting && watch.portInfo &&
                               (watch.portInfo->deviceModel == DeviceModel::DS3 ||
                                watch.portInfo->deviceModel == DeviceModel::DS4);
        if (estimated)
            row.orientation = anglesOfRowMatrix(watch.orientation.m);
        frame.slots.push_back(row);
    }
    return frame;
}

} // namespace nem

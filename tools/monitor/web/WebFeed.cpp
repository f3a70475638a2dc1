#include "WebFeed.h"

#include "LinkStatistics.h"

namespace nem {

WebFeed::WebFeed(const ServerAddress& server_) : server(server_) {
    for (std::uint8_t slot = 0; slot < kSlotCount; ++slot)
        pictures[slot] = std::make_unique<SlotPicture>(slot);
    client.setCallbacks(this, &WebFeed::onPortInfo, &WebFeed::onPadData);
    client.setPortInfoSlots(true, true, true, true);
    client.setPadDataSlots(true, true, true, true);
}

WebFeed::~WebFeed() {
    client.stop();
}

void WebFeed::start() {
    startClientAt(client, server);
}

void WebFeed::stop() {
    client.stop();
}

void WebFeed::onPortInfo(void* self, const PadPortInfo* info) {
    auto& feed = *static_cast<WebFeed*>(self);
    feed.replied.store(true, std::memory_order_relaxed);
    if (info->slot >= feed.ports.size())
        return;
    std::lock_guard guard(feed.portLock);
    feed.ports[info->slot] = *info;
}

void WebFeed::onPadData(void* self, const PadReportData* report) {
    auto& feed = *static_cast<WebFeed*>(self);
    feed.replied.store(true, std::memory_order_relaxed);
    feed.ring.push(*report, feed.client.deliveredArrival());
}

void WebFeed::takeReports() {
    PadReportData report;
    std::int64_t arrival = 0;
    while (ring.pop(report, &arrival)) {
        if (report.slot >= pictures.size())
            continue;
        pictures[report.slot]->take(report, arrival);
        if (reportTap)
            reportTap(report, arrival);
    }
}

std::vector<std::string> WebFeed::frameMessages() {
    takeReports();
    const std::int64_t now = linkClockNow();
    const LinkSnapshot link = ageLinkSnapshot(client.linkStatistics(), now);
    std::array<std::optional<PadPortInfo>, kSlotCount> known;
    {
        std::lock_guard guard(portLock);
        known = ports;
    }
    const bool answered = serverAnswered();
    std::vector<std::string> messages;
    for (std::size_t slot = 0; slot < pictures.size(); ++slot)
        messages.push_back(pictures[slot]->message(known[slot], link.perSlot[slot], answered, now));
    return messages;
}

} // namespace nem

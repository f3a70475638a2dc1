#include "CaptureReplay.h"

#include "ReplyClassifier.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace nem {

namespace {

// Microseconds to nanoseconds, divided by the speed and rounded: 4000 at speed 2 gives 2,000,000
// ns. The constructor's check on the speed keeps the divisor above zero.
std::chrono::nanoseconds scaled(std::int64_t microseconds, double speed) {
    return std::chrono::nanoseconds(
        std::llround(static_cast<double>(microseconds) * 1000.0 / speed));
}

} // namespace

CaptureReplay::CaptureReplay(const ReplayOptions& options_, CaptureSource& source_)
    : options(options_), source(&source_) {
    if (!(options.speed > 0.0) || !std::isfinite(options.speed))
        throw std::invalid_argument("the replay speed must be a positive number");
    // One pass for the slot table, so that port information is right before the first report.
    PcapReader scan(source->startPass(), source->errorPrefix());
    ReplaySlotTable fromReports;
    while (const auto datagram = scan.next()) {
        const ClassifiedReply reply = classifyReply(datagram->data, datagram->size);
        if (reply.kind == ReplyKind::PortInfo) {
            PadPortInfo info;
            std::memcpy(&info, reply.record, sizeof info);
            if (info.slot < slots.size() && !slots[info.slot])
                slots[info.slot] = info;
        } else if (reply.kind == ReplyKind::PadData) {
            ++reports;
            PadPortInfo identity;
            std::memcpy(&identity, reply.record, sizeof identity);
            if (identity.slot < fromReports.size() && !fromReports[identity.slot])
                fromReports[identity.slot] = identity;
        }
    }
    for (std::size_t slot = 0; slot < slots.size(); ++slot)
        if (!slots[slot])
            slots[slot] = fromReports[slot];
    skipped = scan.skippedTotal();
    damaged = scan.cutShort();
    // Serving nothing would look like a server whose controllers never move.
    if (reports == 0)
        throw CaptureError(options.file + ": no pad-data report in it (" + std::to_string(skipped) +
                           " packets skipped as not NEM or malformed" +
                           (damaged ? "; the records stop early: " + scan.damage() : "") + ")");
    startPass();
}

void CaptureReplay::startPass() {
    reader.reset(); // the source hands out one pass at a time
    reader = std::make_unique<PcapReader>(source->startPass(), source->errorPrefix());
}

std::optional<std::pair<std::int64_t, PadReportData>> CaptureReplay::nextRecorded() {
    while (const auto datagram = reader->next()) {
        const ClassifiedReply reply = classifyReply(datagram->data, datagram->size);
        if (reply.kind != ReplyKind::PadData)
            continue; // requests, port information and anything the client would have dropped
        PadReportData report;
        std::memcpy(&report, reply.record, sizeof report);
        return std::pair{datagram->time, report};
    }
    return std::nullopt;
}

std::optional<ReplayedReport> CaptureReplay::next() {
    auto recorded = nextRecorded();
    if (!recorded && options.loop && reports > 0) {
        // The next pass starts one mean report spacing after the last report of this one.
        const std::int64_t passLength = lastTime - firstTime;
        const std::int64_t gap =
            reports > 1 ? passLength / static_cast<std::int64_t>(reports - 1) : 1'000'000;
        passStart += scaled(passLength + gap, options.speed);
        startPass();
        started = false;
        recorded = nextRecorded();
    }
    if (!recorded)
        return std::nullopt;
    if (!started) {
        firstTime = recorded->first;
        started = true;
    }
    lastTime = recorded->first;
    return ReplayedReport{passStart + scaled(recorded->first - firstTime, options.speed),
                          recorded->second};
}

} // namespace nem

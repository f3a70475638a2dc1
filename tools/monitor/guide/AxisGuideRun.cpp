#include "AxisGuideRun.h"

#include "PcapReader.h"
#include "ReplyClassifier.h"
#include "ReportAxisSample.h"

#include <chrono>
#include <cstring>

namespace nem {

namespace {

std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ignorePortInfo(void*, const PadPortInfo*) {}
void ignorePadData(void*, const PadReportData*) {}

} // namespace

void SlotGuideFeed::add(const std::uint8_t* datagram, std::size_t size, std::int64_t arrivalUs) {
    const ClassifiedReply reply = classifyReply(datagram, size);
    if (reply.kind != ReplyKind::PadData)
        return;
    PadReportData report;
    std::memcpy(&report, reply.record, sizeof report);
    if (report.slot != slot)
        return;
    ++reportCount;
    lastArrival = arrivalUs;
    if (!axisGuide.done())
        axisGuide.add(axisSampleOf(report, static_cast<double>(arrivalUs) * 1e-6));
}

CaptureGuideResult guideFromCapture(const std::string& path, std::uint8_t slot) {
    PcapReader reader(path);
    SlotGuideFeed feed(slot);
    CaptureContents contents;
    while (const auto datagram = reader.next()) {
        feed.add(datagram->data, datagram->size, datagram->time);
        contents.add(datagram->data, datagram->size);
    }
    contents.takeEnd(reader);
    return {feed.guide().verdict(), feed.reports(), std::move(contents)};
}

LiveAxisGuide::LiveAxisGuide(const ServerAddress& server_, std::uint8_t slot,
                             const std::string& recordPath_)
    : server(server_), recordPath(recordPath_), feed(slot) {
    if (!recordPath.empty())
        recorder = std::make_unique<PcapRecorder>(recordPath);
    client.setDatagramObserver(this);
    client.setCallbacks(this, &ignorePortInfo, &ignorePadData);
    std::array<bool, kSlotCount> wanted{};
    wanted[slot] = true;
    client.setPortInfoSlots(wanted[0], wanted[1], wanted[2], wanted[3]);
    client.setPadDataSlots(wanted[0], wanted[1], wanted[2], wanted[3]);
}

LiveAxisGuide::~LiveAxisGuide() {
    client.stop();
}

void LiveAxisGuide::start() {
    startClientAt(client, server);
}

void LiveAxisGuide::stop() {
    client.stop();
    if (recorder)
        recorder->close();
}

void LiveAxisGuide::onDatagram(const DatagramEvent& event) noexcept {
    if (recorder)
        recorder->onDatagram(event);
    if (event.direction != DatagramDirection::Received)
        return;
    std::lock_guard guard(lock);
    feed.add(event.data, event.size, event.time);
}

GuideSnapshot snapshotOf(const AxisGuide& guide, std::uint64_t reports,
                         std::optional<double> secondsSinceReport) {
    GuideSnapshot s;
    s.step = guide.stepIndex();
    s.stepName = guide.stepName();
    s.instruction = guide.instruction();
    s.status = guide.status();
    s.progress = guide.progress();
    s.done = guide.done();
    s.reports = reports;
    s.secondsSinceReport = secondsSinceReport;
    return s;
}

GuideSnapshot LiveAxisGuide::snapshot() const {
    std::lock_guard guard(lock);
    std::optional<double> silent;
    if (const auto last = feed.lastArrivalUs())
        silent = static_cast<double>(nowUs() - *last) * 1e-6;
    return snapshotOf(feed.guide(), feed.reports(), silent);
}

void LiveAxisGuide::repeatStep() {
    std::lock_guard guard(lock);
    feed.repeatStep();
}

AxisVerdict LiveAxisGuide::verdict() const {
    std::lock_guard guard(lock);
    return feed.guide().verdict();
}

std::vector<std::string> LiveAxisGuide::recordSummary() const {
    if (!recorder)
        return {};
    return outputTallyLines(recorder->tally(recordPath));
}

bool LiveAxisGuide::recordFailed() const {
    return recorder && recorder->writeError() != 0;
}

nlohmann::ordered_json verdictJson(const AxisVerdict& verdict) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const AxisRow& row : verdict.rows)
        rows.push_back({{"field", row.field},
                        {"expected", row.expected},
                        {"actual", row.judged ? nlohmann::ordered_json(row.actual) : nullptr},
                        {"judged", row.judged},
                        {"ok", row.ok}});
    const auto optional = [](const std::optional<double>& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    const auto mapping = [](const std::optional<SignedPermutation>& m, AxisKind kind) {
        return m ? nlohmann::ordered_json(m->toText(kind)) : nlohmann::ordered_json(nullptr);
    };
    return {{"type", "axes"},
            {"outcome", outcomeName(verdict.outcome)},
            {"allRight", verdict.outcome == AxisOutcome::AllRight},
            {"rows", rows},
            {"findings", verdict.findings},
            {"evidence", verdict.evidence},
            {"accelMapping", mapping(verdict.accelMapping, AxisKind::Accel)},
            {"gyroMapping", mapping(verdict.gyroMapping, AxisKind::Gyro)},
            {"accelMagnitude", optional(verdict.accelMagnitude)},
            {"gyroScale", optional(verdict.gyroScale)},
            {"timestampUnit", timestampUnitName(verdict.timestampUnit)},
            {"timestampTicksPerSecond", optional(verdict.timestampTicksPerSecond)},
            {"reportRate", optional(verdict.reportRate)}};
}

int guideExitCode(const AxisVerdict& verdict) {
    return verdict.outcome == AxisOutcome::AllRight ? 0 : 1;
}

} // namespace nem

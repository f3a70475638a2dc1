#include "CaptureReading.h"

#include "Messages.h"
#include "ReplyClassifier.h"

#include <algorithm>
#include <cstring>

namespace nem {

namespace {

// The records of one accepted kind, copied out of the datagrams that carry them, with their
// arrival times.
template <typename Arrived, typename Record>
std::vector<Arrived> recordsIn(const Capture& capture, ReplyKind kind, Record Arrived::*record) {
    std::vector<Arrived> found;
    for (const ProbeDatagram& datagram : capture.datagrams) {
        const ClassifiedReply reply = classifyReply(datagram.bytes.data(), datagram.bytes.size());
        if (reply.kind != kind)
            continue;
        Arrived arrived{};
        std::memcpy(&(arrived.*record), reply.record, sizeof(arrived.*record));
        arrived.arrival = datagram.arrival;
        found.push_back(arrived);
    }
    return found;
}

} // namespace

std::vector<ArrivedReport> reportsIn(const Capture& capture) {
    return recordsIn(capture, ReplyKind::PadData, &ArrivedReport::report);
}

std::array<std::vector<ArrivedReport>, nem::kSlotCount> reportsBySlot(const Capture& capture) {
    std::array<std::vector<ArrivedReport>, nem::kSlotCount> bySlot;
    for (const ArrivedReport& arrived : reportsIn(capture))
        if (arrived.report.slot < bySlot.size())
            bySlot[arrived.report.slot].push_back(arrived);
    return bySlot;
}

std::array<std::vector<ArrivedReport>, nem::kSlotCount> reportsBySlot(const Capture& capture,
                                                                      const SlotFlags& chosen) {
    auto bySlot = reportsBySlot(capture);
    for (std::size_t slot = 0; slot < bySlot.size(); ++slot)
        if (!chosen[slot])
            bySlot[slot].clear();
    return bySlot;
}

std::vector<ArrivedReport> malformedReportsIn(const Capture& capture) {
    std::vector<ArrivedReport> found;
    for (const ProbeDatagram& datagram : capture.datagrams) {
        const std::vector<std::uint8_t>& bytes = datagram.bytes;
        if (bytes.size() < kPadDataReplySize ||
            !std::equal(kServerMagic.begin(), kServerMagic.end(), bytes.begin()) ||
            readMessageType(bytes.data()) != static_cast<std::uint32_t>(MessageType::PadData) ||
            classifyReply(bytes.data(), bytes.size()).kind != ReplyKind::Rejected)
            continue;
        ArrivedReport arrived{};
        std::memcpy(&arrived.report, bytes.data() + kRecordOffset, sizeof arrived.report);
        arrived.arrival = datagram.arrival;
        found.push_back(arrived);
    }
    return found;
}

std::vector<ArrivedPortInfo> portInfosIn(const Capture& capture) {
    return recordsIn(capture, ReplyKind::PortInfo, &ArrivedPortInfo::info);
}

std::vector<ArrivedReport> inPacketOrder(std::vector<ArrivedReport> reports) {
    // Relative to the first report, so a counter that wraps during the capture keeps its order.
    if (reports.empty())
        return reports;
    const std::uint32_t base = reports.front().report.packetNumber - 0x40000000u;
    const auto key = [base](const ArrivedReport& r) { return r.report.packetNumber - base; };
    std::stable_sort(
        reports.begin(), reports.end(),
        [&](const ArrivedReport& a, const ArrivedReport& b) { return key(a) < key(b); });
    reports.erase(std::unique(reports.begin(), reports.end(),
                              [](const ArrivedReport& a, const ArrivedReport& b) {
                                  return a.report.packetNumber == b.report.packetNumber;
                              }),
                  reports.end());
    return reports;
}

} // namespace nem

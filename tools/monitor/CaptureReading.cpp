#include "CaptureReading.h"

#include "ReplyClassifier.h"

#include <algorithm>
#include <cstring>

std::vector<ArrivedReport> reportsIn(const Capture& capture) {
    std::vector<ArrivedReport> reports;
    for (const ReceivedDatagram& datagram : capture.datagrams) {
        const ClassifiedReply reply = classifyReply(datagram.bytes.data(), datagram.bytes.size());
        if (reply.kind != ReplyKind::PadData)
            continue;
        ArrivedReport arrived{};
        std::memcpy(&arrived.report, reply.record, sizeof arrived.report);
        arrived.arrival = datagram.arrival;
        reports.push_back(arrived);
    }
    return reports;
}

std::array<std::vector<ArrivedReport>, 4> reportsBySlot(const Capture& capture) {
    std::array<std::vector<ArrivedReport>, 4> bySlot;
    for (const ArrivedReport& arrived : reportsIn(capture))
        if (arrived.report.slot < bySlot.size())
            bySlot[arrived.report.slot].push_back(arrived);
    return bySlot;
}

std::vector<ArrivedPortInfo> portInfosIn(const Capture& capture) {
    std::vector<ArrivedPortInfo> infos;
    for (const ReceivedDatagram& datagram : capture.datagrams) {
        const ClassifiedReply reply = classifyReply(datagram.bytes.data(), datagram.bytes.size());
        if (reply.kind != ReplyKind::PortInfo)
            continue;
        ArrivedPortInfo arrived{};
        std::memcpy(&arrived.info, reply.record, sizeof arrived.info);
        arrived.arrival = datagram.arrival;
        infos.push_back(arrived);
    }
    return infos;
}

std::vector<ArrivedReport> inPacketOrder(std::vector<ArrivedReport> reports) {
    // Relative to the first report, so a counter that wraps during the capture keeps its order.
    if (reports.empty())
        return reports;
    // The offset leaves room below the first report for ones that arrived late. If the first is
    // 0xFFFFFFFE, its key is 0x40000000; number 1, after the wrap, gets 0x40000003, and a late
    // 0xFFFFFFFD gets 0x3FFFFFFF and sorts before it. Without the offset that late one would get
    // the largest key and sort last.
    const std::uint32_t base = reports.front().report.packetNumber - 0x40000000u;
    const auto key = [base](const ArrivedReport& r) { return r.report.packetNumber - base; };
    // Stable, so reports with equal numbers stay in arrival order and the erase below keeps the
    // one that came first.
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

#include "CaptureContents.h"

#include "ReplyClassifier.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace nem {

namespace {

// How many ports a reason names before it says how many more there were.
constexpr std::size_t kPortsNamed = 4;

std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

std::string counted(std::uint64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::uint64_t skippedFor(const CaptureContents& contents, CaptureSkip reason) {
    return contents.skipped[static_cast<std::size_t>(reason)];
}

// "ports 53 (1200), 5353 (34) and 2 more", the busiest first.
std::string portsText(const CaptureContents& contents) {
    std::vector<std::pair<std::uint16_t, std::uint64_t>> ports(contents.notNemPorts.begin(),
                                                               contents.notNemPorts.end());
    std::stable_sort(ports.begin(), ports.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> named;
    for (std::size_t i = 0; i < ports.size() && i < kPortsNamed; ++i)
        named.push_back(std::to_string(ports[i].first) + " (" + std::to_string(ports[i].second) +
                        ")");
    const std::uint64_t namedCount = std::accumulate(
        ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(named.size()), std::uint64_t{0},
        [](std::uint64_t sum, const auto& port) { return sum + port.second; });
    const std::uint64_t rest = skippedFor(contents, CaptureSkip::NotNem) - namedCount;
    if (rest > 0)
        named.push_back(counted(rest, "more datagram", "more datagrams"));
    return (ports.size() == 1 ? "port " : "ports ") + listed(named);
}

} // namespace

void CaptureContents::add(const std::uint8_t* datagram, std::size_t size) {
    ++nemDatagrams;
    const ClassifiedReply reply = classifyReply(datagram, size);
    if (reply.kind != ReplyKind::PadData)
        return;
    PadReportData report;
    std::memcpy(&report, reply.record, sizeof report);
    if (report.slot < reportsBySlot.size())
        ++reportsBySlot[report.slot];
}

void CaptureContents::takeEnd(const PcapReader& reader) {
    for (std::size_t reason = 0; reason < skipped.size(); ++reason)
        skipped[reason] = reader.skipped(static_cast<CaptureSkip>(reason));
    notNemPorts = reader.notNemPorts();
    if (reader.cutShort())
        damage = reader.damage();
}

std::string missingSlotReason(const CaptureContents& contents, const std::string& path,
                              std::uint8_t slot) {
    const std::string expected = "expected reports of slot " + std::to_string(slot) + ", found ";
    const std::string recordAgain =
        "record the NEM server's traffic (nem-monitor --record FILE, or a capture of its UDP port)";
    const std::uint64_t reports = std::accumulate(contents.reportsBySlot.begin(),
                                                  contents.reportsBySlot.end(), std::uint64_t{0});
    if (reports > 0) {
        std::vector<std::string> slots;
        for (std::size_t other = 0; other < contents.reportsBySlot.size(); ++other)
            if (contents.reportsBySlot[other] > 0)
                slots.push_back(std::to_string(other) + " (" +
                                std::to_string(contents.reportsBySlot[other]) + ")");
        if (slots.size() == 1) // its count is the whole
            slots.front().erase(slots.front().find(' '));
        return path + " holds no report of slot " + std::to_string(slot) + ": " + expected +
               counted(reports, "report", "reports") + " of slot" +
               (slots.size() == 1 ? " " : "s ") + listed(slots) +
               " only; choose one of them with --slot";
    }
    if (contents.nemDatagrams > 0)
        return path + " holds no pad-data report: " + expected +
               counted(contents.nemDatagrams, "NEM datagram", "NEM datagrams") +
               ", none a report a client accepts (requests, port information or malformed "
               "replies); record while a client is subscribed to slot " +
               std::to_string(slot);
    const std::uint64_t notNem = skippedFor(contents, CaptureSkip::NotNem);
    if (notNem > 0)
        return path + " holds no NEM datagram: " + expected +
               counted(notNem, "UDP datagram", "UDP datagrams") + " on " + portsText(contents) +
               ", none of them NEM; " + recordAgain;
    const std::uint64_t packets =
        std::accumulate(contents.skipped.begin(), contents.skipped.end(), std::uint64_t{0});
    if (packets == 0)
        return path + " holds no packet: " + expected + "an empty capture; " + recordAgain;
    std::vector<std::string> kinds;
    const auto kind = [&](CaptureSkip reason, const char* what) {
        if (const std::uint64_t count = skippedFor(contents, reason))
            kinds.push_back(std::to_string(count) + " " + what);
    };
    kind(CaptureSkip::NotIpv4, "not IPv4");
    kind(CaptureSkip::NotUdp, "IPv4 but not UDP");
    kind(CaptureSkip::Fragment, "IPv4 fragments");
    kind(CaptureSkip::BadLength, "with lengths that disagree");
    return path + " holds no UDP datagram: " + expected + counted(packets, "packet", "packets") +
           " (" + listed(kinds) + "); " + recordAgain;
}

} // namespace nem

// The judges of subscriptions: by slot, by MAC, all controllers, their expiry, and two clients at
// once.

#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "ClientChecks.h"
#include "MacAddressText.h"
#include "ProtocolNames.h"

#include <algorithm>
#include <array>

namespace nem {

namespace {

std::string seconds(const Capture& capture) {
    return fixed(std::chrono::duration<double>(capture.listened).count(), 1) + " s";
}

MacAddress macOf(const PadReportData& report) {
    MacAddress mac;
    std::copy(std::begin(report.macAddress), std::end(report.macAddress), mac.begin());
    return mac;
}

// "120 for slot 1, 300 for slot 2" for the slots outside the wanted ones that sent reports.
std::string unwanted(const std::array<std::vector<ArrivedReport>, nem::kSlotCount>& bySlot,
                     const std::array<bool, nem::kSlotCount>& wanted) {
    std::string text;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
        if (!wanted[slot] && !bySlot[slot].empty())
            text += (text.empty() ? "" : ", ") + std::to_string(bySlot[slot].size()) + " for " +
                    slotText(slot);
    return text;
}

// "slot 1 (ds3 bt 1C:A0:B8:D5:3E:77)": a connected slot as its port information describes it.
std::string describePort(std::uint8_t slot, const PadPortInfo& port) {
    return slotText(slot) + " (" + std::string(nem::cliName(port.deviceModel)) + ' ' +
           std::string(nem::cliName(port.connectionType)) + ' ' +
           nem::formatMacAddress(std::to_array(port.macAddress)) + ')';
}

// Which other probe, if any, the slot did report to: tells a server that skips the slot in
// all-controllers subscriptions from one that does not stream it at all.
std::string reportedElsewhere(const CheckEvidence& evidence, std::uint8_t slot) {
    std::vector<std::string> probes;
    if (evidence.bySlot && !reportsBySlot(*evidence.bySlot)[slot].empty())
        probes.push_back("by slot");
    if (evidence.byMac && !reportsBySlot(*evidence.byMac)[slot].empty())
        probes.push_back("by MAC");
    if (probes.empty())
        return {};
    return ", though it reported to a subscription " +
           (probes.size() == 1 ? probes[0] : probes[0] + " and " + probes[1]);
}

// The slot's report rate by its timestamps, from the first probe that saw enough of it.
std::optional<double> reportRate(const CheckEvidence& evidence, std::uint8_t slot) {
    for (const auto* capture :
         {&evidence.stream, &evidence.bySlot, &evidence.byMac, &evidence.allControllers}) {
        if (!*capture)
            continue;
        const std::vector<ArrivedReport> ordered = inPacketOrder(reportsBySlot(**capture)[slot]);
        if (ordered.size() < 3)
            continue;
        const double span = static_cast<double>(ordered.back().report.motionTimestamp -
                                                ordered.front().report.motionTimestamp) *
                            1e-6;
        if (span > 0.0)
            return static_cast<double>(ordered.size() - 1) / span;
    }
    return std::nullopt;
}

// What a subscription should have brought: "about 500 at its 250 Hz", or without a rate to go by,
// "a stream of reports".
std::string reportsDue(const CheckEvidence& evidence, std::uint8_t slot, const Capture& capture) {
    const std::optional<double> rate = reportRate(evidence, slot);
    if (!rate)
        return "a stream of reports";
    const double listened = std::chrono::duration<double>(capture.listened).count();
    return "about " + fixed(*rate * listened, 0) + " at its " + fixed(*rate, 0) + " Hz";
}

std::string expectedReports(const CheckEvidence& evidence, std::uint8_t slot,
                            const Capture& capture) {
    return "expected " + reportsDue(evidence, slot, capture);
}

// A subscription that brought nothing: the reason, and what was due against what came.
CheckResult nothingCame(const std::string& asked, const Capture& capture, std::string due) {
    return verdict(Verdict::Fail,
                   asked + ": no reports in " + seconds(capture) + ", expected " + due,
                   std::move(due), "none in " + seconds(capture));
}

// A client counts as served at a moment when a report of the slot reached it within half this
// gap of it: a few report periods, or kServedGapFloor if that is more.
constexpr double kServedPeriods = 4.0;
constexpr std::int64_t kServedGapFloor = 50'000; // microseconds
// Of the moments either client was served, both must have been at least this share. A server
// that serves one client at a time serves them by turns, nearly never both; one stalled by a
// busy machine leaves both without reports at the same moments, which is no sign of it.
constexpr double kServedShare = 0.75;
// The second client's first report may take a moment after its first request.
constexpr std::int64_t kSubscribeSettle = 250'000; // microseconds
constexpr std::int64_t kServedSampleStep = 2'000;  // microseconds
// How much sooner than the lifetime a stop still counts as on time: the moment the last request
// took to reach the server, and the report period.
constexpr double kExpiryEarliness = 0.25; // seconds

struct ServedTime {
    double both = 0.0;   // share of the window both clients were served
    double either = 0.0; // share of the window at least one was
};

bool servedAt(const std::vector<std::int64_t>& sortedArrivals, std::int64_t moment,
              std::int64_t halfGap) {
    const auto next =
        std::lower_bound(sortedArrivals.begin(), sortedArrivals.end(), moment - halfGap);
    return next != sortedArrivals.end() && *next <= moment + halfGap;
}

ServedTime servedTime(std::vector<std::int64_t> first, std::vector<std::int64_t> second,
                      std::int64_t from, std::int64_t to, std::int64_t maxGap) {
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    std::uint64_t samples = 0, both = 0, either = 0;
    for (std::int64_t moment = from; moment < to; moment += kServedSampleStep) {
        const bool a = servedAt(first, moment, maxGap / 2);
        const bool b = servedAt(second, moment, maxGap / 2);
        ++samples;
        both += a && b ? 1 : 0;
        either += a || b ? 1 : 0;
    }
    if (samples == 0)
        return {};
    return {static_cast<double>(both) / static_cast<double>(samples),
            static_cast<double>(either) / static_cast<double>(samples)};
}

// The median step between the distinct motion timestamps both clients saw, in microseconds.
std::optional<double> reportPeriod(const std::vector<ArrivedReport>& a,
                                   const std::vector<ArrivedReport>& b) {
    std::vector<std::uint64_t> stamps;
    for (const auto* reports : {&a, &b})
        for (const ArrivedReport& arrived : *reports)
            stamps.push_back(arrived.report.motionTimestamp);
    std::sort(stamps.begin(), stamps.end());
    stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
    std::vector<double> steps;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        steps.push_back(static_cast<double>(stamps[i] - stamps[i - 1]));
    if (steps.empty())
        return std::nullopt;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

std::vector<std::int64_t> arrivalsOf(const std::vector<ArrivedReport>& reports) {
    std::vector<std::int64_t> arrivals;
    arrivals.reserve(reports.size());
    for (const ArrivedReport& arrived : reports)
        arrivals.push_back(arrived.arrival);
    return arrivals;
}

std::string percent(double share) {
    return fixed(100.0 * share, 0) + "%";
}

} // namespace

CheckResult judgeSubscriptionBySlot(const CheckEvidence& evidence) {
    if (!evidence.bySlot)
        return verdict(Verdict::Skipped, "no connected slot to subscribe to");
    const std::uint8_t slot = evidence.bySlotSlot;
    const auto bySlot = reportsBySlot(*evidence.bySlot);
    std::array<bool, nem::kSlotCount> wanted{};
    wanted[slot] = true;
    const std::string others = unwanted(bySlot, wanted);
    const std::string asked = "subscribed to " + slotText(slot) + " only";
    if (!others.empty())
        return verdict(Verdict::Fail,
                       asked + ", but also got reports not asked for: " + others +
                           ", expected none",
                       "reports of " + slotText(slot) + " only", others);
    if (bySlot[slot].empty())
        return nothingCame(asked, *evidence.bySlot, reportsDue(evidence, slot, *evidence.bySlot));
    return verdict(Verdict::Pass, asked + ": " + std::to_string(bySlot[slot].size()) +
                                      " reports for it, none for other slots");
}

CheckResult judgeSubscriptionByMac(const CheckEvidence& evidence) {
    if (!evidence.byMac)
        return verdict(Verdict::Skipped, "no connected controller to subscribe to");
    const MacAddress& mac = evidence.byMacMac;
    std::uint64_t matching = 0;
    std::uint64_t others = 0;
    std::string firstOther;
    std::optional<std::uint8_t> macSlot;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        const auto& port = evidence.view.ports[slot];
        if ((port && std::to_array(port->macAddress) == mac) ||
            evidence.view.reporting[slot] == mac)
            macSlot = slot;
    }
    // Reports of the controller's own slot that carry another MAC answer the subscription all
    // the same: the MAC in them is wrong, which consistency.port-info tells.
    std::uint64_t otherMac = 0;
    for (const ArrivedReport& arrived : reportsIn(*evidence.byMac)) {
        if (macOf(arrived.report) == mac) {
            ++matching;
            continue;
        }
        if (macSlot == arrived.report.slot) {
            ++otherMac;
            continue;
        }
        if (others++ == 0)
            firstOther = nem::formatMacAddress(macOf(arrived.report)) + " in " +
                         slotText(arrived.report.slot);
    }
    const std::string asked = "subscribed to " + nem::formatMacAddress(mac) + " only";
    if (others > 0)
        return verdict(Verdict::Fail,
                       asked + ", but also got " + std::to_string(others) +
                           " reports not asked for, expected none; first from " + firstOther,
                       "reports of " + nem::formatMacAddress(mac) + " only",
                       std::to_string(others) + " of other controllers");
    if (matching + otherMac == 0)
        return nothingCame(asked, *evidence.byMac,
                           macSlot ? reportsDue(evidence, *macSlot, *evidence.byMac)
                                   : std::string("a stream of reports"));
    std::string got = asked + ": " + std::to_string(matching + otherMac) +
                      " reports for it, none for other controllers";
    if (otherMac > 0)
        got += " (" + std::to_string(otherMac) + " of them carry another MAC than " +
               slotText(*macSlot) + "'s port information: see consistency.port-info)";
    return verdict(Verdict::Pass, got);
}

CheckResult judgeSubscriptionAll(const CheckEvidence& evidence) {
    if (!evidence.allControllers)
        return verdict(Verdict::Skipped, "no connected slot to subscribe to");
    const auto bySlot = reportsBySlot(*evidence.allControllers);
    const SlotFlags wanted = subscribableSlots(evidence);
    std::vector<std::string> silent;
    std::string counts, wantedSlots, silentSlots;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (!wanted[slot])
            continue;
        wantedSlots += (wantedSlots.empty() ? "" : ", ") + slotText(slot);
        if (bySlot[slot].empty()) {
            silentSlots += (silentSlots.empty() ? "" : ", ") + slotText(slot);
            const auto& port = evidence.view.ports[slot];
            silent.push_back("no reports from connected " +
                             (port ? describePort(slot, *port) : slotText(slot)) +
                             reportedElsewhere(evidence, slot) + ", " +
                             expectedReports(evidence, slot, *evidence.allControllers));
            continue;
        }
        counts += (counts.empty() ? "" : ", ") + std::to_string(bySlot[slot].size()) + " for " +
                  slotText(slot);
    }
    if (!silent.empty())
        return verdict(Verdict::Fail,
                       "subscribed to all controllers for " + seconds(*evidence.allControllers) +
                           ": " + joined(silent) + "; " +
                           (counts.empty() ? "no slot reported" : "got " + counts),
                       "reports of " + wantedSlots, "none of " + silentSlots);
    // Only the slots this run judges: another slot's reports are none of its business.
    SlotFlags allowed{};
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
        allowed[slot] = wanted[slot] || !evidence.slots[slot];
    if (const std::string others = unwanted(bySlot, allowed); !others.empty())
        return verdict(Verdict::Fail,
                       "reports for slots whose port information says not connected: " + others +
                           ", expected none",
                       "none of slots not connected", others);
    return verdict(Verdict::Pass, "every connected slot reported: " + counts);
}

CheckResult judgeSubscriptionExpiry(const CheckEvidence& evidence) {
    const ExpiryEvidence& expiry = *evidence.expiry;
    const double lifetime = std::chrono::duration<double>(kSubscriptionLifetime).count();
    const double margin = std::chrono::duration<double>(kExpiryMargin).count();
    const std::string lifetimeText = fixed(lifetime, 0) + " s";
    if (!expiry.dataBeforeSilence)
        return verdict(Verdict::Skipped, "no reports within 2 s of an all-controllers request");
    if (expiry.stillStreaming)
        return verdict(Verdict::Fail,
                       "reports still arriving " + fixed(expiry.waited, 1) +
                           " s after the last request; a subscription should end within " +
                           lifetimeText + " + " + fixed(margin, 0) + " s",
                       "stop within " + fixed(lifetime + margin, 0) + " s",
                       "still arriving after " + fixed(expiry.waited, 1) + " s");
    const double stoppedAfter = *expiry.stoppedAfter;
    const std::string stopped =
        "data stopped " + fixed(stoppedAfter, 1) + " s after the last request";
    // A stream that stopped while a client kept renewing did not run out: that is no lifetime.
    if (stoppedAfter < lifetime - kExpiryEarliness || !expiry.resumed)
        if (const auto stop = streamStoppedWhileRenewed(evidence))
            return verdict(Verdict::Skipped,
                           "not judged: " + stopped + ", but " + slotText(stop->slot) +
                               "'s stream stopped " + fixed(stop->after, 1) +
                               " s in for a client renewing every second too, so it did not run "
                               "out (see subscription.renewal)");
    if (!expiry.resumed)
        return verdict(Verdict::Fail,
                       stopped + ", but no report within 2 s of a new request, expected the "
                                 "stream to start again",
                       "reports again within 2 s of a new request", "none");
    // Clients renew every second or every few; a shorter lifetime leaves gaps in their streams.
    if (stoppedAfter < lifetime - kExpiryEarliness)
        return verdict(Verdict::Fail,
                       stopped + ", expected " + lifetimeText +
                           ": a client renewing every 2 or 3 s loses the stream between its "
                           "requests; keep each subscription 5 s from the latest request",
                       lifetimeText, fixed(stoppedAfter, 1) + " s");
    return verdict(Verdict::Pass, stopped + " and started again on a new one");
}

CheckResult judgeConcurrentClients(const CheckEvidence& evidence) {
    const ConcurrencyEvidence& two = *evidence.concurrency;
    if (two.first.requestTimes.empty() || two.second.requestTimes.empty())
        return verdict(Verdict::Skipped, "the two clients did not get to ask");
    // The moments both were subscribed: from the second client's first request, once the server
    // had a moment to start its stream, to the end both listened until.
    const std::int64_t from = two.second.requestTimes.front() + kSubscribeSettle;
    const std::int64_t to =
        two.second.requestTimes.front() +
        std::chrono::duration_cast<std::chrono::microseconds>(two.second.listened).count();
    const std::string window = fixed(static_cast<double>(to - from) * 1e-6, 1) + " s";
    const auto first = reportsBySlot(two.first);
    const auto second = reportsBySlot(two.second);
    const SlotFlags wanted = subscribableSlots(evidence);

    std::vector<std::string> shares;
    bool oneAtATime = false;
    double leastTogether = 1.0;
    bool anyReports = false;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (!wanted[slot] || (first[slot].empty() && second[slot].empty()))
            continue;
        anyReports = true;
        const double period = reportPeriod(first[slot], second[slot]).value_or(0.0);
        const auto maxGap =
            std::max(kServedGapFloor, static_cast<std::int64_t>(kServedPeriods * period));
        const ServedTime served =
            servedTime(arrivalsOf(first[slot]), arrivalsOf(second[slot]), from, to, maxGap);
        const double together = served.either > 0.0 ? served.both / served.either : 0.0;
        oneAtATime = oneAtATime || together < kServedShare;
        leastTogether = std::min(leastTogether, together);
        shares.push_back(slotText(slot) + " reached both clients at once during " +
                         percent(together) + " of the time it reached either");
    }
    const std::string ranAfter =
        evidence.probesRanOneAtATime ? "; the other probes then ran one after another" : "";
    if (!anyReports) {
        const bool reportsFlowed =
            std::any_of(evidence.view.reporting.begin(), evidence.view.reporting.end(),
                        [](const auto& mac) { return mac.has_value(); });
        if (!reportsFlowed)
            return verdict(Verdict::Skipped, "no reports arrived");
        return verdict(Verdict::Fail,
                       "neither of two clients subscribed at once got reports in " + window +
                           ", expected both to get the stream" + ranAfter,
                       "both clients served", "neither got reports");
    }
    if (oneAtATime)
        return verdict(Verdict::Fail,
                       "only one of two clients subscribed at once got reports: "
                       "the server serves one client at a time (" +
                           joined(shares) + ", over the " + window +
                           " both were subscribed; expected at least " + percent(kServedShare) +
                           ranAfter + ")",
                       "both served at once " + percent(kServedShare) + " of the time",
                       percent(leastTogether));
    return verdict(Verdict::Pass, "two clients subscribed at once both got the stream: " +
                                      joined(shares) + ", over " + window);
}

} // namespace nem

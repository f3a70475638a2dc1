// The judges of subscriptions held as real clients hold them: several on one socket, and kept
// alive by renewing every second or every 3 s.

#include "ClientChecks.h"

#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "MacAddressText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace nem {

namespace {

using SlotCounts = std::array<std::size_t, nem::kSlotCount>;

// A stretch this long without a slot's reports is a break in its stream: as long as the expiry
// probe waits to call a stream stopped, and far beyond any report period or busy moment.
constexpr double kBreakSeconds = 1.0;
// A slot whose reports came this many times over on average came once per subscription.
constexpr double kCopiedShare = 0.5;
// Below 5 s minus this the lifetime is short; the rest is the moment a request takes to arrive.
constexpr double kLifetimeSlack = 0.25; // seconds

double secondsOf(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

std::string selectorText(const Selector& selector) {
    switch (selector.mode) {
    case RequestMode::AllControllers:
        return "all controllers";
    case RequestMode::BySlot:
        return slotText(selector.slot) + " by slot";
    case RequestMode::ByMac:
        return "MAC " + nem::formatMacAddress(selector.mac);
    }
    return "?";
}

std::string clientText(const CombinedClient& client) {
    std::string text;
    for (const Selector& selector : client.selectors)
        text += (text.empty() ? "" : " and ") + selectorText(selector);
    return text;
}

std::string slotsText(const std::vector<std::uint8_t>& slots) {
    std::string text;
    for (const std::uint8_t slot : slots)
        text += (text.empty() ? "" : ", ") + slotText(slot);
    return text.empty() ? "none" : text;
}

// The slots a selector covers on this server.
SlotFlags coveredBy(const Selector& selector, const CheckEvidence& evidence) {
    const SlotFlags subscribable = subscribableSlots(evidence);
    SlotFlags covered{};
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
        switch (selector.mode) {
        case RequestMode::AllControllers:
            covered[slot] = subscribable[slot];
            break;
        case RequestMode::BySlot:
            covered[slot] = selector.slot == slot;
            break;
        case RequestMode::ByMac:
            covered[slot] = controllerMac(evidence.view, slot) == selector.mac;
            break;
        }
    return covered;
}

// Whether the server serves the slot to a client holding this selector alone, as far as that
// selector's own probe tells: one it does not serve at all is that probe's failure, not this one.
bool servedAlone(const Selector& selector, std::uint8_t slot, const CheckEvidence& evidence) {
    switch (selector.mode) {
    case RequestMode::AllControllers:
        return !evidence.allControllers || !reportsBySlot(*evidence.allControllers)[slot].empty();
    case RequestMode::BySlot:
        return !evidence.bySlot || !reportsBySlot(*evidence.bySlot)[evidence.bySlotSlot].empty();
    case RequestMode::ByMac:
        return !evidence.byMac || !reportsIn(*evidence.byMac).empty();
    }
    return false;
}

// A report as its sender made it, without the packet number: a server counting datagrams sent
// numbers the copies apart, yet they are one report.
std::string contentOf(const PadReportData& report) {
    PadReportData copy = report;
    copy.packetNumber = 0;
    std::string bytes(sizeof copy, '\0');
    std::memcpy(bytes.data(), &copy, sizeof copy);
    return bytes;
}

struct Arrivals {
    SlotCounts datagrams{}; // reports received
    SlotCounts distinct{};  // different reports among them
};

Arrivals arrivalsIn(const Capture& capture) {
    Arrivals arrivals;
    std::array<std::set<std::string>, nem::kSlotCount> seen;
    for (const ArrivedReport& arrived : reportsIn(capture)) {
        const std::uint8_t slot = arrived.report.slot;
        if (slot >= nem::kSlotCount)
            continue;
        ++arrivals.datagrams[slot];
        if (seen[slot].insert(contentOf(arrived.report)).second)
            ++arrivals.distinct[slot];
    }
    return arrivals;
}

// Reports and their copies summed over some slots of some captures.
struct CopyTally {
    std::size_t datagrams = 0;
    std::size_t distinct = 0;

    void add(const Arrivals& arrivals, const SlotFlags& slots) {
        for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
            if (slots[slot]) {
                datagrams += arrivals.datagrams[slot];
                distinct += arrivals.distinct[slot];
            }
    }
    // Copies per report beyond the first.
    double share() const {
        return distinct == 0
                   ? 0.0
                   : static_cast<double>(datagrams - distinct) / static_cast<double>(distinct);
    }
};

// How many of the client's subscriptions cover each slot.
std::array<int, nem::kSlotCount> coverageOf(const CombinedClient& client,
                                            const CheckEvidence& evidence) {
    std::array<int, nem::kSlotCount> coverage{};
    for (const Selector& selector : client.selectors) {
        const SlotFlags covered = coveredBy(selector, evidence);
        for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
            coverage[slot] += covered[slot] ? 1 : 0;
    }
    return coverage;
}

// How often reports came twice to clients that asked for them once: the server's copies that no
// subscription explains, which reports.sequence judges.
double copiesWithoutCause(const CheckEvidence& evidence, const std::vector<Arrivals>& combined) {
    CopyTally tally;
    for (const auto* capture : {&evidence.stream, &evidence.allControllers, &evidence.bySlot})
        if (*capture)
            tally.add(arrivalsIn(**capture), {true, true, true, true});
    for (std::size_t i = 0; i < combined.size(); ++i) {
        const auto coverage = coverageOf(evidence.combined->clients[i], evidence);
        SlotFlags once{};
        for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
            once[slot] = coverage[slot] == 1;
        tally.add(combined[i], once);
    }
    return tally.share();
}

// The longest break in each slot's reports to a client, from its first request to the end of
// its listening; empty for a slot without one as long as kBreakSeconds.
std::array<std::optional<StreamBreak>, nem::kSlotCount> breaksIn(const Capture& capture,
                                                                 const SlotFlags& slots) {
    std::array<std::optional<StreamBreak>, nem::kSlotCount> breaks{};
    if (capture.requestTimes.empty())
        return breaks;
    const std::int64_t start = capture.requestTimes.front();
    const std::int64_t end =
        start + std::chrono::duration_cast<std::chrono::microseconds>(capture.listened).count();
    const auto bySlot = reportsBySlot(capture);
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (!slots[slot])
            continue;
        std::vector<std::int64_t> moments{start};
        for (const ArrivedReport& arrived : bySlot[slot])
            moments.push_back(arrived.arrival);
        moments.push_back(end);
        std::sort(moments.begin() + 1, moments.end() - 1);
        StreamBreak longest{slot, 0.0, 0.0, false};
        for (std::size_t i = 1; i < moments.size(); ++i) {
            const double length = static_cast<double>(moments[i] - moments[i - 1]) * 1e-6;
            if (length > longest.length)
                longest = {slot, static_cast<double>(moments[i - 1] - start) * 1e-6, length,
                           i + 1 < moments.size()};
        }
        if (longest.length >= kBreakSeconds)
            breaks[slot] = longest;
    }
    return breaks;
}

// The slots a renewing all-controllers client should get: the subscribable ones the
// all-controllers probe got, when it ran; a slot it left out is its failure.
SlotFlags renewedSlots(const CheckEvidence& evidence) {
    SlotFlags slots = subscribableSlots(evidence);
    if (evidence.allControllers) {
        const auto got = reportsBySlot(*evidence.allControllers);
        for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
            slots[slot] = slots[slot] && !got[slot].empty();
    }
    return slots;
}

std::optional<StreamBreak> earliest(const std::array<std::optional<StreamBreak>, kSlotCount>& all,
                                    bool cameBack) {
    std::optional<StreamBreak> found;
    for (const auto& candidate : all)
        if (candidate && candidate->cameBack == cameBack &&
            (!found || candidate->after < found->after))
            found = candidate;
    return found;
}

std::string breakText(const StreamBreak& stop) {
    return "no reports of " + slotText(stop.slot) + " for " + fixed(stop.length, 1) + " s from " +
           fixed(stop.after, 1) + " s after the first request";
}

// The lifetime the expiry probe measured, when it could.
std::optional<double> measuredLifetime(const CheckEvidence& evidence) {
    if (!evidence.expiry || !evidence.expiry->stoppedAfter || !evidence.expiry->resumed)
        return std::nullopt;
    return evidence.expiry->stoppedAfter;
}

} // namespace

std::optional<StreamBreak> streamStoppedWhileRenewed(const CheckEvidence& evidence) {
    if (!evidence.renewal || evidence.renewal->clients.empty())
        return std::nullopt;
    return earliest(breaksIn(evidence.renewal->clients.front().capture, renewedSlots(evidence)),
                    false);
}

namespace {

// What asking for one slot's port information alone brought: an answer for the slot, and the
// other slot numbers that answered, in order.
struct LoneAnswer {
    bool forItself = false;
    std::vector<std::uint8_t> others;
};

LoneAnswer loneAnswerOf(const Capture& capture, std::uint8_t slot) {
    LoneAnswer lone;
    for (const ArrivedPortInfo& arrived : portInfosIn(capture)) {
        if (arrived.info.slot == slot)
            lone.forItself = true;
        else if (std::find(lone.others.begin(), lone.others.end(), arrived.info.slot) ==
                 lone.others.end())
            lone.others.push_back(arrived.info.slot);
    }
    std::sort(lone.others.begin(), lone.others.end());
    return lone;
}

} // namespace

std::optional<CheckResult> portInfoSlotBySlotFailure(const CheckEvidence& evidence) {
    if (!evidence.portInfoSlotBySlot)
        return std::nullopt;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        const auto& capture = evidence.portInfoSlotBySlot->bySlot[slot];
        // A slot this run does not judge, or whose replies another check owns, is not asked about.
        if (!capture || !evidence.slots[slot])
            continue;
        const auto [answered, others] = loneAnswerOf(*capture, slot);
        const std::string asked = "asked for " + slotText(slot) + "'s port information alone (" +
                                  std::to_string(capture->requestTimes.size()) + " requests)";
        if (!others.empty())
            return verdict(Verdict::Fail,
                           asked + ", got port information for " + slotsText(others) +
                               (answered ? " too" : " instead") + ", expected " + slotText(slot) +
                               " only: answer the slots a request lists, and "
                               "only those",
                           slotText(slot) + " only", (answered ? "also " : "") + slotsText(others));
        if (!answered)
            return verdict(Verdict::Fail,
                           asked + ": no reply, though the request for every slot was answered; "
                                   "expected one reply per request: read portCount and the slots "
                                   "listed after it",
                           "a reply for " + slotText(slot), "none");
    }
    return std::nullopt;
}

SlotFlags mislabelledPortInfo(const CheckEvidence& evidence) {
    SlotFlags mislabelled{};
    if (!evidence.portInfoSlotBySlot)
        return mislabelled;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        const auto& capture = evidence.portInfoSlotBySlot->bySlot[slot];
        if (!capture || !evidence.slots[slot])
            continue;
        const auto [answered, others] = loneAnswerOf(*capture, slot);
        if (answered || others.empty())
            continue;
        mislabelled[slot] = true;
        for (const std::uint8_t other : others)
            if (other < nem::kSlotCount)
                mislabelled[other] = true;
    }
    return mislabelled;
}

CheckResult judgeSeveralPerClient(const CheckEvidence& evidence) {
    if (!evidence.combined || evidence.combined->clients.empty())
        return verdict(Verdict::Skipped, "no connected slot to subscribe to");
    std::vector<Arrivals> arrivals;
    for (const CombinedClient& client : evidence.combined->clients)
        arrivals.push_back(arrivalsIn(client.capture));
    const double uncaused = copiesWithoutCause(evidence, arrivals);

    std::vector<std::string> counts;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        const CombinedClient& client = evidence.combined->clients[i];
        const auto coverage = coverageOf(client, evidence);
        // Asked for: covered by a subscription of a kind the server serves alone.
        SlotFlags expected{};
        for (const Selector& selector : client.selectors) {
            const SlotFlags covered = coveredBy(selector, evidence);
            for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
                expected[slot] = expected[slot] || (covered[slot] && evidence.slots[slot] &&
                                                    servedAlone(selector, slot, evidence));
        }
        std::vector<std::uint8_t> wanted, came, missing;
        std::string got;
        for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
            if (!expected[slot])
                continue;
            wanted.push_back(slot);
            if (arrivals[i].datagrams[slot] == 0) {
                missing.push_back(slot);
                continue;
            }
            came.push_back(slot);
            got += (got.empty() ? "" : ", ") + std::to_string(arrivals[i].distinct[slot]) +
                   " for " + slotText(slot);
        }
        if (wanted.empty())
            continue;
        const std::string holding = "a client holding " + clientText(client);
        if (!missing.empty())
            return verdict(
                Verdict::Fail,
                holding + " on one socket got no reports of " + slotsText(missing) + " in " +
                    fixed(secondsOf(client.capture.listened), 1) + " s" +
                    (came.empty() ? "" : ", though " + got) +
                    "; expected every slot it subscribed to, which a server keeping only the "
                    "subscription of a client's latest request does not send: keep each of a "
                    "client's subscriptions until it runs out",
                slotsText(wanted), came.empty() ? "none" : slotsText(came) + " only");
        for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
            if (!expected[slot] || coverage[slot] < 2)
                continue;
            SlotFlags only{};
            only[slot] = true;
            CopyTally tally;
            tally.add(arrivals[i], only);
            const double copied = tally.share();
            if (copied >= kCopiedShare && copied >= 2.0 * uncaused)
                return verdict(
                    Verdict::Fail,
                    holding + " on one socket got " + slotText(slot) + "'s reports " +
                        fixed(1.0 + copied, 1) + " times each (" +
                        std::to_string(arrivals[i].datagrams[slot]) + " datagrams for " +
                        std::to_string(arrivals[i].distinct[slot]) +
                        " reports), expected once: send a report once to a client however many "
                        "of its subscriptions it matches",
                    "each report once", fixed(1.0 + copied, 1) + " copies of each");
        }
        counts.push_back(clientText(client) + ": " + got);
    }
    if (counts.empty())
        return verdict(Verdict::Skipped,
                       "not judged: single subscriptions brought no reports either (see "
                       "subscription.by-slot, subscription.by-mac, subscription.all-controllers)");
    return verdict(Verdict::Pass, "clients holding several subscriptions each got every slot "
                                  "they asked for, each report once: " +
                                      joined(counts));
}

CheckResult judgeRenewal(const CheckEvidence& evidence) {
    if (!evidence.renewal || evidence.renewal->clients.empty())
        return verdict(Verdict::Skipped, "the renewing clients did not run");
    const SlotFlags slots = renewedSlots(evidence);
    if (std::none_of(slots.begin(), slots.end(), [](bool slot) { return slot; }))
        return verdict(Verdict::Skipped, "no slot reported to an all-controllers subscription");
    const std::optional<double> lifetime = measuredLifetime(evidence);
    std::vector<std::string> notes;
    std::string periods;
    for (const RenewingClient& client : evidence.renewal->clients) {
        const double period = secondsOf(client.period);
        const std::string every = "a client renewing every " + fixed(period, 0) + " s";
        periods += (periods.empty() ? "" : " and ") + fixed(period, 0) + " s";
        const auto breaks = breaksIn(client.capture, slots);
        if (const auto stop = earliest(breaks, false))
            return verdict(
                Verdict::Fail,
                "the stream stopped while subscribed: " + every + " got " + breakText(*stop) +
                    " to the end, expected reports as long as it renews; keep "
                    "sending while a subscription lasts",
                "reports while subscribed", "none after " + fixed(stop->after, 1) + " s");
        const auto gap = earliest(breaks, true);
        if (!gap)
            continue;
        // A lifetime shorter than the renewal period leaves these gaps: subscription.expiry's.
        if (lifetime && *lifetime < period + kLifetimeSlack) {
            notes.push_back(every + " had gaps, as subscriptions that run out after " +
                            fixed(*lifetime, 1) + " s leave (see subscription.expiry)");
            continue;
        }
        return verdict(Verdict::Fail,
                       every + " got " + breakText(*gap) +
                           ", expected no break while it renews within 5 s: a request renews "
                           "the subscription for 5 s from then, not from the first request",
                       "no break", fixed(gap->length, 1) + " s without reports");
    }
    return verdict(Verdict::Pass,
                   "clients renewing every " + periods +
                       " kept every slot's "
                       "stream for " +
                       fixed(secondsOf(evidence.renewal->clients.front().capture.listened), 1) +
                       " s without a break" + (notes.empty() ? "" : "; " + joined(notes)));
}

} // namespace nem

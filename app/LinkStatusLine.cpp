#include "LinkStatusLine.h"

#include "LinkFindings.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace nem {

namespace {

std::string wholeSeconds(std::int64_t microseconds) {
    return std::to_string(std::max<std::int64_t>(0, microseconds) / 1'000'000);
}

std::string slots(int count) {
    return std::to_string(count) + (count == 1 ? " slot" : " slots");
}

// How long ago anything accepted came from the server this run; empty when nothing did.
std::optional<std::int64_t> sinceLastAnswer(const LinkStatusInput& input) {
    std::optional<std::int64_t> since = input.sincePortInfo;
    for (const SlotLinkSnapshot& slot : input.link.perSlot) {
        if (slot.received > 0 && (!since || slot.sinceLastReport < *since))
            since = slot.sinceLastReport;
    }
    return since;
}

// Datagrams the client set aside as not the protocol's, and the commonest reason among them;
// reports of slots not asked for are the server's right answers and do not count.
std::string setAsideNote(const LinkSnapshot& link) {
    std::uint64_t total = 0;
    std::size_t commonest = 0;
    for (std::size_t reason = 0; reason < link.discarded.size(); ++reason) {
        if (static_cast<DiscardReason>(reason) == DiscardReason::SlotNotRequested)
            continue;
        total += link.discarded[reason];
        if (link.discarded[reason] > link.discarded[commonest])
            commonest = reason;
    }
    if (total == 0)
        return {};
    const std::string_view phrase = discardReasonPhrase(static_cast<DiscardReason>(commonest));
    return std::to_string(total) + " datagrams set aside, most " + std::string(phrase) +
           ": see Link health (Ctrl+L)";
}

std::string noAnswer(const LinkStatusInput& input, std::int64_t since) {
    std::string line = std::string("No answer from ") + input.server + " for " +
                       wholeSeconds(since) +
                       " s: is the server running, and are the address and port right?";
    if (const std::string note = setAsideNote(input.link); !note.empty())
        line = std::string("Nothing usable from ") + input.server + " for " + wholeSeconds(since) +
               " s: " + note;
    return line;
}

} // namespace

std::string linkStatusLine(const LinkStatusInput& input) {
    if (!input.started)
        return "Stopped";
    if (!input.infoRequested && !input.dataRequested)
        return std::string("Nothing asked of ") + input.server +
               ": tick a box under \"Refresh infos\" or \"Request data\"";
    const std::optional<std::int64_t> since = sinceLastAnswer(input);
    if (!since) {
        if (input.sinceStart < kNoAnswerAfter)
            return std::string("Waiting for ") + input.server + "...";
        return noAnswer(input, input.sinceStart);
    }
    if (*since >= kNoAnswerAfter)
        return noAnswer(input, *since);

    int reporting = 0;
    double rate = 0.0; // reports per second
    std::string silences;
    for (std::size_t slot = 0; slot < input.link.perSlot.size(); ++slot) {
        const SlotLinkSnapshot& figures = input.link.perSlot[slot];
        if (figures.received == 0)
            continue;
        if (figures.silent) {
            if (!input.slotAsked[slot])
                continue;
            if (!silences.empty())
                silences += "; ";
            silences += std::string("Slot ") + std::to_string(slot) + ' ' +
                        silenceLabel(figures.sinceLastReport);
        } else {
            ++reporting;
            rate += figures.arrivalRate;
        }
    }
    std::string line;
    if (reporting > 0) {
        char figures[32];
        std::snprintf(figures, sizeof figures, "%.0f", rate);
        line = slots(reporting) + " reporting, " + figures + " reports/s";
    } else if (silences.empty()) {
        line = input.server + " answers: " + slots(input.connectedSlots) + " connected";
        line += input.dataRequested ? ", no reports yet for the slots asked for"
                                    : "; tick them under \"Request data\" for their reports";
    }
    if (!silences.empty())
        line += std::string(line.empty() ? "" : "; ") + silences;
    return line;
}

} // namespace nem

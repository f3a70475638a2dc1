// The judges of subscriptions: by slot, by MAC, all controllers, and their expiry.

#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "MacAddressText.h"
#include "ProtocolNames.h"

#include <algorithm>
#include <array>

namespace nem {

namespace {

bool connected(const std::optional<PadPortInfo>& port) {
    return port && port->slotState == SlotState::Connected;
}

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
    return slotText(slot) + " (" + std::string(nem::modelName(port.deviceModel)) + ' ' +
           std::string(nem::connectionName(port.connectionType)) + ' ' +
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
        return verdict(Verdict::Fail, asked + ", but also got reports not asked for: " + others);
    if (bySlot[slot].empty())
        return verdict(Verdict::Fail, asked + ": no reports in " + seconds(*evidence.bySlot));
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
    for (const ArrivedReport& arrived : reportsIn(*evidence.byMac)) {
        if (macOf(arrived.report) == mac) {
            ++matching;
            continue;
        }
        if (others++ == 0)
            firstOther = nem::formatMacAddress(macOf(arrived.report)) + " in " +
                         slotText(arrived.report.slot);
    }
    const std::string asked = "subscribed to " + nem::formatMacAddress(mac) + " only";
    if (others > 0)
        return verdict(Verdict::Fail, asked + ", but also got " + std::to_string(others) +
                                          " reports not asked for, first from " + firstOther);
    if (matching == 0)
        return verdict(Verdict::Fail, asked + ": no reports in " + seconds(*evidence.byMac));
    return verdict(Verdict::Pass, asked + ": " + std::to_string(matching) +
                                      " reports for it, none for other controllers");
}

CheckResult judgeSubscriptionAll(const CheckEvidence& evidence) {
    if (!evidence.allControllers)
        return verdict(Verdict::Skipped, "no connected slot to subscribe to");
    const auto bySlot = reportsBySlot(*evidence.allControllers);
    std::array<bool, nem::kSlotCount> wanted{};
    std::vector<std::string> silent;
    std::string counts;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        wanted[slot] = connected(evidence.view.ports[slot]);
        if (!wanted[slot])
            continue;
        if (bySlot[slot].empty()) {
            silent.push_back("no reports from connected " +
                             describePort(slot, *evidence.view.ports[slot]) +
                             reportedElsewhere(evidence, slot));
            continue;
        }
        counts += (counts.empty() ? "" : ", ") + std::to_string(bySlot[slot].size()) + " for " +
                  slotText(slot);
    }
    if (!silent.empty())
        return verdict(Verdict::Fail, "subscribed to all controllers for " +
                                          seconds(*evidence.allControllers) + ": " +
                                          joined(silent) + "; " +
                                          (counts.empty() ? "no slot reported" : "got " + counts));
    if (const std::string others = unwanted(bySlot, wanted); !others.empty())
        return verdict(Verdict::Fail,
                       "reports for slots whose port information says not connected: " + others);
    return verdict(Verdict::Pass, "every connected slot reported: " + counts);
}

CheckResult judgeSubscriptionExpiry(const CheckEvidence& evidence) {
    const ExpiryEvidence& expiry = *evidence.expiry;
    const double lifetime = std::chrono::duration<double>(kSubscriptionLifetime).count();
    const double margin = std::chrono::duration<double>(kExpiryMargin).count();
    if (!expiry.dataBeforeSilence)
        return verdict(Verdict::Skipped, "no reports within 2 s of an all-controllers request");
    if (expiry.stillStreaming)
        return verdict(Verdict::Fail, "reports still arriving " + fixed(expiry.waited, 1) +
                                          " s after the last request; a subscription should "
                                          "end within " +
                                          fixed(lifetime, 0) + " s + " + fixed(margin, 0) + " s");
    const std::string stopped =
        "data stopped " + fixed(*expiry.stoppedAfter, 1) + " s after the last request";
    if (!expiry.resumed)
        return verdict(Verdict::Fail, stopped + ", but did not start again on a new request");
    // Clients refresh once a second; a shorter lifetime leaves gaps in every stream.
    if (*expiry.stoppedAfter < 1.5)
        return verdict(Verdict::Warn,
                       stopped +
                           ", sooner than a client refreshing once a second can keep up with");
    return verdict(Verdict::Pass, stopped + " and started again on a new one");
}

} // namespace nem

#pragma once
// What the clients renewing their subscriptions saw, for the judges that must tell a stream that
// stopped while subscribed from a subscription that ran out; and what asking for one slot's port
// information at a time brought, for port-info.answered.

#include "CheckEvidence.h"
#include "CheckResult.h"

#include <cstdint>
#include <optional>

namespace nem {

// The longest stretch without a slot's reports at a client.
struct StreamBreak {
    std::uint8_t slot = 0;
    double after = 0.0;    // seconds from the client's first request to the break
    double length = 0.0;   // seconds without a report of the slot
    bool cameBack = false; // the slot reported again before the client stopped listening
};

// The break of the client renewing every second in which a slot's stream stopped for good while
// it kept renewing, the earliest if several did; empty when none did or it did not run.
std::optional<StreamBreak> streamStoppedWhileRenewed(const CheckEvidence& evidence);

// The failure of port information asked for one slot at a time: another slot's answer, or none;
// empty when each slot asked alone answered for itself only, or nobody asked.
std::optional<CheckResult> portInfoSlotBySlotFailure(const CheckEvidence& evidence);
// The slots whose port information carries another slot's number: a slot asked for alone was
// answered only under other numbers, and those numbers with it. port-info.answered fails them;
// what the stream's port information says under them cannot be taken for their slots.
SlotFlags mislabelledPortInfo(const CheckEvidence& evidence);

} // namespace nem

#pragma once
// Every conformance check the monitor knows: its stable name, what it checks, which probe gathers
// its evidence, and the function that judges that evidence. The names are a contract with
// scripts and CI reports; add checks, never rename them.

#include "CheckEvidence.h"
#include "CheckResult.h"

#include <span>
#include <string>
#include <string_view>

namespace nem {

struct CheckDefinition {
    std::string_view name;
    std::string_view description; // one line for --list
    ProbeKind probe;
    // Verdict and reason; the name is filled in by the caller.
    CheckResult (*judge)(const CheckEvidence& evidence);
};

std::span<const CheckDefinition> checkCatalogue();
const CheckDefinition* findCheck(std::string_view name);
// Where a check is explained, e.g. "docs/protocol.md#reportssequence".
std::string documentationOf(std::string_view checkName);
// Names the check in the result and, for a failure or a warning, appends where to read more.
void completeResult(const CheckDefinition& check, CheckResult& result);

// The judges, one per check; each reads only its own probe's evidence.
CheckResult judgeReplyWellFormed(const CheckEvidence& evidence);
CheckResult judgePortInfoAnswered(const CheckEvidence& evidence);
CheckResult judgeMalformedIgnored(const CheckEvidence& evidence);
CheckResult judgeSubscriptionBySlot(const CheckEvidence& evidence);
CheckResult judgeSubscriptionByMac(const CheckEvidence& evidence);
CheckResult judgeSubscriptionAll(const CheckEvidence& evidence);
CheckResult judgeSubscriptionExpiry(const CheckEvidence& evidence);
CheckResult judgeConcurrentClients(const CheckEvidence& evidence);
CheckResult judgeSequence(const CheckEvidence& evidence);
CheckResult judgeTimestamps(const CheckEvidence& evidence);
CheckResult judgeRate(const CheckEvidence& evidence);
CheckResult judgeSender(const CheckEvidence& evidence);
CheckResult judgePortInfoConsistency(const CheckEvidence& evidence);
CheckResult judgeGravity(const CheckEvidence& evidence);
CheckResult judgeGyro(const CheckEvidence& evidence);
CheckResult judgeSeveralPerClient(const CheckEvidence& evidence);
CheckResult judgeRenewal(const CheckEvidence& evidence);

} // namespace nem

#pragma once
// What each check's evidence rests on, one row per check, and the faults owned by other checks
// that can leave that evidence unusable: a server gone silent during the run (owned by the check
// of the probe whose request it fell silent after), replies from another address or port
// (reports.sender) and replies no client accepts (reply.well-formed). A check whose evidence one
// of them spoiled is skipped, its reason naming the owner, so that one cause fails one check; the
// judges themselves stay pure on their evidence.

#include "CheckCatalogue.h"
#include "CheckEvidence.h"
#include "CheckResult.h"

#include <optional>
#include <string_view>

namespace nem {

// The verdict a check gets instead of its judge's when its evidence is unusable; nullopt when
// the judge should rule.
std::optional<CheckResult> unusableEvidence(const CheckDefinition& check,
                                            const CheckEvidence& evidence);
// unusableEvidence, or else the check's judge.
CheckResult judgeOnUsableEvidence(const CheckDefinition& check, const CheckEvidence& evidence);
// The check that owns a silence after a request of this probe (nullopt: the discovery's).
std::string_view silenceOwner(std::optional<ProbeKind> probe);

} // namespace nem

#include "CheckCatalogue.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace nem {

namespace {

constexpr std::array<CheckDefinition, 17> kChecks{{
    {"reply.well-formed",
     "every reply has magic NEMS, version 1001, a consistent length, a valid "
     "CRC and a known type",
     ProbeKind::Stream, judgeReplyWellFormed},
    {"port-info.answered", "port information answered for each requested slot, with sane values",
     ProbeKind::Stream, judgePortInfoAnswered},
    {"request.malformed-ignored", "nothing answers a malformed request or one naming slot 4",
     ProbeKind::Malformed, judgeMalformedIgnored},
    {"subscription.by-slot", "a slot subscription brings that slot's data and no other",
     ProbeKind::BySlot, judgeSubscriptionBySlot},
    {"subscription.by-mac", "a MAC subscription brings that controller's data and no other",
     ProbeKind::ByMac, judgeSubscriptionByMac},
    {"subscription.all-controllers", "an all-controllers subscription brings every connected slot",
     ProbeKind::AllControllers, judgeSubscriptionAll},
    {"subscription.expiry",
     "data stops after the subscription's lifetime and starts again on a "
     "new request",
     ProbeKind::Expiry, judgeSubscriptionExpiry},
    {"subscription.concurrent-clients", "two clients subscribed at once both get the stream",
     ProbeKind::Concurrent, judgeConcurrentClients},
    {"reports.sequence", "consecutive packet numbers: no loss, duplicates or reordering",
     ProbeKind::Stream, judgeSequence},
    {"reports.timestamps", "motion timestamps strictly increasing and in step with arrival",
     ProbeKind::Stream, judgeTimestamps},
    {"reports.rate", "report rate stable and plausible for the model and connection",
     ProbeKind::Stream, judgeRate},
    {"reports.sender", "replies come from the address and port the requests went to",
     ProbeKind::Stream, judgeSender},
    {"consistency.port-info",
     "port information and reports agree on model, connection, MAC and "
     "state",
     ProbeKind::Stream, judgePortInfoConsistency},
    {"motion.gravity", "the accelerometer reads about 1 g", ProbeKind::Stream, judgeGravity},
    {"motion.gyro", "the gyroscope agrees with how gravity turns between reports",
     ProbeKind::Stream, judgeGyro},
    {"subscription.several-per-client",
     "a client holding several subscriptions at once gets each report it asked for, once",
     ProbeKind::Combined, judgeSeveralPerClient},
    {"subscription.renewal",
     "clients renewing every second or every 3 s get the stream without a break",
     ProbeKind::Renewal, judgeRenewal},
}};

} // namespace

std::span<const CheckDefinition> checkCatalogue() {
    return kChecks;
}

const CheckDefinition* findCheck(std::string_view name) {
    const auto found = std::find_if(kChecks.begin(), kChecks.end(),
                                    [name](const CheckDefinition& c) { return c.name == name; });
    return found == kChecks.end() ? nullptr : &*found;
}

std::string documentationOf(std::string_view checkName) {
    // The anchor a Markdown renderer gives the heading "### reports.sequence".
    std::string anchor;
    for (const char c : checkName)
        if (c != '.')
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "docs/protocol.md#" + anchor;
}

void completeResult(const CheckDefinition& check, CheckResult& result) {
    result.name = std::string(check.name);
    if (result.verdict == Verdict::Fail || result.verdict == Verdict::Warn)
        result.reason += " (" + documentationOf(check.name) + ')';
}

} // namespace nem

#include "FaultSpec.h"

#include "OptionValues.h"
#include "SignedPermutation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace nem {

namespace {

// The ranges of the kinds' values, each shown in help after the kind's text.
constexpr NumberRange kNoNumber{0.0, 0.0, ""};

struct KindInfo {
    FaultKind kind;
    std::string_view name;
    FaultValue value;
    double defaultValue;
    bool takesSlot;
    std::string_view help;
    NumberRange range = kNoNumber; // the values a number-valued kind takes
};

constexpr NumberRange kProbability{0.0, 1.0, ""};
// A delay or a period past a second is a silence, which other faults make.
constexpr NumberRange kMilliseconds{0.0, 1000.0, "ms"};
// A unit mistake (57.3 for radians as degrees, 9.81 for m/s^2 as g, 0.001 for milli-g): more,
// or a sign, is what the axes faults or no sensor at all would show.
constexpr NumberRange kScale{0.001, 1000.0, ""};
// A clock runs forwards, and its timestamps stay far from the top of 64 bits.
constexpr NumberRange kClockRate{0.0, 1000.0, "", true};
// Within a minute, so that a check or a test sees it happen.
constexpr NumberRange kSeconds{0.0, 60.0, "s", true};

constexpr KindInfo kKinds[] = {
    {FaultKind::Drop, "drop", FaultValue::Probability, 0.05, true, "report not sent", kProbability},
    {FaultKind::Duplicate, "duplicate", FaultValue::Probability, 0.05, true, "report sent twice",
     kProbability},
    {FaultKind::Reorder, "reorder", FaultValue::Probability, 0.05, true,
     "report held back and sent after the next one", kProbability},
    {FaultKind::BadCrc, "bad-crc", FaultValue::Probability, 0.05, true,
     "report's CRC field corrupted", kProbability},
    {FaultKind::TimestampBackwards, "timestamp-backwards", FaultValue::Probability, 0.05, true,
     "report's motion timestamp before the previous one's", kProbability},
    {FaultKind::BadLength, "bad-length", FaultValue::Probability, 0.05, true,
     "report's payloadLength larger than the datagram", kProbability},
    {FaultKind::UnknownType, "unknown-type", FaultValue::Probability, 0.05, true,
     "a sealed datagram of unknown type 0x100003 after the report", kProbability},
    {FaultKind::WrongVersion, "wrong-version", FaultValue::None, 0.0, true,
     "replies carry protocol version 1000"},
    {FaultKind::BadEnum, "bad-enum", FaultValue::None, 0.0, true,
     "port information with state 7, model 9 and connection 5"},
    {FaultKind::IgnoreExpiry, "ignore-expiry", FaultValue::None, 0.0, true,
     "subscriptions never expire"},
    {FaultKind::IgnoreSubscription, "ignore-subscription", FaultValue::None, 0.0, true,
     "reports go to every subscriber, whatever it asked for"},
    {FaultKind::AnswerMalformed, "answer-malformed", FaultValue::None, 0.0, false,
     "requests with a bad CRC, wrong magic, too short, another version or naming slot 4 or more "
     "are answered with port information instead of ignored (whole server only)"},
    {FaultKind::Jitter, "jitter", FaultValue::Milliseconds, 5.0, true,
     "each report sent up to MS milliseconds late", kMilliseconds},
    {FaultKind::MacMismatch, "mac-mismatch", FaultValue::None, 0.0, true,
     "reports carry a MAC other than the port information's"},
    {FaultKind::SecondSocket, "second-socket", FaultValue::None, 0.0, true,
     "replies sent from a second socket on another port"},
    {FaultKind::AccelScale, "accel-scale", FaultValue::Factor, 2.0, true,
     "accelerometer scaled by X, so that at rest it is not 1 g", kScale},
    {FaultKind::GyroMismatch, "gyro-mismatch", FaultValue::None, 0.0, true,
     "gyroscope rates negated, pitch and yaw swapped, against how gravity turns"},
    {FaultKind::GyroAxes, "gyro-axes", FaultValue::GyroAxes, 0.0, true,
     "gyroscope axes mapped by SPEC, e.g. pitch,roll,yaw (reported pitch, yaw, roll carry what "
     "SPEC names)"},
    {FaultKind::AccelAxes, "accel-axes", FaultValue::AccelAxes, 0.0, true,
     "accelerometer axes mapped by SPEC, e.g. x,y,-z (reported X, Y, Z carry what SPEC names)"},
    {FaultKind::GyroScale, "gyro-scale", FaultValue::Factor, 2.0, true,
     "gyroscope scaled by X, e.g. 57.3 for radians per second converted as if they were degrees",
     kScale},
    {FaultKind::TimestampUnit, "timestamp-unit", FaultValue::TimeUnit, 1e3, true,
     "motion timestamps in ms or ns instead of microseconds"},
    {FaultKind::TimestampRate, "timestamp-rate", FaultValue::Factor, 0.9, true,
     "motion timestamps advance X times as fast as time passes: 0.9 is a "
     "clock 10% slow",
     kClockRate},
    {FaultKind::PartialAll, "partial-all", FaultValue::None, 0.0, true,
     "no reports of the slot to all-controllers subscribers (without @SLOT: of any but the first "
     "connected slot); subscribers by slot or by MAC still get them"},
    {FaultKind::OneClient, "one-client", FaultValue::None, 0.0, false,
     "serves one client at a time: a pad-data request takes the stream from all other clients "
     "(whole server only)"},
    {FaultKind::OneSubscription, "one-subscription", FaultValue::None, 0.0, false,
     "each client keeps only the subscription its latest pad-data request asked for (whole "
     "server only)"},
    {FaultKind::ReportPerSubscription, "report-per-subscription", FaultValue::None, 0.0, false,
     "a report goes to a client once for each of its subscriptions it matches (whole server "
     "only)"},
    {FaultKind::ShortExpiry, "short-expiry", FaultValue::Seconds, 1.5, false,
     "subscriptions run out S seconds after the latest request instead of 5 (whole server only)",
     kSeconds},
    {FaultKind::SilentAfterMalformed, "silent-after-malformed", FaultValue::None, 0.0, false,
     "the first malformed request silences the server: nothing is answered or sent after it "
     "(whole server only)"},
    {FaultKind::StreamStop, "stream-stop", FaultValue::Seconds, 1.0, true,
     "the slot's stream stops S seconds after it started and stays silent while clients renew; "
     "it starts again once every subscription to it ran out",
     kSeconds},
    {FaultKind::PortInfoAllSlots, "port-info-all-slots", FaultValue::None, 0.0, false,
     "a port-information request listing valid slots is answered for all four, whatever it lists "
     "(whole server only)"},
    {FaultKind::NoRefresh, "no-refresh", FaultValue::None, 0.0, false,
     "a repeated request does not extend its subscription, which runs out a lifetime after the "
     "first (whole server only)"},
    {FaultKind::CounterRestart, "counter-restart", FaultValue::Milliseconds, 1000.0, true,
     "packet numbers start again from 0 every MS milliseconds, the rest unchanged", kMilliseconds},
    {FaultKind::BigEndianNumbers, "big-endian-numbers", FaultValue::None, 0.0, true,
     "packet numbers sent big-endian"},
    {FaultKind::SharedCounter, "shared-counter", FaultValue::None, 0.0, true,
     "one packet counter shared by every slot the fault covers"},
    {FaultKind::CounterPerDatagram, "counter-per-datagram", FaultValue::None, 0.0, true,
     "the packet counter advances once per datagram sent (per subscriber), not per report"},
    {FaultKind::CrcPayloadOnly, "crc-payload-only", FaultValue::Probability, 0.05, true,
     "report's CRC computed over its payload only", kProbability},
    {FaultKind::CrcBigEndian, "crc-big-endian", FaultValue::Probability, 0.05, true,
     "report's CRC stored big-endian", kProbability},
    {FaultKind::BigEndianTimestamps, "big-endian-timestamps", FaultValue::None, 0.0, true,
     "motion timestamps sent big-endian"},
    {FaultKind::CrcNotZeroed, "crc-not-zeroed", FaultValue::Probability, 0.05, true,
     "report sealed twice, the second CRC computed with the first one in its field", kProbability},
    {FaultKind::InfiniteAccel, "infinite-accel", FaultValue::None, 0.0, true,
     "the accelerometer's readings sent as infinity, as a scale past the float range makes them"},
};

const KindInfo& infoOf(FaultKind kind) {
    return *std::find_if(std::begin(kKinds), std::end(kKinds),
                         [kind](const KindInfo& info) { return info.kind == kind; });
}

// Pieces of a message in one string. Appending, rather than chains of operator+, also keeps
// GCC 12's -Wrestrict false alarm at -O3 away.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces)
        text += piece;
    return text;
}

// The index 0..47 of the permutation a fault value stores.
std::optional<int> permutationIndex(std::string_view text, AxisKind kind) {
    const auto permutation = SignedPermutation::parse(text, kind);
    if (!permutation)
        return std::nullopt;
    // Finds the index by comparing the parsed permutation with each one fromIndex produces, so the
    // numbering stays defined in SignedPermutation alone.
    for (int index = 0; index < SignedPermutation::kCount; ++index)
        if (SignedPermutation::fromIndex(index) == *permutation)
            return index;
    return std::nullopt;
}

std::string formatNumber(double value) {
    char text[32];
    // Six significant digits without trailing zeros: 5.0 prints as "5" and 57.3 as "57.3".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A number-valued kind's value as help writes it ("P") and as an error names it.
struct NumberTerms {
    FaultValue value;
    std::string_view symbol;
    std::string_view words; // "expected a probability 0 to 1"
};

constexpr NumberTerms kNumberTerms[] = {
    {FaultValue::Probability, "P", "a probability"},
    {FaultValue::Milliseconds, "MS", "a time of"},
    {FaultValue::Factor, "X", "a factor"},
    {FaultValue::Seconds, "S", "a time"},
};

// The terms of a number-valued kind; empty ones for the other kinds.
NumberTerms termsOf(FaultValue value) {
    for (const NumberTerms& terms : kNumberTerms)
        if (terms.value == value)
            return terms;
    return {value, {}, "a number"};
}

// "NAME=" without a value: what to give, and the default that leaving '=' out takes.
std::string emptyFaultValue(FaultKind kind) {
    const std::string_view name = faultName(kind);
    const std::string head = joined({"fault ", name, " has '=' but no value: give "});
    switch (faultValueOf(kind)) {
    case FaultValue::GyroAxes:
        return head + "SPEC, e.g. " + std::string(name) + "=pitch,roll,yaw";
    case FaultValue::AccelAxes:
        return head + "SPEC, e.g. " + std::string(name) + "=x,-y,z";
    case FaultValue::TimeUnit:
        return head + "ms or ns";
    case FaultValue::None:
    case FaultValue::Probability:
    case FaultValue::Milliseconds:
    case FaultValue::Factor:
    case FaultValue::Seconds:
        break;
    }
    return head + std::string(termsOf(faultValueOf(kind)).symbol) + ", " +
           describeRange(infoOf(kind).range) + ", or leave out '=' for the default " +
           formatNumber(defaultFaultValue(kind));
}

} // namespace

std::string faultRangeHelp(FaultKind kind) {
    const std::string_view symbol = termsOf(faultValueOf(kind)).symbol;
    return symbol.empty() ? std::string()
                          : std::string(symbol) + ": " + describeRange(infoOf(kind).range);
}

const std::vector<FaultKind>& allFaultKinds() {
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const std::vector<FaultKind> kinds = [] {
        std::vector<FaultKind> all;
        for (const KindInfo& info : kKinds)
            all.push_back(info.kind);
        return all;
    }();
    return kinds;
}

std::string_view faultName(FaultKind kind) {
    return infoOf(kind).name;
}

// The match is exact and case-sensitive; an empty name finds nothing.
std::optional<FaultKind> parseFaultName(std::string_view name) {
    for (const KindInfo& info : kKinds)
        if (info.name == name)
            return info.kind;
    return std::nullopt;
}

FaultValue faultValueOf(FaultKind kind) {
    return infoOf(kind).value;
}

double defaultFaultValue(FaultKind kind) {
    return infoOf(kind).defaultValue;
}

bool faultTakesSlot(FaultKind kind) {
    return infoOf(kind).takesSlot;
}

std::string_view faultHelp(FaultKind kind) {
    return infoOf(kind).help;
}

std::variant<FaultSpec, std::string> parseFaultSpec(std::string_view text) {
    const std::size_t at = text.find('@');
    std::string_view head = text.substr(0, at);
    const std::size_t equals = head.find('=');
    const std::string_view name = head.substr(0, equals);

    const auto kind = parseFaultName(name);
    if (!kind)
        return name == text ? joined({"unknown fault '", name, "'"})
                            : joined({"unknown fault '", name, "' in '", text, "'"});
    FaultSpec spec{*kind, defaultFaultValue(*kind), std::nullopt};

    if (equals != std::string_view::npos) {
        const std::string_view valueText = head.substr(equals + 1);
        if (valueText.empty() && faultValueOf(*kind) != FaultValue::None)
            return emptyFaultValue(*kind);
        std::optional<double> value;
        const std::string bad = joined({"'", valueText, "' for fault ", name, " is not "});
        switch (faultValueOf(*kind)) {
        case FaultValue::GyroAxes:
        case FaultValue::AccelAxes: {
            const bool gyro = faultValueOf(*kind) == FaultValue::GyroAxes;
            const auto index = permutationIndex(valueText, gyro ? AxisKind::Gyro : AxisKind::Accel);
            if (!index)
                return bad + (gyro ? "three of pitch, yaw, roll, each once and optionally "
                                     "signed, e.g. pitch,-roll,yaw"
                                   : "three of x, y, z, each once and optionally signed, "
                                     "e.g. x,-z,y");
            value = *index;
            break;
        }
        case FaultValue::TimeUnit:
            if (valueText == "ms")
                value = 1e3;
            else if (valueText == "ns")
                value = 1e9;
            else
                return bad + "ms or ns";
            break;
        case FaultValue::None:
            return joined({"fault ", name, " takes no value, got '", valueText, "'"});
        case FaultValue::Probability:
        case FaultValue::Milliseconds:
        case FaultValue::Seconds:
        case FaultValue::Factor: {
            const NumberRange& range = infoOf(*kind).range;
            const auto read = readNumberInRange(valueText, range);
            if (std::holds_alternative<std::string>(read))
                return joined({"fault ", name, ": expected ", termsOf(faultValueOf(*kind)).words,
                               " ", describeRange(range), ", got '", echoedValue(valueText), "'"});
            value = std::get<double>(read);
            break;
        }
        }
        spec.value = *value;
    } else if (faultValueOf(*kind) == FaultValue::GyroAxes ||
               faultValueOf(*kind) == FaultValue::AccelAxes) {
        return joined(
            {"fault ", name, " needs a mapping, e.g. ", name,
             faultValueOf(*kind) == FaultValue::GyroAxes ? "=pitch,roll,yaw" : "=x,-y,z"});
    }

    if (at != std::string_view::npos) {
        const std::string_view slotText = text.substr(at + 1);
        std::uint8_t slot = 0;
        const auto [end, error] =
            std::from_chars(slotText.data(), slotText.data() + slotText.size(), slot);
        if (slotText.empty())
            return joined({"fault ", name,
                           " has '@' but no slot: give a slot 0..3, or leave out "
                           "'@' for every slot"});
        if (error != std::errc{} || end != slotText.data() + slotText.size() || slot > 3)
            return joined({"'@", slotText, "' in '", text, "' is not a slot 0..3"});
        if (!faultTakesSlot(*kind))
            return joined({"fault ", name, " applies to the whole server, not to a slot"});
        spec.slot = slot;
    }
    return spec;
}

std::string describeFault(const FaultSpec& spec) {
    std::string line = "fault: " + std::string(faultName(spec.kind));
    switch (faultValueOf(spec.kind)) {
    case FaultValue::None:
        break;
    case FaultValue::Probability:
        line += ' ' + formatNumber(spec.value * 100.0) + "% of reports";
        break;
    case FaultValue::Milliseconds:
        line += " up to " + formatNumber(spec.value) + " ms";
        break;
    case FaultValue::Factor:
        line += " x" + formatNumber(spec.value);
        break;
    case FaultValue::GyroAxes:
    case FaultValue::AccelAxes: {
        const AxisKind axes =
            faultValueOf(spec.kind) == FaultValue::GyroAxes ? AxisKind::Gyro : AxisKind::Accel;
        line += ' ' + SignedPermutation::fromIndex(static_cast<int>(spec.value)).toText(axes);
        break;
    }
    case FaultValue::TimeUnit:
        line += spec.value > 1e6 ? " ns" : " ms";
        break;
    case FaultValue::Seconds:
        line += ' ' + formatNumber(spec.value) + " s";
        break;
    }
    if (!faultTakesSlot(spec.kind))
        return line + ", whole server";
    if (spec.kind == FaultKind::PartialAll && !spec.slot)
        return line + ", every slot but the first connected one";
    return line + (spec.slot ? ", slot " + std::to_string(*spec.slot) : ", every slot");
}

} // namespace nem

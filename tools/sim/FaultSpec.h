#pragma once
// Faults the simulator can be told to commit, so that a client or a checker can be tried
// against a server that misbehaves in a known way. A fault has a kind, a value whose meaning
// depends on the kind (a probability, milliseconds or a factor) and the slot it is limited to.
// Written on the command line as NAME[=VALUE][@SLOT].

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nem {

enum class FaultKind {
    // Per report, each with a probability.
    Drop,               // the report is not sent
    Duplicate,          // the report is sent twice
    Reorder,            // the report is held back and sent after the next one
    BadCrc,             // the report's crc32 field is corrupted
    TimestampBackwards, // the report's motion timestamp steps back before the previous one's
    BadLength,          // the report's payloadLength claims more bytes than the datagram has
    UnknownType,        // a sealed datagram of an unknown message type follows the report
    // Behaviours of the whole server or of one slot.
    WrongVersion,       // replies carry protocol version 1000
    BadEnum,            // port information with out-of-range state, model and connection bytes
    IgnoreExpiry,       // subscriptions never run out
    IgnoreSubscription, // a slot's reports go to every subscriber, whatever it asked for
    AnswerMalformed,    // malformed requests and slots beyond 3 are answered, not ignored
    Jitter,             // each report leaves up to the value's milliseconds late
    MacMismatch,        // reports carry another MAC than the port information
    SecondSocket,       // replies leave from a second socket on another port
    AccelScale,         // the accelerometer is scaled by the value
    GyroMismatch,       // gyroscope rates negated, pitch and yaw swapped: not how gravity turns
    GyroAxes,           // the gyroscope's axes mapped by a signed permutation
    AccelAxes,          // the accelerometer's axes mapped by a signed permutation
    GyroScale,          // the gyroscope scaled by the value
    TimestampUnit,      // motion timestamps in milliseconds or nanoseconds
    TimestampRate,      // motion timestamps advance the value times as fast as time passes
    PartialAll,         // all-controllers subscriptions leave slots out (see FaultInjector)
    OneClient,          // only the latest client to subscribe gets reports

    // Mistakes in how a server keeps subscriptions, streams and answers requests.
    OneSubscription,       // a client keeps only the subscription of its latest pad-data request
    ReportPerSubscription, // a report goes to a client once for each subscription it matches
    ShortExpiry,           // subscriptions run out the value's seconds after the latest request
    SilentAfterMalformed,  // after a malformed request the server answers and sends nothing more
    StreamStop,            // a slot's stream stops the value's seconds in while clients renew
    PortInfoAllSlots,      // a port-information request is answered for all four slots
    NoRefresh,             // a repeated request does not extend its subscription

    // Mistakes in how a server numbers, stamps and seals its reports.
    CounterRestart,      // packet numbers start again from 0 every value milliseconds
    BigEndianNumbers,    // packet numbers sent big-endian
    SharedCounter,       // one packet counter for every slot the fault covers
    CounterPerDatagram,  // the packet counter advances once per datagram sent, not per report
    CrcPayloadOnly,      // the report's CRC computed over its payload only
    CrcBigEndian,        // the report's CRC stored big-endian
    BigEndianTimestamps, // motion timestamps sent big-endian
    CrcNotZeroed,        // the report sealed again, its CRC computed over the CRC it held

    // Motion values no sensor gives.
    InfiniteAccel, // the accelerometer's three readings sent as infinity
    // (the last kind; FaultInjector counts the kinds by it)
};

// What a kind's value means.
enum class FaultValue {
    None,         // the kind takes no value
    Probability,  // 0..1, per report
    Milliseconds, // 0..1000
    Factor,       // a scale 0.001..1000; timestamp-rate above 0, at most 1000
    GyroAxes,     // a signed permutation of pitch, yaw, roll, stored as its index 0..47
    AccelAxes,    // a signed permutation of x, y, z, stored as its index 0..47
    TimeUnit,     // ms or ns, stored as the timestamp's ticks per second
    Seconds,      // above 0, at most 60
};

struct FaultSpec {
    FaultKind kind;
    double value = 0.0;               // see FaultValue; 0 for kinds without a value
    std::optional<std::uint8_t> slot; // 0..3; empty: every slot
    friend bool operator==(const FaultSpec&, const FaultSpec&) = default;
};

using FaultSpecs = std::vector<FaultSpec>;

// Every kind, in the order help lists them.
const std::vector<FaultKind>& allFaultKinds();

std::string_view faultName(FaultKind kind); // "drop", "bad-crc", ...
std::optional<FaultKind> parseFaultName(std::string_view name);
FaultValue faultValueOf(FaultKind kind);
double defaultFaultValue(FaultKind kind); // 0.05, 5 ms, factor 2; 0 without a value
// Whether the kind can be limited to one slot (answering malformed requests cannot).
bool faultTakesSlot(FaultKind kind);
// The kind in the words of help, e.g. "report not sent"; help flows it into its column.
std::string_view faultHelp(FaultKind kind);
// The values a number-valued kind takes, in help's words: "X: 0.001 to 1000"; empty otherwise.
std::string faultRangeHelp(FaultKind kind);

// Reads NAME[=VALUE][@SLOT]; on failure the string says what is wrong.
std::variant<FaultSpec, std::string> parseFaultSpec(std::string_view text);

// One line for the start-up banner, e.g. "fault: drop 5% of reports, slot 1"; partial-all for
// every slot says which slot it keeps.
std::string describeFault(const FaultSpec& spec);

} // namespace nem

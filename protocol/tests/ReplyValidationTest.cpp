// The one reply validator at both strictnesses: every reason, on real sealed replies.

#include "MessageCrc.h"
#include "Messages.h"
#include "ReplyClassifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace nem;

namespace {

using nem::DiscardReason;
using nem::Strictness;
using Bytes = std::vector<std::uint8_t>;

// The starting point for every row: an accepted reply, already sealed by its builder, copied into
// a vector so that rows can change its size.
Bytes cleanPadData() {
    PadReportData report{};
    report.slot = 1;
    report.packetNumber = 7;
    const PadDataReplyMessage message = buildPadDataReply(0x1234, report);
    return {message.begin(), message.end()};
}

void setPayloadLength(Bytes& bytes, std::uint16_t length) {
    // Changes only the length field. The CRC is left stale until the caller seals the message.
    std::memcpy(bytes.data() + kPayloadLengthOffset, &length, sizeof length);
}

// A pad-data reply resized to the given payload length, claiming it, sealed.
void resizePayload(Bytes& bytes, std::uint16_t payloadLength) {
    // The order matters: sealMessage gets only a pointer, so the buffer must have its new size and
    // the header its new length first. Growing adds zero bytes; shrinking cuts the end of the
    // record.
    bytes.resize(kHeaderSize + payloadLength);
    setPayloadLength(bytes, payloadLength);
    sealMessage(bytes.data());
}

// What a validation must answer. The reason is empty for accepted replies, but an ignored reply
// carries one as well as a rejected one.
struct Outcome {
    ReplyKind kind;
    std::optional<DiscardReason> reason;
};

// One way to spoil a reply, with the outcome expected at each strictness. The two differ where the
// client tolerates something that conformance refuses.
struct ValidationCase {
    const char* name;
    std::function<void(Bytes&)> spoil; // applied to a clean pad-data reply
    Outcome client;
    Outcome conformance;
};

class ReplyValidation : public ::testing::TestWithParam<ValidationCase> {};

// Validates the same spoiled bytes at both strictnesses, then checks that the client-only
// functions give the client outcome. Where several things are wrong, the expected reason is the
// one found first.
TEST_P(ReplyValidation, EachStrictnessGivesItsKindAndFirstReason) {
    Bytes bytes = cleanPadData();
    GetParam().spoil(bytes);
    // Taken after spoiling, so the last check sees only changes made by validation.
    const Bytes before = bytes;
    for (const Strictness strictness : {Strictness::Client, Strictness::Conformance}) {
        const bool client = strictness == Strictness::Client;
        const Outcome& expected = client ? GetParam().client : GetParam().conformance;
        const nem::ReplyVerdict verdict =
            nem::validateReply(bytes.data(), bytes.size(), strictness);
        SCOPED_TRACE(client ? "client" : "conformance");
        EXPECT_EQ(verdict.kind, expected.kind);
        EXPECT_EQ(verdict.reason, expected.reason)
            << (verdict.reason ? nem::discardReasonName(*verdict.reason) : "accepted");
        const bool accepted =
            expected.kind == ReplyKind::PortInfo || expected.kind == ReplyKind::PadData;
        // Rejected and ignored replies must give a null record, so callers cannot read one from
        // them.
        EXPECT_EQ(verdict.record, accepted ? bytes.data() + kRecordOffset : nullptr);
    }
    // The client's hot path and its discard reason agree with the client strictness.
    EXPECT_EQ(classifyReply(bytes.data(), bytes.size()).kind, GetParam().client.kind);
    EXPECT_EQ(discardReason(bytes.data(), bytes.size()), GetParam().client.reason);
    EXPECT_EQ(bytes, before) << "the datagram must not change";
}

// For rows that change bytes under the CRC but are to be judged by something else.
const auto reseal = [](Bytes& bytes) { sealMessage(bytes.data()); };
constexpr Outcome kPadData{ReplyKind::PadData, std::nullopt};
constexpr Outcome rejected(DiscardReason reason) {
    return {ReplyKind::Rejected, reason};
}

// Some rows fix the order of checks. HeaderOnly cuts the reply to 19 bytes while its header still
// claims 100, yet the answer is BadSize, not WrongLength. LengthClaimsMore leaves the CRC stale
// and claims 106 bytes, yet the answer is WrongLength, not BadCrc.
INSTANTIATE_TEST_SUITE_P(
    BothStrictnesses, ReplyValidation,
    ::testing::Values(
        ValidationCase{"Clean", [](Bytes&) {}, kPadData, kPadData},
        ValidationCase{"CleanPortInfo",
                       [](Bytes& b) {
                           // Replaces the pad-data reply altogether; the builder's result is
                           // already sealed.
                           const auto portInfo = buildPortInfoReply(3, PadPortInfo{});
                           b.assign(portInfo.begin(), portInfo.end());
                       },
                       {ReplyKind::PortInfo, std::nullopt},
                       {ReplyKind::PortInfo, std::nullopt}},
        ValidationCase{"HeaderOnly", [](Bytes& b) { b.resize(19); },
                       rejected(DiscardReason::BadSize), rejected(DiscardReason::BadSize)},
        ValidationCase{"RequestMagicResealed",
                       [](Bytes& b) {
                           b[3] = 'C';
                           reseal(b);
                       },
                       rejected(DiscardReason::WrongMagic), rejected(DiscardReason::WrongMagic)},
        ValidationCase{"OtherVersionResealed",
                       [](Bytes& b) {
                           // Any version but ProtocolVersion would do. The client accepts it,
                           // while conformance demands the exact one.
                           const std::uint16_t version = ProtocolVersion - 1;
                           std::memcpy(b.data() + kProtocolVersionOffset, &version, 2);
                           reseal(b);
                       },
                       kPadData, rejected(DiscardReason::WrongVersion)},
        ValidationCase{"TrailingByte", [](Bytes& b) { b.push_back(0); }, kPadData,
                       rejected(DiscardReason::WrongLength)},
        ValidationCase{"LengthClaimsMore", [](Bytes& b) { setPayloadLength(b, 90); },
                       rejected(DiscardReason::WrongLength), rejected(DiscardReason::WrongLength)},
        ValidationCase{"CrcBitFlipped", [](Bytes& b) { b[kCrcOffset] ^= 0x80; },
                       rejected(DiscardReason::BadCrc), rejected(DiscardReason::BadCrc)},
        ValidationCase{"UnknownTypeResealed",
                       [](Bytes& b) {
                           // Changes the type's low byte, turning 0x100002 into 0x100003. An
                           // intact message of unknown type is ignored rather than rejected.
                           b[kMessageTypeOffset] = 0x03;
                           reseal(b);
                       },
                       {ReplyKind::Ignored, DiscardReason::UnknownType},
                       {ReplyKind::Ignored, DiscardReason::UnknownType}},
        // Too short for its type: the client counts it as a wrong length, a conformance check
        // names the payload.
        ValidationCase{"PadDataPayload83", [](Bytes& b) { resizePayload(b, 83); },
                       rejected(DiscardReason::WrongLength), rejected(DiscardReason::WrongPayload)},
        ValidationCase{"PadDataPayload100", [](Bytes& b) { resizePayload(b, 100); }, kPadData,
                       rejected(DiscardReason::WrongPayload)}),
    [](const auto& row) { return std::string(row.param.name); });

// A null pointer with size 0 must be answered from the size alone, before any byte is read.
TEST(ReplyValidation, NoDatagramIsTooShortAtBothStrictnesses) {
    for (const Strictness strictness : {Strictness::Client, Strictness::Conformance})
        EXPECT_EQ(nem::validateReply(nullptr, 0, strictness).reason, DiscardReason::BadSize);
}

} // namespace

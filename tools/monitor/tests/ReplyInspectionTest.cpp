// What the monitor finds wrong with a reply, one defect at a time, on a real sealed reply.

#include "ReplyInspection.h"
#include "MessageCrc.h"
#include "Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

using namespace nem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Starting point of each row in the table below: a sealed reply with nothing wrong, as the Clean
// row checks, so that a named defect can only come from the row's own change. It is copied into a
// vector because some rows shorten or lengthen it.
Bytes cleanReport() {
    PadReportData report{};
    report.slot = 1;
    report.packetNumber = 7;
    const PadDataReplyMessage message = buildPadDataReply(0x1234, report);
    return {message.begin(), message.end()};
}

// Overwrites the two bytes right after the four-byte magic. The CRC stays as it was, so a row that
// wants the version to be the only defect has to reseal afterwards.
void setVersion(Bytes& bytes, std::uint16_t version) {
    std::memcpy(bytes.data() + 4, &version, sizeof version);
}

// Changes only what the header claims, not how many bytes there are. The stored CRC goes stale
// here too.
void setPayloadLength(Bytes& bytes, std::uint16_t length) {
    std::memcpy(bytes.data() + kPayloadLengthOffset, &length, sizeof length);
}

struct DefectCase {
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(Bytes&)> spoil;          // applied to a clean pad-data reply
    std::optional<nem::DiscardReason> expected; // nullopt: well-formed
};

class ReplyDefects : public ::testing::TestWithParam<DefectCase> {};

// Also pins the order of the checks. A row that sets the length to 90 leaves a stale CRC behind as
// well, yet WrongLength is expected, so the length has to be judged before the CRC; the same goes
// for the magic.
TEST_P(ReplyDefects, FirstDefectIsNamed) {
    Bytes bytes = cleanReport();
    GetParam().spoil(bytes);
    EXPECT_EQ(inspectReply(bytes), GetParam().expected)
        << (inspectReply(bytes) ? nem::discardReasonPhrase(*inspectReply(bytes)) : "well-formed")
        << " for " << hexOf(bytes);
}

// sealMessage gets a pointer and no size, so a row that changes the size must correct the length
// field before it calls this.
const auto reseal = [](Bytes& bytes) { sealMessage(bytes.data()); };

INSTANTIATE_TEST_SUITE_P(
    Monitor, ReplyDefects,
    ::testing::Values(DefectCase{"Clean", [](Bytes&) {}, std::nullopt},
                      DefectCase{"HeaderOnly", [](Bytes& b) { b.resize(19); },
                                 nem::DiscardReason::BadSize},
                      DefectCase{"EchoedRequestMagic", [](Bytes& b) { b[3] = 'C'; },
                                 nem::DiscardReason::WrongMagic},
                      // The client lets any version through; a conforming server still sends 1001.
                      DefectCase{"VersionResealed",
                                 [](Bytes& b) {
                                     // Without the reseal the message would carry two defects, a
                                     // wrong version and a stale CRC.
                                     setVersion(b, 1000);
                                     reseal(b);
                                 },
                                 nem::DiscardReason::WrongVersion},
                      DefectCase{"TrailingByte", [](Bytes& b) { b.push_back(0); },
                                 nem::DiscardReason::WrongLength},
                      DefectCase{"LengthClaimsMore", [](Bytes& b) { setPayloadLength(b, 90); },
                                 nem::DiscardReason::WrongLength},
                      DefectCase{"OneCrcBitFlipped", [](Bytes& b) { b[kCrcOffset] ^= 0x80; },
                                 nem::DiscardReason::BadCrc},
                      DefectCase{"RecordByteChangedAfterSealing", [](Bytes& b) { b[40] ^= 0x01; },
                                 nem::DiscardReason::BadCrc},
                      DefectCase{"UnknownTypeResealed",
                                 [](Bytes& b) {
                                     b[kMessageTypeOffset] = 0x03;
                                     reseal(b);
                                 },
                                 nem::DiscardReason::UnknownType},
                      DefectCase{"PadDataTooShortForItsType",
                                 [](Bytes& b) {
                                     // Size, length field and CRC are made to agree again, in that
                                     // order, since the length is computed from the new size. Only
                                     // the mismatch between type and payload size is left to find.
                                     b.resize(kPadDataReplySize - 4);
                                     setPayloadLength(
                                         b, static_cast<std::uint16_t>(b.size() - kHeaderSize));
                                     reseal(b);
                                 },
                                 nem::DiscardReason::WrongPayload}),
    [](const auto& row) { return std::string(row.param.name); });

// A server's seal done the usual wrong ways, and the mistake named from the bytes alone.
struct MistakeCase {
    const char* name;
    std::function<void(Bytes&)> spoil; // applied to a clean pad-data reply
    const char* named;                 // empty: no mistake can be told
};

class ReplyMistakes : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(ReplyMistakes, AreNamedWhereTheBytesTellThem) {
    Bytes bytes = cleanReport();
    GetParam().spoil(bytes);
    const std::optional<nem::DiscardReason> defect = inspectReply(bytes);
    ASSERT_TRUE(defect);
    EXPECT_EQ(likelyMistake(bytes, *defect), GetParam().named);
}

void storeCrc(Bytes& bytes, std::uint32_t crc) {
    std::memcpy(bytes.data() + kCrcOffset, &crc, sizeof crc);
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, ReplyMistakes,
    ::testing::Values(
        MistakeCase{"CrcOverThePayloadOnly",
                    [](Bytes& b) {
                        storeCrc(b, crc32Of(std::span<const std::uint8_t>(b).subspan(
                                        kHeaderSize, b.size() - kHeaderSize)));
                    },
                    "the CRC covers the payload only; expected the whole message with the CRC "
                    "field zeroed"},
        MistakeCase{"CrcStoredBigEndian",
                    [](Bytes& b) { std::reverse(b.begin() + kCrcOffset, b.begin() + 12); },
                    "the right CRC stored big-endian; expected little-endian"},
        MistakeCase{"CrcSealedTwice", [](Bytes& b) { storeCrc(b, crc32Of(b)); },
                    "the CRC computed with the CRC field not zeroed (it held the message's CRC); "
                    "expected it taken as zero"},
        MistakeCase{"CrcCorrupted", [](Bytes& b) { b[kCrcOffset] ^= 0x80; }, ""},
        MistakeCase{"PayloadLengthCountsTheHeader",
                    [](Bytes& b) { setPayloadLength(b, static_cast<std::uint16_t>(b.size())); },
                    "payloadLength counts the 16-byte header too; expected the bytes after it"},
        MistakeCase{"LengthClaimsSomeMore", [](Bytes& b) { setPayloadLength(b, 90); }, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// The limit counts bytes, not digits: 2 gives four digits and then the dots. Bytes below 0x10 keep
// their leading zero, and no bytes at all give an empty text without dots.
TEST(HexOf, ShowsEveryByteUpToTheLimitThenMarksTheCut) {
    const Bytes bytes{0x4E, 0x00, 0xFF, 0x0A};
    EXPECT_EQ(hexOf(bytes), "4e00ff0a");
    EXPECT_EQ(hexOf(bytes, 2), "4e00...");
    EXPECT_EQ(hexOf({}), "");
}

} // namespace

/*
 * Checks the message CRC, the request and reply builders, the request parser and the reply
 * classifier against each other and against zlib. Tests work on raw bytes: magic at 0, version at
 * 4, payload length at 6, CRC at 8, sender id at 12, type at 16, and for pad data the record at
 * 20. The payload length counts from byte 16, so a message is 16 bytes longer than it says. A
 * changed message must be sealed again before anything but its CRC can decide the verdict.
 */
#include "MessageCrc.h"
#include "Messages.h"
#include "ReplyClassifier.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace nem;

namespace {

// An independent reference: zlib's crc32 continues from the value passed in, and 0 starts a new
// checksum.
std::uint32_t zlibCrc(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::uint32_t storedCrc(const std::uint8_t* message) {
    std::uint32_t crc;
    // Copying the four bytes avoids a misaligned read through a cast pointer. The value comes out
    // in host byte order.
    std::memcpy(&crc, message + 8, 4);
    return crc;
}

PadReportData sampleReport() {
    // Value initialization zeroes every field not set below, so whole records can be compared with
    // memcmp.
    PadReportData report{};
    report.slot = 2;
    report.slotState = SlotState::Connected;
    report.deviceModel = DeviceModel::DS4;
    report.connectionType = ConnectionType::Bluetooth;
    const std::uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(report.macAddress, mac, 6);
    report.packetNumber = 123456;
    report.motionTimestamp = 0x0102030405060708ULL;
    report.accelZ = -1.0F;
    report.gyroYaw = 12.5F;
    return report;
}

// A pad-data reply with a payload longer than the record; the tail is covered by the CRC.
std::vector<std::uint8_t> padDataReplyWithPayload(std::uint16_t payloadLength) {
    // The filler 0xA5 remains wherever neither header nor record is written. With payload length
    // 100 the message has 116 bytes, and bytes 100 to 115 keep the filler.
    std::vector<std::uint8_t> message(16U + payloadLength, 0xA5);
    writeHeader(message.data(), kServerMagic, payloadLength, 77, MessageType::PadData);
    const PadReportData report = sampleReport();
    // The four type bytes belong to the payload, so payloadLength must be at least 4 or the
    // subtraction wraps. Length 83 leaves room for 79 bytes and cuts the record short; length 100
    // leaves 96, and the record's own size limits the copy.
    std::memcpy(message.data() + 20, &report,
                std::min<std::size_t>(sizeof report, payloadLength - 4U));
    // Sealing comes last because the CRC covers the header, record and filler written above.
    sealMessage(message.data());
    return message;
}

} // namespace

TEST(Crc32, MatchesCheckValueAndZlib) {
    const std::string digits = "123456789";
    EXPECT_EQ(crc32Of({reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()}),
              0xCBF43926U);

    // A fixed seed gives the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 random(7);
    // Covers empty input and lengths on both sides of 8 and 16, where code that works in blocks
    // would have leftover bytes.
    for (std::size_t length : {0U, 1U, 7U, 8U, 9U, 15U, 16U, 28U, 100U, 1023U, 4096U}) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        EXPECT_EQ(crc32Of(bytes), zlibCrc(bytes)) << "length " << length;
    }
}

// The expected value comes from a copy whose bytes 8 to 11 are really zeroed, while the function
// gets the untouched message and must leave it so.
TEST(Crc32, MessageCrcTakesCrcFieldAsZeroAndLeavesMessageAlone) {
    std::mt19937 random(11);
    // Lengths 4 and 8 end before the CRC field, 10 ends inside it, and 12 ends exactly after it.
    for (std::size_t length : {4U, 8U, 10U, 12U, 13U, 20U, 28U, 100U, 116U}) {
        std::vector<std::uint8_t> message(length);
        for (auto& byte : message)
            byte = static_cast<std::uint8_t>(random());
        const auto original = message;
        std::vector<std::uint8_t> zeroed = message;
        // The bound stops at the message's end: for length 10 only bytes 8 and 9 are zeroed, for
        // length 4 none.
        for (std::size_t i = 8; i < std::min<std::size_t>(12, length); ++i)
            zeroed[i] = 0;
        EXPECT_EQ(computeMessageCrc(message.data(), length), zlibCrc(zeroed)) << length;
        EXPECT_EQ(message, original);
    }
}

TEST(Requests, PortInfoRequestListsFlaggedSlotsInOrder) {
    RequestMessage request = buildPortInfoRequest(0xDEADBEEF, {false, true, false, true});
    // The request tests seal what the builder returns before reading the CRC, whereas reply
    // builder results are classified without a separate seal.
    sealMessage(request.data());
    // Multi-byte fields are little endian: 0xE9, 0x03 is version 1001, and 12 is the 28-byte
    // request less its 16-byte header.
    const std::uint8_t expectedHead[] = {'N', 'E', 'M', 'C', 0xE9, 0x03, 12, 0};
    EXPECT_EQ(0, std::memcmp(request.data(), expectedHead, sizeof expectedHead));
    // Starts at byte 12, past the CRC: client id, type 0x100001, a four-byte count of 2, then the
    // flagged slots 1 and 3. The unused slot bytes must be zero.
    const std::uint8_t expectedTail[] = {0xEF, 0xBE, 0xAD, 0xDE, 0x01, 0x00, 0x10, 0x00,
                                         2,    0,    0,    0,    1,    3,    0,    0};
    EXPECT_EQ(0, std::memcmp(request.data() + 12, expectedTail, sizeof expectedTail));
    EXPECT_EQ(storedCrc(request.data()), computeMessageCrc(request.data(), 28));

    const auto parsed = parseRequest(request.data(), request.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->portCount, 2U);
    EXPECT_EQ(parsed->clientId, 0xDEADBEEFU);
}

TEST(Requests, PadDataRequestShapes) {
    const MacAddress mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    struct Case {
        const char* name;
        RequestMode mode;
        std::uint8_t slot;
        MacAddress mac;
    };
    // Slot and MAC are both checked in every mode, so the field a mode does not select must still
    // hold the value passed in, here zero.
    for (const Case& c :
         {Case{"all", RequestMode::AllControllers, 0, {}},
          Case{"slot 3", RequestMode::BySlot, 3, {}}, Case{"by mac", RequestMode::ByMac, 0, mac}}) {
        RequestMessage request = buildPadDataRequest(42, c.mode, c.slot, c.mac);
        sealMessage(request.data());
        EXPECT_EQ(readPayloadLength(request.data()), 12) << c.name;
        EXPECT_EQ(readMessageType(request.data()), 0x100002U) << c.name;
        EXPECT_EQ(request[20], static_cast<std::uint8_t>(c.mode)) << c.name;
        EXPECT_EQ(request[21], c.slot) << c.name;
        EXPECT_EQ(0, std::memcmp(request.data() + 22, c.mac.data(), 6)) << c.name;
        EXPECT_EQ(storedCrc(request.data()), computeMessageCrc(request.data(), 28)) << c.name;
    }
}

TEST(Replies, BuiltRepliesCarryTheRecordByteForByte) {
    const PadReportData report = sampleReport();
    const auto message = buildPadDataReply(9, report);
    const ClassifiedReply reply = classifyReply(message.data(), message.size());
    ASSERT_EQ(reply.kind, ReplyKind::PadData);
    // The record pointer refers into the datagram itself, so it may be used only while that buffer
    // lives.
    EXPECT_EQ(reply.record, message.data() + 20);
    EXPECT_EQ(0, std::memcmp(reply.record, &report, sizeof report));

    PadPortInfo info{};
    info.slot = 1;
    info.slotState = SlotState::Reserved;
    info.batteryStatus = BatteryStatus::Charging;
    const auto infoMessage = buildPortInfoReply(9, info);
    const ClassifiedReply infoReply = classifyReply(infoMessage.data(), infoMessage.size());
    ASSERT_EQ(infoReply.kind, ReplyKind::PortInfo);
    EXPECT_EQ(0, std::memcmp(infoReply.record, &info, sizeof info));
}

// Each row mutates a valid reply and names what it shows.
struct ClassifyCase {
    const char* name;
    std::vector<std::uint8_t> datagram;
    ReplyKind expected;
};

// Rows print as their names in test output.
[[maybe_unused]] void PrintTo(const ClassifyCase& row, std::ostream* out) {
    *out << row.name;
}

class ClassifyReply : public testing::TestWithParam<ClassifyCase> {};

// Compares only the kind, then checks that classifying left the datagram's bytes alone, including
// the CRC field.
TEST_P(ClassifyReply, Judges) {
    auto datagram = GetParam().datagram;
    const auto before = datagram;
    EXPECT_EQ(classifyReply(datagram.data(), datagram.size()).kind, GetParam().expected);
    EXPECT_EQ(datagram, before) << "the datagram must not change";
}

std::vector<ClassifyCase> classifyCases() {
    const auto valid = buildPadDataReply(5, sampleReport());
    const std::vector<std::uint8_t> validBytes(valid.begin(), valid.end());
    // Changes a fresh copy each time, so rows cannot affect each other. With reseal the CRC
    // matches the changed bytes and another check must decide; without it the old CRC stays.
    auto mutate = [&](auto change, bool reseal) {
        auto bytes = validBytes;
        change(bytes);
        if (reseal)
            sealMessage(bytes.data());
        return bytes;
    };
    // Builds the shortest message that still holds a type: 16 header bytes plus a payload of 4.
    // The cast lets a row use a number that is no known type.
    auto shortTyped = [](std::uint32_t type) {
        std::vector<std::uint8_t> bytes(20);
        writeHeader(bytes.data(), kServerMagic, 4, 1, static_cast<MessageType>(type));
        sealMessage(bytes.data());
        return bytes;
    };
    // A valid reply has 100 bytes, payload length 84. Claiming 85 needs 101, one more than
    // received; that row is not resealed, as sealMessage is given no buffer size. Foreign version
    // and server id are accepted once resealed, since the client kind does not depend on them.
    std::vector<ClassifyCase> cases{
        {"Valid", validBytes, ReplyKind::PadData},
        {"Empty", {}, ReplyKind::Rejected},
        {"NineteenBytes", std::vector<std::uint8_t>(validBytes.begin(), validBytes.begin() + 19),
         ReplyKind::Rejected},
        {"RequestEchoedBack", mutate([](auto& b) { b[3] = 'C'; }, true), ReplyKind::Rejected},
        {"CrcOneBitOff", mutate([](auto& b) { b[8] ^= 1; }, false), ReplyKind::Rejected},
        {"PayloadBitFlipped", mutate([](auto& b) { b[60] ^= 0x80; }, false), ReplyKind::Rejected},
        {"OtherVersionResealed", mutate([](auto& b) { b[4] = 0x10; }, true), ReplyKind::PadData},
        {"OtherServerIdResealed", mutate([](auto& b) { b[13] = 0x77; }, true), ReplyKind::PadData},
        {"LengthClaimsMoreThanReceived", mutate([](auto& b) { b[6] = 85; }, false),
         ReplyKind::Rejected},
        {"PadDataPayload83", padDataReplyWithPayload(83), ReplyKind::Rejected},
        {"PadDataPayload84", padDataReplyWithPayload(84), ReplyKind::PadData},
        {"PadDataPayload100", padDataReplyWithPayload(100), ReplyKind::PadData},
        {"TwentyBytesUnknownType", shortTyped(0x100003), ReplyKind::Ignored},
        {"TwentyBytesPortInfoTooShort", shortTyped(0x100001), ReplyKind::Rejected},
        {"TwentyBytesPadDataTooShort", shortTyped(0x100002), ReplyKind::Rejected},
    };
    // Datagram bytes past the total length are ignored, CRC included.
    auto trailing = validBytes;
    trailing.insert(trailing.end(), {1, 2, 3});
    cases.push_back({"TrailingBytesIgnored", trailing, ReplyKind::PadData});
    return cases;
}

// GoogleTest needs parameter names that are unique and made of letters, digits or underscores, so
// row names must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, ClassifyReply, testing::ValuesIn(classifyCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Replies, LongerPayloadKeepsRecordAtByteTwenty) {
    const auto message = padDataReplyWithPayload(100);
    ASSERT_EQ(message.size(), 116U);
    const ClassifiedReply reply = classifyReply(message.data(), message.size());
    ASSERT_EQ(reply.kind, ReplyKind::PadData);
    EXPECT_EQ(reply.record, message.data() + 20);
    // The CRC covers the tail: changing byte 115 breaks it.
    auto broken = message;
    // Byte 115 is the last of the 116, far behind the record, so only the CRC can notice the
    // change.
    broken[115] ^= 1;
    EXPECT_EQ(classifyReply(broken.data(), broken.size()).kind, ReplyKind::Rejected);
}

TEST(Replies, ParseRequestRefusesDamagedRequests) {
    RequestMessage request = buildPadDataRequest(1, RequestMode::BySlot, 1, {});
    sealMessage(request.data());
    EXPECT_TRUE(parseRequest(request.data(), request.size()));
    // One byte less than the full 28-byte request.
    EXPECT_FALSE(parseRequest(request.data(), 27));
    auto badCrc = request;
    badCrc[9] ^= 4;
    EXPECT_FALSE(parseRequest(badCrc.data(), badCrc.size()));
    auto reply = buildPortInfoReply(1, PadPortInfo{});
    EXPECT_FALSE(parseRequest(reply.data(), reply.size())) << "server magic is no request";
    auto otherVersion = request;
    otherVersion[4] = 0xEA; // 1002
    // Sealed again so that the CRC is right and the version alone causes the refusal.
    sealMessage(otherVersion.data());
    EXPECT_FALSE(parseRequest(otherVersion.data(), otherVersion.size()));
}

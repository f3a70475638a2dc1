// The Wireshark dissector, run by tshark on captures the recorder wrote: a live simulator session
// decodes field by field to what the simulator sent, the packet headers the recorder built pass
// Wireshark's own checksum checks, and every kind of malformed message is marked as such.

#include "CaptureFiles.h"
#include "MessageCrc.h"
#include "Messages.h"
#include "PcapRecorder.h"
#include "SimulatorSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace nem;

namespace {

using Row = std::map<std::string, std::string>; // field name to its text

// Runs tshark with the dissector over a capture and returns one row per packet, the named
// fields as tshark prints them (repeated fields joined with ';').
std::vector<Row> dissect(const std::string& capture, const std::vector<std::string>& fields) {
    // Checksum validation is requested explicitly, since the status fields would otherwise not
    // give a verdict. Tabs separate the columns and occurrence=a keeps every value of a repeated
    // field, so both touches of a report arrive in one column.
    std::string command = std::string("tshark -X lua_script:") + NEM_DISSECTOR_PATH + " -r '" +
                          capture +
                          "' -o udp.check_checksum:TRUE -o ip.check_checksum:TRUE -T fields "
                          "-E separator=/t -E aggregator=';' -E occurrence=a";
    for (const std::string& field : fields)
        command += " -e " + field;
    // popen captures stdout only, so without this tshark's own messages would end up in the test
    // output.
    command += " 2>/dev/null";
    // popen starts a shell, so a null result means that the pipe or process could not be created.
    // A missing tshark shows up later, as a non-zero status from pclose.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run tshark");
    std::string output;
    char buffer[65536];
    // The pipe is read to its end before pclose, which waits for tshark to exit. Appending by
    // count keeps whatever a short read delivers.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0)
        throw std::runtime_error("tshark failed: " + command);

    std::vector<Row> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Columns are taken in the order the fields were asked for, and an empty column stays as
        // empty text. For three fields and the line "1\t\t3", end is 1, 2 and 4, giving "1", ""
        // and "3"; the last tab search finds nothing and is clamped to the line's size. A line
        // with too few columns leaves start beyond its end, and substr throws std::out_of_range.
        Row row;
        std::size_t start = 0;
        for (const std::string& field : fields) {
            const std::size_t end = std::min(line.find('\t', start), line.size());
            row[field] = line.substr(start, end - start);
            start = end + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Base 0 accepts both forms tshark prints, decimal such as "84" and hexadecimal such as
// "0x100002". Text without digits gives 0.
unsigned long long number(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 0);
}

// Reads exactly six bytes from mac. The buffer holds twelve hex digits, five colons and the
// terminator, 18 in all. The digits are lower case because the result is compared as text with
// what tshark prints.
std::string macText(const std::uint8_t* mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// The order here only fixes the column order, as rows are looked up by name. _ws.expert is blank
// for a packet on which no dissector raised expert information.
const std::vector<std::string> kHeaderFields{
    "udp.checksum.status", "ip.checksum.status", "nem.magic",     "nem.version", "nem.length",
    "nem.crc.valid",       "nem.client_id",      "nem.server_id", "nem.type",    "_ws.expert"};
// These are filled in for requests only, and a request fills only the ones that belong to its
// type.
const std::vector<std::string> kRequestFields{"nem.port_count", "nem.slot_list", "nem.request_mode",
                                              "nem.request_slot", "nem.request_mac"};
const std::vector<std::string> kRecordFields{"nem.slot",
                                             "nem.slot_state",
                                             "nem.model",
                                             "nem.connection",
                                             "nem.mac",
                                             "nem.battery",
                                             "nem.packet_number",
                                             "nem.buttons1",
                                             "nem.buttons2",
                                             "nem.home_button",
                                             "nem.touch_button",
                                             "nem.left_stick_x",
                                             "nem.left_stick_y",
                                             "nem.right_stick_x",
                                             "nem.right_stick_y",
                                             "nem.dpad_left",
                                             "nem.dpad_down",
                                             "nem.dpad_right",
                                             "nem.dpad_up",
                                             "nem.square",
                                             "nem.cross",
                                             "nem.circle",
                                             "nem.triangle",
                                             "nem.r1",
                                             "nem.l1",
                                             "nem.r2",
                                             "nem.l2",
                                             "nem.touch.active",
                                             "nem.touch.id",
                                             "nem.touch.x",
                                             "nem.touch.y",
                                             "nem.motion_timestamp",
                                             "nem.accel_x",
                                             "nem.accel_y",
                                             "nem.accel_z",
                                             "nem.gyro_pitch",
                                             "nem.gyro_yaw",
                                             "nem.gyro_roll"};

// Checks the identity fields that port info replies and pad reports have in common; expectReport
// calls it too. The enums are cast to unsigned so that they compare with the parsed numbers.
void expectPortInfo(const Row& row, const PadPortInfo& info) {
    EXPECT_EQ(number(row.at("nem.slot")), info.slot);
    EXPECT_EQ(number(row.at("nem.slot_state")), static_cast<unsigned>(info.slotState));
    EXPECT_EQ(number(row.at("nem.model")), static_cast<unsigned>(info.deviceModel));
    EXPECT_EQ(number(row.at("nem.connection")), static_cast<unsigned>(info.connectionType));
    EXPECT_EQ(row.at("nem.mac"), macText(info.macAddress));
    EXPECT_EQ(number(row.at("nem.battery")), static_cast<unsigned>(info.batteryStatus));
}

// The tolerance is absolute up to a magnitude of 1 and relative above it: 0.5 may be off by 1e-5,
// 9.8 by 9.8e-5.
void expectFloat(const Row& row, const std::string& field, float sent) {
    const double shown = std::strtod(row.at(field).c_str(), nullptr);
    // tshark prints single precision with its own number of digits.
    EXPECT_NEAR(shown, sent, 1e-5 * std::max(1.0, std::fabs(double{sent}))) << field;
}

void expectReport(const Row& row, const PadReportData& r) {
    PadPortInfo identity;
    // A report begins with the same bytes as a PadPortInfo, so copying that prefix yields its
    // identity. This holds only while the two structs keep the same leading layout.
    std::memcpy(&identity, &r, sizeof identity);
    expectPortInfo(row, identity);
    EXPECT_EQ(number(row.at("nem.packet_number")), r.packetNumber);
    // Single-byte fields are compared from a table, and the field name is printed on failure to
    // show which entry differs.
    const std::pair<const char*, std::uint8_t> bytes[] = {{"nem.buttons1", r.buttons1},
                                                          {"nem.buttons2", r.buttons2},
                                                          {"nem.home_button", r.homeButton},
                                                          {"nem.touch_button", r.touchButton},
                                                          {"nem.left_stick_x", r.leftStickX},
                                                          {"nem.left_stick_y", r.leftStickY},
                                                          {"nem.right_stick_x", r.rightStickX},
                                                          {"nem.right_stick_y", r.rightStickY},
                                                          {"nem.dpad_left", r.analogDpadLeft},
                                                          {"nem.dpad_down", r.analogDpadDown},
                                                          {"nem.dpad_right", r.analogDpadRight},
                                                          {"nem.dpad_up", r.analogDpadUp},
                                                          {"nem.square", r.analogSquare},
                                                          {"nem.cross", r.analogCross},
                                                          {"nem.circle", r.analogCircle},
                                                          {"nem.triangle", r.analogTriangle},
                                                          {"nem.r1", r.analogR1},
                                                          {"nem.l1", r.analogL1},
                                                          {"nem.r2", r.analogR2},
                                                          {"nem.l2", r.analogL2}};
    for (const auto& [field, value] : bytes)
        EXPECT_EQ(number(row.at(field)), value) << field;
    // Builds the text tshark gives for a field that occurs twice, joined by the aggregator chosen
    // in dissect. With the first touch active and the second not, the result is "1;0", so the
    // order of the touches is checked as well.
    const auto pair = [](unsigned a, unsigned b) {
        return std::to_string(a) + ';' + std::to_string(b);
    };
    EXPECT_EQ(row.at("nem.touch.active"), pair(r.touches[0].active, r.touches[1].active));
    EXPECT_EQ(row.at("nem.touch.id"), pair(r.touches[0].id, r.touches[1].id));
    EXPECT_EQ(row.at("nem.touch.x"), pair(r.touches[0].x, r.touches[1].x));
    EXPECT_EQ(row.at("nem.touch.y"), pair(r.touches[0].y, r.touches[1].y));
    EXPECT_EQ(number(row.at("nem.motion_timestamp")), r.motionTimestamp);
    expectFloat(row, "nem.accel_x", r.accelX);
    expectFloat(row, "nem.accel_y", r.accelY);
    expectFloat(row, "nem.accel_z", r.accelZ);
    expectFloat(row, "nem.gyro_pitch", r.gyroPitch);
    expectFloat(row, "nem.gyro_yaw", r.gyroYaw);
    expectFloat(row, "nem.gyro_roll", r.gyroRoll);
}

// Each captured datagram is compared with two sources: its own bytes for the header and request
// fields, and the simulator's log of sent records for the payload of replies.
TEST(WiresharkDissector, LiveSessionDecodesToWhatTheSimulatorSent) {
    TemporaryFile file("session.pcap");
    SessionLog log;
    {
        // The inner scope destroys the recorder before tshark opens the file, so the capture is no
        // longer being written when it is read.
        PcapRecorder recorder(file.string());
        log = runSimulatorSession(recorder, 200);
    }
    std::vector<std::string> fields = kHeaderFields;
    fields.insert(fields.end(), kRequestFields.begin(), kRequestFields.end());
    fields.insert(fields.end(), kRecordFields.begin(), kRecordFields.end());
    const std::vector<Row> rows = dissect(file.string(), fields);
    // Rows and logged datagrams are paired by index below, so their counts must agree before the
    // loop starts.
    ASSERT_EQ(rows.size(), log.datagrams.size());

    std::size_t requests = 0, portInfos = 0, reports = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Packet numbers start at 1, as in Wireshark, so a failure can be looked up in the capture
        // directly.
        SCOPED_TRACE("packet " + std::to_string(i + 1));
        const Row& row = rows[i];
        const SessionBytes& bytes = log.datagrams[i].bytes;
        // Wireshark's own checks of the IPv4 and UDP checksums the recorder computed.
        EXPECT_EQ(row.at("ip.checksum.status"), "1");
        EXPECT_EQ(row.at("udp.checksum.status"), "1");
        EXPECT_EQ(row.at("nem.crc.valid"), "1");
        EXPECT_EQ(row.at("_ws.expert"), "");
        // The length field counts what follows the header, so the header size is taken off the
        // datagram size.
        EXPECT_EQ(number(row.at("nem.length")), bytes.size() - kHeaderSize);
        // parseRequest gives a value only for requests, so it also separates the two directions.
        // Anything it does not accept is checked as a reply below.
        if (const auto request = parseRequest(bytes.data(), bytes.size())) {
            ++requests;
            EXPECT_EQ(row.at("nem.magic"), "NEMC");
            EXPECT_EQ(number(row.at("nem.version")), ProtocolVersion);
            EXPECT_EQ(number(row.at("nem.client_id")), request->clientId);
            EXPECT_EQ(number(row.at("nem.type")), static_cast<unsigned>(request->type));
            if (request->type == MessageType::PortInfo) {
                EXPECT_EQ(number(row.at("nem.port_count")), request->portCount);
                // The session asks for all four slots, and the list keeps the order of the
                // request.
                EXPECT_EQ(row.at("nem.slot_list"), "0;1;2;3");
            } else {
                EXPECT_EQ(number(row.at("nem.request_mode")), static_cast<unsigned>(request->mode));
                EXPECT_EQ(number(row.at("nem.request_slot")), request->slotIndex);
                EXPECT_EQ(row.at("nem.request_mac"), macText(request->mac.data()));
            }
            continue;
        }
        EXPECT_EQ(row.at("nem.magic"), "NEMS");
        // Requests carry a client id and replies a server id, and the dissector shows them as
        // separate fields. The one that does not apply must be blank.
        EXPECT_EQ(row.at("nem.client_id"), "");
        EXPECT_NE(row.at("nem.server_id"), "");
        // The kind of reply is told from the datagram's size, so the type check inside each branch
        // is an independent test of the decoded field.
        if (bytes.size() == kPortInfoReplySize) {
            ++portInfos;
            EXPECT_EQ(number(row.at("nem.type")), 0x100001u);
            const std::uint8_t slot = bytes[kRecordOffset];
            // The slot comes out of the datagram and indexes the log next, so it is bounded first.
            ASSERT_LT(slot, log.portInfoSent.size());
            expectPortInfo(row, log.portInfoSent[slot]);
        } else {
            ++reports;
            EXPECT_EQ(number(row.at("nem.type")), 0x100002u);
            // The record is copied out because the byte buffer gives no alignment guarantee for
            // the struct.
            PadReportData received;
            std::memcpy(&received, bytes.data() + kRecordOffset, sizeof received);
            const auto sent =
                std::find_if(log.reportsSent.begin(), log.reportsSent.end(), [&](const auto& r) {
                    // Slot and packet number together identify a report. The row is then compared
                    // with the logged original and not with the received copy, which serves only
                    // as the search key.
                    return r.slot == received.slot && r.packetNumber == received.packetNumber;
                });
            ASSERT_NE(sent, log.reportsSent.end());
            expectReport(row, *sent);
        }
    }
    // The number of requests and port info replies is fixed, but the simulator may send more
    // reports than the session asked for, so they only have a lower bound.
    EXPECT_EQ(requests, 2u);
    EXPECT_EQ(portInfos, 4u);
    EXPECT_GE(reports, 200u);
}

// --- malformed messages ----------------------------------------------------------------------

Bytes validReport() {
    return nemReport(1, 77);
}

// Recomputes the checksum after an edit, so that the edit is the only thing wrong with the
// message. Without it the dissector would see a bad checksum as well. The message is taken by
// value, leaving the caller's copy as it was.
Bytes resealed(Bytes message) {
    sealMessage(message.data());
    return message;
}

// One message and the single verdict expected for it; name labels the case in failure output.
struct MalformedCase {
    const char* name;
    Bytes datagram;
    const char* expert; // the expert info field expected, or empty for none
};

// Each case starts from a fresh valid message and breaks one thing. The order matters for the
// first two entries, as the test reads the checksum verdict of rows 0 and 1 by index.
// PayloadLengthBeyondDatagram and ShorterThanHeaderAndType are not resealed, and they expect their
// own mark without a checksum mark beside it.
std::vector<MalformedCase> malformedCases() {
    Bytes badCrc = validReport();
    // Flipping a bit with XOR changes the checksum whatever its value was, which storing a
    // constant would not guarantee.
    badCrc[kCrcOffset] ^= 0x01;
    Bytes longLength = validReport();
    longLength[kPayloadLengthOffset] = 85; // one byte more than the datagram holds
    Bytes shortPayload = validReport();
    shortPayload.pop_back();
    // The length is lowered along with the data, from 84 to 83, so it still agrees with the
    // datagram. What remains wrong is that the payload is too small for a report.
    shortPayload[kPayloadLengthOffset] = 83;
    Bytes wrongMagic = validReport();
    wrongMagic[3] = 'X';
    Bytes unknownType = validReport();
    // The type is stored low byte first, so offset 2 holds bits 16 to 23: 0x100002 becomes
    // 0x200002.
    unknownType[kMessageTypeOffset + 2] = 0x20;
    Bytes tooShort = validReport();
    // Header and type take 20 bytes, so 19 cuts off the last byte of the type.
    tooShort.resize(19);
    RequestMessage countAboveFour = buildPortInfoRequest(1, SlotFlags{true, false, false, false});
    // Byte 20 comes directly after the type and holds the port count, for which 4 is the highest
    // valid value.
    countAboveFour[20] = 5;
    return {
        {"ValidReport", validReport(), ""},
        {"BadCrc", badCrc, "nem.bad_crc"},
        {"PayloadLengthBeyondDatagram", longLength, "nem.bad_length"},
        {"PadDataPayloadOneByteShort", resealed(shortPayload), "nem.short_payload"},
        {"ShorterThanHeaderAndType", tooShort, "nem.too_short"},
        {"WrongMagic", resealed(wrongMagic), "nem.bad_magic"},
        {"UnknownType", resealed(unknownType), "nem.unknown_type"},
        {"RequestPortCountAboveFour", resealed(Bytes(countAboveFour.begin(), countAboveFour.end())),
         "nem.bad_request"},
    };
}

// All cases in one capture, one packet each, on the NEM port; one tshark run judges them all.
TEST(WiresharkDissector, MalformedMessagesAreMarked) {
    const std::vector<MalformedCase> cases = malformedCases();
    TemporaryFile file("malformed.pcap");
    {
        PcapRecorder recorder(file.string());
        // The time goes up by one per packet, so the capture keeps the order of the cases.
        std::int64_t time = 1'700'000'000'000'000;
        for (const MalformedCase& c : cases)
            recorder.onDatagram(DatagramEvent{DatagramDirection::Received, 0x7F000001, 26760,
                                              0x7F000001, 50000, time++, c.datagram.data(),
                                              c.datagram.size()});
    }
    // Every mark gets its own column, so each case also proves that the other marks are absent.
    const std::vector<std::string> experts{"nem.bad_crc",    "nem.bad_length", "nem.short_payload",
                                           "nem.too_short",  "nem.bad_magic",  "nem.unknown_type",
                                           "nem.bad_request"};
    std::vector<std::string> fields{"frame.protocols", "nem.crc.valid"};
    fields.insert(fields.end(), experts.begin(), experts.end());
    const std::vector<Row> rows = dissect(file.string(), fields);
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The dissector must claim every packet, even those with a wrong magic or too few bytes;
        // otherwise they would pass unmarked as plain UDP data.
        EXPECT_NE(rows[i].at("frame.protocols").find(":nem"), std::string::npos);
        // The comparison is by content, because one side is a std::string. For ValidReport the
        // expected text is empty and matches no name, so all columns must be blank.
        for (const std::string& expert : experts)
            EXPECT_EQ(rows[i].at(expert), expert == cases[i].expert ? "1" : "") << expert;
    }
    // The checksum verdict itself, beside its expert info.
    EXPECT_EQ(rows[0].at("nem.crc.valid"), "1");
    EXPECT_EQ(rows[1].at("nem.crc.valid"), "0");
}

// --- button bits and signed zeros ----------------------------------------------------------------

struct ButtonCase {
    const char* name;
    std::uint8_t buttons1;
    std::uint8_t buttons2;
};

// Each bit of both button bytes, named as the report text names them or as "bit N".
const std::vector<std::string> kButtonBitFields{
    "nem.buttons1.select", "nem.buttons1.l3",   "nem.buttons1.r3",   "nem.buttons1.start",
    "nem.buttons1.bit4",   "nem.buttons1.bit5", "nem.buttons1.bit6", "nem.buttons1.bit7",
    "nem.buttons2.bit0",   "nem.buttons2.bit1", "nem.buttons2.bit2", "nem.buttons2.bit3",
    "nem.buttons2.bit4",   "nem.buttons2.bit5", "nem.buttons2.bit6", "nem.buttons2.bit7"};

// The cases set the named bits, the high bits and the second byte separately. In the last one 0xA5
// and 0x5A are complements, so a field that read the same bit of the wrong byte would show the
// opposite value.
TEST(WiresharkDissector, EveryBitOfBothButtonBytesIsDecoded) {
    const ButtonCase cases[] = {
        {"NothingPressed", 0x00, 0x00},
        {"NamedBitsOfTheFirstByte", 0x0F, 0x00},
        {"UnnamedHighBitsOfTheFirstByte", 0xF0, 0x00},
        {"EveryBitOfTheSecondByte", 0x00, 0xFF},
        {"AlternatingBits", 0xA5, 0x5A},
    };
    TemporaryFile file("buttons.pcap");
    {
        PcapRecorder recorder(file.string());
        std::int64_t time = 1'700'000'000'000'000;
        for (const ButtonCase& c : cases) {
            Bytes report = validReport();
            // offsetof gives the place inside the record, and kRecordOffset moves it to the place
            // inside the datagram.
            report[kRecordOffset + offsetof(PadReportData, buttons1)] = c.buttons1;
            report[kRecordOffset + offsetof(PadReportData, buttons2)] = c.buttons2;
            // Sealing has to come after both bytes are written, since the checksum covers them.
            report = resealed(report);
            recorder.onDatagram(DatagramEvent{DatagramDirection::Received, 0x7F000001, 26760,
                                              0x7F000001, 50000, time++, report.data(),
                                              report.size()});
        }
    }
    const std::vector<Row> rows = dissect(file.string(), kButtonBitFields);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        for (std::size_t bit = 0; bit < kButtonBitFields.size(); ++bit) {
            // Indexes 0 to 7 are the bits of buttons1 and 8 to 15 those of buttons2, lowest bit
            // first, so the name list must keep that order. Index 12 is bit 4 of buttons2: for
            // 0x5A that bit is set and "1" is expected, while index 13 gives "0".
            const std::uint8_t byte = bit < 8 ? cases[i].buttons1 : cases[i].buttons2;
            const bool set = ((byte >> (bit % 8)) & 1) != 0;
            EXPECT_EQ(rows[i].at(kButtonBitFields[bit]), set ? "1" : "0") << kButtonBitFields[bit];
        }
    }
}

// The results are compared as text, because as numbers -0.0 and 0.0 are equal and a stray minus
// sign would go unnoticed.
TEST(WiresharkDissector, NegativeZeroMotionIsShownAsZero) {
    PadReportData record{};
    // The temporary returned by validReport lives until the end of this statement, so the pointer
    // into it stays valid for the copy.
    std::memcpy(&record, validReport().data() + kRecordOffset, sizeof record);
    record.accelX = record.accelZ = record.gyroPitch = record.gyroRoll = -0.0f;
    record.accelY = -1.0f; // a real negative keeps its sign
    // 0.5, like -1, is exact in binary floating point, so its printed text can be matched exactly.
    record.gyroYaw = 0.5f;
    const PadDataReplyMessage reply = buildPadDataReply(7, record);
    TemporaryFile file("zeros.pcap");
    {
        PcapRecorder recorder(file.string());
        recorder.onDatagram(DatagramEvent{DatagramDirection::Received, 0x7F000001, 26760,
                                          0x7F000001, 50000, 1'700'000'000'000'000, reply.data(),
                                          reply.size()});
    }
    const std::vector<Row> rows =
        dissect(file.string(), {"nem.accel_x", "nem.accel_y", "nem.accel_z", "nem.gyro_pitch",
                                "nem.gyro_yaw", "nem.gyro_roll"});
    // The checks below index the first row, so its presence is asserted first.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("nem.accel_x"), "0");
    EXPECT_EQ(rows[0].at("nem.accel_y"), "-1");
    EXPECT_EQ(rows[0].at("nem.accel_z"), "0");
    EXPECT_EQ(rows[0].at("nem.gyro_pitch"), "0");
    EXPECT_EQ(rows[0].at("nem.gyro_yaw"), "0.5");
    EXPECT_EQ(rows[0].at("nem.gyro_roll"), "0");
}

} // namespace

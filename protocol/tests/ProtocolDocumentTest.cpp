// docs/protocol.md against the code: each layout table of the document (marked with an HTML
// comment "<!-- layout NAME -->") must list exactly the fields of the record or message NAME, at
// the offsets and with the sizes the code uses, and the worked CRC example must be what the
// code computes.

#include "MessageCrc.h"
#include "Messages.h"
#include "PadRecords.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace nem;

namespace {

// Where a field sits in its record or message, in bytes. The defaulted comparison needs both
// offset and size to agree, and EXPECT_EQ relies on it.
struct FieldPlace {
    std::size_t offset;
    std::size_t size;
    friend bool operator==(const FieldPlace&, const FieldPlace&) = default;
};
using Layout = std::map<std::string, FieldPlace>; // field name to where it sits

// GoogleTest finds this operator through the type's namespace and uses it to print both places
// when a comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const FieldPlace& place) {
    return out << "offset " << place.offset << ", size " << place.size;
}

// NEM_PROTOCOL_DOCUMENT has to be defined at compile time as the document's path. A file that
// can't be opened gives an empty string, which the tests then report as missing markers or tables.
std::string documentText() {
    std::ifstream file(NEM_PROTOCOL_DOCUMENT);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Strips blanks and the backquotes of inline code from both ends: " `crc32` " has its first kept
// character at 2 and its last at 6, so 5 characters remain. Text made of nothing else has no first
// character and gives an empty string.
std::string trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(" `");
    const std::size_t last = text.find_last_not_of(" `");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The row must not be empty, which the caller checks. A closing '|' adds no extra cell, because
// the stream is at its end after it: "| 0 | 1 | a | b | c |" gives five cells.
std::vector<std::string> cellsOf(const std::string& row) {
    std::vector<std::string> cells;
    std::istringstream parts(row.substr(1)); // past the leading '|'
    for (std::string cell; std::getline(parts, cell, '|');)
        cells.push_back(trimmed(cell));
    return cells;
}

// The table after "<!-- layout NAME -->": columns offset | size | type | field | meaning.
Layout documentedLayout(const std::string& document, const std::string& name) {
    Layout layout;
    const std::size_t marker = document.find("<!-- layout " + name + " -->");
    // An empty layout stands for a missing table; the layout test turns it into a failure of its
    // own.
    if (marker == std::string::npos)
        return layout;
    std::istringstream lines(document.substr(marker));
    std::string line;
    std::getline(lines, line); // the marker itself
    std::getline(lines, line); // the column names
    // Exactly three lines are skipped, so the marker must stand directly above the table. With a
    // blank line between them the separator would be read as a data row, and std::stoul would
    // throw on its dashes.
    std::getline(lines, line); // the separator
    // The first line that does not start with '|' ends the table, so later tables are not mixed
    // in.
    while (std::getline(lines, line) && !line.empty() && line[0] == '|') {
        const std::vector<std::string> cells = cellsOf(line);
        if (cells.size() < 4)
            break;
        // Cells 0, 1 and 3 are offset, size and field; type and meaning are not compared. The
        // numbers are read as decimal, and a field name listed twice keeps its last row.
        layout[cells[3]] = {std::stoul(cells[0]), std::stoul(cells[1])};
    }
    return layout;
}

// Builds one Layout entry from a member. The member's own name becomes the key, so the document
// must spell it exactly as the struct does, and renaming a member calls for a change in the
// document too.
#define NEM_FIELD(Record, member)                                                                  \
    {                                                                                              \
#member, {                                                                                 \
            offsetof(Record, member), sizeof(Record::member)                                       \
        }                                                                                          \
    }

// The name serves twice: it selects the marker in the document and becomes the end of the test's
// name, so it has to stay within letters, digits and underscores.
struct LayoutCase {
    const char* name;
    Layout expected;
};

// The code's side of the comparison, taken from the offset constants for messages and from the
// structs for records, so a changed layout shows up here without an edit. A new struct member,
// however, has to be listed by hand.
std::vector<LayoutCase> codeLayouts() {
    const Layout messageType{{"messageType", {kMessageTypeOffset, 4}}};
    // Adds the shared messageType row to a message's own fields. The parameter is a copy, so the
    // shared layout stays as it is.
    const auto withType = [&messageType](Layout fields) {
        fields.insert(messageType.begin(), messageType.end());
        return fields;
    };
    // Where a size is not taken from a type or a literal, it is the distance to the next offset:
    // senderId ends where messageType begins, and the last field of a request ends at
    // kRequestSize. The touches array appears as two rows, the second one sizeof(TouchContact)
    // further on.
    return {
        {"MessageHeader",
         withType({{"magic", {0, kClientMagic.size()}},
                   {"protocolVersion", {kProtocolVersionOffset, sizeof ProtocolVersion}},
                   {"payloadLength", {kPayloadLengthOffset, 2}},
                   {"crc32", {kCrcOffset, 4}},
                   {"senderId", {kSenderIdOffset, kMessageTypeOffset - kSenderIdOffset}}})},
        {"PortInfoRequest",
         withType({{"portCount", {kPortCountOffset, kSlotListOffset - kPortCountOffset}},
                   {"slotList", {kSlotListOffset, kRequestSize - kSlotListOffset}}})},
        {"PadDataRequest",
         withType({{"requestMode", {kRequestModeOffset, sizeof(RequestMode)}},
                   {"slotIndex", {kSlotIndexOffset, kRequestMacOffset - kSlotIndexOffset}},
                   {"macAddress", {kRequestMacOffset, kRequestSize - kRequestMacOffset}}})},
        {"PortInfoReply", withType({{"PadPortInfo", {kRecordOffset, sizeof(PadPortInfo)}}})},
        {"PadDataReply", withType({{"PadReportData", {kRecordOffset, sizeof(PadReportData)}}})},
        {"PadPortInfo",
         {NEM_FIELD(PadPortInfo, slot), NEM_FIELD(PadPortInfo, slotState),
          NEM_FIELD(PadPortInfo, deviceModel), NEM_FIELD(PadPortInfo, connectionType),
          NEM_FIELD(PadPortInfo, macAddress), NEM_FIELD(PadPortInfo, batteryStatus),
          NEM_FIELD(PadPortInfo, reserved)}},
        {"PadReportData",
         {NEM_FIELD(PadReportData, slot),
          NEM_FIELD(PadReportData, slotState),
          NEM_FIELD(PadReportData, deviceModel),
          NEM_FIELD(PadReportData, connectionType),
          NEM_FIELD(PadReportData, macAddress),
          NEM_FIELD(PadReportData, batteryStatus),
          NEM_FIELD(PadReportData, reserved),
          NEM_FIELD(PadReportData, packetNumber),
          NEM_FIELD(PadReportData, buttons1),
          NEM_FIELD(PadReportData, buttons2),
          NEM_FIELD(PadReportData, homeButton),
          NEM_FIELD(PadReportData, touchButton),
          NEM_FIELD(PadReportData, leftStickX),
          NEM_FIELD(PadReportData, leftStickY),
          NEM_FIELD(PadReportData, rightStickX),
          NEM_FIELD(PadReportData, rightStickY),
          NEM_FIELD(PadReportData, analogDpadLeft),
          NEM_FIELD(PadReportData, analogDpadDown),
          NEM_FIELD(PadReportData, analogDpadRight),
          NEM_FIELD(PadReportData, analogDpadUp),
          NEM_FIELD(PadReportData, analogSquare),
          NEM_FIELD(PadReportData, analogCross),
          NEM_FIELD(PadReportData, analogCircle),
          NEM_FIELD(PadReportData, analogTriangle),
          NEM_FIELD(PadReportData, analogR1),
          NEM_FIELD(PadReportData, analogL1),
          NEM_FIELD(PadReportData, analogR2),
          NEM_FIELD(PadReportData, analogL2),
          {"touches[0]", {offsetof(PadReportData, touches), sizeof(TouchContact)}},
          {"touches[1]",
           {offsetof(PadReportData, touches) + sizeof(TouchContact), sizeof(TouchContact)}},
          NEM_FIELD(PadReportData, motionTimestamp),
          NEM_FIELD(PadReportData, accelX),
          NEM_FIELD(PadReportData, accelY),
          NEM_FIELD(PadReportData, accelZ),
          NEM_FIELD(PadReportData, gyroPitch),
          NEM_FIELD(PadReportData, gyroYaw),
          NEM_FIELD(PadReportData, gyroRoll)}},
        {"TouchContact",
         {NEM_FIELD(TouchContact, active), NEM_FIELD(TouchContact, id), NEM_FIELD(TouchContact, x),
          NEM_FIELD(TouchContact, y)}},
    };
}

class ProtocolDocumentLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ProtocolDocumentLayout, TableMatchesTheCode) {
    const Layout documented = documentedLayout(documentText(), GetParam().name);
    // Stops here when the table is missing; going on would add one failure per expected field and
    // hide the cause.
    ASSERT_FALSE(documented.empty())
        << "docs/protocol.md has no table after <!-- layout " << GetParam().name << " -->";
    // From code to document: finds fields that are absent or misplaced. The failures are not
    // fatal, so one run lists all the differences.
    for (const auto& [field, place] : GetParam().expected) {
        const auto found = documented.find(field);
        if (found == documented.end())
            ADD_FAILURE() << field << " is missing from the document; the code has " << place;
        else
            EXPECT_EQ(found->second, place) << field << ": document against code";
    }
    // From document to code: finds rows for fields that were removed or renamed, which the loop
    // above can't see.
    for (const auto& [field, place] : documented)
        EXPECT_TRUE(GetParam().expected.contains(field))
            << field << " (" << place << ") is in the document but not in the code";
}

INSTANTIATE_TEST_SUITE_P(Protocol, ProtocolDocumentLayout, ::testing::ValuesIn(codeLayouts()),
                         [](const auto& row) { return std::string(row.param.name); });

// The rows of a record's table cover it with no gap and no overlap.
TEST(ProtocolDocument, RecordTablesCoverEveryByte) {
    const std::string document = documentText();
    // Only records are checked, since they start at byte 0; the request and reply tables start at
    // later offsets.
    const std::pair<const char*, std::size_t> records[] = {{"PadPortInfo", sizeof(PadPortInfo)},
                                                           {"PadReportData", sizeof(PadReportData)},
                                                           {"TouchContact", sizeof(TouchContact)}};
    for (const auto& [name, size] : records) {
        // The first byte not yet covered by a row.
        std::size_t next = 0;
        // Layout is sorted by field name, so the rows are sorted again by offset before they are
        // walked.
        std::map<std::size_t, FieldPlace> byOffset;
        for (const auto& [field, place] : documentedLayout(document, name))
            byOffset[place.offset] = place;
        for (const auto& [offset, place] : byOffset) {
            // After a row at offset 4 with size 6, next is 10: a row at 11 would leave a gap and
            // one at 9 would overlap.
            EXPECT_EQ(offset, next) << name << ": gap or overlap before offset " << offset;
            next = offset + place.size;
        }
        // The last row must end at the record's end. A missing table leaves next at 0 and fails
        // here.
        EXPECT_EQ(next, size) << name;
    }
}

// Reads bytes separated by white space, as in "0A ff"; a word that does not start as a hexadecimal
// number makes std::stoul throw.
std::vector<std::uint8_t> hexBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

TEST(ProtocolDocument, WorkedCrcExampleIsWhatTheCodeSeals) {
    const std::string document = documentText();
    const std::size_t marker = document.find("<!-- crc-example unsealed -->");
    ASSERT_NE(marker, std::string::npos);
    std::istringstream lines(document.substr(marker));
    std::string line;
    std::getline(lines, line); // the marker itself
    // The condition does all the work: it passes over blank lines and leaves the first line with
    // text in line. The example's bytes must therefore all stand on that one line.
    while (std::getline(lines, line) && line.find_first_not_of(' ') == std::string::npos) {
    }
    const std::vector<std::uint8_t> unsealed = hexBytes(line);

    const std::string valueMarker = "<!-- crc-example value ";
    const std::size_t valueAt = document.find(valueMarker);
    ASSERT_NE(valueAt, std::string::npos);
    // Ten characters are "0x" and eight hexadecimal digits, the full width of a 32-bit value; base
    // 16 accepts the prefix.
    const std::uint32_t documented = static_cast<std::uint32_t>(
        std::stoul(document.substr(valueAt + valueMarker.size(), 10), nullptr, 16));

    // The example is the request the code builds for the same client id and slots.
    const RequestMessage built = buildPortInfoRequest(0x12345678, {true, true, false, false});
    EXPECT_EQ(unsealed, std::vector<std::uint8_t>(built.begin(), built.end()));
    // Computed over the document's bytes, not the built ones, so the printed bytes and the printed
    // value are held to each other.
    EXPECT_EQ(computeMessageCrc(unsealed.data(), unsealed.size()), documented);
    // Sealing writes into the message, so it is done on a copy. This checks that the stored CRC
    // equals the computed one.
    RequestMessage sealed = built;
    sealMessage(sealed.data());
    std::uint32_t stored = 0;
    // Copied out rather than read through a cast pointer, which could break alignment and aliasing
    // rules; the classifier reads the field the same way.
    std::memcpy(&stored, sealed.data() + kCrcOffset, sizeof stored);
    EXPECT_EQ(stored, documented);
}

} // namespace

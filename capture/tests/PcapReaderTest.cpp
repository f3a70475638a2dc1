// The reader against crafted captures: every link type and file flavour it accepts, and every
// kind of damaged or foreign packet it must skip and count instead of trusting.

#include "PcapReader.h"
#include "CaptureFiles.h"
#include "CaptureRegressions.h"

#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>

using namespace nem;

namespace {

// Source and destination differ in both address and port, so a reader that swapped them would fail
// the comparisons in ReaderTable.
constexpr UdpEndpoints kEndpoints{0x7F000001, 26760, 0x7F000002, 40000};
// The digits below one second are all non-zero, so lost precision in the time would show.
constexpr std::int64_t kTime = 1'700'000'123'456'789; // microseconds
constexpr std::uint32_t kUnknownBlock = 0x0BAD;       // a pcapng block type readers skip

// Slot 2 and, by default, packet number 1: ReaderTable rebuilds that very message as the expected
// payload, so a new default here has to be repeated there.
Bytes reportPacket(std::uint32_t packetNumber = 1) {
    return ipv4Udp(nemReport(2, packetNumber), kEndpoints);
}

// An IPv4/UDP report packet with one change applied to its bytes.
Bytes changed(const std::function<void(Bytes&)>& change) {
    // The packet starts at its IPv4 header: index 0 holds version and header length, 2 and 3 the
    // total length, 6 and 7 the fragment flags and offset, 9 the protocol, and 24 and 25 the UDP
    // length. The change comes after the headers are built, so no other field is adjusted to match
    // it.
    Bytes packet = reportPacket();
    change(packet);
    return packet;
}

// A report after `count` records that hold no byte at all.
Bytes reportAfterEmptyRecords(std::uint64_t count) {
    PcapBytes file(DLT_RAW);
    for (std::uint64_t i = 0; i < count; ++i)
        file.add(Bytes{});
    return file.add(reportPacket()).bytes();
}

// A report after `count` pcapng blocks that are not packets.
Bytes reportAfterUnknownBlocks(std::uint32_t count) {
    PcapngBytes file;
    file.interface(DLT_RAW);
    for (std::uint32_t i = 0; i < count; ++i)
        file.block(kUnknownBlock, Bytes{});
    return file.packet(reportPacket()).bytes();
}

// One crafted file and what reading it to the end must give. A skip and a cut are different
// outcomes: a skipped packet is a whole record with unusable contents, and reading goes on after
// it; cutShort means the file broke off or stated too great a length, and reading ended there.
struct ReaderCase {
    const char* name;
    // Called inside the test, so the table itself holds no file contents.
    std::function<Bytes()> file;
    std::size_t datagrams;              // NEM datagrams read
    // Left empty when nothing may be skipped; skippedCount then stays 0 and the total is still
    // checked against it.
    std::optional<CaptureSkip> skipped; // the one reason every other packet was skipped for
    std::size_t skippedCount = 0;
    bool cutShort = false;
};

// GoogleTest prints a failing case's parameter with this operator; without it the struct would
// show as raw bytes.
std::ostream& operator<<(std::ostream& out, const ReaderCase& c) {
    return out << c.name;
}

const ReaderCase kReaderCases[] = {
    {"RawIpv4", [] { return PcapBytes(DLT_RAW).add(reportPacket()).bytes(); }, 1, {}},
    {"BigEndianFile", [] { return PcapBytes(DLT_RAW, true).add(reportPacket()).bytes(); }, 1, {}},
    {"NanosecondFile",
     [] { return PcapBytes(DLT_RAW, false, true).add(reportPacket()).bytes(); },
     1,
     {}},
    {"BigEndianNanosecondFile",
     [] { return PcapBytes(DLT_RAW, true, true).add(reportPacket()).bytes(); },
     1,
     {}},
    {"LinkTypeIpv4", [] { return PcapBytes(228).add(reportPacket()).bytes(); }, 1, {}},
    {"Ethernet", [] { return PcapBytes(DLT_EN10MB).add(ethernet(reportPacket())).bytes(); }, 1, {}},
    {"EthernetWithVlanTag",
     [] { return PcapBytes(DLT_EN10MB).add(ethernet(reportPacket(), true)).bytes(); },
     1,
     {}},
    {"EthernetPaddingAfterPacketIgnored",
     [] {
         Bytes frame = ethernet(reportPacket());
         frame.insert(frame.end(), 18, 0);
         return PcapBytes(DLT_EN10MB).add(frame).bytes();
     },
     1,
     {}},
    {"LinuxCooked",
     [] {
         Bytes frame{0, 0, 0, 1, 0, 6, 2, 0, 0, 0, 0, 1, 0, 0, 0x08, 0x00};
         const Bytes packet = reportPacket();
         frame.insert(frame.end(), packet.begin(), packet.end());
         return PcapBytes(DLT_LINUX_SLL).add(frame).bytes();
     },
     1,
     {}},
    {"EmptyCapture", [] { return PcapBytes(DLT_RAW).bytes(); }, 0, {}},
    {"Pcapng",
     [] { return PcapngBytes().interface(DLT_RAW).packet(reportPacket()).bytes(); },
     1,
     {}},
    {"BigEndianPcapngOnEthernet",
     [] {
         return PcapngBytes(true).interface(DLT_EN10MB).packet(ethernet(reportPacket())).bytes();
     },
     1,
     {}},
    {"EthernetArp",
     [] {
         Bytes frame = ethernet(reportPacket());
         frame[12] = 0x08;
         frame[13] = 0x06;
         return PcapBytes(DLT_EN10MB).add(frame).add(ethernet(reportPacket())).bytes();
     },
     1, CaptureSkip::NotIpv4, 1},
    {"Ipv6OnRawLink",
     [] { return PcapBytes(DLT_RAW).add(changed([](Bytes& p) { p[0] = 0x60; })).bytes(); }, 0,
     CaptureSkip::NotIpv4, 1},
    {"TcpNotUdp",
     [] { return PcapBytes(DLT_RAW).add(changed([](Bytes& p) { p[9] = 6; })).bytes(); }, 0,
     CaptureSkip::NotUdp, 1},
    {"FirstFragment",
     [] { return PcapBytes(DLT_RAW).add(changed([](Bytes& p) { p[6] = 0x20; })).bytes(); }, 0,
     CaptureSkip::Fragment, 1},
    {"LaterFragment",
     [] { return PcapBytes(DLT_RAW).add(changed([](Bytes& p) { p[7] = 0x10; })).bytes(); }, 0,
     CaptureSkip::Fragment, 1},
    {"HeaderLengthBelowMinimum",
     [] { return PcapBytes(DLT_RAW).add(changed([](Bytes& p) { p[0] = 0x44; })).bytes(); }, 0,
     CaptureSkip::BadLength, 1},
    {"TotalLengthBeyondCapturedBytes",
     [] { return PcapBytes(DLT_RAW).add(changed([](Bytes& p) { p[3] += 1; })).bytes(); }, 0,
     CaptureSkip::BadLength, 1},
    {"SnapshotCutTheDatagram",
     [] {
         Bytes packet = reportPacket();
         const auto length = static_cast<std::uint32_t>(packet.size());
         packet.resize(60);
         return PcapBytes(DLT_RAW).add(packet, kTime, length).bytes();
     },
     0, CaptureSkip::BadLength, 1},
    {"UdpLengthBeyondIpPacket",
     [] { return PcapBytes(DLT_RAW).add(changed([](Bytes& p) { p[25] += 1; })).bytes(); }, 0,
     CaptureSkip::BadLength, 1},
    {"UdpLengthBelowHeader",
     [] { return PcapBytes(DLT_RAW).add(changed([](Bytes& p) { p[25] = 7; })).bytes(); }, 0,
     CaptureSkip::BadLength, 1},
    {"NotNemPayload",
     [] {
         return PcapBytes(DLT_RAW)
             .add(ipv4Udp(Bytes(40, 'x'), kEndpoints))
             .add(reportPacket())
             .bytes();
     },
     1, CaptureSkip::NotNem, 1},
    {"NemMagicButTooShort",
     [] {
         return PcapBytes(DLT_RAW)
             .add(ipv4Udp(Bytes{'N', 'E', 'M', 'S', 0, 0}, kEndpoints))
             .bytes();
     },
     0, CaptureSkip::NotNem, 1},
    {"FileEndsInsidePacket",
     [] {
         Bytes file = PcapBytes(DLT_RAW).add(reportPacket(1)).add(reportPacket(2)).bytes();
         file.resize(file.size() - 30);
         return file;
     },
     1,
     {},
     0,
     true},
    {"FileEndsInsideRecordHeader",
     [] {
         Bytes file = PcapBytes(DLT_RAW).add(reportPacket()).bytes();
         file.insert(file.end(), {1, 2, 3, 4, 5});
         return file;
     },
     1,
     {},
     0,
     true},
    {"RecordClaimsTwoGigabytes",
     [] {
         return PcapBytes(DLT_RAW).add(reportPacket()).addRaw(0x7FFFFFFF, reportPacket()).bytes();
     },
     1,
     {},
     0,
     true},
    {"RecordOfTheLargestAllowedLengthIsRead",
     [] {
         Bytes frame = ethernet(reportPacket());
         frame.resize(kMaxRecordSize, 0);
         return PcapBytes(DLT_EN10MB, false, false, kMaxRecordSize).add(frame).bytes();
     },
     1,
     {}},
    {"RecordOneByteLongerEndsTheReading",
     [] {
         return PcapBytes(DLT_RAW)
             .add(reportPacket())
             .addRaw(kMaxRecordSize + 1, reportPacket())
             .bytes();
     },
     1,
     {},
     0,
     true},
    {"PcapngBlockBeyondTheLargestLengthEndsTheReading",
     [] {
         // A whole block libpcap would read and skip: every block is checked, not only packets.
         return PcapngBytes()
             .interface(DLT_RAW)
             .packet(reportPacket())
             .block(kUnknownBlock, Bytes(kMaxRecordSize - 8, 0))
             .packet(reportPacket())
             .bytes();
     },
     1,
     {},
     0,
     true},
    {"HeaderClaimsHugeSnapshotLength",
     [] { return PcapBytes(DLT_RAW, false, false, 0xFFFFFFFF).add(reportPacket()).bytes(); },
     1,
     {}},
    // Records too short for any packet are skipped up to a limit, past which reading them all
    // (a file of gigabytes of them) would only take long to find nothing.
    {"EmptyRecordsUpToTheLimitAreSkipped", [] { return reportAfterEmptyRecords(kMaxShortRecords); },
     1, CaptureSkip::NotIpv4, kMaxShortRecords},
    {"OneEmptyRecordBeyondTheLimitEndsTheReading",
     [] { return reportAfterEmptyRecords(kMaxShortRecords + 1); }, 0, CaptureSkip::NotIpv4,
     kMaxShortRecords, true},
    {"EthernetFramesOneByteShortOfAnIpv4HeaderCountAsShort",
     [] {
         PcapBytes file(DLT_EN10MB);
         for (std::uint64_t i = 0; i <= kMaxShortRecords; ++i)
             file.add(Bytes(33, 0));
         return file.add(ethernet(reportPacket())).bytes();
     },
     0, CaptureSkip::NotIpv4, kMaxShortRecords, true},
    {"EthernetFramesThatCanHoldAnIpv4HeaderAreNotShort",
     [] {
         PcapBytes file(DLT_EN10MB);
         for (std::uint64_t i = 0; i <= kMaxShortRecords; ++i)
             file.add(Bytes(34, 0));
         return file.add(ethernet(reportPacket())).bytes();
     },
     1, CaptureSkip::NotIpv4, kMaxShortRecords + 1},
    {"PcapngBlocksWithoutAPacketUpToTheLimit",
     [] { return reportAfterUnknownBlocks(kMaxBlocksWithoutPacket); },
     1,
     {}},
    {"PcapngOneBlockWithoutAPacketBeyondTheLimitEndsTheReading",
     [] { return reportAfterUnknownBlocks(kMaxBlocksWithoutPacket + 1); },
     0,
     {},
     0,
     true},
};

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

// Runs next until it returns nothing and compares the counters only then, since they cover the
// whole file only once it has been read through.
TEST_P(ReaderTable, ReadsWhatIsWholeAndCountsTheRest) {
    const ReaderCase& c = GetParam();
    TemporaryFile file("case.pcap");
    file.write(c.file());
    PcapReader reader(file.string());
    std::size_t datagrams = 0;
    while (const auto datagram = reader.next()) {
        ++datagrams;
        // Whatever the wrapping, the payload is the NEM message and nothing else.
        const Bytes expected = nemReport(2, 1);
        // An assertion, so the first wrong payload ends the case. The vectors are compared with
        // their sizes, so padding taken for payload fails here too.
        ASSERT_EQ(Bytes(datagram->data, datagram->data + datagram->size), expected);
        EXPECT_EQ(datagram->endpoints.sourceAddress, kEndpoints.sourceAddress);
        EXPECT_EQ(datagram->endpoints.sourcePort, kEndpoints.sourcePort);
        EXPECT_EQ(datagram->endpoints.destinationAddress, kEndpoints.destinationAddress);
        EXPECT_EQ(datagram->endpoints.destinationPort, kEndpoints.destinationPort);
        // The default time of PcapBytes::add and PcapngBytes::packet; a table case that yields
        // datagrams has to keep that default.
        EXPECT_EQ(datagram->time, 1'700'000'000'000'000);
    }
    EXPECT_EQ(datagrams, c.datagrams);
    // The total is held to the same number as the single reason below, so a packet counted under a
    // different reason fails the case.
    EXPECT_EQ(reader.skippedTotal(), c.skippedCount);
    if (c.skipped) {
        EXPECT_EQ(reader.skipped(*c.skipped), c.skippedCount) << captureSkipName(*c.skipped);
    }
    EXPECT_EQ(reader.cutShort(), c.cutShort) << reader.damage();
    EXPECT_FALSE(reader.next()) << "the end stays the end";
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Captures, ReaderTable, ::testing::ValuesIn(kReaderCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PcapReader, MicrosecondsSurviveEveryTimeFormat) {
    for (const bool nanoseconds : {false, true}) {
        TemporaryFile file("time.pcap");
        // The fraction is stored as 456'789 in the first file and as 456'789'000 in the second;
        // both must come back as the same microseconds.
        file.write(PcapBytes(DLT_RAW, false, nanoseconds).add(reportPacket(), kTime).bytes());
        PcapReader reader(file.string());
        const auto datagram = reader.next();
        ASSERT_TRUE(datagram);
        EXPECT_EQ(datagram->time, kTime) << (nanoseconds ? "nanosecond file" : "microsecond file");
    }
}

TEST(PcapReader, RefusesWhatIsNotACapture) {
    TemporaryFile file("not.pcap");
    // An empty file, bytes of no known format, and the first three bytes of a little-endian pcap
    // file, one short of its opening number. Each write replaces the contents before it.
    for (const Bytes& content : {Bytes{}, Bytes(100, 'x'), Bytes{0xD4, 0xC3, 0xB2}}) {
        file.write(content);
        EXPECT_THROW(PcapReader{file.string()}, CaptureError) << content.size() << " bytes";
    }
    // The folder exists and just the file is missing, so opening it is what fails.
    EXPECT_THROW(PcapReader{(file.path().parent_path() / "missing.pcap").string()}, CaptureError);
}

// A link type the reader cannot find IPv4 in is refused when the file is opened: before any
// record is read, so a crafted record can make libpcap allocate nothing.
struct RefusedCase {
    const char* name;
    std::function<Bytes()> file;
    // Looked for anywhere in the message, so a fragment is enough where the full wording does not
    // matter.
    const char* reason; // part of the refusal's text
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
    return out << c.name;
}

const RefusedCase kRefusedCases[] = {
    {"Wifi",
     [] { return PcapBytes(DLT_IEEE802_11).add(reportPacket()).add(reportPacket()).bytes(); },
     "link type 802.11 (105) carries no IPv4"},
    {"DbusWithHugeRecordFromTheFuzzer",
     [] { return Bytes(std::begin(kDbusHugeRecord), std::end(kDbusHugeRecord)); },
     "link type D-Bus (231) carries no IPv4"},
    {"PcapngOnUsb",
     [] { return PcapngBytes().interface(DLT_USB_LINUX).packet(reportPacket()).bytes(); },
     "carries no IPv4"},
    {"PcapngOpeningBlockBeyondTheLargestLength",
     [] {
         // The body of 262136 bytes plus 12 for the block's own fields makes 262148, the first
         // multiple of four above the limit. The block stands before the interface, so libpcap
         // would have to read it to learn the link type; that is why the file is refused at
         // opening, while the same block after a packet in the table above just ends the reading.
         return PcapngBytes()
             .block(kUnknownBlock, Bytes(kMaxRecordSize - 8, 0))
             .interface(DLT_RAW)
             .packet(reportPacket())
             .bytes();
     },
     "a block states 262148 bytes"},
};

class RefusedTable : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTable, RefusedAtOpeningWithTheReason) {
    TemporaryFile file("refused.pcap");
    file.write(GetParam().file());
    try {
        PcapReader reader(file.string());
        // FAIL returns from the test, so a reader that opened the file is reported without a
        // record being asked for.
        FAIL() << "opened";
    } catch (const CaptureError& error) {
        const std::string text = error.what();
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the file's path.
        EXPECT_EQ(text.rfind(file.string() + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(GetParam().reason), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Captures, RefusedTable, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& row) { return std::string(row.param.name); });

// What once made the reader misbehave is refused, or read as damage, without a datagram.
TEST(PcapReader, CraftedRegressionsAreRefusedOrEndAsDamage) {
    for (const CaptureRegression& regression : kCaptureRegressions) {
        TemporaryFile file("regression.pcap");
        file.write(Bytes(regression.bytes.begin(), regression.bytes.end()));
        // Two outcomes pass: the constructor throws CaptureError, or the file opens, the first
        // next gives nothing and cutShort is set. An exception of another type is not caught here
        // and fails the test.
        try {
            PcapReader reader(file.string());
            EXPECT_FALSE(reader.next()) << regression.name;
            EXPECT_TRUE(reader.cutShort()) << regression.name;
        } catch (const CaptureError&) {
        }
    }
}

// A pipe cannot be looked ahead in; libpcap's own limits apply and reading works as from a file.
TEST(PcapReader, ReadsFromAPipe) {
    const Bytes bytes = PcapBytes(DLT_RAW).add(reportPacket()).add(reportPacket()).bytes();
    // The whole capture is written before anything reads, so it has to fit the pipe's buffer; two
    // small records do, while a large file would block in write. The write end is closed before
    // reading, as otherwise the reader would wait for more bytes and not see the end.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    std::FILE* stream = ::fdopen(ends[0], "rb");
    ASSERT_NE(stream, nullptr);
    PcapReader reader(stream);
    int count = 0;
    while (reader.next())
        ++count;
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(reader.cutShort()) << reader.damage();
}

TEST(PcapReader, ReadsFromMemoryStream) {
    // The stream reads straight from this vector, so it is declared before the reader and outlives
    // it. It is not const because fmemopen takes a pointer to writable memory.
    Bytes bytes = PcapBytes(DLT_RAW).add(reportPacket()).add(reportPacket()).bytes();
    // Unlike the pipe, a memory stream can seek, so the lengths are looked at ahead of libpcap and
    // the position is put back; a position left wrong would spoil the count of two.
    std::FILE* stream = ::fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(stream, nullptr);
    PcapReader reader(stream);
    int count = 0;
    while (reader.next())
        ++count;
    EXPECT_EQ(count, 2);
}

} // namespace

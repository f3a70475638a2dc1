// Captures that are not plain files: a FIFO with a program writing into it, or none; a pipe named
// by its /dev/fd path as a shell's <(zcat x.pcap.gz) names it; read in one pass or in several.

#include "CaptureSource.h"
#include "CaptureFiles.h"
#include "PcapReader.h"

#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <tuple>

using namespace nem;

namespace {

constexpr UdpEndpoints kEndpoints{0x7F000001, 26760, 0x7F000002, 40000};
constexpr std::size_t kReports = 3;

Bytes threeReports() {
    PcapBytes file(DLT_RAW);
    for (std::uint32_t number = 0; number < kReports; ++number)
        file.add(ipv4Udp(nemReport(0, number), kEndpoints));
    return file.bytes();
}

// One input made ready to be read: the path to open, and what keeps it going.
struct Input {
    std::string path;
    std::unique_ptr<FifoWriter> writer;
    int pipeEnd = -1; // the read end of a pipe, or a terminal's master side, closed with the input
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() {
        writer.reset(); // joined before the FIFO goes
        if (pipeEnd >= 0)
            ::close(pipeEnd);
    }
};

struct InputCase {
    const char* name;
    void (*prepare)(const TemporaryFile& file, Input& input);
    const char* refusal; // part of the error text; null when the capture plays
    bool held = false;   // kept in memory to be read in several passes
};

std::ostream& operator<<(std::ostream& out, const InputCase& c) {
    return out << c.name;
}

const InputCase kInputCases[] = {
    {"RegularFile", [](const TemporaryFile& file, Input&) { file.write(threeReports()); }, nullptr},
    {"FifoWithAWriter",
     [](const TemporaryFile& file, Input& input) {
         file.makeFifo();
         input.writer = std::make_unique<FifoWriter>(file.path(), threeReports());
     },
     nullptr, true},
    // A writer that opens the FIFO but writes nothing for longer than a missing one is waited
    // for: it is there, so it is waited for, as any pipe's reader does.
    {"FifoWhoseWriterIsSlowToStart",
     [](const TemporaryFile& file, Input& input) {
         file.makeFifo();
         input.writer = std::make_unique<FifoWriter>(file.path(), threeReports(),
                                                     kFifoWriterWait + kFifoWriterWait / 4);
     },
     nullptr, true},
    {"PipeByItsDevFdPath",
     [](const TemporaryFile&, Input& input) {
         int ends[2];
         ASSERT_EQ(::pipe(ends), 0);
         const Bytes bytes = threeReports(); // well within a pipe's buffer
         ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()),
                   static_cast<ssize_t>(bytes.size()));
         ::close(ends[1]);
         input.pipeEnd = ends[0];
         input.path = "/dev/fd/" + std::to_string(ends[0]);
     },
     nullptr, true},
    {"FifoWithoutAWriter", [](const TemporaryFile& file, Input&) { file.makeFifo(); },
     "no program is writing to this FIFO (waited "},
    {"FifoWhoseWriterWritesNothing",
     [](const TemporaryFile& file, Input& input) {
         file.makeFifo();
         input.writer = std::make_unique<FifoWriter>(file.path(), Bytes{});
     },
     "nothing was written to it: expected a capture, got 0 bytes"},
    {"Folder",
     [](const TemporaryFile& file, Input& input) {
         input.path = file.path().parent_path().string();
     },
     "is a folder, not a capture file"},
    {"Missing", [](const TemporaryFile&, Input&) {}, "No such file or directory"},
    {"Terminal",
     [](const TemporaryFile&, Input& input) {
         input.pipeEnd = ::posix_openpt(O_RDWR | O_NOCTTY);
         ASSERT_GE(input.pipeEnd, 0);
         ASSERT_EQ(::grantpt(input.pipeEnd), 0);
         ASSERT_EQ(::unlockpt(input.pipeEnd), 0);
         input.path = ::ptsname(input.pipeEnd);
     },
     "is a terminal, not a capture"},
};

std::size_t reportsIn(PcapReader& reader) {
    std::size_t count = 0;
    while (reader.next())
        ++count;
    EXPECT_FALSE(reader.cutShort()) << reader.damage();
    return count;
}

class CaptureInputs : public ::testing::TestWithParam<std::tuple<InputCase, CapturePasses>> {};

TEST_P(CaptureInputs, PlaysOrIsRefusedWithTheReason) {
    const auto& [c, passes] = GetParam();
    TemporaryFile file("input.pcap");
    Input input;
    c.prepare(file, input);
    if (input.path.empty())
        input.path = file.string();
    try {
        if (passes == CapturePasses::One) {
            PcapReader reader(input.path);
            EXPECT_EQ(reportsIn(reader), kReports);
        } else {
            CaptureSource source(input.path, CapturePasses::Several);
            EXPECT_EQ(source.held(), c.held);
            for (int pass = 0; pass < 3; ++pass) {
                PcapReader reader(source.startPass(), source.errorPrefix());
                EXPECT_EQ(reportsIn(reader), kReports) << "pass " << pass;
            }
        }
        EXPECT_EQ(c.refusal, nullptr) << "read";
    } catch (const CaptureError& error) {
        ASSERT_NE(c.refusal, nullptr) << error.what();
        const std::string text = error.what();
        EXPECT_EQ(text.rfind(input.path + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureInputs,
                         ::testing::Combine(::testing::ValuesIn(kInputCases),
                                            ::testing::Values(CapturePasses::One,
                                                              CapturePasses::Several)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    (std::get<1>(row.param) == CapturePasses::One ? "OnePass"
                                                                                  : "Passes");
                         });

// Held in memory for several passes, a capture from a pipe has a bound: beyond it, saving it to a
// file is the way, and reading stops there instead of filling the memory.
TEST(CaptureSource, PipeLargerThanTheHoldLimitIsRefused) {
    constexpr std::size_t kLimit = 1024 * 1024; // bytes
    PcapBytes large(DLT_RAW);
    while (large.bytes().size() <= kLimit)
        large.add(ipv4Udp(nemReport(0, 1), kEndpoints));
    TemporaryFile file("large.pcap");
    file.makeFifo();
    FifoWriter writer(file.path(), large.bytes());
    try {
        CaptureSource source(file.string(), CapturePasses::Several, kLimit);
        FAIL() << "held " << source.heldSize() << " bytes";
    } catch (const CaptureError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("more than the 1 MiB a capture from a pipe may take in memory"),
                  std::string::npos)
            << text;
    }
}

TEST(CaptureSource, PipeOpenedForOnePassHasNoSecond) {
    TemporaryFile file("once.pcap");
    file.makeFifo();
    FifoWriter writer(file.path(), threeReports());
    CaptureSource source(file.string(), CapturePasses::One);
    {
        PcapReader reader(source.startPass(), source.errorPrefix());
        EXPECT_EQ(reportsIn(reader), kReports);
    }
    EXPECT_THROW(source.startPass(), CaptureError);
}

} // namespace

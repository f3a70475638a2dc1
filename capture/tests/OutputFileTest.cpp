// The output file's checks and counts against real paths: what can never hold data is refused
// with its reason before anything is written, and a device that takes nothing leaves counts that
// say so, the bytes and records handed over after the failure included.

#include "OutputFile.h"
#include "CaptureFiles.h"
#include "OutputTally.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

using namespace nem;

namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

enum class Place { MissingFolder, Folder, KernelFile, ReadOnlyFolder };

struct RefusedCase {
    const char* name;
    Place place;
    const char* reason; // follows "cannot write PATH: "
};

void PrintTo(const RefusedCase& row, std::ostream* out) {
    *out << row.name;
}

class RefusedPath : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPath, IsRefusedWithItsReasonAndLeftAsItWas) {
    const RefusedCase& row = GetParam();
    if (row.place == Place::ReadOnlyFolder && ::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    TemporaryFile file("out.pcap");
    const std::filesystem::path folder = file.path().parent_path();
    std::string path;
    switch (row.place) {
    case Place::MissingFolder:
        path = (folder / "no-such-folder" / "out.pcap").string();
        break;
    case Place::Folder:
        path = folder.string();
        break;
    case Place::KernelFile:
        path = "/proc/version";
        break;
    case Place::ReadOnlyFolder:
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
        path = file.string();
        break;
    }
    const std::string before = row.place == Place::KernelFile ? contents(path) : "";
    const std::string expected = "cannot write " + path + ": " + row.reason;

    const auto problem = outputPathProblem(path);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->rfind(expected, 0), 0u) << *problem;
    try {
        OutputFile output(path);
        ADD_FAILURE() << "expected " << expected;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(*problem, error.what()) << "the check and the file give one reason";
    }
    if (row.place == Place::KernelFile) {
        EXPECT_EQ(contents(path), before);
    }
    if (row.place == Place::MissingFolder || row.place == Place::ReadOnlyFolder) {
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

const RefusedCase refusedCases[] = {
    {"MissingFolder", Place::MissingFolder, "No such file or directory: create the folder"},
    {"Folder", Place::Folder, "Is a directory: name a file in it"},
    {"KernelInterfaceFile", Place::KernelFile, "a kernel interface file (/proc)"},
    {"ReadOnlyFolder", Place::ReadOnlyFolder, "Permission denied"},
};

INSTANTIATE_TEST_SUITE_P(Paths, RefusedPath, ::testing::ValuesIn(refusedCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The check before a run neither empties a file that is there nor leaves one that was not.
TEST(OutputFile, CheckLeavesAnExistingFileAsItIsAndCreatesNone) {
    TemporaryFile file("kept.csv");
    file.write({'a', 'b', 'c'});
    EXPECT_EQ(outputPathProblem(file.string()), std::nullopt);
    EXPECT_EQ(contents(file.path()), "abc");

    const std::filesystem::path fresh = file.path().parent_path() / "fresh.csv";
    EXPECT_EQ(outputPathProblem(fresh.string()), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(fresh));

    // Opened for good, the file is emptied.
    OutputFile output(file.string());
    EXPECT_TRUE(output.close());
    EXPECT_EQ(contents(file.path()), "");
}

// A device is a legitimate path; that it takes nothing shows as a failed write with its counts.
TEST(OutputFile, FullDeviceCountsEveryRecordAsNotInTheFile) {
    OutputFile output("/dev/full", 16);
    EXPECT_TRUE(output.write("0123456789")); // buffered
    output.endRecord();
    EXPECT_FALSE(output.write("0123456789")); // fills the buffer, whose write fails
    output.endRecord();
    EXPECT_EQ(output.errorNumber(), ENOSPC);
    // After the failure nothing more is written, and all of it is counted.
    EXPECT_FALSE(output.write("abc"));
    output.endRecord();
    EXPECT_FALSE(output.close());
    EXPECT_EQ(output.bytesInFile(), 0u);
    EXPECT_EQ(output.bytesNotWritten(), 23u);
    EXPECT_EQ(output.recordsInFile(), 0u);
    EXPECT_EQ(output.recordsEnded(), 3u);

    OutputTally tally = tallyOf(output);
    tally.records = "rows";
    tally.doneVerb = "wrote";
    tally.notDoneWord = "not written";
    tally.done = output.recordsInFile();
    tally.notDone = output.recordsEnded() - output.recordsInFile();
    const std::vector<std::string> expected{"cannot write /dev/full: No space left on device",
                                            "wrote 0 of 3 rows to /dev/full, 3 not written",
                                            "the file holds 0 bytes; 23 more did not get there",
                                            "free space on its disk, or write it elsewhere"};
    EXPECT_EQ(outputTallyLines(tally), expected);
}

// Records count once wholly in the file, whatever the buffer's size against theirs.
TEST(OutputFile, RecordsCountOnceWhollyInTheFile) {
    TemporaryFile file("rows.csv");
    OutputFile output(file.string(), 4);
    output.write("header\n");
    output.write("row one\n");
    output.endRecord();
    output.write("row");
    output.endRecord();
    // The buffer took the last record's bytes; they are not in the file before a flush.
    EXPECT_EQ(output.recordsInFile(), 1u);
    EXPECT_TRUE(output.close());
    EXPECT_EQ(output.recordsInFile(), 2u);
    EXPECT_EQ(output.bytesInFile(), 18u);
    EXPECT_EQ(output.bytesNotWritten(), 0u);
    EXPECT_EQ(contents(file.path()), "header\nrow one\nrow");
}

} // namespace

#pragma once
// An output file's figures as its writer thread last published them, for any thread to read: the
// recorders' writer threads own their files, the programs ask for the counts and the cause.

#include "OutputTally.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace nem {

class OutputFile;

// How a recorder names its records and what became of them.
struct OutputWords {
    const char* records;     // plural: "datagrams"
    const char* doneVerb;    // "recorded"
    const char* notDoneWord; // "not recorded"
};

class PublishedOutput {
public:
    // The writer thread, after its writes and flushes.
    void publish(const OutputFile& file);

    std::uint64_t recordsInFile() const;
    std::uint64_t recordsLost() const; // handed to the file after a failed write
    int errorNumber() const;           // 0 while the file takes everything
    // The tally of these figures; `dropped` records never reached the file's writer (a full
    // queue) and count as not done too.
    OutputTally tally(const std::string& path, const OutputWords& words,
                      std::uint64_t dropped) const;

private:
    std::atomic<std::uint64_t> inFile{0};
    std::atomic<std::uint64_t> lost{0};
    std::atomic<std::uint64_t> bytesInFile{0};
    std::atomic<std::uint64_t> bytesNotWritten{0};
    std::atomic<int> error{0};
};

} // namespace nem

#pragma once
// What a program says once it has written an output file: how much reached it and how much did
// not, and after a failed write its cause and what to change.

#include <cstdint>
#include <string>
#include <vector>

namespace nem {

class OutputFile;

// Every program's exit status when an output it was asked for could not be written in full.
inline constexpr int kOutputNotWrittenExitCode = 4;

struct OutputTally {
    std::string path;
    std::string records;       // what a record is, plural ("datagrams"); empty: one whole document
    std::string doneVerb;      // "recorded", "wrote"
    std::string notDoneWord;   // "not recorded", "not written"
    std::uint64_t done = 0;    // records wholly in the file
    std::uint64_t notDone = 0; // records handed over that are not: lost in a queue or a write
    int errorNumber = 0;       // errno of the write that failed; 0: none did
    std::uint64_t bytesInFile = 0;
    std::uint64_t bytesNotWritten = 0; // written to the file, but not in it
};

// The file's own figures; done, notDone and the words are the caller's.
OutputTally tallyOf(const OutputFile& file);

// "recorded 2719 datagrams to s.pcap, 0 not recorded" when every write succeeded. After a failure:
// "cannot write s.pcap: No space left on device", "recorded 457 of 2719 datagrams to s.pcap,
// 2262 not recorded", "the file holds 73496 bytes; 8192 more did not get there" and what to
// change. A document names its bytes only.
std::vector<std::string> outputTallyLines(const OutputTally& tally);

// What to change after writing a file failed with errorNumber.
std::string writeFailureAdvice(int errorNumber);

} // namespace nem

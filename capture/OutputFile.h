#pragma once
// An output file written through a buffer of its own that knows exactly how many of its bytes,
// and how many of the records made of them, reached the file: a program whose disk fills up can
// then say what the file holds and what was lost, never what it merely handed over.
//
// Threading: one thread at a time writes, flushes and reads the counts.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nem {

class OutputFile {
public:
    static constexpr std::size_t kDefaultBufferSize = 64 * 1024; // bytes

    // Creates (or empties) the file. Throws std::runtime_error with outputPathProblem's reason if
    // the path cannot take an output file.
    explicit OutputFile(const std::string& path, std::size_t bufferSize = kDefaultBufferSize);
    ~OutputFile(); // closes without a word: call close() to learn whether everything got there
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends bytes, handed to the system whenever the buffer fills. False once a write failed:
    // nothing is written after the first failure, so the file ends with what did get there.
    bool write(std::string_view bytes);
    // The bytes written so far close a record (a packet, a row, a whole report).
    void endRecord();
    // Hands the buffer to the system. False once a write failed.
    bool flush();
    // Flushes and closes; a close that fails is a failed write too. Idempotent.
    bool close();

    const std::string& path() const { return filePath; }
    int errorNumber() const { return error; } // errno of the first failed write; 0: none failed
    std::uint64_t bytesInFile() const { return fileBytes; } // the system took them
    std::uint64_t bytesNotWritten() const { return handedBytes - fileBytes; } // written, not there
    std::uint64_t recordsInFile() const { return wholeRecords; } // records wholly in the file
    std::uint64_t recordsEnded() const { return records; }       // endRecord calls

private:
    void fail(int errorNumber);
    void countWholeRecords();

    std::string filePath;
    int fd = -1;
    std::vector<char> buffer;
    std::size_t buffered = 0; // bytes of `buffer` in use
    // Where each record not yet wholly in the file ends, as an offset from the file's start.
    std::deque<std::uint64_t> pendingEnds;
    std::uint64_t handedBytes = 0;
    std::uint64_t fileBytes = 0;
    std::uint64_t wholeRecords = 0;
    std::uint64_t records = 0;
    int error = 0;
};

// Why `path` cannot take an output file, as "cannot write PATH: REASON: WHAT TO DO", or nothing.
// Refused: a missing folder, a directory, no permission, a kernel interface file (/proc, /sys)
// that takes no data. A character device or a pipe is taken: it may still fail on write, which
// is then reported as a write failure. An existing file is left as it is; a new one is removed.
std::optional<std::string> outputPathProblem(const std::string& path);

} // namespace nem

#include "PublishedOutput.h"

#include "OutputFile.h"

namespace nem {

void PublishedOutput::publish(const OutputFile& file) {
    inFile.store(file.recordsInFile(), std::memory_order_relaxed);
    lost.store(file.recordsEnded() - file.recordsInFile(), std::memory_order_relaxed);
    bytesInFile.store(file.bytesInFile(), std::memory_order_relaxed);
    bytesNotWritten.store(file.bytesNotWritten(), std::memory_order_relaxed);
    // Last, so that a reader who sees the failure sees the counts that came with it.
    error.store(file.errorNumber(), std::memory_order_release);
}

std::uint64_t PublishedOutput::recordsInFile() const {
    return inFile.load(std::memory_order_relaxed);
}

std::uint64_t PublishedOutput::recordsLost() const {
    return lost.load(std::memory_order_relaxed);
}

int PublishedOutput::errorNumber() const {
    return error.load(std::memory_order_acquire);
}

OutputTally PublishedOutput::tally(const std::string& path, const OutputWords& words,
                                   std::uint64_t dropped) const {
    OutputTally t;
    t.errorNumber = errorNumber();
    t.path = path;
    t.records = words.records;
    t.doneVerb = words.doneVerb;
    t.notDoneWord = words.notDoneWord;
    t.done = recordsInFile();
    t.notDone = dropped + recordsLost();
    t.bytesInFile = bytesInFile.load(std::memory_order_relaxed);
    t.bytesNotWritten = bytesNotWritten.load(std::memory_order_relaxed);
    return t;
}

} // namespace nem

#pragma once
// A std::ostream onto an OutputFile, for the writers that write to streams. The OutputFile keeps
// the counts and the failure; the stream stays good after a failed write, so that every byte
// handed over afterwards is counted as not written too.

#include "OutputFile.h"

#include <ostream>
#include <streambuf>

namespace nem {

class OutputFileStream : public std::ostream {
public:
    explicit OutputFileStream(OutputFile& file); // the file must outlive the stream

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(OutputFile& file_) : file(file_) {}

    protected:
        std::streamsize xsputn(const char* text, std::streamsize size) override;
        int_type overflow(int_type character) override;
        int sync() override;

    private:
        OutputFile& file;
    };
    Buffer buffer;
};

} // namespace nem

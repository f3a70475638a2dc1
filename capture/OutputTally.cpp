#include "OutputTally.h"

#include "OutputFile.h"

#include <cerrno>
#include <cstring>

namespace nem {

OutputTally tallyOf(const OutputFile& file) {
    OutputTally tally;
    tally.path = file.path();
    tally.errorNumber = file.errorNumber();
    tally.bytesInFile = file.bytesInFile();
    tally.bytesNotWritten = file.bytesNotWritten();
    return tally;
}

std::vector<std::string> outputTallyLines(const OutputTally& tally) {
    const std::string& path = tally.path;
    if (tally.errorNumber == 0) {
        if (tally.records.empty())
            return {tally.doneVerb + " " + path};
        return {tally.doneVerb + " " + std::to_string(tally.done) + " " + tally.records + " to " +
                path + ", " + std::to_string(tally.notDone) + " " + tally.notDoneWord};
    }
    std::vector<std::string> lines{std::string("cannot write ") + path + ": " +
                                   std::strerror(tally.errorNumber)};
    if (!tally.records.empty())
        lines.push_back(tally.doneVerb + " " + std::to_string(tally.done) + " of " +
                        std::to_string(tally.done + tally.notDone) + " " + tally.records + " to " +
                        path + ", " + std::to_string(tally.notDone) + " " + tally.notDoneWord);
    lines.push_back(path + " holds " + std::to_string(tally.bytesInFile) + " bytes; " +
                    std::to_string(tally.bytesNotWritten) +
                    " more written to it did not get there");
    lines.push_back(writeFailureAdvice(tally.errorNumber, path));
    return lines;
}

std::string writeFailureAdvice(int errorNumber, const std::string& path) {
    switch (errorNumber) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return std::string("free space on the disk that holds ") + path + ", or write it elsewhere";
    case EFBIG:
        return path + " is as large as a file may grow here (ulimit -f, or the file system's " +
               "limit): write it elsewhere, or make the run shorter";
    case EIO:
        return std::string("the device that holds ") + path +
               " failed: check it, or write elsewhere";
    case EPIPE:
        return std::string("the program reading ") + path +
               " stopped: keep it reading, or write to a file";
    default:
        return "write it elsewhere";
    }
}

} // namespace nem

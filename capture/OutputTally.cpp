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
    lines.push_back("the file holds " + std::to_string(tally.bytesInFile) + " bytes; " +
                    std::to_string(tally.bytesNotWritten) + " more did not get there");
    lines.push_back(writeFailureAdvice(tally.errorNumber));
    return lines;
}

std::string writeFailureAdvice(int errorNumber) {
    switch (errorNumber) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "free space on its disk, or write it elsewhere";
    case EFBIG:
        return "no larger file allowed (ulimit -f): write it elsewhere or run shorter";
    case EIO:
        return "its device failed: check it, or write elsewhere";
    case EPIPE:
        return "its reader stopped: keep it reading, or write to a file";
    default:
        return "write it elsewhere";
    }
}

} // namespace nem

#include "CheckMode.h"

#include "CheckCatalogue.h"
#include "CheckReport.h"
#include "Console.h"
#include "NoAnswerAdvice.h"
#include "OutputFile.h"
#include "OutputFileStream.h"
#include "OutputTally.h"
#include "ProgressLine.h"
#include "StandardOutput.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace nem {

namespace {

// The JUnit report into its file, or on standard error what could not be written.
bool writeJunitFile(const CheckModeSettings& settings, const CheckRunOutcome& outcome) {
    std::optional<OutputFile> file;
    try {
        file.emplace(settings.junitPath);
    } catch (const std::runtime_error& error) {
        // Checked before the run; the path changed since.
        std::cerr << "nem-monitor: " << error.what() << '\n';
        return false;
    }
    OutputFileStream junit(*file);
    writeCheckJunit(junit, outcome, settings.run.server);
    file->endRecord();
    if (file->close())
        return true;
    OutputTally tally = tallyOf(*file);
    tally.doneVerb = "wrote";
    for (const std::string& line : outputTallyLines(tally))
        std::cerr << "nem-monitor: " << line << '\n';
    return false;
}

} // namespace

int runCheckMode(const CheckModeSettings& settings) {
    const ServerAddress& server = settings.run.server;
    // Progress goes to a terminal only; a log or a pipe gets the results alone.
    const bool showProgress = isTerminal(kStandardError);
    const auto progress = [showProgress](const std::string& running, double secondsLeft) {
        if (!showProgress)
            return;
        // Asked each time, so a resized terminal is followed.
        const std::size_t columns = terminalColumns(kStandardError).value_or(80);
        std::fputs(progressLine(running, secondsLeft, columns).c_str(), stderr);
        std::fflush(stderr);
    };
    const CheckRunOutcome outcome = runChecks(settings.run, progress);
    if (showProgress)
        std::fputs("\r\033[K", stderr);

    // The JUnit report first, so that the JSON summary's exit code is the program's.
    const bool junitWritten = settings.junitPath.empty() || writeJunitFile(settings, outcome);
    std::ostringstream results;
    if (settings.json)
        writeCheckJson(results, outcome, server,
                       junitWritten ? std::nullopt : std::optional(kOutputNotWrittenExitCode));
    else
        writeCheckText(results, outcome, server,
                       isTerminal(kStandardOutput) ? terminalColumns(kStandardOutput).value_or(80)
                                                   : 0);
    const bool printed = printStandardOutput(results.str());
    if (!outcome.serverAnswered)
        std::cerr << "nem-monitor: no answer from " << formatServerAddress(server) << ": "
                  << kNoAnswerAdvice << '\n';
    // A CI run whose report is lost must not pass for a plain failed check.
    if (!junitWritten || !printed)
        return kOutputNotWrittenExitCode;
    return summarize(outcome).exitCode;
}

int listChecks(bool json) {
    std::string text;
    for (const CheckDefinition& check : checkCatalogue()) {
        if (json) {
            text += nlohmann::ordered_json{{"name", check.name}, {"description", check.description}}
                        .dump() +
                    '\n';
        } else {
            std::string name(check.name);
            name.resize(std::max<std::size_t>(name.size(), 32), ' ');
            text += name + ' ' + std::string(check.description) + '\n';
        }
    }
    return printStandardOutput(text) ? 0 : kOutputNotWrittenExitCode;
}

} // namespace nem

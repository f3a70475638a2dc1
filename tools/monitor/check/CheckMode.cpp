#include "CheckMode.h"

#include "CheckCatalogue.h"
#include "CheckReport.h"
#include "Console.h"
#include "NoAnswerAdvice.h"
#include "ProgressLine.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>

namespace nem {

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

    if (settings.json)
        writeCheckJson(std::cout, outcome, server);
    else
        writeCheckText(std::cout, outcome, server,
                       isTerminal(kStandardOutput) ? terminalColumns(kStandardOutput).value_or(80)
                                                   : 0);
    if (!settings.junitPath.empty()) {
        std::ofstream junit(settings.junitPath);
        writeCheckJunit(junit, outcome, server);
        if (!junit) {
            std::cerr << "nem-monitor: cannot write " << settings.junitPath << '\n';
            return 2;
        }
    }
    if (!outcome.serverAnswered)
        std::cerr << "nem-monitor: no answer from " << formatServerAddress(server) << ": "
                  << kNoAnswerAdvice << '\n';
    return summarize(outcome).exitCode;
}

void listChecks(bool json) {
    for (const CheckDefinition& check : checkCatalogue()) {
        if (json)
            std::cout << nlohmann::ordered_json{{"name", check.name},
                                                {"description", check.description}}
                             .dump()
                      << '\n';
        else
            std::printf("%-32s %s\n", std::string(check.name).c_str(),
                        std::string(check.description).c_str());
    }
}

} // namespace nem

// nem-monitor: watches a NEM server's slots live, or checks the server against the protocol.

#include "CheckCatalogue.h"
#include "CheckReport.h"
#include "CheckRun.h"
#include "MonitorCommandLine.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

namespace {

void listChecks(bool json) {
    for (const CheckDefinition& check : checkCatalogue()) {
        if (json)
            std::cout
                << nlohmann::json{{"name", check.name}, {"description", check.description}}.dump()
                << '\n';
        else
            std::printf("%-29s %s\n", std::string(check.name).c_str(),
                        std::string(check.description).c_str());
    }
}

int runCheckMode(const MonitorOptions& options) {
    CheckRunSettings settings;
    settings.server = options.server;
    if (options.duration)
        settings.duration = std::chrono::milliseconds(std::llround(*options.duration * 1000.0));
    for (const CheckDefinition& check : checkCatalogue())
        if (options.only.empty() ||
            std::find(options.only.begin(), options.only.end(), check.name) != options.only.end())
            settings.checks.push_back(&check);

    // Progress goes to a terminal only; a log or a pipe gets the results alone.
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    const auto progress = [showProgress](const std::string& running, double secondsLeft) {
        if (!showProgress)
            return;
        std::fprintf(stderr, "\r\033[Kchecking: %s, about %.0f s left", running.c_str(),
                     std::max(0.0, secondsLeft));
        std::fflush(stderr);
    };
    const CheckRunOutcome outcome = runChecks(settings, progress);
    if (showProgress)
        std::fputs("\r\033[K", stderr);

    if (options.json)
        writeCheckJson(std::cout, outcome, options.server);
    else
        writeCheckText(std::cout, outcome, options.server);
    if (!options.junitPath.empty()) {
        std::ofstream junit(options.junitPath);
        writeCheckJunit(junit, outcome, options.server);
        if (!junit) {
            std::cerr << "nem-monitor: cannot write " << options.junitPath << '\n';
            return 2;
        }
    }
    if (!outcome.serverAnswered)
        std::cerr << "nem-monitor: no answer from " << formatServerAddress(options.server) << '\n';
    return summarize(outcome).exitCode;
}

} // namespace

int main(int argc, char** argv) {
    const MonitorCommandLine line = MonitorCommandLine::parse(argc, argv);
    if (line.exitCode) {
        if (*line.exitCode == 0) {
            std::cout << line.output;
        } else {
            std::cerr << "nem-monitor: " << line.error << '\n'
                      << "Try 'nem-monitor --help' for more information.\n";
        }
        return *line.exitCode;
    }
    const MonitorOptions& options = line.options;
    try {
        if (options.list) {
            listChecks(options.json);
            return 0;
        }
        if (options.check)
            return runCheckMode(options);
        std::cerr << "nem-monitor: live mode is not available yet; use --check\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "nem-monitor: " << error.what() << '\n';
        return 1;
    }
}

#include "CheckSession.h"

#include "CheckCatalogue.h"
#include "CheckReport.h"
#include "PageSession.h"
#include "ProgressLine.h"

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include <sstream>
#include <stdexcept>

namespace nem {

namespace {

// The probes are clients of the server beside the view's own: a server that serves one client at
// a time hands them its stream, and any server's pace may waver under the extra clients.
constexpr std::string_view kLiveViewNote =
    "While the checks run, their probes are further clients of the server: one that serves a "
    "single client at a time gives them its stream, so the live figures may show gaps, losses "
    "and a lower rate until the verdicts come.";
// After a run that found the server serving one client at a time: why the live figures show it.
constexpr std::string_view kOneClientNote =
    "This server serves one client at a time: the losses and silences the live figures show "
    "since the run began came from the checks' probes taking its stream, not from the link.";
// Where the text report's "docs/protocol.md#..." is served (ReferencePage).
constexpr std::string_view kReferenceRoot = "/";

std::string dumped(const nlohmann::ordered_json& message) {
    return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Whether the run's two-client check found the server handing its stream from client to client.
bool servedOneClientAtATime(const CheckRunOutcome& outcome) {
    for (const CheckDefinition& check : checkCatalogue()) {
        if (check.judge != &judgeConcurrentClients)
            continue;
        for (const CheckResult& result : outcome.results)
            if (result.name == check.name && result.verdict == Verdict::Fail)
                return true;
    }
    return false;
}

} // namespace

std::string checkProgressMessage(const std::string& running, double secondsLeft) {
    // The text report's own line, without what redraws it on a terminal.
    std::string line = progressLine(running, secondsLeft, 1000);
    line.erase(0, line.find_first_not_of("\r\033[K"));
    return dumped({{"type", "check-progress"},
                   {"line", line},
                   {"secondsLeft", secondsLeft},
                   {"note", kLiveViewNote}});
}

std::string checkReportMessage(const CheckRunOutcome& outcome, const ServerAddress& server) {
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    for (const CheckResult& result : outcome.results) {
        std::string reference(kReferenceRoot);
        reference += documentationOf(result.name);
        results.push_back({{"name", result.name},
                           {"verdict", verdictName(result.verdict)},
                           {"reason", result.reason},
                           {"expected", result.expected},
                           {"actual", result.actual},
                           {"reference", reference}});
    }
    // The text report's last line, unbroken, sums the run up (or says nothing answered).
    std::ostringstream text;
    writeCheckText(text, outcome, server);
    std::string summary = text.str();
    summary.pop_back();
    summary.erase(0, summary.rfind('\n') + 1);
    return dumped({{"type", "check-report"},
                   {"serverAnswered", outcome.serverAnswered},
                   {"results", results},
                   {"summary", summary},
                   {"exitCode", summarize(outcome).exitCode},
                   {"note", servedOneClientAtATime(outcome) ? kOneClientNote : ""}});
}

WebCheckRun::WebCheckRun(boost::asio::io_context& io_, const ServerAddress& server_)
    : io(io_), server(server_) {}

WebCheckRun::~WebCheckRun() {
    if (worker.joinable())
        worker.join();
}

void WebCheckRun::send(const std::weak_ptr<StreamSession>& page, std::string message, int queue) {
    if (const std::shared_ptr<StreamSession> open = page.lock())
        open->offer(std::make_shared<const std::string>(std::move(message)), queue);
}

void WebCheckRun::request(const std::shared_ptr<StreamSession>& page) {
    if (busy) {
        const bool same = asker.lock() == page;
        send(page,
             dumped({{"type", "check-refused"},
                     {"reason", std::string("a check run is already going on, started by ") +
                                    (same ? "this page" : "another page") +
                                    ": wait for its verdicts, then press Check again"}}),
             StreamSession::kNoSlot);
        return;
    }
    busy = true;
    asker = page;
    // The run before has posted its verdicts, its last act: joining waits for its return alone.
    if (worker.joinable())
        worker.join();
    CheckRunSettings settings;
    settings.server = server;
    for (const CheckDefinition& check : checkCatalogue())
        settings.checks.push_back(&check);
    const std::weak_ptr<StreamSession> to = page;
    worker = std::thread([this, settings, to] {
        const auto progress = [this, to](const std::string& running, double secondsLeft) {
            boost::asio::post(io, [this, to, message = checkProgressMessage(running, secondsLeft)] {
                send(to, message, kCheckProgressQueue);
            });
        };
        std::string message;
        try {
            message = checkReportMessage(runChecks(settings, progress), server);
        } catch (const std::exception& error) {
            // The system refused a probe its socket.
            message = dumped({{"type", "check-failed"},
                              {"reason", std::string("the checks could not run: ") + error.what() +
                                             ": free some sockets and press Check again"}});
        }
        boost::asio::post(io, [this, to, message = std::move(message)] {
            busy = false;
            send(to, message, StreamSession::kNoSlot);
        });
    });
}

} // namespace nem

#pragma once
// The page's "Check": the same conformance run as nem-monitor --check against the view's own
// server, on a thread of its own so that neither the web I/O thread nor the live client's receive
// path waits for its probes. One run at a time for the whole view: the probes of two runs would
// be clients of the same server at once and judge each other's traffic.
//
// Threading: request() on the web I/O thread; the run's progress and verdicts are posted back to
// it and go to the page that asked.

#include "CheckRun.h"
#include "ServerAddress.h"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>
#include <thread>

namespace nem {

class StreamSession;

// The queue place a run's progress takes on its page (StreamSession::offer's slot, beyond the
// protocol's): a newer line replaces one still waiting, so a slow page cannot lose the verdicts.
inline constexpr int kCheckProgressQueue = 4;

// {"type":"check-progress", "line", "secondsLeft", "note"}: what runs now.
std::string checkProgressMessage(const std::string& running, double secondsLeft);
// {"type":"check-report", "results":[{name, verdict, reason, expected, actual, reference}],
// "summary", "exitCode", "note"}: the verdicts as the text report gives them, each with its
// reference; the note says when the run itself disturbed the live figures ("" when not).
std::string checkReportMessage(const CheckRunOutcome& outcome, const ServerAddress& server);

class WebCheckRun {
public:
    WebCheckRun(boost::asio::io_context& io, const ServerAddress& server);
    ~WebCheckRun(); // waits for a run still going on: its probes' sockets close with it
    WebCheckRun(const WebCheckRun&) = delete;
    WebCheckRun& operator=(const WebCheckRun&) = delete;

    // Starts a run for `page`, or while one runs tells it why not ({"type":"check-refused"}).
    void request(const std::shared_ptr<StreamSession>& page);
    bool running() const { return busy; } // web I/O thread only

private:
    void send(const std::weak_ptr<StreamSession>& page, std::string message, int queue);

    boost::asio::io_context& io;
    ServerAddress server;
    bool busy = false; // web I/O thread only
    std::weak_ptr<StreamSession> asker;
    std::thread worker;
};

} // namespace nem

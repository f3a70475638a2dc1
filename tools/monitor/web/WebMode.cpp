#include "WebMode.h"

#include "FrameTicker.h"
#include "NoAnswerAdvice.h"
#include "PlotMessage.h"
#include "WebCommands.h"
#include "WebFeed.h"
#include "WebServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace nem {

std::string webGreeting(const ServerAddress& server) {
    nlohmann::ordered_json greeting = {
        {"type", "view"}, {"server", formatServerAddress(server)}, {"frameRateHz", kWebFrameRate}};
    greeting["plot"] = plotGreetingJson();
    return greeting.dump();
}

int runWebMode(const WebSettings& settings, StopRequests& stopRequests) {
    boost::asio::io_context io;
    WebFeed feed(settings.server);
    WebServer server(io, settings.web, webGreeting(settings.server));
    FrameTicker ticker(io, feed, server);
    WebCommands commands(io, settings.server);
    server.setCommands(&commands);
    feed.setReportTap([&commands](const PadReportData& report, std::int64_t arrivalUs) {
        commands.take(report, arrivalUs);
    });
    if (!settings.web.loopback)
        std::cerr << "nem-monitor: the page is served on " << settings.web.host
                  << ", not on loopback: anyone who reaches this machine can watch the slots\n";
    std::cout << "nem-monitor: following " << formatServerAddress(settings.server) << '\n'
              << "Open " << server.pageAddress() << " in a browser\n"
              << std::flush;
    feed.start();
    ticker.start();
    std::thread web([&io] { io.run(); });

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        settings.duration ? start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(*settings.duration))
                          : Clock::time_point::max();
    const Clock::time_point patienceEnds =
        start +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kAnswerPatience));
    bool toldNoAnswer = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point until = end;
        if (!toldNoAnswer)
            until = std::min(until, patienceEnds);
        if (stopRequests.waitFor(std::max(Clock::duration::zero(), until - now)) ||
            Clock::now() >= end)
            break;
        if (!toldNoAnswer && Clock::now() >= patienceEnds) {
            toldNoAnswer = true;
            if (!feed.serverAnswered())
                std::cerr << "nem-monitor: no answer from " << formatServerAddress(settings.server)
                          << " after " << kAnswerPatience << " s: " << kNoAnswerAdvice << '\n'
                          << std::flush;
        }
    }
    feed.stop();
    io.stop();
    web.join();
    if (!feed.serverAnswered()) {
        std::cerr << "nem-monitor: no answer from " << formatServerAddress(settings.server) << '\n';
        return 3;
    }
    return 0;
}

} // namespace nem

#include "FrameTicker.h"

namespace nem {

namespace {

constexpr auto kFrameInterval = std::chrono::microseconds(1'000'000 / kWebFrameRate);

} // namespace

FrameTicker::FrameTicker(boost::asio::io_context& io, WebFeed& feed_, WebServer& server_)
    : timer(io), feed(feed_), server(server_) {}

void FrameTicker::start() {
    next = std::chrono::steady_clock::now();
    schedule();
}

void FrameTicker::schedule() {
    // Fixed steps from the start, so that a late frame does not slow the pace.
    next += kFrameInterval;
    timer.expires_at(next);
    timer.async_wait([this](boost::system::error_code error) {
        if (error)
            return;
        // Without a page the reports still go through the slots' motion analysis.
        if (server.pagesOpen())
            server.publish(feed.frameMessages());
        else
            feed.takeReports();
        schedule();
    });
}

} // namespace nem

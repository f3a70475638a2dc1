#pragma once
// The browser view's frames: at a fixed pace on the web I/O thread, the reports that came go into
// the slots' pictures and, while a page is open, every slot's message goes to the pages.

#include "WebFeed.h"
#include "WebServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>

namespace nem {

// Slot messages per second to each page: a display frame's pace, more than the eye follows on a
// stick yet a small share of the reports a server sends.
inline constexpr int kWebFrameRate = 30; // Hz

class FrameTicker {
public:
    FrameTicker(boost::asio::io_context& io, WebFeed& feed, WebServer& server);
    // The first frame one interval from now, on the web I/O thread.
    void start();

private:
    void schedule();

    boost::asio::steady_timer timer;
    WebFeed& feed;
    WebServer& server;
    std::chrono::steady_clock::time_point next;
};

} // namespace nem

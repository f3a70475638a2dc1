#pragma once
// The browser view (--web): follows the server as live mode does and serves a page that shows
// every slot, until the duration is over or a stop request comes.

#include "Console.h"
#include "ServerAddress.h"
#include "WebAddress.h"

#include <chrono>
#include <optional>

namespace nem {

struct WebSettings {
    ServerAddress server;
    WebAddress web;
    std::optional<double> duration; // seconds; unset: until stopped
};

// The view's first message on each stream: which server it follows and at what pace.
std::string webGreeting(const ServerAddress& server);

// Prints the address to open on standard output, problems on standard error; the exit code: 0,
// 3 if the server never answered, as live mode gives.
int runWebMode(const WebSettings& settings, StopRequests& stopRequests);

} // namespace nem

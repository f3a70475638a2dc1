#pragma once
// The main window's status line: in one line, whether the server at the address answers and
// what it sends, from the client's link statistics and the port information of the run. Plain
// C++, no widgets.

#include "LinkStatistics.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace nem {

// The client asks every second; this many seconds of no reply at all is a server that does not
// answer, not one between two replies.
inline constexpr std::int64_t kNoAnswerAfter = 3'000'000; // microseconds

// What the line is made from, as the window sees it at one moment.
struct LinkStatusInput {
    bool started = false;
    std::string server;          // the address and port started against: "127.0.0.1:26760"
    std::int64_t sinceStart = 0; // microseconds
    // Since the latest port-information reply of the run; empty while none came.
    std::optional<std::int64_t> sincePortInfo; // microseconds
    LinkSnapshot link;                         // the run's, aged to the moment (ageLinkSnapshot)
    bool infoRequested = false;                // a box under "Refresh infos" is ticked
    bool dataRequested = false; // a box under "Request data" is ticked, or a MAC is listed
    int connectedSlots = 0;     // slots whose latest port information says connected
    // Each slot's reports asked for (its box under "Request data" ticked, or a MAC listed): a
    // slot the user stopped asking for has gone quiet by choice, not fallen silent.
    std::array<bool, kSlotCount> slotAsked{true, true, true, true};
};

// "Stopped", "Waiting for 127.0.0.1:26760...", "3 slots reporting, 1150 reports/s", "No answer
// from 127.0.0.1:26760 for 6 s: ...", with each slot that fell silent ("Slot 2 silent for 4 s").
std::string linkStatusLine(const LinkStatusInput& input);

} // namespace nem

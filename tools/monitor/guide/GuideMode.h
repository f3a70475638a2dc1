#pragma once
// Guide mode: the motion-axes guide on one slot, live from a server with its prompts, or read from
// a recorded capture; then its verdict.

#include "Console.h"
#include "ServerAddress.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nem {

struct GuideSettings {
    ServerAddress server;
    std::uint8_t slot = 0;          // 0..3 as the protocol numbers it
    std::string fromPath;           // read this capture instead of asking the server
    std::string recordPath;         // live: also write every datagram to this capture
    std::optional<double> duration; // live: seconds; unset: until the guide's end
    bool json = false;              // the verdict as one JSON object, the prompts on standard error
};

// The verdict of the slot's reports in the capture at fromPath. Exit code: 0 every axis right,
// 1 not, 2 the capture cannot be read (or its records stop before a report of the slot), 3 it
// holds no report of the slot (and says what it holds instead).
int runGuideFromCapture(const GuideSettings& settings);

// The guide live, until its end, a stop request or the duration; then the verdict (so far).
// Exit code: 0 every axis right, 1 not, 3 the slot sent nothing.
int runGuideLive(const GuideSettings& settings, StopRequests& stopRequests);

} // namespace nem

#pragma once
// What a page may ask of the view over its WebSocket: a fixed, small vocabulary, read from one
// JSON text message. Nothing in it names an address: every command acts on the view's own server.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace nem {

struct RunChecksCommand {}; // {"type":"check"}
struct StartGuideCommand {  // {"type":"guide","slot":N}: starts it again too
    std::uint8_t slot = 0;  // 0 to 3
};
struct RepeatGuideStepCommand {}; // {"type":"guide-repeat"}
struct StopGuideCommand {};       // {"type":"guide-stop"}
struct RefusedCommand {           // anything else: why, in one line
    std::string reason;
};

using PageCommand = std::variant<RunChecksCommand, StartGuideCommand, RepeatGuideStepCommand,
                                 StopGuideCommand, RefusedCommand>;

PageCommand readPageCommand(std::string_view text);

// The answer to a refused command: {"type":"refused","reason":...}.
std::string refusalMessage(const std::string& reason);

} // namespace nem

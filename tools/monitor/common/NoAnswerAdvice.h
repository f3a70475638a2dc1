#pragma once
// What the monitor tells a user whose server never answered, in check mode and live mode alike.

namespace nem {

// What to look at when a server never answered.
inline constexpr const char* kNoAnswerAdvice =
    "expected replies to the requests sent every second; check that the server runs, listens on "
    "this address and UDP port, and that no firewall drops its replies";

// How long live mode and the browser view wait for a first answer before they say on standard
// error that none came.
inline constexpr double kAnswerPatience = 2.0; // seconds

} // namespace nem

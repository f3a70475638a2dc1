#pragma once
// What the simulator replays instead of simulating: a recorded capture, how fast, how often.

#include <string>

namespace nem {

struct ReplayOptions {
    std::string file;   // a pcap capture; empty: simulate as usual
    double speed = 1.0; // 2 plays twice as fast; the recorded spacing is divided by it
    bool loop = false;  // start again from the first report after the last one
};

} // namespace nem

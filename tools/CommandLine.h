#pragma once
// The nem-sim command line: options for the listening address and port, the four slots, the
// verbose log and help.

#include "SimulatorOptions.h"

#include <string>

struct CommandLine {
    SimulatorOptions options; // its log stays empty; the program decides where lines go
    bool verbose = false;
    bool help = false;
    std::string error; // not empty when the arguments are not valid; says what is wrong

    // Reads argv[1..argc-1]; argv[0] is the program name.
    static CommandLine parse(int argc, const char* const* argv);
    // The text --help prints, defaults included.
    static std::string helpText();
};

#pragma once
// The nem-sim command line: options for the listening address and port, the four slots, the
// faults, the verbose log, help and version. Every option is declared in one place in
// SimCommandLine.cpp, so that help, parsing and errors come from the same declaration.

#include "HostAddress.h"
#include "SimulatorOptions.h"

#include <string>

namespace nem {

struct SimCommandLine {
    SimulatorOptions options; // its log stays empty; the program decides where lines go
    bool verbose = false;
    bool cleanSensors = false; // every slot's perSlot entry says so too
    bool help = false;
    bool version = false;
    std::string error; // not empty when the arguments are not valid; says what is wrong
    // Not empty when --address named a host with other addresses: which one is listened on.
    std::string addressNote;

    // Reads argv[1..argc-1]; argv[0] is the program name. Host names are looked up by `lookup`.
    static SimCommandLine parse(int argc, const char* const* argv,
                                const HostLookup& lookup = lookUpHostInSystem);
    // The text --help prints, defaults included, in the programs' common layout (HelpLayout.h).
    static std::string helpText();
    // The line --version prints, e.g. "nem-sim 1.0.1.1".
    static std::string versionText();
};

} // namespace nem

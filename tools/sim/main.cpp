// nem-sim: a NEM server with four simulated controllers, for trying out clients by hand.

#include "HostAddress.h"
#include "NemSimulator.h"
#include "PcapReader.h"
#include "SimCommandLine.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

using namespace nem;

namespace {

// Whole lines in one call each, so that the I/O thread's log and the main thread never mix
// within a line.
void printLine(std::FILE* stream, const std::string& line) {
    const std::string withBreak = line + '\n';
    std::fwrite(withBreak.data(), 1, withBreak.size(), stream);
    // Line buffering is asked for at start, but Windows' C runtime buffers a redirected stream
    // whole whatever it is asked: a script waiting for "listening on" would never see it.
    std::fflush(stream);
}

// "slot 0: ds4 usb 4C:B9:9B:2E:61:0A full (recorded)", or "slot 3: off" for a slot the
// capture never mentions.
std::string describeReplayedSlot(std::uint8_t slot, const std::optional<PadPortInfo>& info) {
    std::string text = "slot " + std::to_string(slot) + ": ";
    if (!info || info->deviceModel == DeviceModel::None)
        return text + "off";
    MacAddress mac;
    std::copy(std::begin(info->macAddress), std::end(info->macAddress), mac.begin());
    return text + std::string(cliName(info->deviceModel)) + ' ' +
           std::string(cliName(info->connectionType)) + ' ' + formatMacAddress(mac) + ' ' +
           std::string(cliName(info->batteryStatus)) + " (recorded)";
}

} // namespace

int main(int argc, char** argv) {
    SimCommandLine commandLine = SimCommandLine::parse(argc, argv);
    if (!commandLine.error.empty()) {
        printLine(stderr, "nem-sim: " + commandLine.error);
        printLine(stderr, "Try 'nem-sim --help' for more information.");
        return 2;
    }
    if (commandLine.help) {
        std::fputs(SimCommandLine::helpText().c_str(), stdout);
        return 0;
    }
    if (commandLine.version) {
        printLine(stdout, SimCommandLine::versionText());
        return 0;
    }
    if (!commandLine.addressNote.empty())
        printLine(stderr, "nem-sim: " + commandLine.addressNote);

    // Line-buffered even into a pipe, so that whoever reads the output sees each line at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (commandLine.verbose)
        commandLine.options.log = [](const std::string& line) { printLine(stdout, line); };
    commandLine.options.replayFinished = [](std::uint64_t served) {
        printLine(stdout, "nem-sim replay finished: " + std::to_string(served) + " reports served");
    };

    // Install the signal handlers before the server runs, so that an early signal still stops
    // it cleanly.
    boost::asio::io_context mainContext;
    boost::asio::signal_set signals(mainContext, SIGINT, SIGTERM);
    int caught = 0;
    signals.async_wait([&caught](const boost::system::error_code& error, int signalNumber) {
        if (!error)
            caught = signalNumber;
    });

    const SimulatorOptions& options = commandLine.options;
    try {
        NemSimulator simulator(options);
        simulator.start();
        printLine(stdout, "nem-sim listening on " +
                              formatEndpoint(boost::asio::ip::make_address(options.bindAddress),
                                             simulator.localPort()));
        if (const auto replayed = simulator.replaySlotTable()) {
            printLine(stdout, "  replaying " + options.replay.file + ": " +
                                  std::to_string(simulator.replayReportCount()) + " reports, " +
                                  std::to_string(simulator.replaySkippedCount()) +
                                  " packets skipped");
            if (simulator.replayHeldSize() > 0)
                printLine(stdout, "  read from a pipe, held in memory: " +
                                      std::to_string(simulator.replayHeldSize()) + " bytes");
            for (std::uint8_t slot = 0; slot < kSlotCount; ++slot)
                printLine(stdout, "  " + describeReplayedSlot(slot, (*replayed)[slot]));
        } else {
            for (std::uint8_t slot = 0; slot < kSlotCount; ++slot)
                printLine(stdout, "  " + describeSlot(slot, options.perSlot[slot]));
        }
        // Say so loudly when the server misbehaves on purpose, and how to repeat the run.
        for (const FaultSpec& fault : options.faults)
            printLine(stdout, "  " + describeFault(fault));
        if (!options.faults.empty())
            printLine(stdout, "  fault seed " + std::to_string(simulator.faultSeed()) +
                                  " (--seed repeats the random choices)");

        mainContext.run();
        simulator.stop();
        printLine(stdout,
                  std::string("nem-sim stopped by ") + (caught == SIGINT ? "SIGINT" : "SIGTERM"));
    } catch (const CaptureError& error) {
        // The capture named on the command line cannot be replayed: a bad argument.
        printLine(stderr, std::string("nem-sim: cannot replay ") + error.what());
        return 2;
    } catch (const boost::system::system_error& error) {
        // What to change, for the two reasons a bind fails on a working machine.
        std::string advice;
        if (error.code() == boost::asio::error::address_in_use)
            advice = ": another program listens there; stop it, or choose another --port";
        else if (error.code() == boost::system::errc::address_not_available)
            advice = ": not an address of this machine; choose one of its own with --address";
        printLine(stderr, "nem-sim: cannot listen on " +
                              formatEndpoint(boost::asio::ip::make_address(options.bindAddress),
                                             options.port) +
                              ": " + error.code().message() + advice);
        return 1;
    } catch (const std::exception& error) {
        printLine(stderr, std::string("nem-sim: ") + error.what());
        return 1;
    }
    return 0;
}

#pragma once
// A NEM server with four simulated controller slots. It answers port-information requests,
// subscribes the senders of pad-data requests for a limited lifetime, and streams each connected
// slot's reports to its live subscribers at the slot's rate. Meant both for the nem-sim program
// and for tests that want a real server on loopback in their own process. Faults in the options
// make it misbehave on purpose (see FaultSpec.h); without them it is a well-behaved server. What
// it does is told to the options' observer (see SimulatorObserver.h).
//
// Threading: start launches one I/O thread that owns the socket, the timers, the subscriptions
// and the report generators; every other public operation may be called from any thread.

#include "CaptureReplay.h"
#include "PadRecords.h"
#include "SimulatorOptions.h"
#include "SlotConfig.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace nem {

class NemSimulator {
public:
    // Runs on the I/O thread on each report of a slot just before it is sealed and sent. It must
    // not call back into the simulator.
    using ReportModifier = std::function<void(PadReportData& report)>;

    // Throws std::invalid_argument if a connected slot's rate is outside kMinRateHz..kMaxRateHz,
    // and CaptureError if a capture to replay cannot be read or holds no report.
    explicit NemSimulator(SimulatorOptions options = {});
    ~NemSimulator(); // stops and joins the I/O thread
    NemSimulator(const NemSimulator&) = delete;
    NemSimulator& operator=(const NemSimulator&) = delete;

    // Binds the socket and launches the I/O thread. Throws boost::system::system_error if the
    // address is not valid or cannot be bound. Does nothing while running.
    void start();
    // Closes the socket and joins the I/O thread; subscriptions are forgotten. Does nothing
    // while stopped. A later start binds anew.
    void stop();
    bool running() const;
    // The bound UDP port while running (the chosen one when the options asked for port 0), else 0.
    std::uint16_t localPort() const;
    // The id every reply carries in its senderId field; drawn at random at construction.
    std::uint32_t serverId() const { return serverIdValue; }
    // The seed of the faults' random choices: the options' one, or drawn at construction. Each
    // start begins the same sequences again.
    std::uint64_t faultSeed() const { return seedValue; }

    // With a capture to replay: its slot table, reports per pass and packets skipped in it.
    std::optional<ReplaySlotTable> replaySlotTable() const;
    std::uint64_t replayReportCount() const { return replayReports; }
    std::uint64_t replaySkippedCount() const { return replaySkipped; }
    // Bytes of the capture held in memory, for one from a pipe or a FIFO; 0 for a file.
    std::size_t replayHeldSize() const { return replayHeld; }

    // Tweaks, effective at once while running and kept across restarts. Slots are 0..3; others
    // throw std::out_of_range, and a rate the constructor would refuse std::invalid_argument.
    SlotConfig slotConfig(std::uint8_t slot) const;
    void setSlotConfig(std::uint8_t slot, const SlotConfig& config);
    // An empty modifier removes the slot's modifier.
    void setReportModifier(std::uint8_t slot, ReportModifier modifier);

private:
    struct Engine;

    const SimulatorOptions options; // slots here are the initial ones only
    const std::uint32_t serverIdValue;
    const std::uint64_t seedValue;
    std::optional<ReplaySlotTable> replaySlots; // set when a capture is replayed
    std::uint64_t replayReports = 0;
    std::uint64_t replaySkipped = 0;
    std::size_t replayHeld = 0;                  // bytes
    std::unique_ptr<CaptureSource> replaySource; // the capture, opened once for every start

    mutable std::mutex controlMutex; // guards the members below up to ioThread
    SlotConfigs slots;
    std::array<ReportModifier, kSlotCount> modifiers;
    std::unique_ptr<Engine> engine; // exists while running
    std::thread ioThread;
    std::uint16_t boundPort = 0;
};

} // namespace nem

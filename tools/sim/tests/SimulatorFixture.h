#pragma once
// A simulator on an ephemeral loopback port, a tally of what it did, and a peer to talk to it.

#include "LoopbackPeer.h"
#include "NemSimulator.h"
#include "SimulatorTally.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace nem {

using namespace std::chrono_literals;

class SimulatorFixture : public ::testing::Test {
protected:
    // Default slots unless a test changes the options before calling startSimulator.
    SimulatorOptions options() const {
        SimulatorOptions o;
        o.port = 0;
        return o;
    }

    // The default slots with exact sensor readings, for tests of the motion's physics.
    SimulatorOptions cleanOptions() const {
        SimulatorOptions o = options();
        for (SlotConfig& slot : o.perSlot)
            slot.cleanSensors = true;
        return o;
    }

    void startSimulator(SimulatorOptions o) {
        simulator.reset(); // the one before still tells its tally as it stops
        tally = std::make_unique<SimulatorTally>();
        o.observer = tally.get();
        simulator = std::make_unique<NemSimulator>(std::move(o));
        simulator->start();
        port = simulator->localPort();
        ASSERT_NE(port, 0);
    }

    void SetUp() override { startSimulator(options()); }

    RequestMessage allControllers() const {
        return buildPadDataRequest(kClientId, RequestMode::AllControllers, 0, {});
    }
    RequestMessage bySlot(std::uint8_t slot) const {
        return buildPadDataRequest(kClientId, RequestMode::BySlot, slot, {});
    }
    RequestMessage byMac(const MacAddress& mac) const {
        return buildPadDataRequest(kClientId, RequestMode::ByMac, 0, mac);
    }

    static constexpr std::uint32_t kClientId = 0x5EED1234;
    std::unique_ptr<SimulatorTally> tally; // outlives the simulator it watches
    std::unique_ptr<NemSimulator> simulator;
    std::uint16_t port = 0;
    LoopbackPeer peer;
};

} // namespace nem

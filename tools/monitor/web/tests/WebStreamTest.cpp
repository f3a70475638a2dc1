// The view following the in-process simulator, read by WebSocket clients as a page reads it: a
// message for each of the four slots with the simulator's identities, the report text the window
// prints for the very reports the view's client received, and a page that stops reading dropped
// while another goes on.

#include "WebTestClient.h"

#include "DatagramObserver.h"
#include "MacAddressText.h"
#include "Messages.h"
#include "MotionState.h"
#include "NemSimulator.h"
#include "PadReportText.h"
#include "PageSession.h"
#include "ProtocolNames.h"
#include "TouchTracker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

using namespace nem;

namespace {

// Every pad-data reply the view's client received, per slot, in arrival order.
class ReceivedReports : public DatagramObserver {
public:
    void onDatagram(const DatagramEvent& event) noexcept override {
        if (event.direction != DatagramDirection::Received || event.size != kPadDataReplySize)
            return;
        PadReportData report;
        std::memcpy(&report, event.data + kRecordOffset, sizeof report);
        if (report.slot >= kSlotCount)
            return;
        std::lock_guard guard(lock);
        bySlot[report.slot].push_back(report);
    }

    // The window's text after the slot's reports up to and including packet `packet`, taken as
    // the window takes them (VarnelWindow::handleReport and its report tick).
    std::string windowText(std::uint8_t slot, std::uint32_t packet) {
        std::lock_guard guard(lock);
        MotionState motion;
        TouchTracker touches;
        for (const PadReportData& report : bySlot[slot]) {
            motion.update(report);
            if (report.deviceModel == DeviceModel::DS4)
                touches.follow(report);
            if (report.packetNumber == packet)
                return padReportText(slot, report, motion, false, touches.tracked());
        }
        return "packet " + std::to_string(packet) + " never came";
    }

private:
    std::mutex lock;
    std::array<std::vector<PadReportData>, kSlotCount> bySlot;
};

SimulatorOptions onFreePort() {
    SimulatorOptions options;
    options.port = 0;
    return options;
}

class FollowedView : public testing::Test {
protected:
    FollowedView()
        : simulator(onFreePort()), started((simulator.start(), true)),
          view(ServerAddress(0x7F000001, simulator.localPort()), &received) {}

    ReceivedReports received;
    NemSimulator simulator;
    bool started;
    ServedView view;
    boost::asio::io_context io;
};

TEST_F(FollowedView, SendsEverySlotWithTheWindowsReportText) {
    const auto page = openStream(io, view.port(), ownOrigin(view.port()));
    const nlohmann::json greeting = nlohmann::json::parse(readMessage(*page));
    EXPECT_EQ(greeting["type"], "view");
    EXPECT_EQ(greeting["server"], "127.0.0.1:" + std::to_string(simulator.localPort()));

    // Until every slot has said what it holds and each reporting slot has a report.
    std::map<int, nlohmann::json> latest;
    auto complete = [&] {
        if (latest.size() < kSlotCount)
            return false;
        for (const auto& [slot, message] : latest)
            if (message["state"].is_null() ||
                (message["state"] == "connected" && !message["reporting"].get<bool>()))
                return false;
        return true;
    };
    while (!complete()) {
        const nlohmann::json message = nlohmann::json::parse(readMessage(*page));
        ASSERT_EQ(message["type"], "slot");
        latest[message["slot"].get<int>()] = message;
    }
    for (std::uint8_t slot = 0; slot < kSlotCount; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const nlohmann::json& message = latest[slot];
        const SlotConfig config = simulator.slotConfig(slot);
        if (!config.connected()) {
            EXPECT_EQ(message["state"], "disconnected");
            EXPECT_EQ(message["text"], "");
            continue;
        }
        EXPECT_EQ(message["state"], "connected");
        EXPECT_EQ(message["model"], std::string(cliName(config.model)));
        EXPECT_EQ(message["mac"], formatMacAddress(config.mac));
        EXPECT_EQ(message["link"]["activity"], "reporting");
        EXPECT_LE(message["arrivalUs"].get<std::int64_t>(), message["sentUs"].get<std::int64_t>());
        const auto packet = message["values"]["packet"].get<std::uint32_t>();
        EXPECT_EQ(message["text"].get<std::string>(), received.windowText(slot, packet));
    }
}

TEST_F(FollowedView, DropsAPageThatStopsReadingAndKeepsServingTheOthers) {
    // The stalled page's kernel buffer is as small as the system allows, so it fills soon.
    const auto stalled = openStream(io, view.port(), ownOrigin(view.port()), "/stream", 1);
    const auto reading = openStream(io, view.port(), ownOrigin(view.port()));
    std::size_t readBeforeDrop = 0;
    while (view.counters().pagesDropped.load() == 0) {
        readMessage(*reading);
        ++readBeforeDrop;
    }
    EXPECT_GT(readBeforeDrop, std::size_t{StreamSession::kStalledFramesLimit});
    // The stalled page's messages were coalesced to its slots' latest while it lagged.
    EXPECT_GT(view.counters().coalesced.load(), 0u);
    // The reading page goes on: a frame's messages, every slot's.
    std::map<int, int> slots;
    while (slots.size() < kSlotCount)
        ++slots[nlohmann::json::parse(readMessage(*reading))["slot"].get<int>()];
    // The dropped page's connection goes once its pending reads and writes have ended.
    while (view.counters().pagesOpen.load() > 1)
        std::this_thread::yield();
}

} // namespace

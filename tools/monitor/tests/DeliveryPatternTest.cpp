// How the rate check tells uneven delivery of right reports: a loopback server of the test's own
// sends slot 0's reports with right numbers and timestamps at 250 Hz, but paced unevenly, and a
// check run against it names the pattern as a warning, or fails it beyond a bound the user set.

#include "CheckRun.h"
#include "LoopbackPeer.h"
#include "Messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

using namespace nem;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kPeriodUs = 4000; // 250 Hz
constexpr MacAddress kMac{0x4C, 0xB9, 0x9B, 0x2E, 0x61, 0x0A};

enum class Pacing {
    Steady,      // each report when its timestamp says
    Pairs,       // two reports together every two periods, as a polling server sends them
    RandomDelay, // each report up to 6 ms late, never overtaking the one before, as over Wi-Fi
};

// Slot 0 a DS4 over USB, the other slots empty. Answers port information, takes the sender of
// any pad-data request as its one subscriber, and streams slot 0's reports to it with the pacing.
class PacedServer {
public:
    explicit PacedServer(Pacing pacing_) : pacing(pacing_) {
        receiver = std::thread([this] { answerRequests(); });
        sender = std::thread([this] { streamReports(); });
    }
    ~PacedServer() {
        stop = true;
        receiver.join();
        sender.join();
    }
    PacedServer(const PacedServer&) = delete;
    PacedServer& operator=(const PacedServer&) = delete;

    ServerAddress address() const { return {0x7F000001, socket.port()}; }

private:
    static PadPortInfo portInfo(std::uint8_t slot) {
        PadPortInfo info{};
        info.slot = slot;
        if (slot == 0) {
            info.slotState = SlotState::Connected;
            info.deviceModel = DeviceModel::DS4;
            info.connectionType = ConnectionType::Usb;
            std::copy(kMac.begin(), kMac.end(), info.macAddress);
            info.batteryStatus = BatteryStatus::Full;
        }
        return info;
    }

    void answerRequests() {
        while (!stop) {
            std::uint16_t from = 0;
            const auto datagram = socket.receive(20ms, &from);
            if (!datagram)
                continue;
            const auto request = parseRequest(datagram->data(), datagram->size());
            if (!request)
                continue;
            if (request->type == MessageType::PadData) {
                subscriber = from;
                continue;
            }
            for (std::uint32_t i = 0; i < request->portCount && i < 4; ++i) {
                const PortInfoReplyMessage reply =
                    buildPortInfoReply(kServerId, portInfo(request->slotList[i]));
                socket.sendRaw(from, reply.data(), reply.size());
            }
        }
    }

    void send(std::uint32_t number) {
        const std::uint16_t to = subscriber;
        if (to == 0)
            return;
        PadReportData report{};
        const PadPortInfo info = portInfo(0);
        std::memcpy(&report, &info, sizeof info); // a report begins with its port information
        report.packetNumber = number;
        report.motionTimestamp = kFirstStampUs + number * kPeriodUs;
        report.accelY = 1.0f; // at rest
        const PadDataReplyMessage reply = buildPadDataReply(kServerId, report);
        socket.sendRaw(to, reply.data(), reply.size());
    }

    void streamReports() {
        std::mt19937 dice(20261217);
        std::uniform_int_distribution<int> delayUs(0, 6000);
        const Clock::time_point start = Clock::now();
        Clock::time_point previousSend = start;
        for (std::uint32_t number = 0; !stop; ++number) {
            const Clock::time_point due = start + std::chrono::microseconds(number * kPeriodUs);
            switch (pacing) {
            case Pacing::Steady:
                std::this_thread::sleep_until(due);
                send(number);
                break;
            case Pacing::Pairs:
                // The odd report leaves with the even one before it, a period late.
                if (number % 2 == 0)
                    continue;
                std::this_thread::sleep_until(due);
                send(number - 1);
                send(number);
                break;
            case Pacing::RandomDelay:
                previousSend =
                    std::max(previousSend, due + std::chrono::microseconds(delayUs(dice)));
                std::this_thread::sleep_until(previousSend);
                send(number);
                break;
            }
        }
    }

    static constexpr std::uint32_t kServerId = 0x7E57;
    static constexpr std::uint64_t kFirstStampUs = 1'000'000;
    const Pacing pacing;
    LoopbackPeer socket;
    std::atomic<std::uint16_t> subscriber{0};
    std::atomic<bool> stop{false};
    std::thread receiver;
    std::thread sender;
};

struct PacingCase {
    const char* name;
    Pacing pacing;
    std::optional<double> maxJitterMs;
    Verdict rate;
    const char* pattern; // found in reports.rate's reason
    // The pattern's size: "every 8.0 ms" for groups, "up to 5.9 ms" for varied arrival.
    double lowestMs;
    double highestMs;
};

void PrintTo(const PacingCase& row, std::ostream* out) {
    *out << row.name;
}

// The number of milliseconds right after `marker` in the text.
std::optional<double> millisecondsAfter(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(text.c_str() + at + marker.size(), nullptr);
}

class DeliveryPatterns : public ::testing::TestWithParam<PacingCase> {};

TEST_P(DeliveryPatterns, RateCheckNamesThePatternAndOnlyABoundFailsIt) {
    const PacingCase& row = GetParam();
    PacedServer server(row.pacing);
    CheckRunSettings settings;
    settings.server = server.address();
    settings.duration = 3s;
    settings.maxJitterMs = row.maxJitterMs;
    for (const char* name : {"reports.sequence", "reports.timestamps", "reports.rate"})
        settings.checks.push_back(findCheck(name));
    const CheckRunOutcome outcome = runChecks(settings, {});
    ASSERT_TRUE(outcome.serverAnswered);
    ASSERT_EQ(outcome.results.size(), 3u);

    // Numbers and timestamps are right whatever the pacing.
    for (const CheckResult& result : outcome.results) {
        if (result.name == "reports.rate")
            continue;
        EXPECT_EQ(result.verdict, Verdict::Pass) << result.name << ": " << result.reason;
    }
    const CheckResult& rate = outcome.results.back();
    EXPECT_EQ(rate.verdict, row.rate) << rate.reason;
    EXPECT_NE(rate.reason.find(row.pattern), std::string::npos) << rate.reason;
    if (row.highestMs > 0.0) {
        const auto size = millisecondsAfter(rate.reason, row.pattern);
        ASSERT_TRUE(size) << rate.reason;
        EXPECT_GE(*size, row.lowestMs) << rate.reason;
        EXPECT_LE(*size, row.highestMs) << rate.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, DeliveryPatterns,
    ::testing::Values(
        PacingCase{"SteadyPasses", Pacing::Steady, std::nullopt, Verdict::Pass,
                   "250.0 Hz timestamps", 0.0, 0.0},
        PacingCase{"PairsEvery8MsWarn", Pacing::Pairs, std::nullopt, Verdict::Warn,
                   "reports arrive in groups of 2 every ", 7.5, 8.5},
        PacingCase{"RandomDelayUpTo6MsWarns", Pacing::RandomDelay, std::nullopt, Verdict::Warn,
                   "arrival varies by up to ", 3.0, 1000.0},
        // Late by a whole period every other report: 4 ms of variation against a 1 ms bound.
        PacingCase{"PairsFailABound", Pacing::Pairs, 1.0, Verdict::Fail,
                   "more than the 1.0 ms --max-jitter allows", 0.0, 0.0},
        PacingCase{"RandomDelayFailsABound", Pacing::RandomDelay, 1.5, Verdict::Fail,
                   "more than the 1.5 ms --max-jitter allows", 0.0, 0.0}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace

// A whole check run in this process against the real simulator in trouble that is none of the
// usual faults: another program streaming to the probes' ports from a port of its own, and a
// server that hangs on the first malformed request. In each, one check fails, naming the trouble,
// and the others either judge the server's own evidence or point at that check.

#include "CheckRun.h"
#include "LoopbackPeer.h"
#include "NemSimulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using namespace nem;
using namespace std::chrono_literals;

namespace {

enum class Trouble {
    ForeignStream,   // another program streams slot-2 reports at every port that asks the server
    HangOnMalformed, // the server stops dead on the first request it cannot read
};

// The simulator, watched through its log: the client ports that asked it, and a hang on demand.
class TroubledServer {
public:
    explicit TroubledServer(Trouble trouble_) : trouble(trouble_) {
        SimulatorOptions options;
        options.port = 0;
        options.log = [this](const std::string& line) { onLine(line); };
        simulator = std::make_unique<NemSimulator>(std::move(options));
        simulator->start();
        if (trouble == Trouble::ForeignStream)
            streamer = std::thread([this] { streamForeignReports(); });
    }
    ~TroubledServer() {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        released.notify_all();
        if (streamer.joinable())
            streamer.join();
        simulator.reset();
    }
    TroubledServer(const TroubledServer&) = delete;
    TroubledServer& operator=(const TroubledServer&) = delete;

    ServerAddress address() const { return {0x7F000001, simulator->localPort()}; }
    std::uint16_t foreignPort() const { return peer.port(); }

private:
    // "recv 127.0.0.1:PORT ...": a request, from the port of a probe's socket.
    void onLine(const std::string& line) {
        const std::string prefix = "recv 127.0.0.1:";
        if (line.rfind(prefix, 0) != 0)
            return;
        const auto port = static_cast<std::uint16_t>(std::stoul(line.substr(prefix.size())));
        std::unique_lock lock(mutex);
        askers.insert(port);
        // The log tells a request it cannot read as such; the I/O thread then waits here, and
        // the server answers nothing more, as one that crashed.
        if (trouble == Trouble::HangOnMalformed && line.find("invalid") != std::string::npos)
            released.wait(lock, [this] { return stop; });
    }

    void streamForeignReports() {
        PadReportData report{};
        report.slot = 2;
        report.slotState = SlotState::Connected;
        report.deviceModel = DeviceModel::DS4;
        report.connectionType = ConnectionType::Bluetooth;
        report.macAddress[0] = 0x02;
        report.accelY = 1.0f;
        for (;;) {
            std::set<std::uint16_t> ports;
            {
                std::unique_lock lock(mutex);
                if (released.wait_for(lock, 4ms, [this] { return stop; }))
                    return;
                ports = askers;
            }
            ++report.packetNumber;
            report.motionTimestamp += 4000;
            const PadDataReplyMessage reply = buildPadDataReply(0xF0E1, report);
            for (const std::uint16_t port : ports)
                peer.sendRaw(port, reply.data(), reply.size());
        }
    }

    const Trouble trouble;
    LoopbackPeer peer;
    std::mutex mutex;
    std::condition_variable released;
    bool stop = false;
    std::set<std::uint16_t> askers;
    std::unique_ptr<NemSimulator> simulator;
    std::thread streamer;
};

struct TroubleCase {
    const char* name;
    Trouble trouble;
    const char* failing; // the one check that fails
    std::vector<std::string>
        said; // in its reason; "FOREIGN" stands for the other program's address
    // Every other check passes, or with this text in its reason is skipped.
    const char* othersPass;
    const char* othersSkippedSaying;
};

void PrintTo(const TroubleCase& row, std::ostream* out) {
    *out << row.name;
}

class ServerTrouble : public ::testing::TestWithParam<TroubleCase> {};

TEST_P(ServerTrouble, OneCheckFailsNamingItAndNoOtherIsBlamed) {
    const TroubleCase& row = GetParam();
    TroubledServer server(row.trouble);
    CheckRunSettings settings;
    settings.server = server.address();
    settings.duration = 1500ms;
    for (const CheckDefinition& check : checkCatalogue())
        settings.checks.push_back(&check);
    const CheckRunOutcome outcome = runChecks(settings, {});
    ASSERT_TRUE(outcome.serverAnswered);
    ASSERT_EQ(outcome.results.size(), checkCatalogue().size());

    const std::string foreign = "127.0.0.1:" + std::to_string(server.foreignPort());
    for (const CheckResult& result : outcome.results) {
        if (result.name == row.failing) {
            EXPECT_EQ(verdictName(result.verdict), "fail") << result.reason;
            for (std::string text : row.said) {
                if (const std::size_t at = text.find("FOREIGN"); at != std::string::npos)
                    text.replace(at, 7, foreign);
                EXPECT_NE(result.reason.find(text), std::string::npos)
                    << "'" << text << "' in " << result.reason;
            }
            EXPECT_FALSE(result.expected.empty() || result.actual.empty()) << result.reason;
            continue;
        }
        if (result.name == row.othersPass || row.othersSkippedSaying == nullptr) {
            EXPECT_EQ(verdictName(result.verdict), "pass") << result.name << ": " << result.reason;
            continue;
        }
        EXPECT_EQ(verdictName(result.verdict), "skipped") << result.name << ": " << result.reason;
        EXPECT_NE(result.reason.find(row.othersSkippedSaying), std::string::npos)
            << result.name << ": " << result.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, ServerTrouble,
    ::testing::Values(
        // The server itself is right: every other check judges its own replies and passes.
        TroubleCase{"AnotherProgramStreamsToTheProbesPorts",
                    Trouble::ForeignStream,
                    "reports.sender",
                    {"datagrams came from FOREIGN (", " pad data)", "replies came from the server"},
                    "",
                    nullptr},
        TroubleCase{"HangsOnTheFirstMalformedRequest",
                    Trouble::HangOnMalformed,
                    "request.malformed-ignored",
                    {"the server went silent", "with a bad CRC from the malformed requests probe",
                     "got no answer"},
                    "reports.sender",
                    "not judged: the server went silent"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace

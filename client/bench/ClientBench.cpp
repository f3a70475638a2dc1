// Costs of the client's receive path. Run from a Release build: bench_client
#include "ArrivalClock.h"
#include "KernelStamp.h"
#include "LinkStatistics.h"
#include "MessageCrc.h"
#include "Messages.h"
#include "PadClient.h"
#include "ReplyClassifier.h"
#include "ReportFilter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

using namespace nem;

namespace {

PadDataReplyMessage sampleReply() {
    PadReportData report{};
    report.slot = 1;
    report.slotState = SlotState::Connected;
    report.deviceModel = DeviceModel::DS4;
    report.macAddress[5] = 0x5E;
    report.packetNumber = 42;
    report.accelZ = 1.0F;
    return buildPadDataReply(7, report);
}

void Crc32OurMessageCrc(benchmark::State& state) {
    auto message = sampleReply();
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.data());
        benchmark::DoNotOptimize(computeMessageCrc(message.data(), message.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100);
}
BENCHMARK(Crc32OurMessageCrc);

void Crc32OurPlain(benchmark::State& state) {
    auto message = sampleReply();
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.data());
        benchmark::DoNotOptimize(crc32Of(message));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100);
}
BENCHMARK(Crc32OurPlain);

void Crc32Zlib(benchmark::State& state) {
    auto message = sampleReply();
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.data());
        benchmark::DoNotOptimize(crc32(0L, message.data(), static_cast<uInt>(message.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100);
}
BENCHMARK(Crc32Zlib);

void ClassifyValidPadDataReply(benchmark::State& state) {
    auto message = sampleReply();
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.data());
        benchmark::DoNotOptimize(classifyReply(message.data(), message.size()));
    }
}
BENCHMARK(ClassifyValidPadDataReply);

// What the I/O thread does for one report once the datagram and its stamp are in: validate, copy
// the record out, filter by slot and MAC, take the arrival time and record the report in the link
// statistics, and call the owner's callback.
std::uint32_t lastPacket = 0;
void deliver(void*, const PadReportData* report) {
    lastPacket = report->packetNumber;
}
PadDataCallback volatile callback = &deliver;

// Where the report's arrival time comes from.
enum class Arrival {
    None,        // no statistics
    KernelStamp, // the kernel's stamp, read from the datagram's control data
    SteadyClock, // a clock read per report, where the platform stamps nothing
};

#if defined(__linux__)
// A received message's control data as recvmsg leaves it: one SO_TIMESTAMPNS stamp.
struct StampedMessage {
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control{};
    msghdr message{};
    StampedMessage() {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_TIMESTAMPNS;
        header->cmsg_len = CMSG_LEN(sizeof(timespec));
    }
    // What the kernel does for each datagram: the next stamp, 4 ms after the one before. Done
    // on every path measured, so that it drops out of their differences.
    void stampNext() {
        time.tv_nsec += 4'000'000;
        if (time.tv_nsec >= 1'000'000'000) {
            time.tv_nsec -= 1'000'000'000;
            ++time.tv_sec;
        }
        std::memcpy(CMSG_DATA(CMSG_FIRSTHDR(&message)), &time, sizeof time);
    }
    timespec time{};
};
#endif

template <Arrival arrivalSource> void receivePath(benchmark::State& state) {
    std::array<std::uint8_t, 1024> receiveBuffer{};
    const auto message = sampleReply();
    std::memcpy(receiveBuffer.data(), message.data(), message.size());
    const SlotFlags padDataSlots{false, false, false, false};
    const std::vector<MacAddress> macList{{0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0x5E}};
    auto statistics = std::make_unique<LinkStatistics>();
    ArrivalClock arrivalClock;
    arrivalClock.calibrate();
#if defined(__linux__)
    StampedMessage stamped;
#endif
    std::uint32_t packetNumber = 0;
    for (auto _ : state) {
#if defined(__linux__)
        // The client reads each datagram's stamp as it receives it, statistics or not (the
        // window also measures its latency from it): on every path.
        stamped.stampNext();
        benchmark::DoNotOptimize(stamped.message);
        const std::optional<std::int64_t> stamp = kernelStamp(stamped.message); // microseconds
        benchmark::DoNotOptimize(stamp);
#endif
        benchmark::DoNotOptimize(receiveBuffer.data());
        const ClassifiedReply reply = classifyReply(receiveBuffer.data(), message.size());
        if (reply.kind != ReplyKind::PadData)
            state.SkipWithError("reply rejected");
        PadReportData report;
        std::memcpy(&report, reply.record, sizeof report);
        if (reportWanted(report, padDataSlots, macList)) {
            if constexpr (arrivalSource != Arrival::None) {
                // A server's counter and clock move on with every report; changing them after the
                // copy keeps the datagram (and its CRC) as it is.
                report.packetNumber = ++packetNumber;
                report.motionTimestamp = std::uint64_t{packetNumber} * 4000;
                std::int64_t arrival = 0; // microseconds
                if constexpr (arrivalSource == Arrival::SteadyClock) {
                    arrival = ArrivalClock::steadyNow();
                } else {
#if defined(__linux__)
                    arrival = arrivalClock.steadyFromSystem(stamp.value());
#else
                    state.SkipWithError("no kernel stamps on this platform");
#endif
                }
                statistics->recordReport(report.slot, report.packetNumber, report.motionTimestamp,
                                         arrival);
            }
            callback(nullptr, &report);
        }
    }
    benchmark::DoNotOptimize(lastPacket);
    if constexpr (arrivalSource != Arrival::None) {
        const LinkSnapshot snapshot = statistics->snapshot();
        if (snapshot.perSlot[1].received != static_cast<std::uint64_t>(state.iterations()) ||
            snapshot.perSlot[1].lost != 0)
            state.SkipWithError("statistics miscounted");
    }
}

// The path as the client runs it on Linux: the arrival time is the kernel's stamp.
void ReceivePathOneReport(benchmark::State& state) {
    receivePath<Arrival::KernelStamp>(state);
}
BENCHMARK(ReceivePathOneReport);

// The same path without the statistics, for the difference in one run.
void ReceivePathWithoutStatistics(benchmark::State& state) {
    receivePath<Arrival::None>(state);
}
BENCHMARK(ReceivePathWithoutStatistics);

// The path where no stamps come with the datagrams (and as it was before they did): one steady
// clock read per report.
void ReceivePathSteadyClock(benchmark::State& state) {
    receivePath<Arrival::SteadyClock>(state);
}
BENCHMARK(ReceivePathSteadyClock);

// The statistics alone: one in-order report, then the steady clock read the client adds.
void LinkStatisticsRecordReport(benchmark::State& state) {
    auto statistics = std::make_unique<LinkStatistics>();
    std::uint32_t packetNumber = 0;
    std::int64_t arrival = 0;
    for (auto _ : state) {
        ++packetNumber;
        arrival += 4000;
        statistics->recordReport(1, packetNumber, std::uint64_t{packetNumber} * 4000, arrival);
    }
    benchmark::DoNotOptimize(statistics->snapshot());
}
BENCHMARK(LinkStatisticsRecordReport);

void SteadyClockRead(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
BENCHMARK(SteadyClockRead);

// The reader's side: a consistent copy of four full windows, with the percentiles worked out.
void LinkStatisticsSnapshot(benchmark::State& state) {
    auto statistics = std::make_unique<LinkStatistics>();
    for (std::uint32_t n = 0; n < 4 * kRateWindow; ++n)
        statistics->recordReport(static_cast<std::uint8_t>(n % 4), n / 4, n * 1000ULL,
                                 n * 1000 + (n * 7919) % 500);
    for (auto _ : state)
        benchmark::DoNotOptimize(statistics->snapshot());
}
BENCHMARK(LinkStatisticsSnapshot);

} // namespace

BENCHMARK_MAIN();

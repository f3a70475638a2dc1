// Costs of the client's receive path. Run from a Release build: bench_client
#include "MessageCrc.h"
#include "Messages.h"
#include "PadClient.h"
#include "ReplyClassifier.h"
#include "ReportFilter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Builds the same reply for every benchmark here. Fields not set are zero, and the MAC address
// ends in 0x5E so that the filter in ReceivePathOneReport can match it.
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
        // Passing the pointer through DoNotOptimize makes the compiler assume that the bytes may
        // be seen or changed elsewhere, so it cannot work out the CRC once and reuse it for all
        // iterations.
        benchmark::DoNotOptimize(message.data());
        benchmark::DoNotOptimize(computeMessageCrc(message.data(), message.size()));
    }
    // The three CRC benchmarks hash the same message and count 100 bytes per iteration, so their
    // throughput figures compare directly.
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

// What the I/O thread does for one report once the datagram is in the receive buffer: validate,
// copy the record out, filter by slot and MAC, and call the owner's callback.
std::uint32_t lastPacket = 0;
// Storing the packet number gives the callback a visible effect, which is read again after the
// loop.
void deliver(void*, const PadReportData* report) {
    lastPacket = report->packetNumber;
}
// The pointer itself is volatile, so it is loaded again for each call and the compiler cannot
// inline deliver.
PadDataCallback volatile callback = &deliver;

void ReceivePathOneReport(benchmark::State& state) {
    std::array<std::uint8_t, 1024> receiveBuffer{};
    const auto message = sampleReply();
    std::memcpy(receiveBuffer.data(), message.data(), message.size());
    // No slot is asked for, so the sample has to match by MAC address. Its address is the second
    // in the list, after one that differs.
    const SlotFlags padDataSlots{false, false, false, false};
    const std::vector<MacAddress> macList{{0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0x5E}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(receiveBuffer.data());
        // The length passed is that of the message, not the 1024 bytes of the buffer, just as a
        // received datagram would have its own size.
        const ClassifiedReply reply = classifyReply(receiveBuffer.data(), message.size());
        if (reply.kind != ReplyKind::PadData)
            state.SkipWithError("reply rejected");
        PadReportData report;
        std::memcpy(&report, reply.record, sizeof report);
        if (reportWanted(report, padDataSlots, macList))
            callback(nullptr, &report);
    }
    benchmark::DoNotOptimize(lastPacket);
}
BENCHMARK(ReceivePathOneReport);

} // namespace

BENCHMARK_MAIN();

// Costs of recording. Run from a Release build: bench_capture
//
// ObserveReport: what the client's I/O thread pays per datagram. RecordPaced: a paced stream of
// reports for one second per iteration, with the recorder or with an observer that does nothing;
// cpu_core_pct is the whole process's CPU time (the writer thread included) over wall time, so
// the recorder's extra cost is the difference between the two rows at the same rate, and
// not_recorded must stay 0. Crc32Zlib is the yardstick, as in bench_client.

#include "Messages.h"
#include "PcapRecorder.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

using namespace nem;

namespace {

PadDataReplyMessage sampleReply() {
    PadReportData report{};
    report.slot = 1;
    report.slotState = SlotState::Connected;
    report.deviceModel = DeviceModel::DS4;
    report.packetNumber = 42;
    report.accelZ = 1.0F;
    return buildPadDataReply(7, report);
}

DatagramEvent eventOf(const PadDataReplyMessage& reply) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return DatagramEvent{DatagramDirection::Received,
                         0x7F000001,
                         26760,
                         0x7F000001,
                         50000,
                         std::chrono::duration_cast<std::chrono::microseconds>(now).count(),
                         reply.data(),
                         reply.size()};
}

std::string capturePath() {
    return (std::filesystem::temp_directory_path() / "bench_capture.pcap").string();
}

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class NullObserver : public DatagramObserver {
public:
    void onDatagram(const DatagramEvent& event) noexcept override {
        benchmark::DoNotOptimize(event.data);
    }
};

void Crc32Zlib(benchmark::State& state) {
    auto message = sampleReply();
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.data());
        benchmark::DoNotOptimize(crc32(0L, message.data(), static_cast<uInt>(message.size())));
    }
}
BENCHMARK(Crc32Zlib);

void ObserveReport(benchmark::State& state) {
    const PadDataReplyMessage reply = sampleReply();
    const DatagramEvent event = eventOf(reply);
    PcapRecorder recorder(capturePath());
    // Every so often the writer is given time to empty the queue, so that every timed call
    // takes the recording path, not the full-queue one.
    std::uint64_t calls = 0;
    for (auto _ : state) {
        recorder.onDatagram(event);
        if (++calls % (PcapRecorder::kDefaultQueueCapacity / 2) == 0) {
            state.PauseTiming();
            while (recorder.recordedCount() < calls)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state.ResumeTiming();
        }
    }
    recorder.close();
    state.counters["not_recorded"] = static_cast<double>(recorder.notRecordedCount());
}
BENCHMARK(ObserveReport);

// Reports at `rate` per second in 1 ms batches, as a busy receive thread would see them.
void RecordPaced(benchmark::State& state) {
    const auto rate = static_cast<std::uint64_t>(state.range(0));
    const bool recording = state.range(1) != 0;
    const PadDataReplyMessage reply = sampleReply();
    NullObserver nothing;
    std::uint64_t notRecorded = 0, recorded = 0;
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        std::unique_ptr<PcapRecorder> recorder;
        if (recording)
            recorder = std::make_unique<PcapRecorder>(capturePath());
        DatagramObserver& observer = recorder ? static_cast<DatagramObserver&>(*recorder) : nothing;
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t sent = 0;
        for (int ms = 1; ms <= 1000; ++ms) {
            const std::uint64_t due = rate * static_cast<std::uint64_t>(ms) / 1000;
            for (; sent < due; ++sent)
                observer.onDatagram(eventOf(reply));
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
        }
        if (recorder) {
            recorder->close();
            notRecorded += recorder->notRecordedCount();
            recorded += recorder->recordedCount();
        }
        cpu += processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["cpu_core_pct"] = 100.0 * cpu / wall;
    state.counters["recorded"] = static_cast<double>(recorded);
    state.counters["not_recorded"] = static_cast<double>(notRecorded);
    std::filesystem::remove(capturePath());
}
// 900 reports a second is the simulator's default load (250 + 50 + 600 Hz).
BENCHMARK(RecordPaced)
    ->ArgsProduct({{900, 40000}, {0, 1}})
    ->ArgNames({"rate", "recording"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();

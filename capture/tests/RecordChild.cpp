// Records numbered reports into the capture named on the command line, about one a millisecond,
// until it is killed. Used to show that a killed recording stays readable.

#include "PcapRecorder.h"

#include "Messages.h"

#include <chrono>
#include <cstdio>
#include <thread>

using namespace nem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: record_child FILE.pcap\n", stderr);
        return 2;
    }
    PcapRecorder recorder(argv[1]);
    std::puts("recording");
    std::fflush(stdout);
    for (std::uint32_t packetNumber = 0;; ++packetNumber) {
        PadReportData report{};
        report.packetNumber = packetNumber;
        const PadDataReplyMessage reply = buildPadDataReply(1, report);
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        recorder.onDatagram(
            DatagramEvent{DatagramDirection::Received, 0x7F000001, 26760, 0x7F000001, 50000,
                          std::chrono::duration_cast<std::chrono::microseconds>(now).count(),
                          reply.data(), reply.size()});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

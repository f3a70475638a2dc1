// Writes the capture reader fuzzer's seeds into a folder: a small capture of a NEM session
// (requests, a port-information reply, reports) and the crafted captures of past regressions, so
// that no binary capture needs to be kept in the repository.
#include "CaptureRegressions.h"
#include "MessageCrc.h"
#include "Messages.h"
#include "PcapRecorder.h"
#include "ProtocolConstants.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace nem;

namespace {

// Writes each regression to its own file, named after it with ".pcap" added. The first failure
// ends the loop, so files written before it stay in the folder.
bool writeRegressions(const std::filesystem::path& folder) {
    for (const CaptureRegression& regression : kCaptureRegressions) {
        // Binary mode keeps the bytes exact on platforms that translate line ends. The stream does
        // not create a missing folder: the open fails, the write then does nothing, and the one
        // check below catches both cases.
        std::ofstream file(folder / (std::string(regression.name) + ".pcap"), std::ios::binary);
        file.write(reinterpret_cast<const char*>(regression.bytes.data()),
                   static_cast<std::streamsize>(regression.bytes.size()));
        if (!file)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_capture_seed FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    if (!writeRegressions(folder)) {
        std::fprintf(stderr, "make_capture_seed: cannot write into %s\n", argv[1]);
        return 1;
    }
    PcapRecorder recorder((folder / "session.pcap").string());
    constexpr std::uint32_t kClient = 0x7F000001, kServer = 0x7F000001;
    constexpr std::uint16_t kClientPort = 50000, kServerPort = nem::kDefaultServerPort;
    // A fixed start instead of the current time gives the datagrams the same times on each run.
    std::int64_t time = 1'700'000'000'000'000; // microseconds
    // Passes one datagram to the recorder, source address and port first, then destination; a
    // received one swaps the two ends. Each call moves the clock on by 4000 microseconds, so the
    // six datagrams below span 20,000.
    const auto observe = [&](bool sent, const std::uint8_t* bytes, std::size_t size) {
        recorder.onDatagram(DatagramEvent{
            sent ? DatagramDirection::Sent : DatagramDirection::Received, sent ? kClient : kServer,
            sent ? kClientPort : kServerPort, sent ? kServer : kClient,
            sent ? kServerPort : kClientPort, time, bytes, size});
        time += 4000;
    };

    RequestMessage portInfo = buildPortInfoRequest(0x1234, SlotFlags{true, true, false, true});
    // Sealing comes after the request is complete, because the CRC covers its bytes and a later
    // change would make it invalid.
    sealMessage(portInfo.data());
    observe(true, portInfo.data(), portInfo.size());
    RequestMessage padData =
        buildPadDataRequest(0x1234, RequestMode::ByMac, 0, MacAddress{1, 2, 3, 4, 5, 6});
    sealMessage(padData.data());
    observe(true, padData.data(), padData.size());
    PadPortInfo info{1,
                     SlotState::Connected,
                     DeviceModel::DS4,
                     ConnectionType::Usb,
                     {1, 2, 3, 4, 5, 6},
                     BatteryStatus::Full,
                     0};
    const PortInfoReplyMessage infoReply = buildPortInfoReply(0xBEEF, info);
    observe(false, infoReply.data(), infoReply.size());
    for (std::uint32_t n = 1; n <= 3; ++n) {
        // Value-initialised, so fields not set here are zero. The slot matches the port
        // information above, and the loop gives packet numbers 1, 2, 3 with motion timestamps
        // 1000, 2000, 3000.
        PadReportData report{};
        report.slot = 1;
        report.slotState = SlotState::Connected;
        report.packetNumber = n;
        report.motionTimestamp = 1000 * n;
        report.accelY = -1.0f;
        const PadDataReplyMessage reply = buildPadDataReply(0xBEEF, report);
        observe(false, reply.data(), reply.size());
    }
    // The count is read after closing; if it is not zero, the program exits with 1.
    recorder.close();
    return recorder.notRecordedCount() == 0 ? 0 : 1;
}

// monitor_flood: a NEM server that does one thing, fast. It answers port information for slot 0
// and, once a pad-data request comes, sends slot 0's reports at a fixed rate for a fixed time to
// whoever asked, with consecutive packet numbers and timestamps. At the end it prints how many it
// sent, so a measurement can compare the monitor's count with the truth.
//
// Usage: monitor_flood PORT RATE_HZ SECONDS

#include "Messages.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace nem;

namespace asio = boost::asio;
using udp = asio::ip::udp;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: monitor_flood PORT RATE_HZ SECONDS\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const double rate = std::atof(argv[2]);    // reports per second
    const double seconds = std::atof(argv[3]); // how long to send once asked

    asio::io_context io;
    udp::socket socket(io, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    std::printf("monitor_flood listening on 127.0.0.1:%u\n", static_cast<unsigned>(port));
    std::fflush(stdout);

    PadPortInfo info{};
    info.slotState = SlotState::Connected;
    info.deviceModel = DeviceModel::DS4;
    info.connectionType = ConnectionType::Usb;
    info.macAddress[0] = 0x4C;
    info.batteryStatus = BatteryStatus::Full;

    // Wait for the first pad-data request, answering port information meanwhile.
    std::array<std::uint8_t, 1024> buffer{};
    udp::endpoint client;
    for (;;) {
        const std::size_t size = socket.receive_from(asio::buffer(buffer), client);
        const auto request = parseRequest(buffer.data(), size);
        if (!request)
            continue;
        if (request->type == MessageType::PadData)
            break;
        const PortInfoReplyMessage reply = buildPortInfoReply(1, info);
        socket.send_to(asio::buffer(reply), client);
    }

    // Reports in batches each millisecond, on a schedule counted from the start.
    socket.non_blocking(true);
    PadReportData report{};
    std::copy(std::begin(info.macAddress), std::end(info.macAddress), report.macAddress);
    report.slotState = info.slotState;
    report.deviceModel = info.deviceModel;
    report.connectionType = info.connectionType;
    report.batteryStatus = info.batteryStatus;
    report.accelY = -1.0f;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::uint64_t sent = 0;
    std::uint64_t refused = 0; // the sender's own buffer was full
    for (Clock::time_point now = start; now < end; now = Clock::now()) {
        const double elapsed = std::chrono::duration<double>(now - start).count();
        const auto due = static_cast<std::uint64_t>(elapsed * rate);
        for (; sent < due; ++sent) {
            report.packetNumber = static_cast<std::uint32_t>(sent + 1);
            report.motionTimestamp = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch())
                    .count());
            const PadDataReplyMessage reply = buildPadDataReply(1, report);
            boost::system::error_code error;
            socket.send_to(asio::buffer(reply), client, 0, error);
            if (error)
                ++refused;
        }
        std::this_thread::sleep_until(now + std::chrono::milliseconds(1));
    }
    std::printf("sent %llu reports in %.1f s (%llu refused by the local send buffer)\n",
                static_cast<unsigned long long>(sent), seconds,
                static_cast<unsigned long long>(refused));
    return 0;
}

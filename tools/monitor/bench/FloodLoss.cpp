// flood_loss: what a flood of junk datagrams costs a client's real reports, with the system's
// default receive buffer and with the one the client asks for, side by side in one run. Two
// clients subscribe to every slot of a running server (nem-sim); once both stream, a thread per
// client sends it JUNK_HZ datagrams a second of junk (the size of a report, from a port of its
// own) for SECONDS, in a burst every BURST_MS milliseconds (default 1), as a flooder paced by a
// coarser timer sends them. Then, for each client over the flood: the real reports received and
// lost, the junk it discarded, and the datagrams the kernel dropped from its full socket.
//
// Usage: flood_loss SERVER_PORT JUNK_HZ SECONDS [BURST_MS]

#include "DatagramObserver.h"
#include "PadClient.h"
#include "ReceiveBuffer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace nem;

namespace asio = boost::asio;
using udp = asio::ip::udp;
using Clock = std::chrono::steady_clock;

namespace {

// The client's own port, from the first request it sends.
class PortTap : public DatagramObserver {
public:
    void onDatagram(const DatagramEvent& event) noexcept override {
        if (event.direction == DatagramDirection::Sent)
            port.store(event.sourcePort, std::memory_order_relaxed);
    }
    std::atomic<std::uint16_t> port{0};
};

// The kernel's count of datagrams dropped from the UDP socket bound to `port` (the last column of
// /proc/net/udp); 0 where there is no such table.
std::uint64_t kernelDrops(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if (std::strtoul(local.substr(local.find(':') + 1).c_str(), nullptr, 16) != port)
            continue;
        std::vector<std::string> rest;
        for (std::string field; fields >> field;)
            rest.push_back(field);
        return rest.empty() ? 0 : std::strtoull(rest.back().c_str(), nullptr, 10);
    }
    return 0;
}

struct Tally {
    std::uint64_t received = 0; // real reports, every slot
    std::uint64_t lost = 0;
    std::uint64_t outliers = 0;
    std::uint64_t discarded = 0; // datagrams, every reason
    std::uint64_t kernelDrops = 0;
};

Tally tallyOf(const LinkSnapshot& link, std::uint16_t port) {
    Tally tally;
    for (const SlotLinkSnapshot& slot : link.perSlot) {
        tally.received += slot.received;
        tally.lost += slot.lost;
        tally.outliers += slot.outliers;
    }
    for (const std::uint64_t count : link.discarded)
        tally.discarded += count;
    tally.kernelDrops = kernelDrops(port);
    return tally;
}

// `rate` datagrams a second of junk to 127.0.0.1:port for `seconds`, on a schedule counted from
// the start, what is due sent every `burst`; returns how many went out.
std::uint64_t flood(std::uint16_t port, double rate, double seconds,
                    std::chrono::milliseconds burst) {
    asio::io_context io;
    udp::socket socket(io, udp::endpoint(udp::v4(), 0));
    const udp::endpoint target(asio::ip::make_address_v4("127.0.0.1"), port);
    std::array<std::uint8_t, 100> junk{};
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const Clock::time_point start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::uint64_t sent = 0;
    for (Clock::time_point now = start; now < end; now = Clock::now()) {
        const auto due =
            static_cast<std::uint64_t>(std::chrono::duration<double>(now - start).count() * rate);
        boost::system::error_code ignored;
        for (; sent < due; ++sent)
            socket.send_to(asio::buffer(junk), target, 0, ignored);
        std::this_thread::sleep_until(now + burst);
    }
    return sent;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: flood_loss SERVER_PORT JUNK_HZ SECONDS [BURST_MS]\n");
        return 2;
    }
    const auto serverPort = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const double rate = std::atof(argv[2]);    // junk datagrams a second, to each client
    const double seconds = std::atof(argv[3]); // of flood
    const std::chrono::milliseconds burst(argc == 5 ? std::atoi(argv[4]) : 1);

    struct Client {
        const char* name;
        std::uint32_t bufferBytes; // asked for; 0: the system's default
        PadClient client;
        PortTap tap;
        Tally before;
    };
    std::array<Client, 2> clients{
        {{"default buffer", 0, {}, {}, {}}, {"asked buffer", kReceiveBufferBytes, {}, {}, {}}}};
    for (Client& c : clients) {
        c.client.setDatagramObserver(&c.tap);
        c.client.setReceiveBufferBytes(c.bufferBytes);
        c.client.setPadDataSlots(true, true, true, true);
        c.client.start(0x7F000001U, serverPort);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // subscribed, every slot streaming
    for (Client& c : clients) {
        const LinkSnapshot link = c.client.linkStatistics();
        c.before = tallyOf(link, c.tap.port.load());
        std::printf("%-14s port %5u: receive buffer %llu KiB asked, %llu KiB granted\n", c.name,
                    static_cast<unsigned>(c.tap.port.load()),
                    static_cast<unsigned long long>(link.receiveBufferAsked / 1024),
                    static_cast<unsigned long long>(link.receiveBufferGranted / 1024));
    }
    std::array<std::uint64_t, 2> sent{};
    {
        std::array<std::thread, 2> senders;
        for (std::size_t i = 0; i < clients.size(); ++i)
            senders[i] = std::thread(
                [&, i] { sent[i] = flood(clients[i].tap.port.load(), rate, seconds, burst); });
        for (std::thread& sender : senders)
            sender.join();
    }
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the last junk read or dropped
    std::printf("junk: %.0f datagrams a second to each client for %.0f s, a burst every %lld ms\n",
                rate, seconds, static_cast<long long>(burst.count()));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        Client& c = clients[i];
        const Tally after = tallyOf(c.client.linkStatistics(), c.tap.port.load());
        c.client.stop();
        const std::uint64_t received = after.received - c.before.received;
        const std::uint64_t lost = after.lost - c.before.lost;
        const double share = received + lost == 0 ? 0.0
                                                  : 100.0 * static_cast<double>(lost) /
                                                        static_cast<double>(received + lost);
        std::printf("%-14s reports %llu received, %llu lost (%.2f %%), %llu outliers\n", c.name,
                    static_cast<unsigned long long>(received),
                    static_cast<unsigned long long>(lost), share,
                    static_cast<unsigned long long>(after.outliers - c.before.outliers));
        std::printf("%-14s junk %llu sent, %llu discarded; kernel dropped %llu datagrams\n", "",
                    static_cast<unsigned long long>(sent[i]),
                    static_cast<unsigned long long>(after.discarded - c.before.discarded),
                    static_cast<unsigned long long>(after.kernelDrops - c.before.kernelDrops));
    }
    return 0;
}

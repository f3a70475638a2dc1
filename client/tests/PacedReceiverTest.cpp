// The paced receiver on real loopback sockets, its I/O service run on the test's thread: every
// datagram of a stream, of a flood larger than many batches and of one that comes after a
// silence arrives once, in order, with the kernel's stamp; what it sends reaches the peer; after
// stop nothing more is handed on.

#include "PacedReceiver.h"
#include "KernelStamp.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace nem;
namespace asio = boost::asio;
using asio::ip::udp;

namespace {

struct Collected {
    std::vector<std::uint32_t> numbers; // the first four bytes of each datagram, in order
    std::size_t stamped = 0;
    std::size_t failed = 0;
};

void collect(void* owner, const ReceivedDatagram& datagram) {
    auto& collected = *static_cast<Collected*>(owner);
    if (datagram.error) {
        ++collected.failed;
        return;
    }
    std::uint32_t number = 0;
    std::memcpy(&number, datagram.data, sizeof number);
    collected.numbers.push_back(number);
    if (datagram.systemMicroseconds)
        ++collected.stamped;
}

class PacedReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        socket.open(udp::v4());
        socket.bind(udp::endpoint(asio::ip::address_v4::loopback(), 0));
        to = socket.local_endpoint();
        peer.open(udp::v4());
        peer.bind(udp::endpoint(asio::ip::address_v4::loopback(), 0));
        if (!enableReceiveTimestamps(socket))
            GTEST_SKIP() << "no kernel receive stamps on this platform";
    }

    void sendNumbers(std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t n = first; n < first + count; ++n) {
            std::array<std::uint8_t, 100> datagram{};
            std::memcpy(datagram.data(), &n, sizeof n);
            peer.send_to(asio::buffer(datagram), to);
        }
    }

    // Runs the I/O service until `count` datagrams arrived, or 10 s passed.
    void runUntil(std::size_t count) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (collected.numbers.size() < count && std::chrono::steady_clock::now() < limit) {
            io.restart();
            io.run_for(std::chrono::milliseconds(20));
        }
    }

    static std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t count) {
        std::vector<std::uint32_t> numbers;
        for (std::uint32_t n = first; n < first + count; ++n)
            numbers.push_back(n);
        return numbers;
    }

    asio::io_context io;
    udp::socket socket{io};
    udp::endpoint to;
    udp::socket peer{io};
    Collected collected;
};

} // namespace

TEST_F(PacedReceiverTest, StreamFloodAndAfterSilenceEachArriveOnceInOrderStamped) {
    PacedReceiver receiver(io);
    ASSERT_TRUE(receiver.start(socket, &collect, &collected));
    EXPECT_FALSE(socket.is_open()); // taken over

    // A flood of many batches, waiting before the receiver first looks.
    sendNumbers(0, 10 * PacedReceiver::kBatch + 3);
    runUntil(10 * PacedReceiver::kBatch + 3);
    // A stream faster than the pace, while the receiver runs.
    std::uint32_t next = 10 * PacedReceiver::kBatch + 3;
    for (int burst = 0; burst < 20; ++burst) {
        sendNumbers(next, 3);
        next += 3;
        io.restart();
        io.run_for(std::chrono::milliseconds(1));
    }
    runUntil(next);
    // Silence for several paces, then one more: the receiver is waiting for readiness again.
    io.restart();
    io.run_for(PacedReceiver::kPace * 5);
    sendNumbers(next, 1);
    ++next;
    runUntil(next);

    EXPECT_EQ(collected.numbers, range(0, next));
    EXPECT_EQ(collected.stamped, collected.numbers.size());
    EXPECT_EQ(collected.failed, 0U);
}

TEST_F(PacedReceiverTest, SendsFromTheTakenSocketAndHandsOnNothingAfterStop) {
    PacedReceiver receiver(io);
    ASSERT_TRUE(receiver.start(socket, &collect, &collected));
    const std::array<std::uint8_t, 4> hello = {1, 2, 3, 4};
    boost::system::error_code error;
    EXPECT_TRUE(receiver.send(hello, peer.local_endpoint(), error)) << error.message();
    std::array<std::uint8_t, 16> got{};
    udp::endpoint from;
    EXPECT_EQ(peer.receive_from(asio::buffer(got), from), hello.size());
    EXPECT_EQ(from.port(), to.port());

    sendNumbers(0, 1);
    runUntil(1);
    EXPECT_EQ(collected.numbers.size(), 1U);
    receiver.stop();
    EXPECT_FALSE(receiver.running());
    sendNumbers(1, 5);
    io.restart();
    io.run_for(PacedReceiver::kPace * 3);
    EXPECT_EQ(collected.numbers.size(), 1U);
}

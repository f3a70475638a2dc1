#include "PacedReceiver.h"

#include "KernelStamp.h"

#include <boost/asio/steady_timer.hpp>

#if defined(__linux__)
#include <boost/asio/posix/stream_descriptor.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <array>
#include <cstring>

namespace nem {

namespace asio = boost::asio;
using asio::ip::udp;
using boost::system::error_code;

#if defined(__linux__)

namespace {

// The sender of an IPv4 or an IPv6 socket's datagram, as the kernel wrote it into the message.
udp::endpoint senderOf(const sockaddr_storage& from) {
    if (from.ss_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &from, sizeof v6);
        asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
        return {asio::ip::address_v6(bytes, v6.sin6_scope_id), ntohs(v6.sin6_port)};
    }
    sockaddr_in v4{};
    std::memcpy(&v4, &from, sizeof v4);
    return {asio::ip::address_v4(ntohl(v4.sin_addr.s_addr)), ntohs(v4.sin_port)};
}

} // namespace

struct PacedReceiver::State {
    explicit State(asio::io_context& io) : readiness(io), paceTimer(io) {}

    int descriptor = -1;
    DatagramHandler handler = nullptr;
    void* owner = nullptr;
    // Holds a duplicate of the descriptor while a readiness wait is outstanding, nothing otherwise.
    asio::posix::stream_descriptor readiness;
    asio::steady_timer paceTimer;
    std::chrono::steady_clock::time_point lastReadable{}; // the latest wake by readiness

    // What one recvmmsg fills: per datagram its bytes, sender and control data.
    std::array<std::array<std::uint8_t, kDatagramBytes>, kBatch> buffers{};
    std::array<sockaddr_storage, kBatch> senders{}; // an IPv4 or IPv6 socket's
    std::array<iovec, kBatch> parts{};
    struct alignas(cmsghdr) Control {
        std::array<char, CMSG_SPACE(sizeof(timespec))> bytes;
    };
    std::array<Control, kBatch> controls{};
    std::array<mmsghdr, kBatch> messages{};

    void prepare() {
        for (std::size_t i = 0; i < kBatch; ++i) {
            parts[i] = {buffers[i].data(), buffers[i].size()};
            msghdr& header = messages[i].msg_hdr;
            header = msghdr{};
            header.msg_name = &senders[i];
            header.msg_namelen = sizeof senders[i];
            header.msg_iov = &parts[i];
            header.msg_iovlen = 1;
            header.msg_control = controls[i].bytes.data();
            header.msg_controllen = controls[i].bytes.size();
            messages[i].msg_len = 0;
        }
    }

    // Lends the I/O service a duplicate of `original` to wait on; false when none can be made.
    bool lendDuplicate(int original) {
        const int duplicate = ::dup(original);
        if (duplicate < 0)
            return false;
        error_code ec;
        readiness.assign(duplicate, ec);
        if (ec)
            ::close(duplicate);
        return !ec;
    }

    // The duplicate stays registered while datagrams come slower than the pace, so each wait
    // after the first costs no system call of its own.
    void waitUntilReadable() {
        if (!readiness.is_open() && !lendDuplicate(descriptor)) {
            paceNext(); // cannot wait for readiness: keep looking at the pace
            return;
        }
        readiness.async_wait(asio::posix::stream_descriptor::wait_read,
                             [this](const error_code& status) {
                                 if (status != asio::error::operation_aborted && descriptor >= 0)
                                     readable();
                             });
    }

    // Woken by a datagram. Two wakes within one pace mean a stream faster than the pace: from
    // here on it is looked at once a pace instead, out of the readiness set.
    void readable() {
        const auto now = std::chrono::steady_clock::now();
        const bool fast = now - lastReadable < kPace;
        lastReadable = now;
        const Taken taken = receiveAll();
        if (descriptor < 0)
            return; // stopped by a handler
        if (fast && taken == Taken::Some) {
            error_code ignored;
            readiness.close(ignored);
            paceNext();
        } else {
            waitUntilReadable();
        }
    }

    void paceNext() {
        paceTimer.expires_after(kPace);
        paceTimer.async_wait([this](const error_code& status) {
            if (status == asio::error::operation_aborted || descriptor < 0)
                return;
            // Nothing came within a pace, or a flood fills batches faster than it: back to
            // waking when the socket is readable.
            if (receiveAll() == Taken::Some)
                paceNext();
            else if (descriptor >= 0)
                waitUntilReadable();
        });
    }

    enum class Taken { None, Some, Flood };

    // Takes everything waiting (or stops after a bounded number of calls, so that a socket that
    // keeps failing cannot hold the thread).
    Taken receiveAll() {
        std::size_t received = 0;
        for (int call = 0; call < 64 && descriptor >= 0; ++call) {
            prepare();
            const int count =
                ::recvmmsg(descriptor, messages.data(), kBatch, MSG_TRUNC | MSG_DONTWAIT, nullptr);
            if (count < 0) {
                const int error = errno;
                if (error == EAGAIN || error == EWOULDBLOCK)
                    break;
                if (error == EINTR)
                    continue;
                ReceivedDatagram failed;
                failed.error = error_code(error, boost::system::system_category());
                handler(owner, failed);
                ++received; // the call took the error; what follows it is looked at at once
                continue;
            }
            for (int i = 0; i < count && descriptor >= 0; ++i)
                deliver(static_cast<std::size_t>(i));
            received += static_cast<std::size_t>(count);
            if (static_cast<std::size_t>(count) < kBatch)
                break;
        }
        if (received == 0)
            return Taken::None;
        return received >= kBatch ? Taken::Flood : Taken::Some;
    }

    void deliver(std::size_t i) {
        ReceivedDatagram datagram;
        datagram.data = buffers[i].data();
        datagram.size = messages[i].msg_len;
        datagram.sender = senderOf(senders[i]);
        datagram.systemMicroseconds = kernelStamp(messages[i].msg_hdr);
        handler(owner, datagram);
    }
};

bool PacedReceiver::start(udp::socket& socket, DatagramHandler handler, void* owner) {
    stop();
    // Without a duplicate to wait on from the start (the process is out of descriptors), the
    // socket is left to its owner, which can receive without one.
    if (!enableReceiveTimestamps(socket) || !state->lendDuplicate(socket.native_handle()))
        return false;
    error_code ec;
    const int descriptor = socket.release(ec);
    if (ec) {
        error_code ignored;
        state->readiness.close(ignored);
        return false;
    }
    state->descriptor = descriptor;
    state->handler = handler;
    state->owner = owner;
    state->waitUntilReadable();
    return true;
}

bool PacedReceiver::send(std::span<const std::uint8_t> datagram, const udp::endpoint& destination,
                         error_code& error) {
    const ssize_t sent = ::sendto(state->descriptor, datagram.data(), datagram.size(), 0,
                                  destination.data(), static_cast<socklen_t>(destination.size()));
    if (sent < 0) {
        error = error_code(errno, boost::system::system_category());
        return false;
    }
    error = {};
    return true;
}

void PacedReceiver::stop() {
    if (state->descriptor < 0)
        return;
    error_code ignored;
    state->paceTimer.cancel();
    state->readiness.close(ignored);
    ::close(state->descriptor);
    state->descriptor = -1;
}

bool PacedReceiver::running() const {
    return state->descriptor >= 0;
}

#else

struct PacedReceiver::State {
    explicit State(asio::io_context&) {}
};

bool PacedReceiver::start(udp::socket&, DatagramHandler, void*) {
    return false;
}

bool PacedReceiver::send(std::span<const std::uint8_t>, const udp::endpoint&, error_code& error) {
    error = asio::error::bad_descriptor;
    return false;
}

void PacedReceiver::stop() {}

bool PacedReceiver::running() const {
    return false;
}

#endif

PacedReceiver::PacedReceiver(asio::io_context& ioService)
    : state(std::make_unique<State>(ioService)) {}

PacedReceiver::~PacedReceiver() {
    stop();
}

} // namespace nem

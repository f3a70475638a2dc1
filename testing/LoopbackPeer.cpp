/*
 * Sends and receives UDP datagrams through one loopback socket, so replies to what it sends come
 * back to its own port. Receiving rests on one step, a poll with a timeout followed by a single
 * read, which collectFor repeats until its time is up and drain repeats until nothing is waiting.
 * Failed socket calls throw, while silence gives an empty result. Collected datagrams can then be
 * turned into pad reports.
 */
#include "LoopbackPeer.h"

#include "MessageCrc.h"
#include "ReplyClassifier.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace nem {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads errno, so it must be called straight after the failing call.
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

LoopbackPeer::LoopbackPeer() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        fail("socket");
    // Room for a few seconds of every slot's reports, so nothing is lost while a test looks away.
    const int bufferSize = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    // Port 0 lets the system choose a free port; getsockname then tells which one it was.
    sockaddr_in address = loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        fail("bind");
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("getsockname");
    localPort = ntohs(address.sin_port);
}

LoopbackPeer::~LoopbackPeer() {
    ::close(fd);
}

void LoopbackPeer::sendRaw(std::uint16_t serverPort, const std::uint8_t* data, std::size_t size) {
    const sockaddr_in to = loopback(serverPort);
    if (::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        fail("sendto");
}

// The request is taken by value, so sealing changes the copy and not the caller's message.
void LoopbackPeer::sendRequest(std::uint16_t serverPort, RequestMessage request) {
    sealMessage(request.data());
    sendRaw(serverPort, request.data(), request.size());
}

std::optional<Datagram> LoopbackPeer::receive(std::chrono::milliseconds timeout,
                                              std::uint16_t* senderPort) {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0)
        return std::nullopt;
    // Larger than any UDP payload, so nothing is cut off. An empty datagram gives an empty vector,
    // which differs from no datagram at all.
    Datagram datagram(65536);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t received = ::recvfrom(fd, datagram.data(), datagram.size(), 0,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 0)
        fail("recv");
    if (senderPort)
        *senderPort = ntohs(from.sin_port);
    datagram.resize(static_cast<std::size_t>(received));
    return datagram;
}

std::vector<Datagram> LoopbackPeer::collectFor(std::chrono::milliseconds duration) {
    std::vector<Datagram> datagrams;
    const auto end = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
        // Rounded down to whole milliseconds: with 0.4 ms left this is 0, and the extra
        // millisecond below keeps the loop from spinning on zero timeouts.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        if (auto datagram = receive(left + std::chrono::milliseconds(1)))
            datagrams.push_back(std::move(*datagram));
    }
    return datagrams;
}

void LoopbackPeer::drain() {
    while (receive(std::chrono::milliseconds(0))) {
    }
}

// Keeps the order of arrival and throws at the first datagram of another kind, so callers must not
// pass port information replies.
std::vector<PadReportData> padReportsIn(const std::vector<Datagram>& datagrams) {
    std::vector<PadReportData> reports;
    for (const Datagram& datagram : datagrams) {
        const ClassifiedReply reply = classifyReply(datagram.data(), datagram.size());
        if (reply.kind != ReplyKind::PadData)
            throw std::runtime_error("the simulator sent something other than pad data");
        PadReportData report;
        // Copies the bytes, so the report does not depend on the datagram's lifetime or on the
        // record's alignment.
        std::memcpy(&report, reply.record, sizeof report);
        reports.push_back(report);
    }
    return reports;
}

} // namespace nem

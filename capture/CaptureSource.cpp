#include "CaptureSource.h"

#include "PcapReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nem {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024; // bytes

std::string systemError(const std::string& prefix) {
    return prefix + std::strerror(errno);
}

// Reads one byte, waiting for it; EOF at the end of the stream. Throws CaptureError if it fails.
int readByte(int fd, const std::string& errorPrefix) {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1)
            return byte;
        if (got == 0)
            return EOF;
        if (errno != EINTR)
            throw CaptureError(systemError(errorPrefix));
    }
}

} // namespace

CaptureSource::CaptureSource(const std::string& path_, CapturePasses passes, std::size_t holdLimit)
    : path(path_) {
    try {
        open(passes, holdLimit);
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        throw;
    }
}

void CaptureSource::open(CapturePasses passes, std::size_t holdLimit) {
    // Non-blocking, so that a FIFO without a writer does not hold the opening up.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw CaptureError(systemError(errorPrefix()));
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw CaptureError(systemError(errorPrefix()));
    if (S_ISDIR(status.st_mode))
        throw CaptureError(errorPrefix() + "is a folder, not a capture file: name a .pcap or "
                                           ".pcapng file in it");
    // A terminal would be read until someone types the end of a file, which nobody expects.
    if (::isatty(fd))
        throw CaptureError(errorPrefix() + "is a terminal, not a capture: name the capture file, "
                                           "or pipe it in (zcat x.pcap.gz | ... /dev/stdin)");
    seekable = S_ISREG(status.st_mode);
    if (S_ISFIFO(status.st_mode))
        awaitWriter();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (seekable)
        return;
    if (pending == EOF)
        pending = readByte(fd, errorPrefix());
    if (pending == EOF)
        throw CaptureError(errorPrefix() +
                           "nothing was written to it: expected a capture, got 0 bytes");
    if (passes == CapturePasses::Several)
        holdAll(holdLimit);
}

CaptureSource::~CaptureSource() {
    if (fd >= 0)
        ::close(fd);
}

void CaptureSource::awaitWriter() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kFifoWriterWait;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int result = ::poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (result > 0)
            return; // bytes to read, or a writer that came and went
        if (result == 0)
            break;
        if (errno != EINTR)
            throw CaptureError(systemError(errorPrefix()));
    }
    // Nothing came in that time. With a writer there, reading says "try again"; without, the end.
    unsigned char byte = 0;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) {
        pending = byte;
        return;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return; // a writer slow to start is waited for, as any pipe's reader does
    throw CaptureError(errorPrefix() + "no program is writing to this FIFO (waited " +
                       std::to_string(kFifoWriterWait.count()) +
                       " ms for one): start the program that writes the capture into it "
                       "first, or name the capture file itself");
}

void CaptureSource::holdAll(std::size_t holdLimit) {
    holding = true;
    bytes.push_back(static_cast<std::uint8_t>(pending));
    pending = EOF;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kReadChunk);
        const ssize_t got = ::read(fd, bytes.data() + had, kReadChunk);
        bytes.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw CaptureError(systemError(errorPrefix()));
        if (bytes.size() > holdLimit)
            throw CaptureError(errorPrefix() + "holds more than the " +
                               std::to_string(holdLimit / (1024 * 1024)) +
                               " MiB a capture from a pipe may take in memory, where it is held "
                               "to be read more than once: save it to a file and name that "
                               "instead");
    }
    bytes.shrink_to_fit();
    ::close(fd);
    fd = -1;
}

std::FILE* CaptureSource::startPass() {
    if (holding) {
        std::FILE* stream = ::fmemopen(bytes.data(), bytes.size(), "rb");
        if (stream == nullptr)
            throw CaptureError(systemError(errorPrefix()));
        return stream;
    }
    if (fd < 0)
        throw CaptureError(errorPrefix() + "a pipe can be read only once");
    if (seekable) {
        // Each pass from the one open file, so that a file renamed or replaced meanwhile is
        // still the one that was opened.
        const int copy = ::dup(fd);
        if (copy < 0 || ::lseek(copy, 0, SEEK_SET) != 0) {
            if (copy >= 0)
                ::close(copy);
            throw CaptureError(systemError(errorPrefix()));
        }
        std::FILE* stream = ::fdopen(copy, "rb");
        if (stream == nullptr) {
            ::close(copy);
            throw CaptureError(systemError(errorPrefix()));
        }
        return stream;
    }
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr)
        throw CaptureError(systemError(errorPrefix()));
    fd = -1;
    if (pending != EOF)
        std::ungetc(pending, stream);
    pending = EOF;
    return stream;
}

} // namespace nem

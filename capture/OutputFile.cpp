#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace nem {

namespace {

#ifdef _WIN32
constexpr int kOpenFlags = _O_WRONLY | _O_CREAT | _O_BINARY;
constexpr int kOpenMode = _S_IREAD | _S_IWRITE;
int openFile(const char* path) {
    return ::_open(path, kOpenFlags, kOpenMode);
}
int writeSome(int fd, const char* data, std::size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int closeFile(int fd) {
    return ::_close(fd);
}
int emptyFile(int fd) {
    return ::_chsize_s(fd, 0) == 0 ? 0 : -1;
}
#else
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
constexpr mode_t kOpenMode = 0666;
int openFile(const char* path) {
    return ::open(path, kOpenFlags, kOpenMode);
}
ssize_t writeSome(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}
int closeFile(int fd) {
    return ::close(fd);
}
int emptyFile(int fd) {
    return ::ftruncate(fd, 0);
}
#endif

std::string cannotWrite(const std::string& path, const std::string& reason) {
    return std::string("cannot write ") + path + ": " + reason;
}

// A regular file on one of the kernel's interface file systems: it takes a few words of control,
// not a capture or a report. Named by the file system, or nothing.
std::optional<std::string> kernelInterfaceOf(int fd) {
#ifdef __linux__
    struct KernelFileSystem {
        decltype(statfs::f_type) magic;
        const char* name;
    };
    static constexpr std::array<KernelFileSystem, 8> kKernelFileSystems{{
        {0x9fa0, "/proc"},
        {0x62656572, "/sys"},
        {0x64626720, "debugfs"},
        {0x74726163, "tracefs"},
        {0x27e0eb, "cgroup"},
        {0x63677270, "cgroup2"},
        {0x73636673, "securityfs"},
        {0x62656570, "configfs"},
    }};
    struct statfs fileSystem {};
    if (::fstatfs(fd, &fileSystem) != 0)
        return std::nullopt;
    for (const KernelFileSystem& known : kKernelFileSystems)
        if (fileSystem.f_type == known.magic)
            return std::string(known.name);
#else
    (void)fd;
#endif
    return std::nullopt;
}

// Opens path for writing without emptying it, and checks what it is. Throws with the reason.
int openChecked(const std::string& path) {
    errno = 0;
    const int fd = openFile(path.c_str());
    if (fd < 0) {
        const int cause = errno != 0 ? errno : EACCES;
        std::string advice = "choose a path you may write";
        if (cause == ENOENT)
            advice = "create the folder first, or choose another path";
        else if (cause == EISDIR)
            advice = "name a file in it instead";
        throw std::runtime_error(cannotWrite(path, std::strerror(cause)) + ": " + advice);
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && (status.st_mode & S_IFMT) == S_IFREG) {
        if (const auto kernel = kernelInterfaceOf(fd)) {
            closeFile(fd);
            throw std::runtime_error(cannotWrite(path, std::string("a kernel interface file (") +
                                                           *kernel + "), which holds no data") +
                                     ": choose a file on a disk");
        }
    }
    return fd;
}

bool isRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && (status.st_mode & S_IFMT) == S_IFREG;
}

} // namespace

OutputFile::OutputFile(const std::string& path, std::size_t bufferSize)
    : filePath(path), fd(openChecked(path)), buffer(std::max<std::size_t>(bufferSize, 1)) {
    // Emptied only now, on the one descriptor: a pipe or a device is opened once, and never
    // truncated.
    if (isRegularFile(fd) && emptyFile(fd) != 0) {
        const int cause = errno;
        closeFile(fd);
        throw std::runtime_error(cannotWrite(path, std::strerror(cause)));
    }
}

OutputFile::~OutputFile() {
    close();
}

bool OutputFile::write(std::string_view bytes) {
    handedBytes += bytes.size();
    if (error != 0)
        return false;
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), buffer.size() - buffered);
        std::memcpy(buffer.data() + buffered, bytes.data(), taken);
        buffered += taken;
        bytes.remove_prefix(taken);
        if (buffered == buffer.size() && !flush())
            return false;
    }
    return true;
}

void OutputFile::endRecord() {
    ++records;
    pendingEnds.push_back(handedBytes);
    countWholeRecords();
}

bool OutputFile::flush() {
    if (error != 0)
        return false;
    std::size_t done = 0;
    while (done < buffered) {
        const auto n = writeSome(fd, buffer.data() + done, buffered - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without an error would loop for ever.
            fail(n < 0 ? errno : EIO);
            break;
        }
        done += static_cast<std::size_t>(n);
        fileBytes += static_cast<std::uint64_t>(n);
    }
    buffered = 0;
    countWholeRecords();
    return error == 0;
}

bool OutputFile::close() {
    if (fd < 0)
        return error == 0;
    flush();
    if (closeFile(fd) != 0 && error == 0)
        fail(errno);
    fd = -1;
    return error == 0;
}

void OutputFile::fail(int errorNumber) {
    error = errorNumber != 0 ? errorNumber : EIO;
}

void OutputFile::countWholeRecords() {
    while (!pendingEnds.empty() && pendingEnds.front() <= fileBytes) {
        pendingEnds.pop_front();
        ++wholeRecords;
    }
}

std::optional<std::string> outputPathProblem(const std::string& path) {
    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    try {
        closeFile(openChecked(path));
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
    if (!existed)
        std::remove(path.c_str());
    return std::nullopt;
}

} // namespace nem

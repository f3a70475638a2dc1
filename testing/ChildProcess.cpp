#include "ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ; // the process environment, handed to each child

namespace nem {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int result = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), ::environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    inFd = in[1];
    outFd = out[0];
    errFd = err[0];
    if (result != 0)
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " +
                                 std::strerror(result));
}

ChildProcess::~ChildProcess() {
    if (!exited && pid > 0) {
        ::kill(pid, SIGKILL);
        int status;
        ::waitpid(pid, &status, 0);
    }
    ::close(inFd);
    ::close(outFd);
    ::close(errFd);
}

void ChildProcess::writeInput(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(inFd, text.data() + written, text.size() - written);
        if (n <= 0)
            throw std::runtime_error("cannot write to the child's input");
        written += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered text is searched before the clock is checked: "a\nb" yields "a" even with a
        // zero timeout, and "b" stays for later.
        if (const auto lineEnd = pendingOut.find('\n'); lineEnd != std::string::npos) {
            std::string line = pendingOut.substr(0, lineEnd);
            pendingOut.erase(0, lineEnd + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd waiting{outFd, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(outFd, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        pendingOut.append(buffer, static_cast<std::size_t>(n));
    }
}

void ChildProcess::signal(int signalNumber) {
    ::kill(pid, signalNumber);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG returns at once while the child runs, so the loop can watch the time limit
        // between 10 ms sleeps.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exited = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Reads until end of file, so it returns only when no process holds the write end.
std::string ChildProcess::drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

std::string ChildProcess::restOfOutput() {
    return pendingOut + drain(outFd);
}
std::string ChildProcess::errorOutput() {
    return drain(errFd);
}

} // namespace nem

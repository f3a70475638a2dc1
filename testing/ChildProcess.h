#pragma once
// Runs a program with its input and output in pipes, for the tests of the programs.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nem {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv); // argv[0] is the program path
    ~ChildProcess();                                             // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes to the child's standard input: a pipe of its own, open as long as this object lives.
    void writeInput(const std::string& text);
    // Reads standard output up to the next line break; nothing if none comes in time.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    void signal(int signalNumber);
    // The exit code once the child exits normally, -1 if a signal ended it, nothing on timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // All of standard output and standard error after the child has exited.
    std::string restOfOutput();
    std::string errorOutput();

private:
    static std::string drain(int fd);

    pid_t pid = -1;
    int inFd = -1;
    int outFd = -1;
    int errFd = -1;
    std::string pendingOut;
    bool exited = false;
};

} // namespace nem

// Runs a program of ours as a user would from a terminal or a script: arguments, extra
// environment, lines typed on its standard input, signals, and what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

class ChildProcess {
public:
    // Starts `argv[0]` with the given arguments; `env` entries are set on top of ours.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Type(const std::string& text);
    void CloseInput();
    void Signal(int signal);
    // Waits for the end; returns the exit code, or 128 + signal number when killed.
    int Wait();

    std::string Stdout() const;
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::string outPath_, errPath_;
    int exitCode_ = -1;
};

// The last non-empty line of a text.
std::string LastLine(const std::string& text);

}  // namespace orvane::test

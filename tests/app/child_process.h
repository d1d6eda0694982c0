// A program started by a test: its output on a pipe, its end awaited with a time-out, and
// killed when the test ends early.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orvane::test {

class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills and reaps a child that is still running.
    ~ChildProcess();

    // Starts `program` with `arguments` (argv[0] is added) and this process's environment,
    // with `environment` entries ("NAME=value") added or replacing. Its standard output goes
    // to a pipe.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {});

    // Reads the child's output until `text` has appeared or `timeoutMs` has passed.
    bool WaitForOutput(const std::string& text, int timeoutMs);

    void Signal(int signal);

    // The exit code, or 128 + the signal that ended it; nothing when it is still running
    // after `timeoutMs`.
    std::optional<int> Wait(int timeoutMs);

    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string received_;
};

}  // namespace orvane::test

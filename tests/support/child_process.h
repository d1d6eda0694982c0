// Runs a program of ours as a user would from a terminal or a script: arguments, extra
// environment, lines typed on its standard input, signals, and what it printed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

class ChildProcess {
  public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    ChildProcess() = default;
    // Starts `argv[0]` with the given arguments; `env` entries are set on top of ours.
    explicit ChildProcess(const std::vector<std::string>& argv, const Environment& env = {});
    // Kills and reaps a child that is still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `arguments`; `environment` entries are "NAME=value".
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {});

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Type(const std::string& text);
    // Waits until the program has read everything typed so far; false when it has not after
    // `timeoutMs`.
    bool WaitUntilInputRead(int timeoutMs);
    void CloseInput();
    void Signal(int signal);

    // Waits for the end; returns the exit code, or 128 + signal number when killed.
    int Wait();
    // The same, giving up after `timeoutMs` (nothing then).
    std::optional<int> Wait(int timeoutMs);
    // Waits until the program's standard output contains `text`.
    bool WaitForOutput(const std::string& text, int timeoutMs);

    std::string Stdout() const;
    std::string Stderr() const;

  private:
    bool Launch(const std::vector<std::string>& argv, const Environment& env);

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::string outPath_, errPath_;
    int exitCode_ = -1;
};

// The full path of program `name` on PATH (`name` itself when it is not found): the child is
// started with execv, which does not search.
std::string Which(const std::string& name);

// The last non-empty line of a text.
std::string LastLine(const std::string& text);

// The start of a command line that runs its command in a mount namespace of its own: root's
// directly; anyone else's inside a user namespace of their own as well, where they stay
// themselves (the user database and file owners see the same user) but may mount.
std::vector<std::string> OwnMountNamespace();
// True when OwnMountNamespace() works here.
bool HaveOwnMountNamespace();

}  // namespace orvane::test

/*
 * Spawns a program with its standard output on a pipe, then lets a test wait for text in that
 * output, signal the child and collect its exit status. A positive pid_ means a child not yet
 * reaped, and the signalling and waiting code checks it first. Time-outs are counted on the steady
 * clock, so changes to the wall clock don't affect them.
 */
#include "tests/app/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <thread>

extern char** environ;

namespace orvane::test {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ChildProcess::~ChildProcess() {
    // With pid_ at -1, kill would signal every process this user may reach.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0)
        close(output_);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    // These pointers lead into argStrings, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Our entries replace inherited ones of the same name: with both, the child would see
    // whichever comes first.
    auto overridden = [&environment](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        for (const std::string& own : environment) {
            if (std::string_view(own).substr(0, own.find('=')) == name)
                return true;
        }
        return false;
    };
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        if (!overridden(*e))
            envStrings.emplace_back(*e);
    }
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output loses close-on-exec, while both original pipe ends close in
    // the child.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int result =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, read would never report end of file after the child
    // exits.
    close(pipeFds[1]);
    output_ = pipeFds[0];
    if (result != 0)
        pid_ = -1;
    return result == 0;
}

bool ChildProcess::WaitForOutput(const std::string& text, int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    // Text collected by earlier calls counts too, and a match may span two reads.
    while (received_.find(text) == std::string::npos) {
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return false;
        pollfd p{output_, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        // End of file or a read error: no more output will come.
        if (n <= 0)
            return received_.find(text) != std::string::npos;
        received_.append(buffer, size_t(n));
    }
    return true;
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0)
        kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(int timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once reaped, the number may be given to another process, so it is forgotten; a
            // second Wait returns nothing.
            pid_ = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            // A child ended by SIGKILL (9) gives 137.
            return 128 + WTERMSIG(status);
        }
        // Checked after waitpid, so a time-out of 0 still polls once.
        if (NowMs() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

}  // namespace orvane::test

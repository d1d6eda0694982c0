/*
 * Starts a program with fork and execv and lets a test feed, signal and await it. Its input comes
 * through a pipe whose write end stays here, while its output and errors go to two temporary
 * files, which can be read at any time and never block the child as a full pipe would. Both waits
 * store the exit code once the child is reaped, and the destructor relies on that code to tell
 * whether a child is still to be killed.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane::test {

namespace {

// mkstemp fills in the X characters in place and creates the file, so the child can later open it
// without O_CREAT.
std::string TempFile(const char* tag) {
    std::string path = std::string("/tmp/orvane-child-") + tag + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0)
        close(fd);
    return path;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& env) {
    Launch(argv, env);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Environment env;
    for (const std::string& entry : environment) {
        // Splits at the first equals sign only: "A=b=c" sets A to "b=c", and an entry without one
        // sets an empty value.
        const size_t eq = entry.find('=');
        env.emplace_back(entry.substr(0, eq), eq == std::string::npos ? "" : entry.substr(eq + 1));
    }
    return Launch(argv, env);
}

bool ChildProcess::Launch(const std::vector<std::string>& argv, const Environment& env) {
    // pid_ keeps its value after the child has ended, so one object runs one child and a second
    // start is refused.
    if (pid_ > 0)
        return false;
    outPath_ = TempFile("out");
    errPath_ = TempFile("err");
    int in[2];
    if (pipe(in) != 0)
        return false;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        // The child must not keep the write end of its own input, or it would never see the end of
        // input after CloseInput().
        close(in[1]);
        const int out = open(outPath_.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(errPath_.c_str(), O_WRONLY | O_TRUNC);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        // A test runner may have blocked signals; the program starts as from a shell.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. Launch() has returned true in the parent all the same, so
        // a program that cannot be run shows up as exit code 127 from Wait(). _exit skips the exit
        // handlers and stream buffers copied from the test process.
        _exit(127);
    }
    close(in[0]);
    stdinFd_ = in[1];
    return pid_ > 0;
}

ChildProcess::~ChildProcess() {
    // A negative exit code means not yet reaped. Wait() after the kill keeps the child from
    // staying behind as a zombie.
    if (pid_ > 0 && exitCode_ < 0) {
        kill(pid_, SIGKILL);
        Wait();
    }
    if (stdinFd_ >= 0)
        close(stdinFd_);
    if (!outPath_.empty())
        unlink(outPath_.c_str());
    if (!errPath_.empty())
        unlink(errPath_.c_str());
}

void ChildProcess::Type(const std::string& text) {
    if (stdinFd_ >= 0 && write(stdinFd_, text.data(), text.size()) < 0) {
        // The program has gone; Wait() tells how.
    }
}

bool ChildProcess::WaitUntilInputRead(int timeoutMs) {
    // A pipe tells from either end how many bytes it holds.
    for (int waited = 0;; waited += 5) {
        int unread = 0;
        if (stdinFd_ < 0 || ioctl(stdinFd_, FIONREAD, &unread) < 0)
            return false;
        if (unread == 0)
            return true;
        if (waited >= timeoutMs)
            return false;
        usleep(5000);
    }
}

void ChildProcess::CloseInput() {
    if (stdinFd_ >= 0)
        close(stdinFd_);
    // Marks the pipe as closed, so that Type() does nothing, WaitUntilInputRead() returns false
    // and the destructor does not close it again.
    stdinFd_ = -1;
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0)
        kill(pid_, signal);
}

int ChildProcess::Wait() {
    // A child can be reaped only once, so later calls answer from the stored code.
    if (exitCode_ >= 0 || pid_ <= 0)
        return exitCode_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
    }
    // A child killed by SIGKILL, signal 9, gives 128 + 9 = 137, as in a shell.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitCode_;
}

std::optional<int> ChildProcess::Wait(int timeoutMs) {
    if (exitCode_ >= 0 || pid_ <= 0)
        return exitCode_ >= 0 ? std::optional<int>(exitCode_) : std::nullopt;
    for (int waited = 0;; waited += 10) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child is still running. The check comes before
        // the time limit, so a timeout of 0 still looks once.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        if (waited >= timeoutMs)
            return std::nullopt;
        usleep(10'000);
    }
}

bool ChildProcess::WaitForOutput(const std::string& text, int timeoutMs) {
    for (int waited = 0;; waited += 10) {
        // The whole file is read again on each turn, so text that arrives in several pieces is
        // still found.
        if (Stdout().find(text) != std::string::npos)
            return true;
        if (waited >= timeoutMs)
            return false;
        usleep(10'000);
    }
}

std::string ChildProcess::Stdout() const {
    return ReadAll(outPath_);
}
std::string ChildProcess::Stderr() const {
    return ReadAll(errPath_);
}

std::string LastLine(const std::string& text) {
    std::string last, line;
    std::istringstream in(text);
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

std::vector<std::string> OwnMountNamespace() {
    std::vector<std::string> argv{"/usr/bin/unshare"};
    if (geteuid() != 0)
        argv.insert(argv.end(), {"--map-current-user", "--keep-caps"});
    // Private propagation keeps mounts made inside from appearing outside the namespace.
    argv.insert(argv.end(), {"--mount", "--propagation", "private"});
    return argv;
}

bool HaveOwnMountNamespace() {
    std::vector<std::string> argv = OwnMountNamespace();
    if (access(argv[0].c_str(), X_OK) != 0)
        return false;
    // Tries the real command line on a program that just succeeds: if unshare is refused, its own
    // failure code makes the result false.
    argv.push_back("/bin/true");
    ChildProcess probe(argv);
    probe.CloseInput();
    return probe.Wait() == 0;
}

std::string Which(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    // The first match in PATH order wins. An absolute name replaces the folder when the two are
    // joined, so it is tested as it stands.
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return name;
}

}  // namespace orvane::test

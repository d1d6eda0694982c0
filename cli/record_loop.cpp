/*
 * Keeps a running recording going until something ends it, and reports what that was. A single
 * poll waits on the stop signals, standard input and the recording's own stop event, with a
 * timeout that also drives the status line and the time limit. BlockStopSignals has to run first,
 * because signals reach the signalfd only while they are blocked from normal delivery.
 * CommandReader turns input lines into quit and pause commands for the loop, and every way out of
 * the loop passes through MarkStopped.
 */
#include "cli/record_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/capture.h"

namespace orvane {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The terminal closing: the recording so far is worth a finished file.
    sigaddset(&set, SIGHUP);
    return set;
}

// Drops fractions of a second and lets the hours grow past two digits: 3725.9 gives "01:02:05".
std::string FormatElapsed(double seconds) {
    const long total = long(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, (total / 60) % 60,
                  total % 60);
    return text;
}

// Reads what is available on stdin and reacts to complete lines.
class CommandReader {
  public:
    enum class Command { None, Quit, Pause };

    // False once stdin has ended; a recorder started from a script keeps recording.
    bool Read(Command& command) {
        char chunk[256];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        // One read may end in the middle of a line or hold several, so the unfinished tail stays
        // in line_ for the next call.
        line_.append(chunk, size_t(n));
        command = Command::None;
        size_t end;
        while ((end = line_.find('\n')) != std::string::npos) {
            const std::string text = line_.substr(0, end);
            line_.erase(0, end + 1);
            // Only the first character that is not blank counts, so "  quit" works like "q". An
            // empty line gives '\0' and matches no command.
            const size_t first = text.find_first_not_of(" \t\r");
            const char c = first == std::string::npos ? '\0' : text[first];
            if (c == 'q' || c == 'Q')
                command = Command::Quit;
            else if ((c == 'p' || c == 'P') && command != Command::Quit)
                command = Command::Pause;
        }
        // Bounds the memory used by input that never sends a newline.
        if (line_.size() > 4096)
            line_.clear();
        return true;
    }

  private:
    std::string line_;
};

}  // namespace

bool BlockStopSignals() {
    sigset_t set = StopSignals();
    // Threads inherit the mask of the thread that creates them, which is how one call covers those
    // started later. pthread_sigmask returns 0 on success and an error number otherwise.
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

const char* StopReasonText(StopReason reason) {
    switch (reason) {
        case StopReason::TimeLimit:
            return "--seconds reached";
        case StopReason::Interrupted:
            return "interrupted (SIGINT, Ctrl-C)";
        case StopReason::Terminated:
            return "terminated (SIGTERM)";
        case StopReason::HungUp:
            return "hung up (SIGHUP)";
        case StopReason::SelfStopped:
            return "the recording stopped by itself";
        case StopReason::QuitKey:
            break;
    }
    return "q on standard input";
}

StopReason RunUntilStopped(CCapture& job, double seconds,
                           const std::function<std::string()>& status) {
    sigset_t set = StopSignals();
    // Should this fail, the -1 is harmless to poll, which skips negative descriptors, and the
    // close at the end is skipped too.
    const int signalFd = signalfd(-1, &set, SFD_CLOEXEC);
    const bool terminal = isatty(STDERR_FILENO);
    const int64_t frequency = job.Clock().Frequency();
    const int64_t limit = seconds > 0 ? int64_t(std::llround(seconds * double(frequency))) : 0;
    CommandReader commands;
    bool stdinOpen = true;
    bool paused = false;
    // The time limit's exit is the one that does not set a reason, so it relies on this initial
    // value.
    StopReason reason = StopReason::TimeLimit;

    for (;;) {
        const int64_t elapsed = job.ElapsedTicks();
        if (limit && elapsed >= limit)
            break;
        if (terminal) {
            std::fprintf(stderr, "\r%s %s  %s\033[K", paused ? "paused " : "recording",
                         FormatElapsed(double(elapsed) / frequency).c_str(),
                         status ? status().c_str() : "");
        }
        // Wake for the status line twice a second, and exactly at the time limit.
        int timeoutMs = 500;
        if (limit && !paused) {
            const int64_t left = limit - elapsed;
            // Rounds up to whole milliseconds. With 1,000,000 ticks a second and 1,500 left, this
            // gives 2 ms; rounding down would wake too early and then spin on zero timeouts until
            // the limit.
            timeoutMs =
                int(std::min<int64_t>(timeoutMs, (left * 1000 + frequency - 1) / frequency));
        }
        pollfd fds[3] = {{signalFd, POLLIN, 0},
                         {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0},
                         {job.SelfStopped().Fd(), POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, starts the round again with a fresh
        // elapsed time and timeout.
        if (poll(fds, 3, std::max(timeoutMs, 0)) < 0)
            continue;
        // Tested before the signals and the keyboard, so a recording that stopped by itself is
        // reported as such even if Ctrl-C arrives in the same round.
        if (fds[2].revents & POLLIN) {
            reason = StopReason::SelfStopped;
            break;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            const bool known = read(signalFd, &info, sizeof info) == ssize_t(sizeof info);
            reason = !known                      ? StopReason::Interrupted
                     : info.ssi_signo == SIGTERM ? StopReason::Terminated
                     : info.ssi_signo == SIGHUP  ? StopReason::HungUp
                                                 : StopReason::Interrupted;
            break;
        }
        // A closed pipe can report POLLHUP without POLLIN. Reading then finds the end of input,
        // and stdinOpen turns the entry into -1; left in place, it would wake poll at once in
        // every round.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            CommandReader::Command command = CommandReader::Command::None;
            if (!commands.Read(command)) {
                stdinOpen = false;
            } else if (command == CommandReader::Command::Quit) {
                reason = StopReason::QuitKey;
                break;
            } else if (command == CommandReader::Command::Pause) {
                paused = !paused;
                if (paused)
                    job.Pause();
                else
                    job.Resume();
            }
        }
    }
    // Placed after the loop so that all reasons for stopping share it, and before the terminal and
    // descriptor cleanup.
    job.MarkStopped();
    if (terminal)
        std::fprintf(stderr, "\r\033[K");
    if (signalFd >= 0)
        close(signalFd);
    return reason;
}

}  // namespace orvane

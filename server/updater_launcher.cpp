#include "server/updater_launcher.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "server/server_log.h"

namespace orvane {
namespace {

template <typename Call>
auto RetryOnInterrupt(Call call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

}  // namespace

bool LaunchUpdater(const std::string& program, const std::string& argument) {
    // Everything the child needs is prepared here: between fork and exec only async-signal-safe
    // calls are allowed.
    std::string programArg = program;
    std::string argumentArg = argument;
    char* argv[] = {programArg.data(), argumentArg.data(), nullptr};
    // The grandchild writes its errno here when exec fails; a successful exec closes the pipe.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;

    const pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        ServerLog("updater not started: fork failed");
        return false;
    }
    if (child == 0) {
        // The middle process leaves at once, so the updater is adopted by init and outlives us
        // without becoming our zombie.
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0)
            _exit(grandchild < 0 ? 1 : 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0 && devNull != STDIN_FILENO) {
            dup2(devNull, STDIN_FILENO);
            close(devNull);
        }
        close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
        execv(argv[0], argv);
        const int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }

    close(report[1]);
    int status = 0;
    RetryOnInterrupt([&] { return waitpid(child, &status, 0); });
    int error = 0;
    const ssize_t got = RetryOnInterrupt([&] { return read(report[0], &error, sizeof error); });
    close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ServerLog("updater not started: fork failed");
        return false;
    }
    if (got != 0) {
        ServerLog("updater not started: exec failed, errno " + std::to_string(error));
        return false;
    }
    return true;
}

}  // namespace orvane

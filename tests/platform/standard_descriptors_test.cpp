#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace orvane {
namespace {

std::string Target(int fd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// In a child process: closes `closed`, then makes the standard descriptors sound and opens
// a file. Exit code 0 when every closed one now holds /dev/null, every other one still
// holds what it held, and the new file got a number above 2; else the number of the first
// descriptor that is wrong, plus 10.
int RunWithClosed(const std::vector<int>& closed) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::string before[3];
        for (int fd = 0; fd < 3; ++fd)
            before[fd] = Target(fd);
        for (int fd : closed)
            close(fd);
        EnsureStandardDescriptors();
        const int file = open("/proc/self/stat", O_RDONLY);
        for (int fd = 0; fd < 3; ++fd) {
            bool wasClosed = false;
            for (int c : closed)
                wasClosed = wasClosed || c == fd;
            if (Target(fd) != (wasClosed ? std::string("/dev/null") : before[fd]))
                _exit(10 + fd);
        }
        _exit(file > 2 ? 0 : 9);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StandardDescriptors, ClosedOnesHoldDevNullAndOpenOnesStay) {
    const std::vector<std::vector<int>> cases = {{}, {0}, {1}, {2}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        std::string label = "closed:";
        for (int fd : closed)
            label.append(1, ' ').append(std::to_string(fd));
        EXPECT_EQ(RunWithClosed(closed), 0) << label;
    }
}

}  // namespace
}  // namespace orvane

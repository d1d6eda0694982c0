/*
 * Mounts a tmpfs of a set size and fills it on request. The constructor tries a plain mount first
 * and, when that is not permitted, forks a child that mounts it in namespaces of its own. Two
 * pipes join the processes: the child sends one status byte on the first, then blocks on the
 * second until this process closes its end. path_ holds the folder or the route through the child,
 * so FreeBytes and Fill work alike in both cases.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace orvane::test {

namespace {

// In the forked child of a process that may run threads: system calls only.
bool WriteFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY);
    if (fd < 0)
        return false;
    // The kernel wants a whole id map in a single write, so a short write counts as failure.
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return ok;
}

}  // namespace

SmallDisk::SmallDisk(int megabytes) {
    const std::string options = "size=" + std::to_string(megabytes) + "m";
    if (mount("tmpfs", dir_.Str().c_str(), "tmpfs", 0, options.c_str()) == 0) {
        path_ = dir_.Str();
        mounted_ = true;
        return;
    }
    why_ = std::strerror(errno);
    if (errno == EPERM && MountInOwnNamespace(options)) {
        mounted_ = true;
        why_.clear();
    }
}

bool SmallDisk::MountInOwnNamespace(const std::string& options) {
    // Everything the child needs is made before the fork.
    const std::string uidMap = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
    // The fields are the id inside, the id outside and a count: group 1000 gives "1000 1000 1" and
    // keeps its number.
    const std::string gidMap = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";
    const std::string target = dir_.Str();
    int ready[2], hold[2];
    // Close-on-exec keeps the pipe ends out of programs started later; one that held the write end
    // of hold would keep the child alive after its release.
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;
    if (pipe2(hold, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(hold[1]);
        // Our own user as ourselves, with the rights to mount in the namespace that goes
        // with it; the mount is seen by nobody outside.
        char status = 0;
        // The order matters: an unprivileged process may write its group map only after setgroups
        // is denied, and the mounts are made private before the tmpfs is added. The status names
        // the step that failed.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            status = 1;
        else if (!WriteFile("/proc/self/setgroups", "deny") ||
                 !WriteFile("/proc/self/uid_map", uidMap) ||
                 !WriteFile("/proc/self/gid_map", gidMap))
            status = 2;
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()) != 0)
            status = 3;
        // Saved before write can change it; the parent turns the exit code back into an error
        // text.
        const int error = errno;
        if (write(ready[1], &status, 1) != 1 || status != 0)
            _exit(error & 0x7F);
        // Until the object lets go, or this test process is gone.
        char byte;
        while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    // Without closing its own copy of this end, the parent would wait forever for a child that
    // died before answering.
    close(ready[1]);
    close(hold[0]);
    if (pid < 0) {
        close(ready[0]);
        close(hold[1]);
        return false;
    }
    char status = 1;
    const bool answered = read(ready[0], &status, 1) == 1;
    close(ready[0]);
    if (!answered || status != 0) {
        close(hold[1]);
        int exit = 0;
        waitpid(pid, &exit, 0);
        const char* step = status == 1 ? "no user namespace" : status == 2 ? "no user mapping"
                                                                              : "no mount";
        why_ += std::string("; in a namespace of its own: ") + step + " (" +
                std::strerror(WIFEXITED(exit) ? WEXITSTATUS(exit) : 0) + ")";
        return false;
    }
    holder_ = pid;
    release_ = hold[1];
    path_ = "/proc/" + std::to_string(pid) + "/root" + target;
    return true;
}

SmallDisk::~SmallDisk() {
    if (holder_ > 0) {
        // Closing comes first: it ends the child's read, so the child exits and waitpid can
        // return.
        close(release_);
        waitpid(holder_, nullptr, 0);
    } else if (mounted_) {
        umount2(dir_.Str().c_str(), MNT_DETACH);
    }
}

int64_t SmallDisk::FreeBytes() const {
    struct statvfs info {};
    statvfs(path_.c_str(), &info);
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

void SmallDisk::Fill(int64_t leaveBytes) {
    const int fd = open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    const std::vector<char> chunk(64 * 1024, 'x');
    while (FreeBytes() > leaveBytes) {
        // Cuts the last chunk to fit: with 102400 bytes free and 4096 to leave, it writes 65536
        // and then, if the free space fell by just that, 32768.
        const size_t n = size_t(std::min<int64_t>(int64_t(chunk.size()), FreeBytes() - leaveBytes));
        if (write(fd, chunk.data(), n == 0 ? chunk.size() : n) <= 0)
            break;
    }
    close(fd);
}

}  // namespace orvane::test

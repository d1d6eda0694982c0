#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace orvane::test {

SmallDisk::SmallDisk(int megabytes) {
    const std::string options = "size=" + std::to_string(megabytes) + "m";
    if (mount("tmpfs", dir_.Str().c_str(), "tmpfs", 0, options.c_str()) == 0)
        mounted_ = true;
    else
        why_ = std::strerror(errno);
}

SmallDisk::~SmallDisk() {
    if (mounted_)
        umount2(dir_.Str().c_str(), MNT_DETACH);
}

int64_t SmallDisk::FreeBytes() const {
    struct statvfs info {};
    statvfs(dir_.Str().c_str(), &info);
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

void SmallDisk::Fill(int64_t leaveBytes) {
    const int fd = open((dir_.Str() + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    const std::vector<char> chunk(64 * 1024, 'x');
    while (FreeBytes() > leaveBytes) {
        const size_t n = size_t(std::min<int64_t>(int64_t(chunk.size()), FreeBytes() - leaveBytes));
        if (write(fd, chunk.data(), n == 0 ? chunk.size() : n) <= 0)
            break;
    }
    close(fd);
}

}  // namespace orvane::test

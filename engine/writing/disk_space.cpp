#include "engine/writing/disk_space.h"

#include <sys/statvfs.h>

#include <cstdio>

namespace orvane {

int64_t FreeDiskBytes(const std::string& folder) {
    struct statvfs info {};
    if (statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return -1;
    // f_bavail, not f_bfree: the blocks kept for root are not ours to fill.
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

std::string MegabytesText(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

}  // namespace orvane

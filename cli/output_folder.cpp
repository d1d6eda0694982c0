/*
 * Makes sure the recorder can store its files before it starts. The folder and its missing parents
 * are created, the path is confirmed to be a folder, and a throwaway file is made and deleted in
 * it. The first step that fails ends the check.
 */
#include "cli/output_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace orvane {

bool PrepareOutputFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error)
            *error = "cannot create the output folder " + folder + ": " + ec.message();
        return false;
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        if (error)
            *error = "the output folder " + folder + " is not a folder";
        return false;
    }
    // Try it for real: permissions alone do not tell (read-only mounts, root squash).
    std::string probe = folder + "/.orvane-write-test-XXXXXX";
    // mkstemp replaces the X's inside `probe` itself, so the unlink below removes the file
    // actually made.
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        if (error)
            *error = "cannot write into the output folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

}  // namespace orvane

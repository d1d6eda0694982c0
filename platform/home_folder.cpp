/*
 * Takes the user's home folder from HOME, falls back to the password database when HOME is unset
 * or empty, and can write that fallback into the environment so that later getenv calls agree.
 */
#include "platform/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace orvane {

namespace {

std::string DatabaseHomeFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles from 4096 bytes up to 1 MiB; if that is still too small, the result
        // is empty.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !found->pw_dir)
            return {};
        return found->pw_dir;
    }
}

}  // namespace

std::string UserHomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    return DatabaseHomeFolder();
}

void EnsureHomeEnvironment() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return;
    const std::string folder = DatabaseHomeFolder();
    if (!folder.empty())
        setenv("HOME", folder.c_str(), 1);
}

}  // namespace orvane

#include "cli/output_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace orvane {

namespace {

// The Documents entry of ~/.config/user-dirs.dirs ("$HOME/Documents" style), or empty.
std::string XdgDocumentsFolder(const std::string& home) {
    if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env) return env;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const std::string config = configHome && *configHome ? configHome : home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=\"";
        if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return {};
}

}  // namespace

std::string DefaultOutputFolder() {
    const char* homeEnv = std::getenv("HOME");
    const std::string home = homeEnv && *homeEnv ? homeEnv : ".";
    std::string documents = XdgDocumentsFolder(home);
    if (documents.empty()) documents = home + "/Documents";
    return documents + "/OrvaneRecorder";
}

bool PrepareOutputFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error) *error = "cannot create the output folder " + folder + ": " + ec.message();
        return false;
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        if (error) *error = "the output folder " + folder + " is not a folder";
        return false;
    }
    // Try it for real: permissions alone do not tell (read-only mounts, root squash).
    std::string probe = folder + "/.orvane-write-test-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) {
        if (error) *error = "cannot write into the output folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

}  // namespace orvane

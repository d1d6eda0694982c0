#include "tests/support/device_env.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace orvane::test {

namespace {

// Strips the whitespace an editor may leave around a line, including a CR from CRLF files.
std::string Trim(const std::string& text) {
    const char* const kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

}  // namespace

bool LoadDeviceEnvironment() {
    const char* path = std::getenv("ORVANE_DEVICES_ENV");
    if (path == nullptr || *path == '\0') {
        return true;
    }
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        line = Trim(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto equals = line.find('=');
        // A line that is not NAME=value means the file is not what the fixture writes;
        // carrying on would run the test against the wrong display or sound server.
        if (equals == std::string::npos || equals == 0) {
            return false;
        }
        const std::string name = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (setenv(name.c_str(), value.c_str(), 1) != 0) {
            return false;
        }
    }
    return !file.bad();
}

}  // namespace orvane::test

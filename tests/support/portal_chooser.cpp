/*
 * Writes a shell script that shares two files with the test: each run adds a line to `asked` and
 * prints `choice`, so Choose takes effect from the next run on.
 */
#include "tests/support/portal_chooser.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace orvane::test {

PortalChooser::PortalChooser(const std::string& output) {
    const std::filesystem::path script = dir_.Path() / "chooser.sh";
    {
        // The inner block closes the stream, so the script is fully written before it becomes
        // executable.
        std::ofstream out(script);
        out << "#!/bin/sh\necho asked >> '" << (dir_.Path() / "asked").string() << "'\ncat '"
            << (dir_.Path() / "choice").string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    Choose(output);
}

std::pair<std::string, std::string> PortalChooser::Env() const {
    return {"ORVANE_PORTAL_CHOOSER", (dir_.Path() / "chooser.sh").string()};
}

void PortalChooser::Choose(const std::string& output) const {
    std::ofstream(dir_.Path() / "choice") << output << "\n";
}

int PortalChooser::TimesAsked() const {
    std::ifstream in(dir_.Path() / "asked");
    // Before the first run `asked` does not exist, and the count stays 0.
    int count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    return count;
}

}  // namespace orvane::test

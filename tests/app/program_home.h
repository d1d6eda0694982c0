// A home of its own for a test that runs orvane-recorder as a user starts it: its settings,
// log and runtime folders, and the environment that points the program at them.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace orvane {
namespace test {

class ProgramHome {
  public:
    ProgramHome() {
        // Private, as a session's runtime folder is: the program's one-instance socket lives
        // there, and Qt refuses a folder others may enter.
        std::filesystem::create_directories(Path() / "runtime");
        std::filesystem::permissions(Path() / "runtime", std::filesystem::perms::owner_all);
    }

    const std::filesystem::path& Path() const { return dir_.Path(); }
    std::string SettingsFile() const {
        return (Path() / "config/Orvane/OrvaneRecorder.conf").string();
    }
    std::string LogFile() const {
        return (Path() / "state/OrvaneRecorder/OrvaneRecorder.log").string();
    }
    std::string Log() const {
        std::ifstream in(LogFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The program's environment on the test display; entries of `more` come last and win.
    std::vector<std::string> Environment(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb",
                                        "XDG_CONFIG_HOME=" + (Path() / "config").string(),
                                        "XDG_STATE_HOME=" + (Path() / "state").string(),
                                        "XDG_RUNTIME_DIR=" + (Path() / "runtime").string(),
                                        "HOME=" + Path().string(),
                                        "LSAN_OPTIONS=suppressions=" ORVANE_LSAN_SUPPRESSIONS};
        env.insert(env.end(), more.begin(), more.end());
        return env;
    }

  private:
    TempDir dir_;
};

}  // namespace test
}  // namespace orvane

/*
 * Gives a recorder run folders of its own and looks at what it leaves behind. A test that needs
 * settings stores them before the start, launches the recorder with Env, then waits for a
 * recording or reads the log. Settings and log both sit under the one temporary folder.
 */
#include "tests/cli/recorder_home.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/wait.h"

namespace orvane {
namespace test {

ChildProcess::Environment RecorderHome::Env(ChildProcess::Environment more) const {
    more.emplace_back("HOME", dir.Str());
    more.emplace_back("XDG_CONFIG_HOME", dir.Str() + "/config");
    more.emplace_back("XDG_DOCUMENTS_DIR", dir.Str() + "/Documents");
    more.emplace_back("XDG_STATE_HOME", dir.Str() + "/state");
    return more;
}

std::string RecorderHome::Log() const {
    return Slurp(LogFile());
}

// Each call truncates the file, so a second one replaces the earlier settings. The stream is a
// temporary, closed before the return.
void RecorderHome::StoreSettings(const std::string& lines) const {
    std::filesystem::create_directories(std::filesystem::path(SettingsFile()).parent_path());
    std::ofstream(SettingsFile()) << "[General]\n" << lines << "\n";
}

// A missing file reads as an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string WaitForRecording(const std::string& folder) {
    for (int i = 0; i < 600; ++i) {
        std::error_code ec;
        // With the error code, a folder not yet created gives an empty loop and another try.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".mp4" || ext == ".m4a")
                return entry.path().string();
        }
        SleepMs(50);
    }
    return {};
}

std::string DecodeErrors(const std::string& path) {
    ChildProcess run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", path, "-fps_mode",
                      "passthrough", "-enc_time_base", "-1", "-f", "null", "-"});
    const int code = run.Wait();
    // The exit code goes in front so that a failure with no message is not taken for success.
    return code == 0 ? run.Stderr() : "exit " + std::to_string(code) + ": " + run.Stderr();
}

}  // namespace test
}  // namespace orvane

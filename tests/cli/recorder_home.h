// What the tests of orvane-record share: a home of the recorder's own for each run, the
// recording it opens, and ffmpeg's verdict on a file.
#pragma once

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace test {

// A home of its own for each run, so that the recorder reads and writes no real settings and
// keeps its log where the test can read it.
struct RecorderHome {
    TempDir dir;
    // The recorder's environment: `more`, then the home's folders.
    ChildProcess::Environment Env(ChildProcess::Environment more = {}) const;
    std::string SettingsFile() const { return dir.Str() + "/config/Orvane/OrvaneRecorder.conf"; }
    std::string LogFile() const { return dir.Str() + "/state/OrvaneRecorder/OrvaneRecorder.log"; }
    std::string Log() const;
    // Stores settings as the window writes them: `lines` of "name=value".
    void StoreSettings(const std::string& lines) const;
};

std::string Slurp(const std::string& path);

// The first recording (.mp4, .m4a) in `folder` once the recorder has made it; empty when none
// comes within 30 s.
std::string WaitForRecording(const std::string& folder);

// What ffmpeg says while it decodes every stream to the end: empty when all went well.
// Pictures keep their own times: a constant-rate output would round a camera's uneven times
// onto a guessed rate and complain about its own rounding.
std::string DecodeErrors(const std::string& path);

}  // namespace test
}  // namespace orvane

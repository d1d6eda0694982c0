// Recovery of recordings a crash interrupted: each of our crash-safe files at a path is made
// a standard file with the duration it really has. Files that are not ours stay untouched.
#pragma once

#include <string>
#include <vector>

namespace orvane {

struct RecoveredRecording {
    std::string path;
    bool ok = false;
    double seconds = 0;  // the standard file's duration, when ok
    std::string error;   // why not, when not ok
};

// `path` is one file or a folder (its files, not its subfolders). Only files that carry our
// unfinished mark are changed; a file without it, or a folder without such files, gives an
// empty list. Each result is logged. For the window program's start-up and
// `orvane-record --recover`.
std::vector<RecoveredRecording> RecoverRecordings(const std::string& path);

}  // namespace orvane

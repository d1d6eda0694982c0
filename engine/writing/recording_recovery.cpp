/*
 * Turns interrupted recordings, a single file or those directly in a folder, into standard files
 * in place. Candidates are listed first, then each marked one is claimed, rewritten by
 * MakeStandardFile and reopened for its duration. A failed one is logged and returned with its
 * error, and the loop goes on.
 */
#include "engine/writing/recording_recovery.h"

#include <algorithm>
#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/writing/crash_safe_file.h"
#include "platform/log.h"

namespace orvane {

namespace {

// The duration the standard file's header states, in seconds.
double HeaderSeconds(const std::string& path) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    // The header counts in microseconds, so 2,500,000 gives 2.5 s; an unknown duration gives 0, as
    // a failed open does.
    const double seconds =
        input->duration == AV_NOPTS_VALUE ? 0 : double(input->duration) / AV_TIME_BASE;
    avformat_close_input(&input);
    return seconds;
}

RecoveredRecording Recover(const std::string& file) {
    RecoveredRecording result;
    result.path = file;
    result.ok = MakeStandardFile(file, {}, &result.error);
    if (result.ok) {
        result.seconds = HeaderSeconds(file);
        Log(LogLevel::Info, "recovered %s: %.1f s", file.c_str(), result.seconds);
    } else {
        Log(LogLevel::Error, "cannot recover %s: %s", file.c_str(), result.error.c_str());
    }
    return result;
}

}  // namespace

std::vector<RecoveredRecording> RecoverRecordings(const std::string& path) {
    // Listed in full before any work, since each recovery creates and renames a file in the same
    // folder.
    std::vector<std::string> candidates;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
            if (entry.is_regular_file(ec))
                candidates.push_back(entry.path().string());
        }
        std::sort(candidates.begin(), candidates.end());
    } else if (std::filesystem::is_regular_file(path, ec)) {
        candidates.push_back(path);
    }
    std::vector<RecoveredRecording> results;
    for (const std::string& file : candidates) {
        if (!IsUnfinishedRecording(file))
            continue;
        // A recording still being written (or recovered by someone else) is left alone.
        const std::optional<RecordingClaim> claim = RecordingClaim::Take(file);
        if (!claim) {
            Log(LogLevel::Info, "recovery: %s is in use, left alone", file.c_str());
            continue;
        }
        // The claim lives to the end of this pass, so it covers both the copy and the rename.
        results.push_back(Recover(file));
    }
    return results;
}

}  // namespace orvane

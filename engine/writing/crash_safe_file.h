// How a recording survives a crash: while it records, the MP4/M4A is written as fragments
// that are each complete on disk; at the stop (or at a later recovery) the fragments are
// copied into a standard file whose one header holds every sample's table and the duration.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace orvane {

// Muxer options for writing a recording crash-safe: a fragment four times a second,
// the header written once with the first fragment and never rewritten, and the mark that
// says the file is ours and unfinished. Sets `context`'s metadata and fills `options`
// (the caller frees it).
void SetCrashSafeOptions(AVFormatContext* context, AVDictionary** options);

// Whether `path` is one of our recordings still in its crash-safe form (interrupted, or
// finished without room to make the standard file). Reads the header only.
bool IsUnfinishedRecording(const std::string& path);

// Called with the share done, 0 to 1.
using ProgressFn = std::function<void(double)>;

// The time stamps the writer gave a packet, in its stream's time base.
struct PacketTiming {
    int64_t pts, dts, duration;
};

// Copies the crash-safe recording at `path` into a standard file and puts that in its
// place. Every complete packet is kept; a fragment cut short by a crash ends the copy.
// `timings`, when the writer kept them (one list per stream, in order), give every packet
// its stamps exactly as written: the fragments keep neither the last durations nor the
// stamps before an edit exactly. Without them (a recovery) the reader's stamps are used.
// On failure `path` is left as it was and `error` says why.
bool MakeStandardFile(const std::string& path, const ProgressFn& progress, std::string* error,
                      const std::vector<std::vector<PacketTiming>>& timings = {});

// The name the standard file is written under before it replaces `path` (hidden, beside
// it, so that a crash during the copy leaves the recording itself untouched).
std::string StandardFileTempName(const std::string& path);

// A claim on a recording file, held by its writer from the first byte to the finished file
// and by a recovery while it works on the file, so that a recovery run by another program
// (orvane-record --recover beside the window, or the window's start-up beside a running
// orvane-record) never touches a recording that is still being written. An advisory lock
// on the file, given up when the claim goes.
class RecordingClaim {
  public:
    RecordingClaim() = default;
    RecordingClaim(RecordingClaim&& other) noexcept;
    RecordingClaim& operator=(RecordingClaim&& other) noexcept;
    RecordingClaim(const RecordingClaim&) = delete;
    RecordingClaim& operator=(const RecordingClaim&) = delete;
    ~RecordingClaim();

    // The claim on `path`; nothing when someone else holds one or the file cannot be opened.
    static std::optional<RecordingClaim> Take(const std::string& path);

  private:
    explicit RecordingClaim(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace orvane

// What the files list reads from a recording's name and shows of it: which names are the
// recorder's own (YYYYMMDD_HHMMSS[_N].mp4/.m4a) with their place in the list, and the
// duration and size texts of a row.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace orvane {

// The order of a recording in the list: its start time as written in the name (local time
// taken as is, whole seconds since 1601-01-01), then its copy number (1 for the plain name,
// N for "_N"). Larger is newer.
struct RecordingStamp {
    int64_t seconds = 0;
    int copy = 1;

    // One number that orders stamps the same way; a row keeps it as its tag.
    int64_t Key() const { return seconds * 10000 + copy; }
    friend bool operator==(const RecordingStamp&, const RecordingStamp&) = default;
};

// The copy numbers the recorder gives a second recording of the same second.
inline constexpr int kMaxRecordingCopy = 9999;

// A file name (no folder) the recorder could have given: exactly the date, "_", the time,
// optionally "_N" (N from 2, no leading zero), then ".mp4" or ".m4a" in any case; the date
// and time must exist in the calendar (no 30 February). Nothing for any other name.
std::optional<RecordingStamp> ParseRecordingName(QStringView name);

// "1023 B", "1.5 KB", "2 MB" … with at most two decimals and no trailing zeros.
QString FormatFileSize(uint64_t bytes);

// The three numbers of the duration column, "%02u" each: hours (modulo 99, the column has
// two digits), minutes within the hour, seconds within the minute.
struct DurationText {
    QString hours, minutes, seconds;
    friend bool operator==(const DurationText&, const DurationText&) = default;
};
// Whole seconds of `microseconds`, truncated; a negative duration is unknown and gives
// empty texts.
DurationText FormatDuration(int64_t microseconds);

}  // namespace orvane

// The A/V sync meter's arithmetic: pairs the flashes found in a recording's pictures with the
// beeps found in its sound, and turns the pairs into an offset at the start, at the end, and a
// drift per minute.
#pragma once

#include <cstddef>
#include <vector>

namespace orvane::bench {

struct SyncPair {
    double flashSeconds = 0;
    double beepSeconds = 0;
    // Positive: the picture comes after the sound.
    double OffsetMs() const { return (flashSeconds - beepSeconds) * 1000.0; }
};

struct SyncReport {
    std::vector<SyncPair> pairs;
    size_t unpairedFlashes = 0;
    size_t unpairedBeeps = 0;
    // Medians over the first and the last few pairs, and over all; NaN without pairs.
    double offsetStartMs = 0;
    double offsetEndMs = 0;
    double offsetMedianMs = 0;
    // The offset's slope over the file's time line (Theil-Sen), in ms per minute; NaN with
    // fewer than three pairs or less than ten seconds between the first and the last.
    double driftMsPerMinute = 0;
};

// Pairs each flash with the nearest unused beep at most `maxGapSeconds` away (a flash whose
// beep fell outside the recording stays unpaired). `edgePairs` is how many pairs the start
// and end figures take their median from.
SyncReport MeasureSync(const std::vector<double>& flashes, const std::vector<double>& beeps,
                       double maxGapSeconds = 0.5, size_t edgePairs = 5);

}  // namespace orvane::bench

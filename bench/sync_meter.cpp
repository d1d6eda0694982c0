/*
 * Matches flash times with beep times, then reduces the pairs to offset medians and a drift slope.
 * The offsets are listed in the order of the pairs, so one index means the same pair in both when
 * the slopes are taken. Medians keep a single bad pair from moving a figure.
 */
#include "bench/sync_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::bench {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Works on a copy, so sorting leaves the caller's offsets in pair order.
double Median(std::vector<double> values) {
    if (values.empty())
        return kNaN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

SyncReport MeasureSync(const std::vector<double>& flashes, const std::vector<double>& beeps,
                       double maxGapSeconds, size_t edgePairs) {
    SyncReport report;
    std::vector<bool> used(beeps.size(), false);
    for (double flash : flashes) {
        size_t best = beeps.size();
        for (size_t i = 0; i < beeps.size(); ++i) {
            if (used[i] || std::fabs(beeps[i] - flash) > maxGapSeconds)
                continue;
            // The strict comparison keeps the earlier entry on a tie. For a flash at 10.0 s and
            // free beeps at 9.9 and 10.2, the first wins, giving +100 ms.
            if (best == beeps.size() ||
                std::fabs(beeps[i] - flash) < std::fabs(beeps[best] - flash)) {
                best = i;
            }
        }
        if (best == beeps.size()) {
            ++report.unpairedFlashes;
            continue;
        }
        used[best] = true;
        report.pairs.push_back({flash, beeps[best]});
    }
    report.unpairedBeeps = size_t(std::count(used.begin(), used.end(), false));

    std::vector<double> offsets;
    for (const SyncPair& p : report.pairs)
        offsets.push_back(p.OffsetMs());
    // With 7 pairs and an edge of 5, the start and end ranges share the middle three.
    const size_t edge = std::min(edgePairs, offsets.size());
    report.offsetStartMs = Median({offsets.begin(), offsets.begin() + long(edge)});
    report.offsetEndMs = Median({offsets.end() - long(edge), offsets.end()});
    report.offsetMedianMs = Median(offsets);

    report.driftMsPerMinute = kNaN;
    const size_t n = report.pairs.size();
    if (n >= 3 && report.pairs.back().beepSeconds - report.pairs.front().beepSeconds >= 10) {
        // Theil-Sen: the median of the slopes between all pairs of points. A recorder that
        // grabs at its frame rate sees each flash up to one picture late, and a single
        // scheduling hiccup of the scene makes one outlier; neither may tilt the line.
        std::vector<double> slopes;
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                const double dt = report.pairs[j].beepSeconds - report.pairs[i].beepSeconds;
                // Tiny time steps would inflate the quotient. The first and last pairs lie at
                // least 10 s apart, so one slope always remains.
                if (dt > 1)
                    slopes.push_back((offsets[j] - offsets[i]) / dt);
            }
        }
        // 4 ms gained over 20 s is 0.2 ms per second, hence 12 ms per minute.
        report.driftMsPerMinute = Median(slopes) * 60.0;
    }
    return report;
}

}  // namespace orvane::bench

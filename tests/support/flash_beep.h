// A/V sync measurement: a white square that flashes on the screen while a beep plays into a
// speaker at the same instant, and the analysis that finds both in a recorded file.
#pragma once

#include <string>
#include <vector>

#include "tests/support/media_file.h"
#include "tests/support/x11_test_client.h"

namespace orvane::test {

struct FlashBeepPlan {
    std::string sink = "speaker1";
    int x = 0, y = 0, size = 120;  // where the square flashes
    int count = 4;
    int periodMs = 700;
    int lengthMs = 120;
    double beepHz = 1000;
};

// Runs the flashes and beeps, each flash shown when its beep reaches the speaker (the
// playback stream's latency is measured and waited out). Blocks until done; false when the
// speaker cannot be opened.
bool RunFlashBeep(X11TestClient& x, const FlashBeepPlan& plan);

// The times (seconds) at which the beeps start in a decoded sound.
std::vector<double> FindBeeps(const DecodedSound& sound, double beepHz);

// The presentation times of the pictures in which the square has just turned white.
std::vector<double> FindFlashes(const std::vector<DecodedPicture>& pictures, int squareX,
                                int squareY);

}  // namespace orvane::test

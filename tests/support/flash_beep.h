// A/V sync measurement: a white square that flashes on the screen while a beep plays into a
// speaker at the same instant, and the analysis that finds both in a recorded file.
#pragma once

#include <chrono>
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

// What the run did, one entry per flash: when its beep was due to sound, when the flash was
// asked for and when the X server had drawn it (steady clock); and the longest time any
// thread of this process waited for a processor while the flash was white (seconds). On a
// busy machine a flash can reach the screen well after its beep, and a recorder's capture
// thread can get to it late; a sync check allows for both, and for no more.
struct FlashBeepTimes {
    using Time = std::chrono::steady_clock::time_point;
    std::vector<Time> due, asked, drawn;
    std::vector<double> heldBack;
};

// Runs the flashes and beeps, each flash shown when its beep reaches the speaker (the
// playback stream's latency is measured and waited out). Blocks until done; false when the
// speaker cannot be opened.
bool RunFlashBeep(X11TestClient& x, const FlashBeepPlan& plan, FlashBeepTimes* times = nullptr);

// The times (seconds) at which the beeps start in a decoded sound.
std::vector<double> FindBeeps(const DecodedSound& sound, double beepHz);

// The presentation times of the pictures in which the square has just turned white.
std::vector<double> FindFlashes(const std::vector<DecodedPicture>& pictures, int squareX,
                                int squareY);

}  // namespace orvane::test

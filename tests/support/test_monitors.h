// The two monitors of the display with monitors (the X.Org dummy driver, arranged by
// virtual-devices.sh --monitors), each of which a test can paint a colour of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

class X11TestClient;

struct TestMonitor {
    std::string output;  // the RandR output and monitor name
    std::string mode;    // "1920x1080", for xrandr --mode
    int x, y, width, height;
    uint32_t rgb;  // the colour PaintMonitors gives it
    int CenterX() const { return x + width / 2; }
    int CenterY() const { return y + height / 2; }
};

// The primary monitor on the right and a smaller one on its left, as the script sets them up.
const TestMonitor& PrimaryMonitor();
const TestMonitor& SecondMonitor();
// The root window holding both.
inline constexpr int kMonitorsRootWidth = 3200;
inline constexpr int kMonitorsRootHeight = 1080;

// Covers each monitor with a window of its colour; returns the windows.
std::vector<unsigned long> PaintMonitors(X11TestClient& x);

// Runs xrandr on $DISPLAY with `args` ("--output", "DUMMY1", "--off" …); false when it fails.
bool RunXrandr(const std::vector<std::string>& args, std::string* output = nullptr);

// Puts the monitors back as the script arranged them (after a test changed them).
bool RestoreMonitors();

}  // namespace orvane::test

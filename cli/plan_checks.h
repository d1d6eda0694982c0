// The checks of a recording plan that need a device opened, made before the recording
// starts: the region against the screen, --camera-format against the chosen camera.
#pragma once

#include <string>
#include <vector>

#include "cli/recording_plan.h"
#include "platform/wayland_outputs.h"
#include "platform/x11_screen.h"

namespace orvane {

// The plan's region on a `screenWidth` × `screenHeight` screen. One that overlaps the screen
// is clipped to it. One that does not: --region's is refused (false, with `error` naming the
// screen's size); a stored one, from before the screen changed, say, gives way to the whole
// screen, with `notice` saying so.
bool FitRegionToScreen(RecordingPlan& plan, int screenWidth, int screenHeight, std::string* error,
                       std::string* notice);

// Desktop mode with a region: FitRegionToScreen on the display's screen. A display that cannot
// be opened is left for the recording to report.
bool CheckRegionOnScreen(RecordingPlan& plan, std::string* error, std::string* notice);

// Desktop mode: what is recorded and who chose it, for the user and the log: "the whole
// 1920x1080 screen (default)", "the region 100,50,640,480 (--region)". A screen of size 0 is
// the one a Wayland desktop lends when the recording starts.
std::string ScreenChoiceText(const RecordingPlan& plan, int screenWidth, int screenHeight);

// --screen on a desktop of `monitors` (the root window `rootWidth` × `rootHeight`): the
// monitor it names by name or by its place in the list, "primary", or "all" (the whole root).
// False, with `error` listing the monitors, when it names none.
bool ChooseScreen(RecordingPlan& plan, const std::string& screen,
                  const std::vector<ScreenMonitor>& monitors, int rootWidth, int rootHeight,
                  std::string* error);

// Desktop mode without --screen and without a region: the monitor the main window's choice
// names (`stored`, see ReadDesktopScreen), the primary one by default or with `wholeScreen`
// (--whole-screen). A stored monitor that is gone gives way to the primary one, with `notice`
// saying so.
void ApplyStoredScreen(RecordingPlan& plan, const std::string& stored, bool wholeScreen,
                       const std::vector<ScreenMonitor>& monitors, int rootWidth, int rootHeight,
                       std::string* notice);

// A monitor as --list-devices shows it: "DP-1  1920x1080+1280+0 (primary)".
std::string MonitorText(const ScreenMonitor& monitor);

// A Wayland output as --list-devices shows it, in the desktop's logical coordinates, with
// the pictures a recording of it gets when they differ: "DP-2  960x540+1920+0 (scale 2:
// 1920x1080 pictures)".
std::string WaylandOutputText(const WaylandOutput& output);

// The X display's screen size; false on a Wayland desktop that lends its screen through the
// portal, or without a display.
bool DisplayScreenSize(int* width, int* height);

// Camera mode with --camera-format: opens the chosen camera alone to read its modes. False,
// with `error` listing the modes it offers, when it would not run in exactly the one asked
// for. A camera that cannot be opened is left for the recording to report.
bool CheckCameraFormat(const RecordingPlan& plan, std::string* error);

}  // namespace orvane

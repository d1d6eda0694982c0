// The table of stored settings: every value's name, accepted range and default, and the
// readers for the values whose rule is more than a range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/record_mode.h"
#include "settings/settings_store.h"

namespace orvane {

// A DWORD setting. A value that is missing, of another type or outside [min, max] reads as
// `defaultValue`, except that with `clampHigh` a value above `max` reads as `max`.
struct DwordRule {
    std::string name;
    uint32_t min = 0;
    uint32_t max = 0xFFFFFFFF;
    uint32_t defaultValue = 0;
    bool clampHigh = false;
};

uint32_t ReadSetting(const SettingsStore& store, const DwordRule& rule);

namespace settings {

inline constexpr char kOutputDir[] = "output_dir";
inline constexpr char kDesktopFrames[] = "desktop_frames";
inline constexpr char kDesktopSelectRgn[] = "desktop_select_rgn";
// The monitor "the whole screen" records: a monitor's name, kAllMonitors, or empty (the
// default) for the primary one; see ReadDesktopScreen.
inline constexpr char kDesktopScreen[] = "desktop_screen";
inline constexpr char kAllMonitors[] = "all";
// A Wayland desktop's permission to share its screen again without asking: the newest one,
// and one per monitor it was given for (see ReadScreenCastTokens).
inline constexpr char kScreenCastToken[] = "screencast_restore_token";
inline constexpr char kScreenCastTokens[] = "screencast_restore_tokens";

// The frame-rate list of the settings page.
inline constexpr uint32_t kFrameRates[] = {1, 5, 10, 15, 20, 24, 30, 50};
inline constexpr uint32_t kDefaultFrameRate = 20;

// Hot-key ids, in the order of the settings page's hot-key choices.
inline constexpr uint32_t kHotKeyStartStop = 1000;
inline constexpr uint32_t kHotKeyPauseContinue = 1001;
inline constexpr uint32_t kHotKeySelectRegion = 1002;
inline constexpr uint32_t kHotKeyShowHide = 1003;
inline constexpr uint32_t kFirstHotKeyId = kHotKeyStartStop;
inline constexpr uint32_t kLastHotKeyId = kHotKeyShowHide;

DwordRule LeftTabSel();
DwordRule FloatWndAutoHide();
DwordRule RecordMouse();
DwordRule StartBeginRecord();
DwordRule CountDown();
DwordRule CountDownVal();
DwordRule RecordHideWnd();
DwordRule CloseTo();
DwordRule HideDeskAreaWnd();
// Whether a screen recording gets a picture every period of its frame rate, the periods
// without a change filled with pictures that repeat the one before (what video editors
// expect), rather than pictures only where the screen changed.
DwordRule ConstantFrameRate();
// Beside the mixed sound, a sound track per recorded device (every mode).
DwordRule SeparateSoundTracks();
// The free space, in MB, a recordings folder needs for a recording to start (a quarter of it
// is kept free while recording).
DwordRule DiskFreeMarginMb();

// Quality sliders of a mode panel; the audio mode has no video quality.
std::optional<DwordRule> VideoQuality(RecordMode mode);
DwordRule AudioQuality(RecordMode mode);

// Per-device values of a mode panel; `index` is the device's position in its list.
DwordRule SpeakerSel(RecordMode mode, int index);
DwordRule SpeakerVol(RecordMode mode, int index);
DwordRule MicSel(RecordMode mode, int index);
DwordRule MicVol(RecordMode mode, int index);
// Beside them, the server name and the description of the device the row held.
std::string SpeakerDevice(RecordMode mode, int index);
std::string SpeakerDescription(RecordMode mode, int index);
std::string MicDevice(RecordMode mode, int index);
std::string MicDescription(RecordMode mode, int index);

// Cameras. `index` is the position in the desktop panel's camera list; a negative index
// names the camera mode's own value (for the names that have one).
DwordRule DesktopCameraSel(int index);
DwordRule CameraSelIndex(int cameraCount);
DwordRule CameraWndStyle(int index);
DwordRule CameraWndBorder(int index);
DwordRule CameraFlip(int index);
std::string CameraWndPosName(int index);
std::string CameraFormatName(int index);

// The stored frame rate when it is one of kFrameRates, else kDefaultFrameRate.
uint32_t ReadDesktopFrames(const SettingsStore& store);

std::string HotKeyName(uint32_t id);
uint32_t HotKeyDefault(uint32_t id);
// Any stored DWORD counts; only the key byte (bits 24-31) and the modifier bits 0-2 are
// kept.
uint32_t ReadHotKey(const SettingsStore& store, uint32_t id);

// The stored monitor choice. A value that is not a string, is longer than a monitor's name
// can be, or holds control characters reads as the default (empty: the primary monitor). A
// name of a monitor that is not there is left for ResolveScreenChoice, which takes the
// primary one then.
std::string ReadDesktopScreen(const SettingsStore& store);

// The stored capture rectangle (inclusive edges), else `wholeScreen`.
BinaryValue ReadSelectRegion(const SettingsStore& store, const BinaryValue& wholeScreen);

}  // namespace settings
}  // namespace orvane
